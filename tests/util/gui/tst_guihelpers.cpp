/*
 * Checks helpers that compute rectangles, place and scale graphics items, set window flags and
 * copy style sheets. Each test builds its own scene or widgets, calls the helper and compares the
 * resulting geometry, flags or sheet with values worked out by hand. The widgets are never shown,
 * and the two tests with a _data function run once per row of it.
 */
#include "TestMain.h"

#include "GuiHelpers.h"

#include <QDialog>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QWidget>

class TestGuiHelpers : public QObject
{
    Q_OBJECT
private slots:
    void rects();
    void scaleRect_data();
    void scaleRect();
    void itemPlacement();
    void placeInRect_data();
    void placeInRect();
    void degenerateItemsAreLeftAlone();
    void windowFlags();
    void forceStyleTakesNearestSheet();
};

namespace {

QGraphicsRectItem* makeItem(QGraphicsScene& scene, const QRectF& rect)
{
    // The scene owns the item and deletes it. Without a pen the bounding rectangle equals rect
    // exactly; a pen's width would widen it and upset the comparisons below.
    auto* item = scene.addRect(rect, Qt::NoPen);
    return item;
}

}

void TestGuiHelpers::rects()
{
    // Each side moves out by 2, so a width of 5 becomes 9; a negative amount, as below, shrinks
    // the rectangle instead.
    const QRect grown = inflateRect(2, QRect(10, 10, 5, 5));
    QCOMPARE(grown, QRect(8, 8, 9, 9));
    QCOMPARE(inflateRect(-1, QRect(0, 0, 4, 4)), QRect(1, 1, 2, 2));
    QCOMPARE(inflateRect(1.5, QRectF(1, 2, 3, 4)), QRectF(-0.5, 0.5, 6, 7));
    QCOMPARE(createCentredRect(QPointF(10, 20), QSizeF(4, 6)), QRectF(8, 17, 4, 6));
}

void TestGuiHelpers::scaleRect_data()
{
    QTest::addColumn<double>("f");
    QTest::addColumn<QRect>("r");
    QTest::addColumn<QRect>("expected");
    // Each side moves in by 10 * 0.5 / 2 = 2.5, cut to 2. The right edge of a QRect is x + width -
    // 1, here 9, so it ends at 7.
    QTest::newRow("half") << 0.5 << QRect(0, 0, 10, 10) << QRect(QPoint(2, 2), QPoint(7, 7));
    QTest::newRow("one") << 1.0 << QRect(3, 4, 17, 9) << QRect(3, 4, 17, 9);
    // The sides move out by 10 / 2 = 5 across and 4 / 2 = 2 down: left 10 to 5, right 19 to 24,
    // top 10 to 8, bottom 13 to 15.
    QTest::newRow("double") << 2.0 << QRect(10, 10, 10, 4) << QRect(QPoint(5, 8), QPoint(24, 15));
    // -2.5 truncates towards zero to -2.
    QTest::newRow("grow odd") << 1.5 << QRect(0, 0, 10, 10)
                              << QRect(QPoint(2, 2), QPoint(7, 7)).adjusted(-4, -4, 4, 4);
}

void TestGuiHelpers::scaleRect()
{
    QFETCH(double, f);
    QFETCH(QRect, r);
    QFETCH(QRect, expected);
    // The leading :: is needed because the slot of the same name hides the free function.
    QCOMPARE(::scaleRect(f, r), expected);
}

void TestGuiHelpers::itemPlacement()
{
    QGraphicsScene scene;
    auto* centred = makeItem(scene, QRectF(0, 0, 10, 20));
    centred->setPos(100, 100);
    centreItem(centred);
    // The item's position becomes its centre: 100 - 10 / 2 = 95 and 100 - 20 / 2 = 90. The two
    // justifying helpers below centre it vertically in the same way and differ only in x.
    QCOMPARE(centred->sceneBoundingRect(), QRectF(95, 90, 10, 20));

    auto* right = makeItem(scene, QRectF(0, 0, 10, 20));
    right->setPos(100, 100);
    rightHJustifyItem(right);
    QCOMPARE(right->sceneBoundingRect(), QRectF(90, 90, 10, 20));

    auto* left = makeItem(scene, QRectF(0, 0, 10, 20));
    left->setPos(100, 100);
    leftHJustifyItem(left);
    QCOMPARE(left->sceneBoundingRect(), QRectF(100, 90, 10, 20));

    auto* tall = makeItem(scene, QRectF(0, 0, 10, 20));
    // The width follows the height: 50 / 20 = 2.5, so 10 becomes 25.
    setHeight(tall, 50);
    QCOMPARE(tall->sceneBoundingRect(), QRectF(0, 0, 25, 50));
}

void TestGuiHelpers::placeInRect_data()
{
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<double>("preScale");
    QTest::addColumn<QRectF>("target");
    QTest::newRow("origin") << QRectF(0, 0, 10, 20) << 1.0 << QRectF(100, 100, 50, 40);
    QTest::newRow("offset bounds") << QRectF(5, 5, 10, 20) << 1.0 << QRectF(100, 100, 50, 40);
    QTest::newRow("negative bounds") << QRectF(-8, -3, 16, 6) << 1.0 << QRectF(-20, 7, 4, 30);
    // The scale already on the item must not multiply the new one: 10 x 10 has to end as 60 x 15,
    // whatever it was before.
    QTest::newRow("scaled already") << QRectF(0, 0, 10, 10) << 3.0 << QRectF(10, 10, 60, 15);
}

void TestGuiHelpers::placeInRect()
{
    QFETCH(QRectF, bounds);
    QFETCH(double, preScale);
    QFETCH(QRectF, target);
    QGraphicsScene scene;
    auto* item = makeItem(scene, bounds);
    // An arbitrary starting position, which must not show in the result.
    item->setPos(33, -12);
    item->setTransform(QTransform::fromScale(preScale, preScale));
    ::placeInRect(item, target);
    const QRectF placed = item->sceneBoundingRect();
    QVERIFY2(qAbs(placed.x() - target.x()) < 1e-9 && qAbs(placed.y() - target.y()) < 1e-9
            && qAbs(placed.width() - target.width()) < 1e-9
            && qAbs(placed.height() - target.height()) < 1e-9,
        qPrintable(QStringLiteral("%1,%2 %3x%4")
                       .arg(placed.x())
                       .arg(placed.y())
                       .arg(placed.width())
                       .arg(placed.height())));
}

void TestGuiHelpers::degenerateItemsAreLeftAlone()
{
    QGraphicsScene scene;
    // With a height of 0 no factor can reach the wanted height, so both helpers must leave the
    // transform as it is.
    auto* flat = makeItem(scene, QRectF(0, 0, 10, 0));
    setHeight(flat, 20);
    QVERIFY(flat->transform().isIdentity());
    ::placeInRect(flat, QRectF(0, 0, 5, 5));
    QVERIFY(flat->transform().isIdentity());
}

void TestGuiHelpers::windowFlags()
{
    const Qt::WindowFlags buttons = Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
        | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint
        | Qt::MacWindowToolBarButtonHint;
    // Pins the combined value of the button flags, so a change in any of Qt's constants shows up
    // here.
    QCOMPARE(int(buttons), int(0x1801e000));

    QWidget window;
    // The stay-on-top and title hints are set as well, to show that only the buttons are removed.
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | buttons | Qt::WindowStaysOnTopHint
        | Qt::WindowTitleHint);
    removeWindowSystemButtons(&window);
    QCOMPARE(window.windowFlags() & buttons, Qt::WindowFlags());
    QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(window.windowFlags() & Qt::WindowTitleHint);
    QCOMPARE(window.windowType(), Qt::Window);

    QWidget plain;
    setDialogWindowFlags(&plain);
    QCOMPARE(plain.windowType(), Qt::Dialog);
    QVERIFY(plain.windowFlags() & Qt::CustomizeWindowHint);
    QCOMPARE(plain.windowFlags() & buttons, Qt::WindowFlags());
}

void TestGuiHelpers::forceStyleTakesNearestSheet()
{
    QWidget grandparent;
    grandparent.setStyleSheet("QWidget { color: red; }");
    // Owned by grandparent, as source is through parent, so neither is deleted here.
    auto* parent = new QWidget(&grandparent);
    parent->setStyleSheet("QWidget { color: blue; }");
    auto* source = new QWidget(parent);
    QWidget target;
    target.setStyleSheet("QWidget { color: green; }");

    // source has no sheet of its own, so its parent's blue is taken before the grandparent's red,
    // and the target's green is replaced.
    forceStyle(source, &target);
    QCOMPARE(target.styleSheet(), QStringLiteral("QWidget { color: blue; }"));

    source->setStyleSheet("QLabel { color: black; }");
    forceStyle(source, &target);
    QCOMPARE(target.styleSheet(), QStringLiteral("QLabel { color: black; }"));

    QWidget lonely;
    // With no sheet on the widget and no parent to ask, the target's old sheet is cleared, not
    // kept.
    forceStyle(&lonely, &target);
    QVERIFY(target.styleSheet().isEmpty());
}

ORVANE_GUI_TEST_MAIN(TestGuiHelpers)
#include "tst_guihelpers.moc"
