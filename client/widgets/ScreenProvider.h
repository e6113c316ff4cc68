#pragma once

#include <QRect>

// Where windows learn the screen's geometry: the primary screen by default.
// Tests install one of their own to place windows on screens of a chosen size
// and position.
class ScreenProvider
{
public:
    virtual ~ScreenProvider();

    // The primary screen's full geometry, in the virtual desktop's
    // coordinates; a null rectangle without a screen.
    virtual QRect screenGeometry() const;
    // The primary screen's geometry less panels and docks.
    virtual QRect availableGeometry() const;

    // The provider in use.
    static ScreenProvider* instance();
    // Installs a provider (not owned; it must outlive its use). Null restores
    // the primary screen's.
    static void setInstance(ScreenProvider* provider);
};
