#pragma once

#include <QColor>
#include <QGraphicsScene>
#include <QPixmap>
#include <QRect>

class QGraphicsPixmapItem;
class QGraphicsRectItem;
class QGraphicsSceneMouseEvent;

// The square scene in which a picture is cropped to an avatar: the picture
// scaled into the scene, a square crop box with four corner handles over it
// and the rest dimmed. The box moves, and resizes by its corners, staying
// square and inside the picture; getCropedAndScaledImage gives the chosen
// part of the unscaled picture at 256 x 256.
class ImageCropScene : public QGraphicsScene
{
    Q_OBJECT
public:
    // What the pressed mouse drags.
    enum DragMode {
        DragNothing = 0,
        DragTopLeft = 1,
        DragTopRight = 2,
        DragBottomLeft = 3,
        DragBottomRight = 4,
        DragBox = 5,
    };

    // The outline and handles, and the shade outside the box.
    static const QColor cropColor;
    static const QColor greyColor;
    // The side of the result, in pixels.
    static const int RESULT_SIDE = 256;
    // The side of a corner handle.
    static const int HANDLE_SIDE = 16;

    ImageCropScene(QObject* parent, int size);

    // Shows the picture scaled into the scene and centred; the box becomes
    // the largest square at its top-left corner. Cropping is not switched on.
    void setImage(QPixmap picture);
    // Shows or hides the box, its handles and the shades; the mouse is
    // followed only while it is on.
    void enableCrop(bool on);
    void resetCrop();
    void drawCropBox();
    // Keeps a dragged corner inside the picture, on its diagonal.
    QPoint limitPoint(QPoint point);
    void updateVisability(QGraphicsSceneMouseEvent* event);

    // The picture last set while cropping is off; the box's part of it scaled
    // to 256 x 256 while it is on.
    QPixmap getCropedAndScaledImage();

    // The box in scene pixels, corners inclusive.
    QRect cropRect() const { return crop; }
    bool isCropEnabled() const { return cropEnabled; }
    int currentDragMode() const { return dragMode; }
    QGraphicsPixmapItem* pictureItem() const { return pixmapItem; }
    QGraphicsRectItem* outline() const { return cropBox; }
    // The handles: top-left, top-right, bottom-left, bottom-right.
    QList<QGraphicsRectItem*> handles() const;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    // The picture item's scene rectangle in whole pixels.
    QRect pictureRect() const;

    int size;
    QGraphicsPixmapItem* pixmapItem;
    QRect crop;
    bool cropEnabled;
    QPixmap image;
    QGraphicsRectItem* cropBox;
    QGraphicsRectItem* topLeftHandle;
    QGraphicsRectItem* topRightHandle;
    QGraphicsRectItem* bottomLeftHandle;
    QGraphicsRectItem* bottomRightHandle;
    QGraphicsRectItem* topShade;
    QGraphicsRectItem* bottomShade;
    QGraphicsRectItem* leftShade;
    QGraphicsRectItem* rightShade;
    int dragMode;
};
