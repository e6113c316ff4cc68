#include "TestMain.h"

#include "ArtworkStandIns.h"
#include "PaintRecorder.h"

#include "ClientImageCache.h"
#include "DisplayHolder.h"
#include "QuadDisplay.h"
#include "QuadScene.h"
#include "Settings.h"
#include "WidgetProbes.h"
#include "client/model/ItemRoles.h"

#include <QGraphicsView>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStandardItemModel>

using namespace WidgetProbes;
using Op = PaintOp;

namespace {

const QColor A(220, 30, 30);
const QColor B(30, 200, 40);
const QColor C(40, 60, 210);
const QColor D(230, 200, 20);
// The top-left corner of the default artwork.
const QColor DEFAULT_CORNER("#8a8f96");
const QString PLAY_ALL = QStringLiteral("Play all tracks in Playlist");

QImage render(QGraphicsScene& scene)
{
    QImage image(165, 205, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Two pixels more than the frame: its shadow's last line reaches over.
    scene.render(&painter, QRectF(0, 0, 165, 205), QRectF(0, 0, 165, 205));
    return image;
}

PaintRecording record(QGraphicsScene& scene)
{
    QPicture picture;
    {
        QPainter painter(&picture);
        scene.render(&painter, QRectF(0, 0, 163, 203), QRectF(0, 0, 163, 203));
    }
    return PaintRecorder::of(picture);
}

// The scene's releases: index, button and screen position.
struct Releases
{
    explicit Releases(QuadScene* scene)
    {
        QObject::connect(scene, qOverload<QModelIndex, Qt::MouseButton, QPoint>(&QuadScene::released), scene,
                         [this](QModelIndex index, Qt::MouseButton button, QPoint at) {
                             indexes << index;
                             buttons << button;
                             positions << at;
                         });
    }
    int count() const { return indexes.size(); }

    QList<QModelIndex> indexes;
    QList<Qt::MouseButton> buttons;
    QList<QPoint> positions;
};

// The collage as the list view shows it: a frameless view without scroll
// bars, the scene at its top left; mouse events through its viewport.
struct Overlay
{
    Overlay()
        : view(&scene)
    {
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.setSceneRect(0, 0, 163, 203);
        view.resize(163, 203);
        view.show();
    }

    void mouse(QEvent::Type type, const QPoint& point, Qt::MouseButtons held = Qt::NoButton)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, point, view.viewport()->mapToGlobal(point), button, held, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
    }
    void click(const QPoint& point)
    {
        mouse(QEvent::MouseButtonPress, point, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, point);
    }

    QuadScene scene;
    QGraphicsView view;
};

}

class TestQuadScene : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void fourDifferentIdsFromTheEnd();
    void fewerThanFourShowsTheFirst();
    void noArtworkShowsTheDefault();
    void hoverShowsPlayIconAndLine();
    void pressMoveOffReleaseEmitsNothing();
    void labelLinesAndShadow();
    void emptyOrDestroyedModelHidesTheFrame();
    void earlierModelLetGo();

private:
    QString cover(const QColor& colour) const { return m_standIns.server.pngUrl(QSize(160, 160), colour); }
    QStandardItemModel* playlist(const QList<QColor>& covers, QObject* parent = nullptr);
    // Until the collage shows the colour at the point: the cache has loaded
    // the cover and the scene has rebuilt it.
    static bool waitForCover(QuadScene& scene, const QColor& colour, QPoint probe);

    ArtworkStandIns m_standIns;
};

void TestQuadScene::initTestCase()
{
    const QByteArray failed = m_standIns.start();
    QVERIFY2(failed.isEmpty(), failed.constData());
    QVERIFY(!useClientStyleSheet().isEmpty());
}

void TestQuadScene::cleanupTestCase()
{
    m_standIns.stop();
}

// Rows first to last, each with the cover of that colour as its artwork id
// (an invalid colour: a row without artwork).
QStandardItemModel* TestQuadScene::playlist(const QList<QColor>& covers, QObject* parent)
{
    auto* model = new QStandardItemModel(parent);
    for (const QColor& colour : covers) {
        auto* item = new QStandardItem(QStringLiteral("Track"));
        if (colour.isValid())
            item->setData(cover(colour), ItemRoles::ArtworkIdRole);
        model->appendRow(item);
    }
    return model;
}

bool TestQuadScene::waitForCover(QuadScene& scene, const QColor& colour, QPoint probe)
{
    return QTest::qWaitFor([&] { return near(render(scene).pixelColor(probe), colour, 2); }, 20000);
}

// Walking from the last row: A, B, A again (skipped), C, D. The collage is
// A, B / C, D, built again once the cache has the covers it lacked, and a
// release reports the last row.
void TestQuadScene::fourDifferentIdsFromTheEnd()
{
    Overlay overlay;
    QuadScene& scene = overlay.scene;
    std::unique_ptr<QStandardItemModel> model(playlist({D, C, A, QColor(), B, A}));
    scene.setModel(model.get());
    // Not loaded yet: nothing shows.
    QVERIFY(scene.quadDisplay()->imageAt(0).isNull());
    QVERIFY(waitForCover(scene, A, QPoint(40, 40)));
    QVERIFY(waitForCover(scene, B, QPoint(120, 40)));
    QVERIFY(waitForCover(scene, C, QPoint(40, 120)));
    QVERIFY(waitForCover(scene, D, QPoint(120, 120)));
    const QImage image = render(scene);
    QVERIFY(scene.quadDisplay()->showsFourImages());
    QVERIFY(near(image.pixelColor(40, 40), A, 2));
    QVERIFY(near(image.pixelColor(120, 40), B, 2));
    QVERIFY(near(image.pixelColor(40, 120), C, 2));
    QVERIFY(near(image.pixelColor(120, 120), D, 2));
    QVERIFY(near(image.pixelColor(1, 1), A, 2));
    QVERIFY(near(image.pixelColor(159, 159), D, 2));

    Releases released(&scene);
    overlay.mouse(QEvent::MouseMove, QPoint(150, 150));
    overlay.click(QPoint(150, 150));
    QCOMPARE(released.count(), 1);
    QCOMPARE(released.indexes.first(), model->index(5, 0));
    QCOMPARE(released.buttons.first(), Qt::LeftButton);
    QCOMPARE(released.positions.first(), overlay.view.viewport()->mapToGlobal(QPoint(150, 150)));
}

// Three different ids: the first collected, from the last row with
// artwork, alone.
void TestQuadScene::fewerThanFourShowsTheFirst()
{
    Overlay overlay;
    QuadScene& scene = overlay.scene;
    std::unique_ptr<QStandardItemModel> model(playlist({C, B, A, QColor()}));
    scene.setModel(model.get());
    QVERIFY(waitForCover(scene, A, QPoint(40, 40)));
    const QImage image = render(scene);
    QVERIFY(!scene.quadDisplay()->showsFourImages());
    for (const QPoint& p : {QPoint(2, 2), QPoint(120, 40), QPoint(40, 120), QPoint(157, 157)})
        QVERIFY(near(image.pixelColor(p), A, 2));
    Releases released(&scene);
    overlay.mouse(QEvent::MouseMove, QPoint(80, 80));
    overlay.click(QPoint(80, 80));
    QCOMPARE(released.count(), 1);
    QCOMPARE(released.indexes.first(), model->index(2, 0));
}

// No track with artwork: the default artwork, and a release reports an
// invalid index, also after a model whose tracks had artwork.
void TestQuadScene::noArtworkShowsTheDefault()
{
    Overlay overlay;
    QuadScene& scene = overlay.scene;
    Releases released(&scene);
    // Before any model: nothing to report.
    overlay.mouse(QEvent::MouseMove, QPoint(80, 80));
    overlay.click(QPoint(80, 80));
    QCOMPARE(released.count(), 0);

    std::unique_ptr<QStandardItemModel> first(playlist({QColor(), B}));
    scene.setModel(first.get());
    QVERIFY(waitForCover(scene, B, QPoint(40, 40)));
    overlay.click(QPoint(80, 80));
    QCOMPARE(released.count(), 1);
    QCOMPARE(released.indexes.last(), first->index(1, 0));

    std::unique_ptr<QStandardItemModel> none(playlist({QColor(), QColor()}));
    scene.setModel(none.get());
    QVERIFY(near(render(scene).pixelColor(1, 1), DEFAULT_CORNER, 12));
    overlay.mouse(QEvent::MouseMove, QPoint(81, 80));
    overlay.click(QPoint(80, 80));
    QCOMPARE(released.count(), 2);
    QVERIFY(!released.indexes.last().isValid());
}

// Pointing at the artwork: the play icon at its size centred on it, and the
// second line asks to play all; leaving restores both.
void TestQuadScene::hoverShowsPlayIconAndLine()
{
    Overlay overlay;
    QuadScene& scene = overlay.scene;
    scene.setLabel(QStringLiteral("Road Trip"), QStringLiteral("12 tracks"));
    std::unique_ptr<QStandardItemModel> model(playlist({QColor()}));
    scene.setModel(model.get());
    auto iconOps = [&scene] {
        QList<Op> icons;
        for (const Op& op : record(scene).ofKind(Op::Pixmap)) {
            if (op.pixmapSize == QSize(65, 65))
                icons << op;
        }
        return icons;
    };
    QCOMPARE(iconOps().size(), 0);

    overlay.mouse(QEvent::MouseMove, QPoint(30, 30));
    QCOMPARE(scene.displayHolder()->firstLine(), QStringLiteral("Road Trip"));
    QCOMPARE(scene.displayHolder()->secondLine(), PLAY_ALL);
    const QList<Op> icons = iconOps();
    QCOMPARE(icons.size(), 1);
    QCOMPARE(icons.first().rect, QRectF(47.5, 47.5, 65, 65));
    // Elided to the band with the bold line's metrics.
    const QStringList texts = record(scene).textStrings();
    QVERIFY2(texts.size() == 2 && texts.last().startsWith(QStringLiteral("Play all")), qPrintable(texts.join('|')));

    overlay.mouse(QEvent::MouseMove, QPoint(80, 185));
    QCOMPARE(scene.displayHolder()->secondLine(), QStringLiteral("12 tracks"));
    QCOMPARE(iconOps().size(), 0);
}

// Moving off the artwork with the button held cancels the release.
void TestQuadScene::pressMoveOffReleaseEmitsNothing()
{
    Overlay overlay;
    QuadScene& scene = overlay.scene;
    std::unique_ptr<QStandardItemModel> model(playlist({QColor()}));
    scene.setModel(model.get());
    Releases released(&scene);
    overlay.mouse(QEvent::MouseMove, QPoint(80, 80));
    overlay.mouse(QEvent::MouseButtonPress, QPoint(80, 80), Qt::LeftButton);
    overlay.mouse(QEvent::MouseMove, QPoint(80, 190), Qt::LeftButton);
    QCOMPARE(scene.quadDisplay()->hoveredCellNumber(), QuadDisplay::NO_CELL);
    overlay.mouse(QEvent::MouseButtonRelease, QPoint(80, 190));
    QCOMPARE(released.count(), 0);
    // Back on it with the button held, the release counts again.
    overlay.mouse(QEvent::MouseButtonPress, QPoint(80, 80), Qt::LeftButton);
    overlay.mouse(QEvent::MouseMove, QPoint(80, 190), Qt::LeftButton);
    overlay.mouse(QEvent::MouseMove, QPoint(70, 70), Qt::LeftButton);
    overlay.mouse(QEvent::MouseButtonRelease, QPoint(70, 70));
    QCOMPARE(released.count(), 1);
}

// One label line sits one bold line lower than the first of two; the second
// is lighter and smaller; the shadow's three greys run along the right and
// bottom edges.
void TestQuadScene::labelLinesAndShadow()
{
    QuadScene scene;
    std::unique_ptr<QStandardItemModel> model(playlist({QColor()}));
    scene.setModel(model.get());
    scene.setLabel(QStringLiteral("Road Trip"), QStringLiteral("12 tracks"));
    PaintRecording two = record(scene);
    scene.setLabel(QStringLiteral("Road Trip"), QString());
    PaintRecording one = record(scene);

    const Op firstOfTwo = two.text(QStringLiteral("Road Trip"));
    const Op second = two.text(QStringLiteral("12 tracks"));
    const Op single = one.text(QStringLiteral("Road Trip"));
    QCOMPARE(firstOfTwo.kind, Op::Text);
    QCOMPARE(second.kind, Op::Text);
    QCOMPARE(single.kind, Op::Text);
    QVERIFY(firstOfTwo.font.bold());
    QVERIFY(!second.font.bold());
    QVERIFY(second.font.pixelSize() < QFontInfo(firstOfTwo.font).pixelSize());
    const int lineSpacing = QFontMetrics(firstOfTwo.font).lineSpacing();
    QVERIFY(qAbs(firstOfTwo.rect.top() - 165) <= 1);
    QCOMPARE(single.rect.left(), firstOfTwo.rect.left());
    QVERIFY(qAbs(single.rect.top() - firstOfTwo.rect.top() - lineSpacing) <= 0.5);
    QVERIFY(qAbs(second.rect.top() - firstOfTwo.rect.top() - lineSpacing) <= 2);
    QCOMPARE(firstOfTwo.pen, QColor(104, 104, 104));

    // The shadow: three antialiased one-pixel lines of 170, 202 and 222
    // along the right and the bottom edge, each a pixel further out, so that
    // each pixel holds half of two lines (or of one line and the white
    // ground).
    const QImage image = render(scene);
    const int right[] = {213, 207, 225, 238};
    for (int i = 0; i < 4; ++i) {
        const QColor seen = image.pixelColor(160 + i, 100);
        QVERIFY2(near(seen, QColor(right[i], right[i], right[i]), 2), qPrintable(seen.name()));
    }
    const int bottom[] = {207, 225, 238};
    for (int i = 0; i < 3; ++i) {
        const QColor seen = image.pixelColor(155, 200 + i);
        QVERIFY2(near(seen, QColor(bottom[i], bottom[i], bottom[i]), 2), qPrintable(seen.name()));
    }
    // The white text band under the artwork.
    QCOMPARE(image.pixelColor(158, 162), QColor(Qt::white));
    QVERIFY(near(image.pixelColor(1, 1), DEFAULT_CORNER, 12));
}

// A playlist without tracks hides the frame; so does the end of the model,
// until the next one.
void TestQuadScene::emptyOrDestroyedModelHidesTheFrame()
{
    QuadScene scene;
    auto* model = new QStandardItemModel;
    scene.setModel(model);
    QVERIFY(!scene.displayHolder()->isVisible());
    model->appendRow(new QStandardItem(QStringLiteral("Track")));
    // Rows added are not followed; a layout change is.
    emit model->layoutChanged();
    QVERIFY(scene.displayHolder()->isVisible());
    delete model;
    QVERIFY(!scene.displayHolder()->isVisible());
    std::unique_ptr<QStandardItemModel> next(playlist({QColor()}));
    scene.setModel(next.get());
    QVERIFY(scene.displayHolder()->isVisible());
}

// The model set before no longer changes the collage: neither its data nor
// its end; without any model a release reports nothing.
void TestQuadScene::earlierModelLetGo()
{
    Overlay overlay;
    QuadScene& scene = overlay.scene;
    auto* earlier = playlist({QColor()});
    std::unique_ptr<QStandardItemModel> current(playlist({QColor(), QColor()}));
    scene.setModel(earlier);
    scene.setModel(current.get());
    earlier->item(0)->setData(cover(C), ItemRoles::ArtworkIdRole);
    delete earlier;
    QVERIFY(scene.displayHolder()->isVisible());
    QVERIFY(near(render(scene).pixelColor(1, 1), DEFAULT_CORNER, 12));

    scene.setModel(nullptr);
    scene.modelUpdated();
    Releases released(&scene);
    overlay.mouse(QEvent::MouseMove, QPoint(80, 80));
    overlay.click(QPoint(80, 80));
    QCOMPARE(released.count(), 0);
}

ORVANE_GUI_TEST_MAIN(TestQuadScene)
#include "tst_quadscene.moc"
