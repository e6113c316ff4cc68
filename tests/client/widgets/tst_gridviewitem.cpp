/*
 * Drives GridViewItem covers through a real QGraphicsView and checks what they paint, which
 * signals they emit and how they react to the mouse. Tests place covers in a scene with cover(),
 * send synthetic events to the viewport, and then read signal spies, item state or pixels of a
 * grabbed image. The helpers turn item coordinates into viewport positions, so expectations are
 * written relative to a cover's origin. Model, scene and view are rebuilt around every test, but
 * the drag starter is static and is reset in cleanup().
 */
#include "TestMain.h"

#include "CardoButton.h"
#include "ClientImageCache.h"
#include "GridViewItem.h"
#include "WidgetProbes.h"
#include "client/model/ItemRoles.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStandardItemModel>

using namespace WidgetProbes;

namespace {

const QString LONG_TEXT = QStringLiteral("A very long line of text that cannot fit under any cover at all");

// The caller owns the returned item until appendRow() or insertRow() hands it to a model. The
// title is stored both as display text and under FirstLineRole, so a test that later changes
// FirstLineRole leaves the display text as it was.
QStandardItem* row(const QString& title, const QString& subtitle, const QString& artworkId)
{
    auto* item = new QStandardItem(title);
    item->setData(title, ItemRoles::FirstLineRole);
    item->setData(subtitle, ItemRoles::SecondLineRole);
    item->setData(artworkId, ItemRoles::ArtworkIdRole);
    return item;
}

// A model that offers no mime data for its rows.
class NoMimeModel : public QStandardItemModel
{
public:
    // The rows stay drag enabled, so in noDrag() the null result is the one thing that can stop a
    // drag.
    QMimeData* mimeData(const QModelIndexList&) const override { return nullptr; }
};

}

// Qt Test runs initTestCase() once, then init() and cleanup() around each test, and once per row
// where a slot has a matching _data slot. A failed QVERIFY or QCOMPARE returns from its function
// at once, so later lines may rely on the checks before them.
class TestGridViewItem : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void geometry();
    void shadowWhenNotSelected();
    void selectedFillAndLines();
    void backdropUntilLoaded();
    void defaultArtworkWithoutId();
    void playIconOnlyWhileHovered();
    void textShorterWithInfoButton_data();
    void textShorterWithInfoButton();
    void singleLineSitsOneLineLower();
    void numbers();
    void releaseOnPlayIcon_data();
    void releaseOnPlayIcon();
    void doubleClick();
    void infoButtonActsAsDoubleClick();
    void infoButtonMadeLater();
    void contextMenu();
    void drag();
    void noDrag_data();
    void noDrag();
    void removedRowCarriesAnInvalidIndex();

private:
    GridViewItem* cover(int row, bool number = false, bool info = false);
    // Paints the viewport synchronously, so a state change shows in the next grab without running
    // the event loop. An image taken earlier does not change, so a test must grab again after each
    // change.
    QImage grab() { return m_view->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32); }
    // With a cover at (100, 100), item point (-82, -82) becomes scene and viewport point (18, 18).
    // The mapping is this direct because init() aligns a frameless view with the scene's top left
    // corner.
    QColor pixel(const QImage& image, GridViewItem* item, int x, int y)
    {
        return image.pixelColor(m_view->mapFromScene(item->mapToScene(QPointF(x, y))));
    }
    QPoint at(GridViewItem* item, const QPointF& local)
    {
        return m_view->mapFromScene(item->mapToScene(local));
    }
    // Here button is the one that caused the event and buttons are those held once it has
    // happened, so a move passes NoButton first and a release leaves its own button out of the
    // second. Delivery is synchronous, so results can be checked on the next line.
    void send(QEvent::Type type, const QPoint& pos, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, pos, m_view->viewport()->mapToGlobal(pos), button, buttons, modifiers);
        QApplication::sendEvent(m_view->viewport(), &event);
    }
    void click(const QPoint& pos, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        send(QEvent::MouseButtonPress, pos, button, button, modifiers);
        send(QEvent::MouseButtonRelease, pos, button, Qt::NoButton, modifiers);
    }
    void hoverTo(const QPoint& pos) { send(QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton); }
    // The ink of the text area's rows [top, bottom] (item coordinates).
    QRect ink(GridViewItem* item, int left, int top, int right, int bottom)
    {
        const QImage image = grab();
        // A null rectangle united with a pixel gives that pixel, so the box grows from the first
        // ink found. It stays empty when there is none, which callers test with isEmpty().
        QRect box;
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                if (isInk(pixel(image, item, x, y)))
                    box |= QRect(x, y, 1, 1);
            }
        }
        return box;
    }

    // Created in init() and deleted in cleanup(). A test may put another model in m_model, as
    // noDrag() does, provided it deletes the old one first.
    QStandardItemModel* m_model = nullptr;
    QGraphicsScene* m_scene = nullptr;
    QGraphicsView* m_view = nullptr;
};

// A failure here keeps the tests from running, so a missing style sheet or picture shows up once
// instead of as many pixel mismatches. The sizes matter later: 65 matches the play area and 160
// the artwork square from -80 to 79.
void TestGridViewItem::initTestCase()
{
    QVERIFY(!useClientStyleSheet().isEmpty());
    QVERIFY(!GridViewItem::playIcon().isNull());
    QCOMPARE(GridViewItem::playIcon().size(), QSize(65, 65));
    QCOMPARE(GridViewItem::backdropImage().size(), QSize(160, 160));
    QCOMPARE(GridViewItem::defaultArtworkImage().size(), QSize(160, 160));
}

void TestGridViewItem::init()
{
    m_model = new QStandardItemModel;
    // Row 99 must exist for the three-digit number in numbers(), and the ids made here are ones
    // the cache cannot load, which leaves the backdrop showing.
    for (int i = 0; i < 120; ++i)
        m_model->appendRow(row(QStringLiteral("Album %1").arg(i), QStringLiteral("Artist %1").arg(i),
                               QStringLiteral("images/12/%1").arg(i)));
    // The fixed scene rectangle has the view's size, so covers placed partly or far outside it
    // cannot grow the scene and shift the mapping. Without frame and scroll bars the viewport
    // keeps the full 600 x 300.
    m_scene = new QGraphicsScene(0, 0, 600, 300);
    m_view = new QGraphicsView(m_scene);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->resize(600, 300);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
}

void TestGridViewItem::cleanup()
{
    // The starters set by the tests are lambdas that capture locals by reference. They have to be
    // dropped before another test can start a drag, or they would write to variables that no
    // longer exist.
    GridViewItem::setDragStarter({});
    // The view goes before the scene it shows. Deleting the scene deletes the covers added to it,
    // so these are gone before the model they were built on.
    delete m_view;
    delete m_scene;
    delete m_model;
}

// The scene takes ownership of the cover, so tests do not delete it. Covers all start at (100,
// 100); a test that looks at two side by side moves one, for instance to x 300, where it spans 216
// to 384 and stays clear of the first one's 16 to 184.
GridViewItem* TestGridViewItem::cover(int row, bool number, bool info)
{
    auto* item = new GridViewItem(nullptr, m_model, row, number, info);
    m_scene->addItem(item);
    item->setPos(100, 100);
    return item;
}

void TestGridViewItem::geometry()
{
    GridViewItem* item = cover(0, false, true);
    // The origin is the centre of the artwork square. The rectangle adds 4 px around the square's
    // -80 to 80, and below it reaches -84 + 208 = 124 to make room for the text band.
    QCOMPARE(item->boundingRect(), QRectF(-84, -84, 168, 208));
    QCOMPARE(GridViewItem::playArea(), QRectF(-32.5, -32.5, 65, 65));
    QVERIFY(item->flags() & QGraphicsItem::ItemIsSelectable);
    QVERIFY(item->acceptHoverEvents());
    // At 15 x 15 the button spans x 61 to 76 and y 101 to 116, which is why other tests aim at
    // (68, 108) to hit it.
    QCOMPARE(item->infoItem()->pos(), QPointF(61, 101));
    QCOMPARE(item->infoItem()->boundingRect(), QRectF(0, 0, 15, 15));
    QCOMPARE(item->modelIndex(), m_model->index(0, 0));
    QCOMPARE(item->artworkIdentifier(), QStringLiteral("images/12/0"));
    QCOMPARE(ClientImageCache::instance()->aspectMode(), Qt::KeepAspectRatio);
    QCOMPARE(ClientImageCache::instance()->transformMode(), Qt::SmoothTransformation);
}

void TestGridViewItem::shadowWhenNotSelected()
{
    GridViewItem* item = cover(0);
    const QImage image = grab();
    // The shadow is three pixels deep and fades outwards from 170 through 202 to 222. It starts at
    // y 120, right below the text band, and at x 80, right after the artwork's last column, 79.
    QCOMPARE(pixel(image, item, 0, 120), QColor(170, 170, 170));
    QCOMPARE(pixel(image, item, 0, 121), QColor(202, 202, 202));
    QCOMPARE(pixel(image, item, 0, 122), QColor(222, 222, 222));
    QCOMPARE(pixel(image, item, 80, 0), QColor(170, 170, 170));
    QCOMPARE(pixel(image, item, 81, 0), QColor(202, 202, 202));
    QCOMPARE(pixel(image, item, 82, 0), QColor(222, 222, 222));
    // The text band is white, the view's ground around the cover.
    QCOMPARE(pixel(image, item, 60, 118), QColor(Qt::white));
    // On the top left side there is no shadow, so the view's own ground shows inside the bounding
    // rectangle.
    QCOMPARE(pixel(image, item, -82, -82), QColor(0xf1, 0xf1, 0xf1));
}

void TestGridViewItem::selectedFillAndLines()
{
    GridViewItem* item = cover(0);
    item->setSelected(true);
    const QImage image = grab();
    const QColor fill(96, 171, 205);
    const QColor line(184, 199, 205);
    // The fill takes the margin that is bare or shadowed on an unselected cover. The line colour
    // appears in the middle of rows -84 and 120, while at x -82 row 120 still has the fill, so
    // that line does not reach the left margin.
    QCOMPARE(pixel(image, item, -82, -82), fill);
    QCOMPARE(pixel(image, item, -83, 123), fill);
    QCOMPARE(pixel(image, item, 83, 0), fill);
    QCOMPARE(pixel(image, item, 0, -84), line);
    QCOMPARE(pixel(image, item, 0, 120), line);
    QCOMPARE(pixel(image, item, -82, 120), fill);
    // Row 124 is the first one below the bounding rectangle, so selection must not colour it.
    QCOMPARE(pixel(image, item, 0, 124), QColor(0xf1, 0xf1, 0xf1));
}

// An id the cache cannot load (no master) leaves the backdrop showing.
void TestGridViewItem::backdropUntilLoaded()
{
    GridViewItem* item = cover(0);
    item->loadArtwork();
    QVERIFY(item->isRequested());
    QVERIFY(!item->isLoaded());
    const QImage image = grab();
    const QImage backdrop = GridViewItem::backdropImage().toImage();
    // Adding (80, 80) turns item coordinates into picture coordinates: (-70, -70) is picture pixel
    // (10, 10) and the origin is (80, 80).
    for (const QPoint& p : {QPoint(-70, -70), QPoint(0, 0), QPoint(70, 70)})
        QVERIFY(near(pixel(image, item, p.x(), p.y()), backdrop.pixelColor(p + QPoint(80, 80)), 2));

    // An artwork the cache has at once is drawn over it.
    m_model->setData(m_model->index(1, 0), QStringLiteral(":/icons/default-artwork"), ItemRoles::ArtworkIdRole);
    // Added after the first cover at the same position, this one is stacked above it, so the grabs
    // below show its pixels.
    GridViewItem* loaded = cover(1);
    loaded->loadArtwork();
    QVERIFY(loaded->isLoaded());
    const QImage art = GridViewItem::defaultArtworkImage().toImage();
    const QImage second = grab();
    QVERIFY(near(pixel(second, loaded, 0, 0), art.pixelColor(80, 80), 2));
    // Clearing drops the request as well as the picture, so the backdrop is painted again.
    loaded->clearArtwork();
    QVERIFY(!loaded->isRequested());
    QVERIFY(near(pixel(grab(), loaded, 0, 0), backdrop.pixelColor(80, 80), 2));
}

// An empty id means the default artwork: it is painted without any call to loadArtwork(), and that
// call makes no request.
void TestGridViewItem::defaultArtworkWithoutId()
{
    m_model->setData(m_model->index(0, 0), QString(), ItemRoles::ArtworkIdRole);
    GridViewItem* item = cover(0);
    const QImage image = grab();
    const QImage art = GridViewItem::defaultArtworkImage().toImage();
    // (20, 0) lies inside the play area, so it also shows that no icon is drawn without hovering.
    // (79, 79) is the square's last pixel, picture pixel (159, 159).
    for (const QPoint& p : {QPoint(-70, -70), QPoint(0, 0), QPoint(20, 0), QPoint(79, 79)})
        QVERIFY(near(pixel(image, item, p.x(), p.y()), art.pixelColor(p + QPoint(80, 80)), 2));
    item->loadArtwork();
    QVERIFY(!item->isRequested());
}

void TestGridViewItem::playIconOnlyWhileHovered()
{
    m_model->setData(m_model->index(0, 0), QString(), ItemRoles::ArtworkIdRole);
    GridViewItem* item = cover(0);
    // The default artwork has ink at its centre and the play icon is white there, so this one
    // pixel tells whether the icon is drawn.
    const QColor dark = pixel(grab(), item, 0, 0);
    QVERIFY(isInk(dark));

    // (-60, -60) is on the artwork but outside the play area, which reaches 32.5 px from the
    // centre. Hovering anywhere on the artwork is meant to bring up the icon.
    hoverTo(at(item, QPointF(-60, -60)));
    QVERIFY(item->isHovered());
    QCOMPARE(pixel(grab(), item, 0, 0), QColor(Qt::white));

    // Over the text band the cover is not hovered.
    hoverTo(at(item, QPointF(-60, 100)));
    QVERIFY(!item->isHovered());
    QCOMPARE(pixel(grab(), item, 0, 0), dark);

    hoverTo(at(item, QPointF(10, 10)));
    QVERIFY(item->isHovered());
    // This point is bare scene, far to the right of the cover, so the pointer leaves the item
    // altogether.
    hoverTo(QPoint(500, 280));
    QVERIFY(!item->isHovered());
    QCOMPARE(pixel(grab(), item, 0, 0), dark);
}

void TestGridViewItem::textShorterWithInfoButton_data()
{
    QTest::addColumn<bool>("twoLines");
    QTest::newRow("single line") << false;
    QTest::newRow("second line") << true;
}

// The elided line ends 16 px further left when the info button exists.
void TestGridViewItem::textShorterWithInfoButton()
{
    QFETCH(bool, twoLines);
    // Both rows get the same texts, so a difference in where the ink ends can come only from the
    // info button.
    m_model->setData(m_model->index(0, 0), LONG_TEXT, ItemRoles::FirstLineRole);
    m_model->setData(m_model->index(0, 0), twoLines ? LONG_TEXT : QString(), ItemRoles::SecondLineRole);
    m_model->setData(m_model->index(1, 0), LONG_TEXT, ItemRoles::FirstLineRole);
    m_model->setData(m_model->index(1, 0), twoLines ? LONG_TEXT : QString(), ItemRoles::SecondLineRole);
    GridViewItem* plain = cover(0, false, false);
    GridViewItem* withInfo = cover(1, false, true);
    withInfo->setPos(300, 100);

    // The line that shortens: the single line, or the second one.
    const int lineTop = 85 + QFontMetrics(m_view->viewport()->font()).lineSpacing() + 2;
    const QRect without = ink(plain, -80, lineTop, 79, 119);
    // The scan stops at x 60 because the button begins at 61 and its own pixels would count as
    // ink.
    const QRect with = ink(withInfo, -80, lineTop, 60, 119);
    QVERIFY2(!without.isEmpty() && !with.isEmpty(), "no text drawn");
    // The text begins at x -75; the blank space before a glyph can move the first ink a little to
    // the right.
    QVERIFY2(without.left() >= -75 && without.left() <= -73, qPrintable(QString::number(without.left())));
    if (twoLines) {
        // The second line is elided with the first line's bold metrics, so
        // it stops short of the edge either way.
        QVERIFY2(with.right() < without.right(), qPrintable(QStringLiteral("%1 %2").arg(with.right()).arg(without.right())));
    } else {
        // The right limit is 74 without the button and 74 - 16 = 58 with it. Eliding drops whole
        // characters, so the ink may end up to 16 px short of its limit, and the two accepted
        // ranges, 59 to 74 and 43 to 58, do not overlap.
        QVERIFY2(without.right() > 58 && without.right() <= 74, qPrintable(QString::number(without.right())));
        QVERIFY2(with.right() <= 58 && with.right() > 58 - 16, qPrintable(QString::number(with.right())));
    }
    if (twoLines) {
        // The first line keeps the full width under the info button too.
        const QRect first = ink(withInfo, -80, 85, 79, lineTop - 3);
        QVERIFY2(first.right() > 58, qPrintable(QString::number(first.right())));
    }
}

void TestGridViewItem::singleLineSitsOneLineLower()
{
    m_model->setData(m_model->index(1, 0), QString(), ItemRoles::SecondLineRole);
    m_model->setData(m_model->index(0, 0), QStringLiteral("Title"), ItemRoles::FirstLineRole);
    m_model->setData(m_model->index(1, 0), QStringLiteral("Title"), ItemRoles::FirstLineRole);
    GridViewItem* twoLines = cover(0);
    GridViewItem* oneLine = cover(1);
    oneLine->setPos(300, 100);
    // The first line is painted bold, so the expected shift has to be measured with bold metrics
    // rather than the viewport font's own.
    QFont bold = m_view->viewport()->font();
    bold.setWeight(75);
    const int spacing = QFontMetrics(bold).lineSpacing();
    // The scan ends with the first line's last row, or the artist line below would widen the box.
    // With a spacing of 15 that is row 99.
    const QRect first = ink(twoLines, -80, 80, 79, 85 + spacing - 1);
    const QRect single = ink(oneLine, -80, 80, 79, 119);
    QVERIFY(!first.isEmpty());
    // The same word in the same font gives the same ink, so the tops differ by exactly one line
    // spacing and the widths are equal.
    QCOMPARE(single.top(), first.top() + spacing);
    QCOMPARE(single.width(), first.width());
}

void TestGridViewItem::numbers()
{
    GridViewItem* first = cover(0, true);
    GridViewItem* hundredth = cover(99, true);
    hundredth->setPos(300, 100);
    // Columns -80 to -36 are the number's own, with -58 in the middle: (-80 - 36) / 2. Labels
    // count from one, so row 0 and row 99 give numbers of different length.
    const QRect one = ink(first, -80, 80, -36, 119);
    const QRect hundred = ink(hundredth, -80, 80, -36, 119);
    QVERIFY(!one.isEmpty());
    // "01" and "100": two and three digits of one width, centred.
    QVERIFY2(hundred.width() > one.width() * 1.3, qPrintable(QStringLiteral("%1 %2").arg(one.width()).arg(hundred.width())));
    // The 2 px allow for uneven space around the glyphs and for the integer division.
    QVERIFY(qAbs((one.left() + one.right()) / 2 - (-58)) <= 2);
    QVERIFY(qAbs((hundred.left() + hundred.right()) / 2 - (-58)) <= 2);
    // The titles start after the number.
    QVERIFY(ink(first, -38, 80, 79, 119).left() >= -35);
}

void TestGridViewItem::releaseOnPlayIcon_data()
{
    QTest::addColumn<QPointF>("where");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("plays");
    QTest::addColumn<bool>("selected");

    QTest::newRow("left on the icon") << QPointF(0, 0) << int(Qt::LeftButton) << 0 << true << true;
    // (32, -32) is just inside the play area's corner at (32.5, -32.5).
    QTest::newRow("icon edge") << QPointF(32, -32) << int(Qt::LeftButton) << 0 << true << true;
    // A right click on the icon selects the cover without playing, whereas one beside the icon, in
    // the last row, leaves it unselected.
    QTest::newRow("right on the icon") << QPointF(0, 0) << int(Qt::RightButton) << 0 << false << true;
    QTest::newRow("control on the icon") << QPointF(0, 0) << int(Qt::LeftButton) << int(Qt::ControlModifier)
                                         << false << true;
    QTest::newRow("artwork beside the icon") << QPointF(-60, -60) << int(Qt::LeftButton) << 0 << false << true;
    QTest::newRow("text band") << QPointF(0, 100) << int(Qt::LeftButton) << 0 << false << true;
    QTest::newRow("right beside the icon") << QPointF(-60, -60) << int(Qt::RightButton) << 0 << false << false;
}

// Every data row expects the other cover to lose its selection, even with Control held and even
// when the clicked cover is not selected itself.
void TestGridViewItem::releaseOnPlayIcon()
{
    QFETCH(QPointF, where);
    QFETCH(int, button);
    QFETCH(int, modifiers);
    QFETCH(bool, plays);
    QFETCH(bool, selected);

    GridViewItem* other = cover(1);
    other->setPos(300, 100);
    other->setSelected(true);
    GridViewItem* item = cover(3);
    QSignalSpy play(item, &GridViewItem::play);
    click(at(item, where), Qt::MouseButton(button), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(play.count(), plays ? 1 : 0);
    if (plays)
        QCOMPARE(play.at(0).at(0).value<QModelIndex>(), m_model->index(3, 0));
    QCOMPARE(item->isSelected(), selected);
    QVERIFY(!other->isSelected());
}

void TestGridViewItem::doubleClick()
{
    GridViewItem* item = cover(2);
    QSignalSpy doubleClicked(item, &GridViewItem::doubleClicked);
    // Follows the order in which Qt reports a double click: the second press arrives as
    // MouseButtonDblClick, and a release comes after each.
    auto doubleClickAt = [&](const QPoint& pos, Qt::MouseButton button) {
        send(QEvent::MouseButtonPress, pos, button, button);
        send(QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
        send(QEvent::MouseButtonDblClick, pos, button, button);
        send(QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
    };
    // A double click on the play area is not reported as one. (-60, 60) is on the artwork outside
    // that area, where the left button counts and the right does not.
    doubleClickAt(at(item, QPointF(0, 0)), Qt::LeftButton);
    QCOMPARE(doubleClicked.count(), 0);
    doubleClickAt(at(item, QPointF(-60, 60)), Qt::RightButton);
    QCOMPARE(doubleClicked.count(), 0);
    doubleClickAt(at(item, QPointF(-60, 60)), Qt::LeftButton);
    QCOMPARE(doubleClicked.count(), 1);
    QCOMPARE(doubleClicked.at(0).at(0).value<QModelIndex>(), m_model->index(2, 0));
}

void TestGridViewItem::infoButtonActsAsDoubleClick()
{
    GridViewItem* item = cover(4, false, true);
    QSignalSpy doubleClicked(item, &GridViewItem::doubleClicked);
    QSignalSpy play(item, &GridViewItem::play);
    hoverTo(at(item, QPointF(68, 108)));
    QVERIFY(item->infoItem()->isDown()); // the hover look
    click(at(item, QPointF(68, 108)));
    QCOMPARE(doubleClicked.count(), 1);
    QCOMPARE(doubleClicked.at(0).at(0).value<QModelIndex>(), m_model->index(4, 0));
    QCOMPARE(play.count(), 0);
}

// A cover whose info button is made later looks the same before it is
// made, takes a press on its look as the button would, and makes the button
// when the pointer comes over the cover.
void TestGridViewItem::infoButtonMadeLater()
{
    GridViewItem* made = cover(3, false, true);
    // The last argument puts off making the button: hasInfo() is true at once, while the cover has
    // no child item yet.
    auto* later = new GridViewItem(nullptr, m_model, 3, false, true, true);
    m_scene->addItem(later);
    later->setPos(300, 100);
    QVERIFY(later->hasInfo());
    QVERIFY(later->childItems().isEmpty());
    const QImage image = grab();
    // Compares the whole bounding rectangle, x -84 to 83 and y -84 to 123. Both covers show row 3
    // in one grab, so every pixel has to agree.
    for (int y = -84; y < 124; ++y) {
        for (int x = -84; x < 84; ++x)
            QCOMPARE(pixel(image, later, x, y), pixel(image, made, x, y));
    }

    QSignalSpy doubleClicked(later, &GridViewItem::doubleClicked);
    QSignalSpy play(later, &GridViewItem::play);
    click(at(later, QPointF(68, 108)));
    QCOMPARE(doubleClicked.count(), 1);
    QCOMPARE(doubleClicked.at(0).at(0).value<QModelIndex>(), m_model->index(3, 0));
    QCOMPARE(play.count(), 0);
    QVERIFY(!later->isSelected());
    QVERIFY(later->childItems().contains(later->infoItem()));
    // Now the button takes the press.
    click(at(later, QPointF(68, 108)));
    QCOMPARE(doubleClicked.count(), 2);
    // A press beside it is the cover's own, and a press on the look that
    // ends beside it is no click.
    auto* other = new GridViewItem(nullptr, m_model, 5, false, true, true);
    m_scene->addItem(other);
    other->setPos(500, 100);
    QSignalSpy otherDoubleClicked(other, &GridViewItem::doubleClicked);
    send(QEvent::MouseButtonPress, at(other, QPointF(68, 108)), Qt::LeftButton, Qt::LeftButton);
    // x 40 is left of the button, which begins at 61, though still on the same cover.
    send(QEvent::MouseButtonRelease, at(other, QPointF(40, 108)), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(otherDoubleClicked.count(), 0);

    // Without a press: the pointer over the cover makes it.
    auto* hovered = new GridViewItem(nullptr, m_model, 6, false, true, true);
    m_scene->addItem(hovered);
    hovered->setPos(100, 100);
    // This cover occupied the same place as the hovered one, so it is moved out of the pointer's
    // way.
    made->setPos(-1000, -1000);
    hoverTo(at(hovered, QPointF(0, 0)));
    QCOMPARE(hovered->childItems().size(), 1);
    // A cover without the button never makes one.
    GridViewItem* plain = cover(7, false, false);
    hoverTo(at(plain, QPointF(0, 0)));
    QVERIFY(!plain->infoItem());
    QVERIFY(plain->childItems().isEmpty());
}

void TestGridViewItem::contextMenu()
{
    GridViewItem* other = cover(1);
    other->setPos(300, 100);
    other->setSelected(true);
    GridViewItem* item = cover(5);
    QSignalSpy menu(item, &GridViewItem::contextMenuClick);
    const QPoint pos = at(item, QPointF(-10, 90));
    // The event is built by hand because a synthetic right press does not make Qt produce a
    // context menu event.
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, m_view->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(m_view->viewport(), &event);
    QCOMPARE(menu.count(), 1);
    QCOMPARE(menu.at(0).at(0).toPoint(), m_view->viewport()->mapToGlobal(pos));
    QCOMPARE(menu.at(0).at(1).value<QModelIndex>(), m_model->index(5, 0));
    QVERIFY(item->isSelected());
    QVERIFY(!other->isSelected());
}

// The starter gets the row's mime data and a 160 x 160 picture of the
// artwork square without the play icon, held at (20, 80), between
// dragging(true) and dragging(false).
void TestGridViewItem::drag()
{
    // An empty id selects the default artwork, whose pixels the picture can be compared with.
    m_model->setData(m_model->index(6, 0), QString(), ItemRoles::ArtworkIdRole);
    GridViewItem* item = cover(6);
    QSignalSpy dragging(item, &GridViewItem::dragging);
    int starts = 0;
    // The model hands over ownership of the mime data, so the scoped pointer deletes it at the end
    // of the test.
    QScopedPointer<QMimeData> expected(m_model->mimeData({m_model->index(6, 0)}));
    QStringList formats;
    QByteArray data;
    QImage picture;
    QPoint hotSpot;
    int draggingAtStart = -1;
    // The starter disposes of the drag with deleteLater(), so everything checked afterwards is
    // copied out here. The signal count taken inside it, 1 out of a final 2, proves that
    // dragging(true) comes before the start and dragging(false) after it.
    GridViewItem::setDragStarter([&](QDrag* drag, Qt::DropAction action) {
        ++starts;
        formats = drag->mimeData()->formats();
        data = drag->mimeData()->data(formats.value(0));
        picture = drag->pixmap().toImage();
        hotSpot = drag->hotSpot();
        draggingAtStart = dragging.count();
        drag->deleteLater();
        return action;
    });

    const QPoint start = at(item, QPointF(0, 0));
    hoverTo(start); // the play icon shows, but not in the picture
    QVERIFY(item->isHovered());
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(1, 1), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(starts, 0); // not beyond the start distance
    send(QEvent::MouseMove, start + QPoint(QApplication::startDragDistance() + 5, 0), Qt::NoButton,
         Qt::LeftButton);
    QCOMPARE(starts, 1);
    send(QEvent::MouseButtonRelease, start + QPoint(QApplication::startDragDistance() + 5, 0),
         Qt::LeftButton, Qt::NoButton);

    QCOMPARE(formats, expected->formats());
    QCOMPARE(data, expected->data(formats.value(0)));
    QCOMPARE(picture.size(), QSize(160, 160));
    QCOMPARE(hotSpot, QPoint(20, 80));
    QCOMPARE(draggingAtStart, 1);
    QCOMPARE(dragging.count(), 2);
    QCOMPARE(dragging.at(0).at(0).toBool(), true);
    QCOMPARE(dragging.at(1).at(0).toBool(), false);
    // The artwork as painted, without the play icon (its centre is white).
    const QImage art = GridViewItem::defaultArtworkImage().toImage();
    QVERIFY(near(picture.pixelColor(80, 80), art.pixelColor(80, 80), 2));
    QVERIFY(near(picture.pixelColor(10, 150), art.pixelColor(10, 150), 2));
    // The last column is compared exactly: any shadow or margin in the picture would show up here.
    QCOMPARE(picture.pixelColor(159, 10), art.pixelColor(159, 10));
}

void TestGridViewItem::noDrag_data()
{
    QTest::addColumn<bool>("dragEnabled");
    QTest::addColumn<bool>("mimeData");
    QTest::newRow("no drag flag") << false << true;
    QTest::newRow("no mime data") << true << false;
}

void TestGridViewItem::noDrag()
{
    QFETCH(bool, dragEnabled);
    QFETCH(bool, mimeData);
    if (!mimeData) {
        // The model is swapped before any cover exists, so none refers to the deleted one.
        // cleanup() later deletes the replacement.
        delete m_model;
        m_model = new NoMimeModel;
        for (int i = 0; i < 3; ++i)
            m_model->appendRow(row(QStringLiteral("t"), QString(), QString()));
    }
    m_model->item(0)->setDragEnabled(dragEnabled);
    GridViewItem* item = cover(0);
    QSignalSpy dragging(item, &GridViewItem::dragging);
    int starts = 0;
    GridViewItem::setDragStarter([&](QDrag* drag, Qt::DropAction action) {
        ++starts;
        drag->deleteLater();
        return action;
    });
    // Besides silencing the message, this requires it: Qt Test fails the test if it does not
    // appear.
    if (!mimeData)
        QTest::ignoreMessage(QtDebugMsg, "got empty mime data for item");
    const QPoint start = at(item, QPointF(-50, -50));
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(40, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + QPoint(40, 0), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(starts, 0);
    QCOMPARE(dragging.count(), 0);
}

// A row removed before the grid rebuilds: the cover carries an invalid index,
// not the row that moved into its place, and starts no drag.
void TestGridViewItem::removedRowCarriesAnInvalidIndex()
{
    GridViewItem* item = cover(7);
    QSignalSpy play(item, &GridViewItem::play);
    int starts = 0;
    GridViewItem::setDragStarter([&](QDrag* drag, Qt::DropAction action) {
        ++starts;
        drag->deleteLater();
        return action;
    });
    // After the removal the former row 8 sits at row 7. A cover that kept a plain row number would
    // now play the wrong album.
    m_model->removeRow(7);
    click(at(item, QPointF(0, 0)));
    // The click is still reported, only with an invalid index, so receivers of play have to check
    // isValid().
    QCOMPARE(play.count(), 1);
    QVERIFY(!play.at(0).at(0).value<QModelIndex>().isValid());
    const QPoint start = at(item, QPointF(-50, -50));
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(40, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + QPoint(40, 0), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(starts, 0);

    // A row inserted above shifts the index with its row.
    GridViewItem* later = cover(20);
    m_model->insertRow(0, row(QStringLiteral("new"), QString(), QString()));
    QCOMPARE(later->modelIndex().row(), 21);
}

// The class with Q_OBJECT is declared in a .cpp file, so its generated meta-object code has to be
// included after it.
ORVANE_GUI_TEST_MAIN(TestGridViewItem)
#include "tst_gridviewitem.moc"
