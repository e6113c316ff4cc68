/*
 * Shows press feedback on a table row and emits its id on release, but only if the pointer is
 * still inside, so dragging off cancels the click.
 */
#include "ClickableRow.h"

#include <QGraphicsSceneMouseEvent>
#include <QPen>

ClickableRow::ClickableRow(int id, QSize size, const QBrush& normal, const QBrush& pressed,
                           QGraphicsItem* parent)
    : QGraphicsRectItem(0, 0, size.width(), size.height(), parent)
    , normalBrush(normal)
    , pressedBrush(pressed)
    , id(id)
{
    setPen(Qt::NoPen);
    setBrush(normalBrush);
}

void ClickableRow::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Accepted, so that the moves and the release come here too.
    event->accept();
    setBrush(pressedBrush);
}

// Moves arrive only during a press, as hovering sends none here; returning to the strip shows the
// pressed brush again.
void ClickableRow::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    setBrush(rect().contains(event->pos()) ? pressedBrush : normalBrush);
}

void ClickableRow::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    setBrush(normalBrush);
    if (rect().contains(event->pos()))
        emit released(id);
}
