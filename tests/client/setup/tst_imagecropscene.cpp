/*
 * Checks how an ImageCropScene fits a picture into its square, limits and moves the crop box, and
 * cuts out the result. Each test builds its own scene, so no state passes from one to the next.
 * The drag tests call setImage(), then enableCrop(), then let a CropMouse feed press, move and
 * release events straight to the scene, and read back cropRect() and the drag mode. Boxes are
 * expected in scene pixels, while the result tests look at pixels of the image handed out.
 */
#include "TestMain.h"

#include "ImageCropScene.h"

#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

namespace {

// The crop scene's mouse, one event at a time.
class CropMouse
{
public:
    explicit CropMouse(ImageCropScene& scene)
        : m_scene(scene)
    {
    }
    void press(QPoint at)
    {
        // Stored before sending, so a press carries the same point as its current and last
        // position: a step of zero.
        m_at = at;
        send(QEvent::GraphicsSceneMousePress, at);
    }
    void moveBy(int dx, int dy)
    {
        const QPoint to = m_at + QPoint(dx, dy);
        // m_at still holds the old point here, so the event carries the step from it; updated
        // first, it would make the move zero long. Afterwards m_at follows the pointer, even where
        // the box has stopped at a limit.
        send(QEvent::GraphicsSceneMouseMove, to);
        m_at = to;
    }
    void release() { send(QEvent::GraphicsSceneMouseRelease, m_at); }

private:
    void send(QEvent::Type type, QPoint to)
    {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(to);
        event.setLastScenePos(m_at);
        event.setButton(Qt::LeftButton);
        // A release reports no button as still held, since Qt leaves the released button out of
        // buttons().
        event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
        // Delivered at once and without a view: the scene has handled the event when this returns,
        // so a test can check it on the next line. The event may live on the stack, as sendEvent()
        // does not take it over.
        QApplication::sendEvent(&m_scene, &event);
    }

    // Only a reference: the scene must outlive the mouse, so tests declare it first.
    ImageCropScene& m_scene;
    QPoint m_at;
};

QPixmap solid(const QSize& size, const QColor& colour)
{
    QPixmap picture(size);
    // A new QPixmap has undefined content until it is filled.
    picture.fill(colour);
    return picture;
}

// Quarters red, green (right of it), blue (below it) and yellow.
QPixmap fourColours(int side)
{
    QPixmap picture(side, side);
    QPainter painter(&picture);
    const int half = side / 2;
    painter.fillRect(0, 0, half, half, Qt::red);
    // The right and lower parts take side - half, so an odd side leaves no strip unpainted.
    painter.fillRect(half, 0, side - half, half, Qt::green);
    painter.fillRect(0, half, half, side - half, Qt::blue);
    painter.fillRect(half, half, side - half, side - half, Qt::yellow);
    return picture;
}

QRect handleRect(const QGraphicsRectItem* handle)
{
    // rect() leaves out the pen, which boundingRect() would add around the handle.
    return handle->rect().toRect();
}

}

// The avatar crop scene driven by synthetic scene mouse events.
class TestImageCropScene : public QObject
{
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void cornerDrag();
    void cornerLimits();
    void landscapeMovesSideways();
    void squarePicture();
    void resultWithoutCrop();
    void resultCropped();
    void resultTransparentEdge();
    void rendering();
};

void TestImageCropScene::layout_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("shown");
    QTest::addColumn<QRect>("box");

    // The picture is scaled until its longer side fills the scene and is then centred: 400x200 in
    // 256 becomes 256x128, with (256 - 128) / 2 = 64 above it. The first box is the largest square
    // that fits, at the picture's top left corner, here 128x128 at (0, 64).
    QTest::newRow("landscape 256") << 256 << QSize(400, 200) << QRect(0, 64, 256, 128) << QRect(0, 64, 128, 128);
    QTest::newRow("landscape 220") << 220 << QSize(400, 200) << QRect(0, 55, 220, 110) << QRect(0, 55, 110, 110);
    QTest::newRow("portrait 256") << 256 << QSize(200, 400) << QRect(64, 0, 128, 256) << QRect(64, 0, 128, 128);
    QTest::newRow("portrait 220") << 220 << QSize(200, 400) << QRect(55, 0, 110, 220) << QRect(55, 0, 110, 110);
    QTest::newRow("square 256") << 256 << QSize(300, 300) << QRect(0, 0, 256, 256) << QRect(0, 0, 256, 256);
    QTest::newRow("square 220") << 220 << QSize(300, 300) << QRect(0, 0, 220, 220) << QRect(0, 0, 220, 220);
}

void TestImageCropScene::layout()
{
    QFETCH(int, size);
    QFETCH(QSize, picture);
    QFETCH(QRect, shown);
    QFETCH(QRect, box);
    ImageCropScene scene(nullptr, size);
    QCOMPARE(scene.sceneRect(), QRectF(0, 0, size, size));
    QVERIFY(!scene.isCropEnabled());
    scene.setImage(solid(picture, Qt::white));
    QVERIFY(!scene.isCropEnabled());
    QVERIFY(!scene.outline()->isVisible());
    QCOMPARE(scene.pictureItem()->sceneBoundingRect().toRect(), shown);
    QCOMPARE(scene.cropRect(), box);
    // One pixel smaller each way than the box, because a one pixel pen paints along the right and
    // bottom edges too: a box of 128 from x = 0 has its outline on pixel 127.
    QCOMPARE(scene.outline()->rect().toRect(),
             QRect(box.left(), box.top(), box.width() - 1, box.height() - 1));
    // The order is top left, top right, bottom left, bottom right; cornerDrag() also relies on
    // index 0 being the top left one.
    const QList<QGraphicsRectItem*> handles = scene.handles();
    QCOMPARE(handleRect(handles.at(0)), QRect(box.left(), box.top(), 16, 16));
    QCOMPARE(handleRect(handles.at(1)), QRect(box.right() - 16, box.top(), 16, 16));
    QCOMPARE(handleRect(handles.at(2)), QRect(box.left(), box.bottom() - 16, 16, 16));
    QCOMPARE(handleRect(handles.at(3)), QRect(box.right() - 16, box.bottom() - 16, 16, 16));
    scene.enableCrop(true);
    QVERIFY(scene.outline()->isVisible());
    QVERIFY(handles.at(3)->isVisible());
}

void TestImageCropScene::cornerDrag()
{
    ImageCropScene scene(nullptr, 256);
    scene.setImage(solid(QSize(300, 300), Qt::white));
    scene.enableCrop(true);
    CropMouse mouse(scene);
    mouse.press(QPoint(5, 5));
    QCOMPARE(scene.currentDragMode(), int(ImageCropScene::DragTopLeft));
    QCOMPARE(scene.handles().at(0)->brush().color(), ImageCropScene::cropColor);
    // The larger of the two steps counts for both axes: 20 right and 10 down take the corner from
    // (0, 0) to (20, 20), so the box stays square. The corners given to QRect are inclusive, so
    // its side is now 236.
    mouse.moveBy(20, 10);
    QCOMPARE(scene.cropRect(), QRect(QPoint(20, 20), QPoint(255, 255)));
    // Right and up is against the diagonal: ignored.
    mouse.moveBy(10, -10);
    QCOMPARE(scene.cropRect(), QRect(QPoint(20, 20), QPoint(255, 255)));
    mouse.release();
    QCOMPARE(scene.currentDragMode(), int(ImageCropScene::DragNothing));
    QCOMPARE(scene.handles().at(0)->brush().style(), Qt::NoBrush);

    // The bottom-left corner along its own diagonal.
    mouse.press(QPoint(25, 250));
    QCOMPARE(scene.currentDragMode(), int(ImageCropScene::DragBottomLeft));
    // Left goes from 20 to 50 and bottom from 255 to 225, while the opposite corner stays at (255,
    // 20).
    mouse.moveBy(30, -30);
    QCOMPARE(scene.cropRect(), QRect(QPoint(50, 20), QPoint(255, 225)));
    mouse.moveBy(10, 10);
    QCOMPARE(scene.cropRect(), QRect(QPoint(50, 20), QPoint(255, 225)));
}

void TestImageCropScene::cornerLimits()
{
    ImageCropScene scene(nullptr, 256);
    scene.setImage(solid(QSize(300, 300), Qt::white));
    scene.enableCrop(true);
    CropMouse mouse(scene);
    mouse.press(QPoint(5, 5));
    // The box stops at 205 to 255, 51 pixels a side, however far the pointer goes.
    mouse.moveBy(300, 300);
    QCOMPARE(scene.cropRect(), QRect(QPoint(205, 205), QPoint(255, 255)));
    mouse.moveBy(-400, -400);
    QCOMPARE(scene.cropRect(), QRect(QPoint(0, 0), QPoint(255, 255)));
    mouse.release();

    // The bottom-right corner cannot leave a smaller picture.
    scene.setImage(solid(QSize(400, 200), Qt::white));
    // The new picture has brought a new box, (0, 64) to (127, 191). Its bottom right handle starts
    // at (111, 175), so this press hits it.
    mouse.press(QPoint(120, 185));
    QCOMPARE(scene.currentDragMode(), int(ImageCropScene::DragBottomRight));
    mouse.moveBy(-100, -100);
    QCOMPARE(scene.cropRect(), QRect(QPoint(0, 64), QPoint(50, 114)));
    // The scene goes on to 255, but the picture's last row is 191, and that row limits both axes.
    mouse.moveBy(200, 200);
    QCOMPARE(scene.cropRect(), QRect(QPoint(0, 64), QPoint(127, 191)));
}

void TestImageCropScene::landscapeMovesSideways()
{
    ImageCropScene scene(nullptr, 256);
    scene.setImage(solid(QSize(400, 200), Qt::white));
    scene.enableCrop(true);
    CropMouse mouse(scene);
    mouse.press(QPoint(64, 128));
    QCOMPARE(scene.currentDragMode(), int(ImageCropScene::DragBox));
    // The box is as high as the picture, so only the 30 to the right has an effect.
    mouse.moveBy(30, 20);
    QCOMPARE(scene.cropRect(), QRect(30, 64, 128, 128));
    // The left edge stops at 256 - 128 = 128, where the box touches the picture's right side.
    mouse.moveBy(500, -40);
    QCOMPARE(scene.cropRect(), QRect(128, 64, 128, 128));
    mouse.moveBy(-500, 0);
    QCOMPARE(scene.cropRect(), QRect(0, 64, 128, 128));
}

void TestImageCropScene::squarePicture()
{
    ImageCropScene scene(nullptr, 220);
    scene.setImage(solid(QSize(300, 300), Qt::white));
    scene.enableCrop(true);
    CropMouse mouse(scene);
    // The box fills the whole picture and has nowhere to move, so a press in its middle starts no
    // drag.
    mouse.press(QPoint(110, 110));
    QCOMPARE(scene.currentDragMode(), int(ImageCropScene::DragNothing));
    mouse.moveBy(10, 5);
    QCOMPARE(scene.cropRect(), QRect(0, 0, 220, 220));
    for (QGraphicsRectItem* handle : scene.handles())
        QVERIFY(handle->isVisible());
    QCOMPARE(scene.outline()->pen().color(), ImageCropScene::cropColor);
    QCOMPARE(scene.outline()->cursor().shape(), Qt::ArrowCursor);

    // A smaller box away from its handles: only its outline, in grey.
    mouse.release();
    mouse.press(QPoint(2, 2));
    mouse.moveBy(60, 60);
    mouse.release();
    // The drag left the box at (60, 60) and the pointer at (62, 62). This move takes it to (102,
    // 102), inside the box but beyond the 16 pixels of the top left handle.
    mouse.moveBy(40, 40);
    QCOMPARE(scene.outline()->cursor().shape(), Qt::SizeAllCursor);
    for (QGraphicsRectItem* handle : scene.handles())
        QVERIFY(!handle->isVisible());
    QCOMPARE(scene.outline()->pen().color(), ImageCropScene::greyColor);
}

void TestImageCropScene::resultWithoutCrop()
{
    ImageCropScene scene(nullptr, 220);
    const QPixmap picture = fourColours(400);
    scene.setImage(picture);
    // With crop off the picture comes back in its own size, 400x400, not scaled to 256.
    QCOMPARE(scene.getCropedAndScaledImage().toImage(), picture.toImage());
}

void TestImageCropScene::resultCropped()
{
    ImageCropScene scene(nullptr, 256);
    scene.setImage(fourColours(400));
    scene.enableCrop(true);
    CropMouse mouse(scene);
    mouse.press(QPoint(5, 5));
    mouse.moveBy(64, 64);
    mouse.release();
    QCOMPARE(scene.cropRect(), QRect(QPoint(64, 64), QPoint(255, 255)));
    // The box is pixels 100 to 399 of the picture, its quarters meeting at 200.
    const QImage result = scene.getCropedAndScaledImage().toImage();
    QCOMPARE(result.size(), QSize(256, 256));
    // The 300 cropped pixels become 256, so the quarters meet at (200 - 100) * 256 / 300, about
    // 85: 40 lies before that line and 200 after it.
    QCOMPARE(result.pixelColor(40, 40), QColor(Qt::red));
    QCOMPARE(result.pixelColor(200, 40), QColor(Qt::green));
    QCOMPARE(result.pixelColor(40, 200), QColor(Qt::blue));
    QCOMPARE(result.pixelColor(200, 200), QColor(Qt::yellow));
    QCOMPARE(result.pixelColor(255, 255), QColor(Qt::yellow));
}

// A picture shown half a pixel below the box's top: the copy lacks its first
// row and keeps to the bottom, above it stays transparent.
void TestImageCropScene::resultTransparentEdge()
{
    ImageCropScene scene(nullptr, 220);
    scene.setImage(solid(QSize(300, 201), Qt::red));
    scene.enableCrop(true);
    // 201 rows scaled by 220 / 300 give 147, an odd height, and (220 - 147) / 2 = 36.5 is where
    // the half pixel comes from.
    QCOMPARE(scene.pictureItem()->pos(), QPointF(0, 36.5));
    const QImage result = scene.getCropedAndScaledImage().toImage();
    QCOMPARE(result.size(), QSize(256, 256));
    QCOMPARE(qAlpha(result.pixel(128, 0)), 0);
    QCOMPARE(result.pixelColor(128, 128), QColor(Qt::red));
    QCOMPARE(result.pixelColor(128, 255), QColor(Qt::red));
}

void TestImageCropScene::rendering()
{
    ImageCropScene scene(nullptr, 256);
    scene.setImage(solid(QSize(400, 200), Qt::white));
    scene.enableCrop(true);
    QImage shot(256, 256, QImage::Format_ARGB32);
    // The image starts with undefined pixels, and the last check needs untouched ones to be
    // transparent.
    shot.fill(Qt::transparent);
    QPainter painter(&shot);
    // Source and target are the same size, so a scene point and its pixel in the shot have the
    // same coordinates.
    scene.render(&painter, QRectF(0, 0, 256, 256), QRectF(0, 0, 256, 256));
    painter.end();
    // The shade: black at alpha 153 over white.
    QCOMPARE(shot.pixelColor(200, 128), QColor(102, 102, 102));
    // The outline on the box's right edge, the picture inside it.
    QCOMPARE(shot.pixelColor(127, 100), QColor(121, 150, 189));
    QCOMPARE(shot.pixelColor(64, 100), QColor(Qt::white));
    // Nothing above the picture.
    QCOMPARE(qAlpha(shot.pixel(128, 10)), 0);
}

ORVANE_GUI_TEST_MAIN(TestImageCropScene)
#include "tst_imagecropscene.moc"
