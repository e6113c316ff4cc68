/*
 * The widget filters its tab bar's events and swallows the wheel there, before the bar can change
 * tabs; other events pass on.
 */
#include "TabWidgetNoWheel.h"

#include <QEvent>
#include <QTabBar>

TabWidgetNoWheel::TabWidgetNoWheel(QWidget* parent)
    : QTabWidget(parent)
{
    tabBar()->installEventFilter(this);
}

TabWidgetNoWheel::~TabWidgetNoWheel()
{
    tabBar()->removeEventFilter(this);
}

bool TabWidgetNoWheel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tabBar() && event->type() == QEvent::Wheel)
        return true;
    return QObject::eventFilter(watched, event);
}
