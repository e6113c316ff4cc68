/*
 * Keeps the one provider in use: an installed one, or else a built-in object that asks for the
 * primary screen at each call.
 */
#include "ScreenProvider.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

ScreenProvider* installedProvider = nullptr;

}

ScreenProvider::~ScreenProvider()
{
    // A provider destroyed while installed removes itself, so instance() falls back rather than
    // returning a dangling pointer.
    if (installedProvider == this)
        installedProvider = nullptr;
}

QRect ScreenProvider::screenGeometry() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

QRect ScreenProvider::availableGeometry() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

ScreenProvider* ScreenProvider::instance()
{
    static ScreenProvider primaryScreen;
    return installedProvider ? installedProvider : &primaryScreen;
}

void ScreenProvider::setInstance(ScreenProvider* provider)
{
    installedProvider = provider;
}
