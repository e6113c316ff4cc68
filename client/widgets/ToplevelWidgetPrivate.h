/*
 * Holds what a ToplevelWidget remembers between events: its footer, drag and button-press state,
 * button pixmaps and rectangles, and the size policy to go back to.
 */
#pragma once

#include "ToplevelWidget.h"

#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSizePolicy>

class QSizeGrip;

// The window's state; a child of the window, deleted with it.
class ToplevelWidget::ToplevelWidgetPrivate : public QObject
{
public:
    explicit ToplevelWidgetPrivate(ToplevelWidget* owner);

    // The title-bar button pixmaps, each as inactive, active and hover.
    enum Pixmap {
        CloseInactive,
        CloseActive,
        CloseHover,
        MinimizeInactive,
        MinimizeActive,
        MinimizeHover,
        MaximizeInactive,
        MaximizeActive,
        MaximizeHover,
        // Not a picture: as the last enumerator it equals 9, the length of the pixmaps array
        // below, so a further button state has to go in before it.
        PixmapCount
    };

    ToplevelWidget* owner;
    QWidget* footer = nullptr;
    int borderRadius = 5;
    int titlebarHeight = 0;
    bool canResize = true;
    QPoint dragOffset;
    bool dragging = false;
    bool active = false;
    bool overButtons = false;
    bool closePressed = false;
    bool minimisePressed = false;
    bool maximisePressed = false;
    QSizePolicy savedSizePolicy;
    QPixmap pixmaps[PixmapCount];
    QSizeGrip* sizeGrip = nullptr;
    QRect closeRect;
    QRect minimiseRect;
    QRect maximiseRect;
};
