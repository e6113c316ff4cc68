/*
 * Paints a pixmap or a 2 x 2 grid and turns mouse positions into cell numbers. Hover and drag
 * events pass through cellAt() and leave their result in hoveredCell; painting and the release
 * handler work from that stored cell, not from the mouse position. Images and ids are set
 * separately, and the mouse tells four cells apart only while both are set as four. The item's
 * size comes from images[0] alone, so the half sizes are computed again whenever that image is
 * replaced.
 */
#include "QuadDisplay.h"

#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

QuadDisplay::QuadDisplay(const QPixmap& image, const QPixmap& hover, QGraphicsItem* parent)
    : QGraphicsItem(parent)
    , hoverImage(hover)
{
    images[0] = image;
    setAcceptHoverEvents(!hover.isNull());
    setHalfSizes();
}

// The second image alone decides the mode: when it is null, only the first is drawn, whatever the
// third and fourth are.
QuadDisplay::QuadDisplay(const QPixmap& image1, const QPixmap& image2, const QPixmap& image3,
                         const QPixmap& image4, const QPixmap& hover, QGraphicsItem* parent)
    : QGraphicsItem(parent)
    , images{image1, image2, image3, image4}
    , hoverImage(hover)
    , fourImages(!image2.isNull())
{
    setAcceptHoverEvents(!hover.isNull());
    setHalfSizes();
}

// Kept as fractions so that an odd size splits evenly: a width of 161 gives 80.5.
void QuadDisplay::setHalfSizes()
{
    halfWidth = images[0].width() / 2.0f;
    halfHeight = images[0].height() / 2.0f;
}

void QuadDisplay::setImage(const QPixmap& image)
{
    // Must come before images[0] changes: boundingRect() is computed from it, and the scene needs
    // the old rectangle to keep its index right.
    prepareGeometryChange();
    images[0] = image;
    images[1] = images[2] = images[3] = QPixmap();
    setHalfSizes();
    fourImages = false;
    update();
}

void QuadDisplay::setImages(const QPixmap& image1, const QPixmap& image2, const QPixmap& image3,
                            const QPixmap& image4)
{
    prepareGeometryChange();
    images[0] = image1;
    images[1] = image2;
    images[2] = image3;
    images[3] = image4;
    setHalfSizes();
    fourImages = !image2.isNull();
    update();
}

void QuadDisplay::setId(int id)
{
    ids[0] = id;
    ids[1] = ids[2] = ids[3] = -1;
    fourIds = false;
}

void QuadDisplay::setIds(int id1, int id2, int id3, int id4)
{
    ids[0] = id1;
    ids[1] = id2;
    ids[2] = id3;
    ids[3] = id4;
    fourIds = true;
}

// Also goes back to a single cell: the ids stay stored, but cellAt() gives 0 until setIds() is
// called again, so a caller wanting four cells calls that afterwards.
void QuadDisplay::setEnableHover(bool enable)
{
    setAcceptHoverEvents(enable);
    hoveredCell = NO_CELL;
    fourIds = false;
}

QRectF QuadDisplay::boundingRect() const
{
    return QRectF(0, 0, images[0].width(), images[0].height());
}

// Adds 1 for the right half and 2 for the bottom half. In a 160 x 160 image (100, 20) gives 1,
// (20, 100) gives 2, and (80, 80), on both borders, gives 3. A position outside the item gets a
// cell too, so a caller that may be outside tests that first.
quint8 QuadDisplay::cellAt(const QPointF& pos) const
{
    if (!(fourImages && fourIds))
        return 0;
    return quint8((pos.x() >= halfWidth ? 1 : 0) + (pos.y() >= halfHeight ? 2 : 0));
}

void QuadDisplay::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    Q_UNUSED(option);
    Q_UNUSED(widget);
    painter->setPen(Qt::NoPen);
    // Used at the end to darken the cells not pointed at; without a pen drawRect() leaves no
    // outline.
    painter->setBrush(QColor(0, 0, 0, 127));
    painter->setRenderHint(QPainter::SmoothPixmapTransform);

    if (fourImages) {
        setHalfSizes();
        const int w = int(halfWidth);
        const int h = int(halfHeight);
        // Each image is stretched to its quarter, whatever its own size.
        painter->drawPixmap(QRectF(0, 0, w, h), images[0], QRectF(images[0].rect()));
        painter->drawPixmap(QRectF(halfWidth, 0, w, h), images[1], QRectF(images[1].rect()));
        painter->drawPixmap(QRectF(0, halfHeight, w, h), images[2], QRectF(images[2].rect()));
        painter->drawPixmap(QRectF(halfWidth, halfHeight, w, h), images[3], QRectF(images[3].rect()));
    } else {
        painter->drawPixmap(QPointF(0, 0), images[0]);
    }

    if (!fourIds) {
        if (hoveredCell == 0) {
            const QRectF bounds = boundingRect();
            painter->drawPixmap(QPointF((bounds.width() - hoverImage.width()) / 2.0,
                                        (bounds.height() - hoverImage.height()) / 2.0),
                                hoverImage);
        }
        return;
    }
    // NO_CELL is 255, so this stops here when nothing is pointed at.
    if (hoveredCell > 3)
        return;
    // The hover image at 60 %, centred in its cell. With halfWidth 80 and a hover image 50 wide,
    // it is drawn 30 wide at x 25 in the left cells and 105 in the right ones.
    const QSizeF scaled(hoverImage.width() * 0.6, hoverImage.height() * 0.6);
    const qreal x = (halfWidth - scaled.width()) / 2 + ((hoveredCell == 1 || hoveredCell == 3) ? halfWidth : 0);
    const qreal y = (halfHeight - scaled.height()) / 2 + (hoveredCell >= 2 ? halfHeight : 0);
    painter->drawPixmap(QRectF(QPointF(x, y), scaled), hoverImage, QRectF(hoverImage.rect()));
    const int w = int(halfWidth);
    const int h = int(halfHeight);
    const QRect cells[] = {QRect(0, 0, w, h), QRect(w, 0, w, h), QRect(0, h, w, h), QRect(w, h, w, h)};
    for (int cell = 0; cell < 4; ++cell) {
        if (cell != hoveredCell)
            painter->drawRect(cells[cell]);
    }
}

void QuadDisplay::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    const quint8 cell = cellAt(event->pos());
    // Movement inside one cell neither repaints nor repeats the signal.
    if (cell != hoveredCell) {
        hoveredCell = cell;
        update();
        emit hovered(ids[cell]);
    }
}

void QuadDisplay::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    Q_UNUSED(event);
    hoveredCell = NO_CELL;
    update();
    emit hoveredOut();
}

void QuadDisplay::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    // Dragging off the item with the button held clears the cell, so a release out there reports
    // nothing; dragging back in sets it again.
    const quint8 cell = boundingRect().contains(event->pos()) ? cellAt(event->pos()) : NO_CELL;
    if (cell == hoveredCell)
        return;
    hoveredCell = cell;
    update();
    if (cell != NO_CELL)
        emit hovered(ids[cell]);
}

void QuadDisplay::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Taken, so that the release comes here too.
    event->accept();
}

void QuadDisplay::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    // Also keeps 255 from being used as an index into the four ids.
    if (hoveredCell == NO_CELL)
        return;
    emit released(ids[hoveredCell], event->button(), event->screenPos());
}
