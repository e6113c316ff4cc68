#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>

class QGraphicsItem;
class QWidget;

// Geometry, graphics-item and window helpers of the user interface. GUI
// thread only.

// r grown by d on every side (a negative d shrinks it).
QRect inflateRect(int d, const QRect& r);
QRectF inflateRect(double d, const QRectF& r);
// r scaled by f about its centre.
QRect scaleRect(double f, const QRect& r);
// The rectangle of size s centred on c.
QRectF createCentredRect(const QPointF& c, const QSizeF& s);

// Move the item's origin onto its centre, the middle of its right edge or
// the middle of its left edge.
void centreItem(QGraphicsItem* item);
void rightHJustifyItem(QGraphicsItem* item);
void leftHJustifyItem(QGraphicsItem* item);
// Scales the item uniformly to height h.
void setHeight(QGraphicsItem* item, double h);
// Scales and moves the item so that it covers target.
void placeInRect(QGraphicsItem* item, const QRectF& target);

// Clears the system menu and the minimise, maximise, help, close and tool-bar
// button hints.
void removeWindowSystemButtons(QWidget* widget);
// Makes the widget a dialog without those buttons.
void setDialogWindowFlags(QWidget* widget);
// Gives target the first non-empty style sheet from source up its parents.
void forceStyle(QWidget* source, QWidget* target);
