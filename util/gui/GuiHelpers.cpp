/*
 * Small stateless helpers that compute rectangles, reshape graphics items and change widget flags
 * or style sheets. The item helpers read the bounding rectangle and add to the item's
 * transformation, so a second call builds on the first. Only placeInRect() also sets the item's
 * position.
 */
#include "GuiHelpers.h"

#include <QGraphicsItem>
#include <QTransform>
#include <QWidget>

namespace {

// Both act on the item's own transformation, before what it holds already.
void translateItem(QGraphicsItem* item, qreal dx, qreal dy)
{
    item->setTransform(QTransform::fromTranslate(dx, dy), true);
}

void scaleItem(QGraphicsItem* item, qreal sx, qreal sy)
{
    item->setTransform(QTransform::fromScale(sx, sy), true);
}

const Qt::WindowFlags::Int SYSTEM_BUTTONS_MASK = 0xe7fe1fff;
const Qt::WindowFlags::Int DIALOG_FLAGS = 0x2000003;

}

QRect inflateRect(int d, const QRect& r)
{
    return r.adjusted(-d, -d, d, d);
}

QRectF inflateRect(double d, const QRectF& r)
{
    return QRectF(r.x() - d, r.y() - d, r.width() + 2 * d, r.height() + 2 * d);
}

QRect scaleRect(double f, const QRect& r)
{
    // The margins are truncated towards zero and taken from the inclusive edges. With left 0,
    // width 100 and f 0.5, dx is 25 and the result spans 25 to 74, which is 50 wide.
    const int dx = int(r.width() * (1.0 - f) * 0.5);
    const int dy = int(r.height() * (1.0 - f) * 0.5);
    return QRect(QPoint(r.left() + dx, r.top() + dy), QPoint(r.right() - dx, r.bottom() - dy));
}

QRectF createCentredRect(const QPointF& c, const QSizeF& s)
{
    return QRectF(QPointF(c.x() - s.width() / 2, c.y() - s.height() / 2),
        QPointF(c.x() + s.width() / 2, c.y() + s.height() / 2));
}

// The shift uses only the size, so the origin meets the centre when the bounding rectangle starts
// at (0, 0).
void centreItem(QGraphicsItem* item)
{
    const QRectF bounds = item->boundingRect();
    translateItem(item, -bounds.width() / 2, -bounds.height() / 2);
}

void rightHJustifyItem(QGraphicsItem* item)
{
    const QRectF bounds = item->boundingRect();
    translateItem(item, -bounds.width(), -bounds.height() / 2);
}

void leftHJustifyItem(QGraphicsItem* item)
{
    const QRectF bounds = item->boundingRect();
    translateItem(item, 0, -bounds.height() / 2);
}

void setHeight(QGraphicsItem* item, double h)
{
    const QRectF bounds = item->boundingRect();
    // An item without height cannot be scaled to one; an infinite scale
    // would make it vanish for good.
    if (bounds.height() <= 0)
        return;
    // boundingRect() ignores the item's transformation, so the factor is relative to the unscaled
    // height: 20 high and h 50 give 2.5, on top of any scale already set.
    const double factor = h / bounds.height();
    scaleItem(item, factor, factor);
}

void placeInRect(QGraphicsItem* item, const QRectF& target)
{
    const QRectF scene = item->sceneBoundingRect();
    const QRectF bounds = item->boundingRect();
    if (scene.width() <= 0 || scene.height() <= 0)
        return;
    // Scale first, then translate: the translation then applies to the
    // unscaled bounds, so a bounding rectangle that does not start at the
    // origin still lands on target's corner.
    scaleItem(item, target.width() / scene.width(), target.height() / scene.height());
    translateItem(item, -bounds.x(), -bounds.y());
    // setPos() takes parent coordinates; they equal scene coordinates for an item without a
    // parent.
    item->setPos(target.topLeft());
}

// Qt hides a widget when its window flags change, so a visible one must be shown again afterwards.
void removeWindowSystemButtons(QWidget* widget)
{
    const Qt::WindowFlags::Int flags = Qt::WindowFlags::Int(widget->windowFlags());
    widget->setWindowFlags(Qt::WindowFlags(flags & SYSTEM_BUTTONS_MASK));
}

void setDialogWindowFlags(QWidget* widget)
{
    const Qt::WindowFlags::Int flags = Qt::WindowFlags::Int(widget->windowFlags());
    // The mask comes last, so it also clears button hints the widget already had.
    widget->setWindowFlags(Qt::WindowFlags((flags | DIALOG_FLAGS) & SYSTEM_BUTTONS_MASK));
}

void forceStyle(QWidget* source, QWidget* target)
{
    // Clearing first means that a source equal to target is passed over in favour of its parents;
    // if no sheet is found, target stays without one.
    target->setStyleSheet(QString());
    for (QWidget* widget = source; widget; widget = widget->parentWidget()) {
        if (!widget->styleSheet().isEmpty()) {
            target->setStyleSheet(widget->styleSheet());
            return;
        }
    }
}
