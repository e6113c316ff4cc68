/*
 * Shows a picture scaled into a square scene and lets the user choose a part of it with a movable
 * box and four corner handles. The crop rectangle, in scene coordinates, is the central state:
 * mouse moves change it, drawCropBox lays out the box, handles and shades from it, and
 * getCropedAndScaledImage maps it back to the original picture's pixels. dragMode is set on press
 * and cleared on release, and decides how a move changes the rectangle. The mouse handlers ignore
 * events until cropping is enabled.
 */
#include "ImageCropScene.h"

#include <QCursor>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPen>
#include <QtMath>

#include <algorithm>
#include <cmath>

const QColor ImageCropScene::cropColor(121, 150, 189);
const QColor ImageCropScene::greyColor(0, 0, 0, 153);

namespace {

// The corners keep at least this many pixels from the opposite sides.
const int CROP_MIN_SIDE = 50;

QPen imageCropPen(const QColor& colour)
{
    return QPen(colour, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// Rounded to the nearest whole number, halves upwards.
int imageCropRound(qreal value)
{
    return qFloor(value + 0.5);
}

}

ImageCropScene::ImageCropScene(QObject* parent, int size)
    : QGraphicsScene(parent)
    , size(size)
    , cropEnabled(false)
    , dragMode(DragNothing)
{
    setSceneRect(0, 0, size, size);
    pixmapItem = addPixmap(QPixmap());

    // A one-pixel outline covers one pixel more than its rectangle's width and height, so size - 1
    // keeps it inside the scene; the handles' far position allows for the same pixel.
    cropBox = addRect(0, 0, size - 1, size - 1, imageCropPen(cropColor), Qt::NoBrush);
    cropBox->setZValue(0);
    cropBox->setCursor(Qt::SizeAllCursor);

    const int far = size - HANDLE_SIDE - 1;
    const QPoint corners[] = {{0, 0}, {far, 0}, {0, far}, {far, far}};
    QGraphicsRectItem** handleItems[]
        = {&topLeftHandle, &topRightHandle, &bottomLeftHandle, &bottomRightHandle};
    for (int i = 0; i < 4; ++i) {
        *handleItems[i] = addRect(corners[i].x(), corners[i].y(), HANDLE_SIDE, HANDLE_SIDE,
                                  imageCropPen(cropColor), Qt::NoBrush);
        (*handleItems[i])->setZValue(1);
    }
    topLeftHandle->setCursor(Qt::SizeFDiagCursor);
    bottomRightHandle->setCursor(Qt::SizeFDiagCursor);
    topRightHandle->setCursor(Qt::SizeBDiagCursor);
    bottomLeftHandle->setCursor(Qt::SizeBDiagCursor);

    topShade = addRect(QRectF(), Qt::NoPen, greyColor);
    bottomShade = addRect(QRectF(), Qt::NoPen, greyColor);
    leftShade = addRect(QRectF(), Qt::NoPen, greyColor);
    rightShade = addRect(QRectF(), Qt::NoPen, greyColor);

    resetCrop();
    enableCrop(false);
    pixmapItem->setPixmap(QPixmap());
    dragMode = DragNothing;
}

// The order matters: mousePressEvent adds the index to DragTopLeft to get the drag mode, and
// drawCropBox takes dragMode - 1 as the index. The two agree only while DragTopLeft is 1 and the
// corner modes follow in this order.
QList<QGraphicsRectItem*> ImageCropScene::handles() const
{
    return {topLeftHandle, topRightHandle, bottomLeftHandle, bottomRightHandle};
}

// Keeps the original for the final cut and shows a scaled, centred copy. In a scene of 300, a
// picture of 600 by 400 is shown as 300 by 200 at (0, 50). A null picture skips the scaling, about
// which Qt would warn, and leaves an empty crop.
void ImageCropScene::setImage(QPixmap picture)
{
    image = picture;
    const QPixmap shown = picture.isNull()
        ? QPixmap()
        : picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pixmapItem->setPixmap(shown);
    pixmapItem->setPos((size - shown.width()) * 0.5, (size - shown.height()) * 0.5);
    resetCrop();
    drawCropBox();
}

void ImageCropScene::enableCrop(bool on)
{
    cropEnabled = on;
    cropBox->setVisible(on);
    for (QGraphicsRectItem* handle : handles())
        handle->setVisible(on);
    for (QGraphicsRectItem* shade : {topShade, bottomShade, leftShade, rightShade})
        shade->setVisible(on);
}

// Sets the largest square that fits, starting at the picture's top left corner and not centred:
// 200 by 200 at (0, 50) for a picture shown as 300 by 200 there.
void ImageCropScene::resetCrop()
{
    const QRectF shown = pixmapItem->boundingRect();
    const int side = std::min(int(shown.width()), int(shown.height()));
    crop = QRect(int(pixmapItem->pos().x()), int(pixmapItem->pos().y()), side, side);
}

QRect ImageCropScene::pictureRect() const
{
    const QRectF r = pixmapItem->sceneBoundingRect();
    return QRect(int(r.left()), int(r.top()), int(r.width()), int(r.height()));
}

void ImageCropScene::drawCropBox()
{
    // QRect's right and bottom are the last pixels inside, one less than left + width and top +
    // height.
    const int left = crop.left();
    const int top = crop.top();
    const int right = crop.right();
    const int bottom = crop.bottom();
    const QRectF shown = pixmapItem->sceneBoundingRect();
    const qreal X = shown.x();
    const qreal Y = shown.y();
    const qreal W = shown.width();
    const qreal H = shown.height();

    cropBox->setRect(left, top, right - left, bottom - top);
    topLeftHandle->setRect(left, top, HANDLE_SIDE, HANDLE_SIDE);
    topRightHandle->setRect(right - HANDLE_SIDE, top, HANDLE_SIDE, HANDLE_SIDE);
    bottomLeftHandle->setRect(left, bottom - HANDLE_SIDE, HANDLE_SIDE, HANDLE_SIDE);
    bottomRightHandle->setRect(right - HANDLE_SIDE, bottom - HANDLE_SIDE, HANDLE_SIDE, HANDLE_SIDE);

    // The shades cover the picture around the box, starting one pixel past its last column and
    // row. For a 200 by 200 box at (0, 50) on a 300 by 200 picture, right is 199, so the right
    // shade starts at 200 and is 100 wide, while the bottom shade has height 0.
    topShade->setRect(X, Y, W, top - Y);
    bottomShade->setRect(X, bottom + 1, W, Y + H - bottom - 1);
    leftShade->setRect(X, top, left - X, bottom - top + 1);
    rightShade->setRect(right + 1, top, X + W - right - 1, bottom - top + 1);

    for (QGraphicsRectItem* handle : handles())
        handle->setBrush(Qt::NoBrush);
    if (dragMode >= DragTopLeft && dragMode <= DragBottomRight)
        handles().at(dragMode - 1)->setBrush(cropColor);
    else if (dragMode == DragBox)
        cropBox->setPen(imageCropPen(cropColor));
}

// Brings a dragged corner back inside the picture while keeping the box's proportions: what one
// axis is corrected by, the other is too. With the picture's top left at (0, 50), a top left
// corner dragged to (-10, 40) has x raised by 10 and y along with it, giving (0, 50).
QPoint ImageCropScene::limitPoint(QPoint point)
{
    const QRect shown = pictureRect();
    const int L = shown.left();
    const int T = shown.top();
    const int R = L + shown.width() - 1;
    const int B = T + shown.height() - 1;
    int x = point.x();
    int y = point.y();
    // Each correction slides the point along the dragged corner's diagonal.
    if (x < L) {
        y += dragMode == DragTopLeft ? L - x : -(L - x);
        x = L;
    }
    if (y < T) {
        x += dragMode == DragTopLeft ? T - y : -(T - y);
        y = T;
    }
    if (x > R) {
        y += dragMode == DragBottomRight ? -(x - R) : x - R;
        x = R;
    }
    if (y > B) {
        x += dragMode == DragBottomRight ? -(y - B) : y - B;
        y = B;
    }
    return QPoint(x, y);
}

void ImageCropScene::updateVisability(QGraphicsSceneMouseEvent* event)
{
    const QRectF shown = pixmapItem->boundingRect();
    const int W = int(shown.width());
    const int H = int(shown.height());
    const int cw = crop.width();
    const int ch = crop.height();
    // Full also means the largest square: a box 200 wide on a 300 by 200 picture qualifies. At
    // rest a full box shows all its handles; a smaller one shows just those under the pointer.
    // During a drag the handles' visibility isn't changed.
    const bool full = (cw == W && ch == H) || cw == std::min(W, H);

    cropBox->setCursor(cw < W || ch < H ? Qt::SizeAllCursor : Qt::ArrowCursor);
    if (full) {
        if (dragMode != DragNothing)
            return;
        for (QGraphicsRectItem* handle : handles())
            handle->setVisible(true);
        cropBox->setPen(imageCropPen(cropColor));
    } else if (dragMode != DragNothing) {
        cropBox->setPen(imageCropPen(cropColor));
    } else {
        bool anyShown = false;
        for (QGraphicsRectItem* handle : handles()) {
            // Tested by geometry, so a handle that is hidden at the moment is still found.
            const bool over = handle->sceneBoundingRect().contains(event->scenePos());
            handle->setVisible(over);
            anyShown = anyShown || over;
        }
        cropBox->setPen(imageCropPen(anyShown ? cropColor : greyColor));
    }
}

void ImageCropScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (!cropEnabled)
        return;
    const QPointF at = event->scenePos();
    const QList<QGraphicsRectItem*> corners = handles();
    int pressed = DragNothing;
    // The corners are tested before the box because they lie within it; the other way round, each
    // press on a corner would move the box.
    for (int i = 0; i < corners.size() && pressed == DragNothing; ++i) {
        if (corners.at(i)->sceneBoundingRect().contains(at))
            pressed = DragTopLeft + i;
    }
    if (pressed != DragNothing)
        dragMode = pressed;
    else if (cropBox->sceneBoundingRect().contains(at)) {
        // A box as large as the scene has nowhere to move.
        if (crop.width() < size || crop.height() < size)
            dragMode = DragBox;
    } else
        dragMode = DragNothing;
    updateVisability(event);
    drawCropBox();
}

void ImageCropScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (!cropEnabled)
        return;
    dragMode = DragNothing;
    updateVisability(event);
    drawCropBox();
}

void ImageCropScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!cropEnabled)
        return;
    updateVisability(event);
    const QPointF moved = event->scenePos() - event->lastScenePos();
    const int dx = imageCropRound(moved.x());
    const int dy = imageCropRound(moved.y());
    // The axis with the larger movement drives both, so a corner travels along its diagonal. For
    // dx 3 and dy -5, e is -5 and t is 5: the top right corner goes 5 right and 5 up.
    const bool mostlySideways = std::abs(dx) > std::abs(dy);
    const int e = mostlySideways ? dx : dy;
    const int t = mostlySideways ? dx : -dy;
    const QRectF box = cropBox->rect();
    const int ox = int(box.x());
    const int oy = int(box.y());
    const int ow = int(box.width());
    const int oh = int(box.height());
    // Movement across a corner's diagonal has no clear meaning as growing or shrinking, so each
    // corner case returns on the combination that doesn't suit it.
    const bool opposite = (dx < 0 && dy > 0) || (dx > 0 && dy < 0);
    const bool same = (dx < 0 && dy < 0) || (dx > 0 && dy > 0);

    switch (dragMode) {
    case DragTopLeft: {
        if (opposite)
            return;
        const QPoint p = limitPoint(QPoint(crop.left() + e, crop.top() + e));
        // ox + ow is the box's right edge as last drawn. With that edge at 199, left stops at 149.
        // setLeft and setTop leave the opposite edges where they are, so the far corner stays
        // fixed.
        crop.setLeft(std::min(p.x(), ox + ow - CROP_MIN_SIDE));
        crop.setTop(std::min(p.y(), oy + oh - CROP_MIN_SIDE));
        break;
    }
    case DragBottomRight: {
        if (opposite)
            return;
        const QPoint p = limitPoint(QPoint(crop.right() + e, crop.bottom() + e));
        crop.setRight(std::max(p.x(), ox + CROP_MIN_SIDE));
        crop.setBottom(std::max(p.y(), oy + CROP_MIN_SIDE));
        break;
    }
    case DragTopRight: {
        if (same)
            return;
        const QPoint p = limitPoint(QPoint(crop.right() + t, crop.top() - t));
        crop.setRight(std::max(p.x(), ox + CROP_MIN_SIDE));
        crop.setTop(std::min(p.y(), oy + oh - CROP_MIN_SIDE));
        break;
    }
    case DragBottomLeft: {
        if (same)
            return;
        const QPoint p = limitPoint(QPoint(crop.left() + t, crop.bottom() - t));
        crop.setLeft(std::min(p.x(), ox + ow - CROP_MIN_SIDE));
        crop.setBottom(std::max(p.y(), oy + CROP_MIN_SIDE));
        break;
    }
    case DragBox: {
        const QRect shown = pictureRect();
        const int spanX = crop.right() - crop.left();
        const int spanY = crop.bottom() - crop.top();
        // Held to the near side first, then to the far side. On a picture 300 wide starting at 0,
        // a box with spanX 199 moved to left 120 would end past 300, so left becomes 300 - 199 - 1
        // = 100.
        int left = std::max(crop.left() + dx, shown.x());
        if (left + spanX + 1 > shown.x() + shown.width())
            left = shown.x() + shown.width() - spanX - 1;
        int top = std::max(crop.top() + dy, shown.y());
        if (top + spanY + 1 > shown.y() + shown.height())
            top = shown.y() + shown.height() - spanY - 1;
        crop.moveTo(left, top);
        break;
    }
    default:
        break;
    }
    drawCropBox();
    QGraphicsScene::mouseMoveEvent(event);
}

QPixmap ImageCropScene::getCropedAndScaledImage()
{
    const QPixmap shown = pixmapItem->pixmap();
    // Without an active crop the caller gets the original picture at its own size, not one of
    // RESULT_SIDE. The width test also protects the division below.
    if (!cropEnabled || image.isNull() || shown.width() == 0)
        return image;
    // One factor serves both axes because the shown copy keeps the aspect ratio. For a 600 by 400
    // picture shown 300 wide in a scene of 300, k is 2; a 100 by 100 box at (20, 60) lies at (20,
    // 10) within the shown copy and cuts 200 by 200 pixels from (40, 20).
    const float k = float(image.width()) / float(shown.width());
    const float fx = float(crop.left()) - float(size - shown.width()) * 0.5f;
    const float fy = float(crop.top()) - float(size - shown.height()) * 0.5f;
    const QRect source(imageCropRound(fx * k), imageCropRound(fy * k),
                       imageCropRound(float(crop.width()) * k),
                       imageCropRound(float(crop.height()) * k));
    const QPixmap copy = image.copy(source).scaled(RESULT_SIDE, RESULT_SIDE, Qt::KeepAspectRatio,
                                                   Qt::SmoothTransformation);
    QPixmap result(RESULT_SIDE, RESULT_SIDE);
    // Starts fully transparent, so whatever the copy doesn't cover stays see-through.
    result.fill(QColor(255, 255, 255, 0));
    QPainter painter(&result);
    // Where the box starts before the picture, the copy lacks its first
    // pixels: it keeps to the far side.
    painter.drawPixmap(fx * k < 0 ? RESULT_SIDE - copy.width() : 0,
                       fy * k < 0 ? RESULT_SIDE - copy.height() : 0, copy);
    painter.end();
    return result;
}
