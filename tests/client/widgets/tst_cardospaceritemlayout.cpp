/*
 * Renders small grids of fixed-size boxes through CardoSpacerItemLayout and compares where the
 * boxes land, how large the layout becomes and which spacing it reports. One table-driven test
 * covers the placement arithmetic: its data function fills rows, and the test builds a layout from
 * each row, appends the cells, renders once and compares. The other tests follow a layout through
 * several calls, such as reset(), clear(), remove() or a column lock between two renders. Boxes
 * are appended first and get their position and parent in render(), so position checks come after
 * it.
 */
#include "TestMain.h"

#include "CardoSpacerItemLayout.h"

#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QPointer>
#include <QSignalSpy>

namespace {

// A plain scene item of a given size whose lifetime a QPointer can follow.
class Box : public QGraphicsObject
{
public:
    // The box does not grow or shrink to its column: its size changes only through resize(), so a
    // test knows the exact width and height the layout has to work with.
    Box(qreal w, qreal h) : size(w, h) {}
    void resize(qreal w, qreal h)
    {
        // Has to run before the size changes, because the scene must learn that the old rectangle
        // is about to become stale.
        prepareGeometryChange();
        size = QSizeF(w, h);
    }
    // The rectangle starts at the item's own origin, so pos() is the top left corner of the box
    // and can be compared directly with the expected positions.
    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), size); }
    // Pure virtual in the base class, so it needs a body; the tests look at geometry only and
    // nothing has to be drawn.
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

private:
    QSizeF size;
};

// One cell of a table row: a box of w × h (none when w is negative: a blank
// cell), its alignment and column span.
struct CellCase
{
    // BLANK here makes layoutArithmetic() append a null item instead of a box.
    int w;
    int h;
    // Qt::Alignment bits, cast back in layoutArithmetic(). With 0 the box is expected at the top
    // left of its cell: a 10 wide box in a 40 wide column stays at x 0.
    int align = 0;
    // Number of columns covered; 0 takes a single slot, like an ordinary cell.
    int span = 0;
};

// Compared for equality in layoutArithmetic(), so a blank cell has to use exactly this value.
const int BLANK = -1;
// Where a cell that was not placed is expected.
const QPointF NOT_PLACED(-1, -1);

// Bits that can be combined in the flags column. Without FixedSpacingConstructor a row's xSpacing
// and ySpacing are not passed to the layout at all.
enum Flags { NoFlags = 0, Offsets = 1, XFromY = 2, YFromX = 4, FixedSpacingConstructor = 8 };

}

// Test data columns travel through Qt's meta-type system, which has to know this vector type. The
// macro must stand outside the unnamed namespace and before the first use of the type.
Q_DECLARE_METATYPE(QVector<CellCase>)

class TestCardoSpacerItemLayout : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs the private slots as tests, but a slot ending in _data supplies the rows for
    // the slot of the same name, so the two names must stay in step.
    void layoutArithmetic_data();
    void layoutArithmetic();
    void automaticSpacingKeptUntilReset();
    void fixTopEdgeKeepsFirstRow();
    void resetKeepsItemsClearDeletesThem();
    void appendBlankAndRemove();
    void lockXReusesStoredColumns();
    void lockXBeforeAnyRenderMeasures();
    void zeroColumnsHeldAtOne();
    void sizeChangeAnnounced();
    void hoverSignals();
};

// Cells fill the grid row by row, from left to right. The positions list needs one entry per cell
// in the same order, blank cells included, because the test looks both up by the same index.
void TestCardoSpacerItemLayout::layoutArithmetic_data()
{
    // The values streamed into each row below must follow this column order and these types, and
    // QFETCH later finds them by these names.
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("xSpacing");
    QTest::addColumn<int>("ySpacing");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("outer");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QVector<CellCase>>("cells");
    QTest::addColumn<QList<QPointF>>("positions");
    QTest::addColumn<QSize>("layoutSize");
    QTest::addColumn<int>("xSpacingAfter");
    QTest::addColumn<int>("ySpacingAfter");

    const int topLeft = Qt::AlignLeft | Qt::AlignTop;
    // The boxes take 40 of 100, leaving 60 for a gap before, between and after them: 20 each. The
    // second box is at 20 + 20 + 20 = 60.
    QTest::newRow("width 100, outer spacing: gaps of 60 / 3")
        << 2 << 1 << 0 << 0 << QSize(100, 20) << true << int(NoFlags)
        << QVector<CellCase>{{20, 20}, {20, 20}}
        << QList<QPointF>{{20, 0}, {60, 0}} << QSize(100, 20) << 20 << 0;
    // Without outer gaps the whole 60 goes between the boxes, so the second one starts at 20 + 60
    // = 80 and ends at the right edge.
    QTest::newRow("width 100, no outer spacing: one gap of 60")
        << 2 << 1 << 0 << 0 << QSize(100, 20) << false << int(NoFlags)
        << QVector<CellCase>{{20, 20}, {20, 20}}
        << QList<QPointF>{{0, 0}, {80, 0}} << QSize(100, 20) << 60 << 0;
    QTest::newRow("one column: no gap")
        << 1 << 1 << 0 << 0 << QSize(100, 20) << false << int(NoFlags)
        << QVector<CellCase>{{20, 20}} << QList<QPointF>{{0, 0}} << QSize(100, 20) << 0 << 0;
    // Each x is the previous x plus box width plus 14: 14 + 40 + 14 = 68, then 68 + 50 + 14 = 132.
    // The closing gap gives a width of 132 + 60 + 14 = 206.
    QTest::newRow("fixed 14 with outer spacing around 40, 50, 60")
        << 3 << 1 << 14 << 0 << QSize(0, 0) << true << int(FixedSpacingConstructor)
        << QVector<CellCase>{{40, 10}, {50, 10}, {60, 10}}
        << QList<QPointF>{{14, 0}, {68, 0}, {132, 0}} << QSize(206, 10) << 14 << 0;
    // The gap comes after each box but the last: 10 + 5 = 15, then 15 + 20 + 5 = 40, and the
    // height ends at 40 + 30 = 70.
    QTest::newRow("fixed y spacing without outer spacing")
        << 1 << 3 << 0 << 5 << QSize(0, 0) << false << int(FixedSpacingConstructor)
        << QVector<CellCase>{{10, 10}, {10, 20}, {10, 30}}
        << QList<QPointF>{{0, 0}, {0, 15}, {0, 40}} << QSize(10, 70) << 0 << 5;
    // The columns are 40 and 30 wide, the rows 30 and 20 high. Right and bottom give 70 - 20 = 50
    // and 30 - 10 = 20; centring gives (40 - 10) / 2 = 15 and 30 + (20 - 10) / 2 = 35.
    QTest::newRow("each alignment flag")
        << 2 << 2 << 0 << 0 << QSize(0, 0) << false << int(NoFlags)
        << QVector<CellCase>{{40, 30, topLeft},
                             {20, 10, Qt::AlignRight | Qt::AlignBottom},
                             {10, 10, Qt::AlignHCenter | Qt::AlignVCenter},
                             {30, 20, topLeft}}
        << QList<QPointF>{{0, 0}, {50, 20}, {15, 35}, {40, 30}} << QSize(70, 50) << 0 << 0;
    // The offsets 5 and 7 shift the boxes after alignment: the centred one goes from (40, 10) to
    // (45, 17). The layout size stays 60 × 30, without the offsets.
    QTest::newRow("alignment with offsets")
        << 2 << 1 << 0 << 0 << QSize(0, 0) << false << int(Offsets)
        << QVector<CellCase>{{40, 30, topLeft}, {20, 10, Qt::AlignCenter}}
        << QList<QPointF>{{5, 7}, {45, 17}} << QSize(60, 30) << 0 << 0;
    // The second row makes column 0 10 wide, so column 1 has to supply the other 40 of the
    // spanning cell and column 2 starts at 50. The span uses up two slots, which puts the next
    // cell in column 2.
    QTest::newRow("a wide spanning cell widens the last column it covers")
        << 3 << 2 << 0 << 0 << QSize(0, 0) << false << int(NoFlags)
        << QVector<CellCase>{{50, 10, topLeft, 2}, {10, 10}, {10, 10}, {10, 10}, {10, 10}}
        << QList<QPointF>{{0, 0}, {50, 0}, {0, 10}, {10, 10}, {50, 10}} << QSize(60, 20) << 0 << 0;
    // Columns 0 and 1 are 10 + 20 = 30 wide together, so the right-aligned box starts at 30 - 5 =
    // 25.
    QTest::newRow("a right-aligned span in the spanned width")
        << 3 << 2 << 0 << 0 << QSize(0, 0) << false << int(NoFlags)
        << QVector<CellCase>{{10, 10}, {20, 10}, {30, 10}, {5, 10, Qt::AlignRight, 2}}
        << QList<QPointF>{{0, 0}, {10, 0}, {30, 0}, {25, 10}} << QSize(60, 20) << 0 << 0;
    QTest::newRow("a span past the last column covers the columns left")
        << 2 << 1 << 0 << 0 << QSize(0, 0) << false << int(NoFlags)
        << QVector<CellCase>{{10, 10}, {30, 10, Qt::AlignRight, 3}}
        << QList<QPointF>{{0, 0}, {0, 0}} << QSize(30, 10) << 0 << 0;
    // The rows leave 80 spare for three gaps, and integer division makes that 26. Used for x as
    // well, it gives a width of 3 × 26 + 20 = 98, while the height keeps the requested 100
    // although its gaps and boxes add up to 98.
    QTest::newRow("x spacing follows y spacing")
        << 2 << 2 << 0 << 0 << QSize(100, 100) << true << int(XFromY)
        << QVector<CellCase>{{10, 10}, {10, 10}, {10, 10}, {10, 10}}
        << QList<QPointF>{{26, 26}, {62, 26}, {26, 62}, {62, 62}} << QSize(98, 100) << 26 << 26;
    QTest::newRow("y spacing follows x spacing")
        << 2 << 2 << 0 << 0 << QSize(100, 100) << true << int(YFromX)
        << QVector<CellCase>{{10, 10}, {10, 10}, {10, 10}, {10, 10}}
        << QList<QPointF>{{26, 26}, {62, 26}, {26, 62}, {62, 62}} << QSize(100, 98) << 26 << 26;
    // With no size to fill there is no spare room to share out, so the gaps stay 0 even with outer
    // spacing on.
    QTest::newRow("auto size takes the content")
        << 2 << 1 << 0 << 0 << QSize(-1, -1) << true << int(NoFlags)
        << QVector<CellCase>{{30, 10}, {20, 15}}
        << QList<QPointF>{{0, 0}, {30, 0}} << QSize(50, 15) << 0 << 0;
    // The content needs 50 × 15, so the layout grows past the requested 40 × 10 instead of using
    // negative gaps.
    QTest::newRow("content larger than the size: no gaps")
        << 2 << 1 << 0 << 0 << QSize(40, 10) << true << int(NoFlags)
        << QVector<CellCase>{{30, 10}, {20, 15}}
        << QList<QPointF>{{0, 0}, {30, 0}} << QSize(50, 15) << 0 << 0;
    // The third cell would wrap to column 0 of a second row that does not exist. Its width of 40
    // still counts for column 0 and pushes the second box to x 40, but the height stays at one
    // row.
    QTest::newRow("more cells than slots: still widening their column")
        << 2 << 1 << 0 << 0 << QSize(0, 0) << false << int(NoFlags)
        << QVector<CellCase>{{10, 10}, {10, 10}, {40, 10}}
        << QList<QPointF>{{0, 0}, {40, 0}, NOT_PLACED} << QSize(50, 10) << 0 << 0;
    QTest::newRow("blank cells take a slot but no room")
        << 4 << 1 << 0 << 0 << QSize(0, 0) << false << int(NoFlags)
        << QVector<CellCase>{{10, 10}, {BLANK, 0}, {20, 10}, {BLANK, 0}}
        << QList<QPointF>{{0, 0}, NOT_PLACED, {10, 0}, NOT_PLACED} << QSize(30, 10) << 0 << 0;
}

void TestCardoSpacerItemLayout::layoutArithmetic()
{
    QFETCH(int, cols);
    QFETCH(int, rows);
    QFETCH(int, xSpacing);
    QFETCH(int, ySpacing);
    QFETCH(QSize, size);
    QFETCH(bool, outer);
    QFETCH(int, flags);
    QFETCH(QVector<CellCase>, cells);
    QFETCH(QList<QPointF>, positions);
    QFETCH(QSize, layoutSize);
    QFETCH(int, xSpacingAfter);
    QFETCH(int, ySpacingAfter);

    QGraphicsScene scene;
    // Allocated on the heap because the scene deletes its items when it goes out of scope, and the
    // layout deletes the boxes that became its children.
    auto* layout = (flags & FixedSpacingConstructor)
        ? new CardoSpacerItemLayout(cols, rows, xSpacing, ySpacing, size, outer, nullptr, &scene)
        : new CardoSpacerItemLayout(cols, rows, size, outer, nullptr, &scene);
    QCOMPARE(layout->scene(), &scene);
    if (flags & Offsets)
        layout->setOffsets(5, 7);
    if (flags & XFromY)
        layout->lockXSpacetoY();
    if (flags & YFromX)
        layout->lockYSpacetoX();

    QList<Box*> boxes;
    for (const CellCase& cell : cells) {
        Box* box = cell.w == BLANK ? nullptr : new Box(cell.w, cell.h);
        boxes.append(box);
        // A null box is passed on as well: it holds the slot, so the cells after it keep their
        // columns.
        layout->append(box, Qt::Alignment(cell.align), cell.span);
    }
    layout->render();

    for (int i = 0; i < boxes.size(); ++i) {
        Box* box = boxes.at(i);
        if (!box)
            continue;
        // A box without a slot must have neither parent nor scene. Nothing else owns it then, so
        // the test deletes it itself.
        if (positions.at(i) == NOT_PLACED) {
            QVERIFY2(!box->parentItem(), qPrintable(QString("cell %1 was placed").arg(i)));
            QVERIFY(!box->scene());
            delete box;
            continue;
        }
        QCOMPARE(box->parentItem(), layout);
        QCOMPARE(box->pos(), positions.at(i));
    }
    // The rectangle starts at (0, 0) in every row, also in the one that sets offsets.
    QCOMPARE(layout->boundingRect(), QRectF(QPointF(0, 0), QSizeF(layoutSize)));
    QCOMPARE(layout->horizontalSpacing(), xSpacingAfter);
    QCOMPARE(layout->verticalSpacing(), ySpacingAfter);
}

void TestCardoSpacerItemLayout::automaticSpacingKeptUntilReset()
{
    QGraphicsScene scene;
    // The boxes are declared after the layout so that they are destroyed first and detach
    // themselves. A layout destroyed earlier would delete its child items, which live on the stack
    // here.
    CardoSpacerItemLayout layout(2, 1, QSize(100, 20), true, nullptr, &scene);
    Box a(20, 20);
    Box b(20, 20);
    layout.append(&a);
    layout.append(&b);
    layout.render();
    QCOMPARE(layout.horizontalSpacing(), 20);

    // The computed spacing now acts as a fixed one: wider boxes widen the layout.
    a.resize(30, 20);
    layout.render();
    QCOMPARE(layout.horizontalSpacing(), 20);
    QCOMPARE(layout.boundingRect().width(), 30.0 + 20 + 3 * 20);
    QCOMPARE(b.pos(), QPointF(70, 0));

    // After reset() the spacing is automatic again: the next render spreads
    // the spare room anew.
    layout.reset();
    Box c(10, 20);
    layout.append(&c);
    layout.render();
    // The layout has kept the width of 110 it grew to, not the 100 it was built with. The empty
    // second column still counts, so the spare 100 is split into three gaps of 33.
    QCOMPARE(layout.horizontalSpacing(), (110 - 10) / 3);
    QCOMPARE(c.pos(), QPointF(33, 0));

    // A spacing given to the constructor survives.
    CardoSpacerItemLayout fixed(2, 1, 7, 0, QSize(0, 0), false, nullptr, &scene);
    fixed.append(new Box(10, 10));
    fixed.render();
    fixed.clear();
    QCOMPARE(fixed.horizontalSpacing(), 7);
}

void TestCardoSpacerItemLayout::fixTopEdgeKeepsFirstRow()
{
    QGraphicsScene scene;
    CardoSpacerItemLayout layout(1, 2, QSize(10, 100), true, nullptr, &scene);
    Box a(10, 10);
    Box b(10, 10);
    layout.append(&a);
    layout.append(&b);
    layout.render();
    QCOMPARE(layout.verticalSpacing(), 26);
    QCOMPARE(a.pos().y(), 26.0);
    // Called after a render, so there is a top edge of 26 to hold on to.
    layout.FixTopEdge();

    // The spacing is recomputed after reset(); the first row stays put.
    layout.reset();
    Box c(10, 10);
    Box d(10, 40);
    layout.append(&c);
    layout.append(&d);
    layout.render();
    QCOMPARE(layout.verticalSpacing(), (100 - 50) / 3);
    QCOMPARE(c.pos().y(), 26.0);
    // Only the top edge is kept at 26. The gap between the rows uses the new spacing of (100 - 50)
    // / 3 = 16, which puts the second row at 52.
    QCOMPARE(d.pos().y(), 26.0 + 10 + 16);
}

void TestCardoSpacerItemLayout::resetKeepsItemsClearDeletesThem()
{
    QGraphicsScene scene;
    auto* first = new CardoSpacerItemLayout(2, 1, QSize(0, 0), false, nullptr, &scene);
    // A QPointer turns null when its object is deleted, which lets the test tell a detached box
    // from a destroyed one.
    QPointer<Box> a = new Box(10, 10);
    QPointer<Box> b = new Box(20, 10);
    first->append(a);
    first->append(b);
    first->render();
    QCOMPARE(a->scene(), &scene);

    first->reset();
    QVERIFY(!first->hasContents());
    QVERIFY(a && b);
    // Detached from both parent and scene, the boxes are free to be appended to another layout.
    QVERIFY(!a->scene() && !a->parentItem());
    QVERIFY(first->childItems().isEmpty());

    auto* second = new CardoSpacerItemLayout(1, 2, QSize(0, 0), false, nullptr, &scene);
    second->append(b);
    // Appended in reverse order, so a now lies below b, at y 10.
    second->append(a);
    second->render();
    QCOMPARE(b->parentItem(), second);
    QCOMPARE(a->pos(), QPointF(0, 10));
    // The first layout must hold no claim on the boxes after reset(), or deleting it would take
    // them from the second one.
    delete first;
    QVERIFY(a && b);

    second->clear();
    QVERIFY(!a && !b);
    QVERIFY(!second->hasContents());
}

void TestCardoSpacerItemLayout::appendBlankAndRemove()
{
    QGraphicsScene scene;
    CardoSpacerItemLayout layout(3, 1, QSize(0, 0), false, nullptr, &scene);
    Box a(10, 10);
    Box b(10, 10);
    layout.append(&a);
    // A blank of size 0 × 0 becomes a cell without an item, while the 15 × 25 one below gets a
    // spacer item with a real rectangle.
    layout.appendBlank(0, 0);
    layout.appendBlank(15, 25);
    layout.append(&b);
    QCOMPARE(layout.cellList().size(), 4);
    QVERIFY(layout.cellList().at(1).blank);
    // Taken as a copy, so it can still be used after remove() has changed the cell list.
    const CardoCell spacer = layout.cellList().at(2);
    QVERIFY(!spacer.blank);
    QCOMPARE(spacer.alignment, Qt::Alignment(Qt::AlignLeft | Qt::AlignTop));
    QCOMPARE(spacer.item->boundingRect(), QRectF(0, 0, 15, 25));

    layout.render();
    // The blank column has no width, so the spacer directly follows a at x 10 and the layout ends
    // at 10 + 15 = 25.
    QCOMPARE(spacer.item->pos(), QPointF(10, 0));
    QCOMPARE(layout.boundingRect(), QRectF(0, 0, 25, 25));
    // The fourth cell has no slot left (3 × 1).
    QVERIFY(!b.parentItem());

    // remove() drops the cell only: the item stays where it is.
    layout.remove(CardoCell(&a));
    QCOMPARE(layout.cellList().size(), 3);
    QCOMPARE(a.parentItem(), &layout);
    layout.render();
    QCOMPARE(spacer.item->pos(), QPointF(0, 0));
    // With a gone the cells move up one slot: the blank in column 0, the spacer at 0 and b, now
    // within the three slots, at 15.
    QCOMPARE(b.pos(), QPointF(15, 0));
    // Removing a cell that is no longer in the list changes nothing.
    layout.remove(CardoCell(&a));
    QCOMPARE(layout.cellList().size(), 3);

    // A spacer never placed goes with the layout (checked by the leak sanitizer).
    auto* unplaced = new CardoSpacerItemLayout(1, 1, QSize(0, 0), false);
    unplaced->appendBlank(5, 5);
    unplaced->appendBlank(5, 5);
    // Covers both ways out for spacers that were never rendered: two are dropped by reset() and a
    // later one by the destructor.
    unplaced->reset();
    unplaced->appendBlank(5, 5);
    delete unplaced;
}

void TestCardoSpacerItemLayout::lockXReusesStoredColumns()
{
    QGraphicsScene scene;
    CardoSpacerItemLayout layout(2, 1, QSize(0, 0), false, nullptr, &scene);
    Box a(20, 10);
    Box b(30, 10);
    layout.append(&a);
    layout.append(&b);
    layout.render();
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    QCOMPARE(layout.columnPositions(), (QList<short>{0, 20}));
    QCOMPARE(layout.columnWidths(), (QList<short>{20, 30}));

    layout.lockX(1);
    a.resize(50, 10);
    layout.render();
    // While locked, the stored widths win over the measured ones: a is now 50 wide, yet b stays at
    // 20 and the two overlap.
    QCOMPARE(b.pos(), QPointF(20, 0));
    QCOMPARE(layout.columnWidths(), (QList<short>{20, 30}));

    layout.lockX(0);
    layout.render();
    // Unlocked, the columns are measured again, so b moves to the right edge of the 50 wide box.
    QCOMPARE(b.pos(), QPointF(50, 0));
}

void TestCardoSpacerItemLayout::lockXBeforeAnyRenderMeasures()
{
    // No columns stored yet: the lock counts as off until a render stores them.
    QGraphicsScene scene;
    CardoSpacerItemLayout layout(3, 1, QSize(0, 0), false, nullptr, &scene);
    layout.lockX(1);
    Box a(20, 10);
    Box b(30, 10);
    Box c(5, 10);
    layout.append(&a, Qt::AlignRight, 0);
    layout.append(&b, Qt::AlignLeft, 2);
    layout.append(&c);
    layout.render();
    QCOMPARE(a.pos(), QPointF(0, 0));
    QCOMPARE(b.pos(), QPointF(20, 0));
    QCOMPARE(layout.columnWidths().size(), 3);

    a.resize(40, 10);
    layout.render();
    // The first render stored the columns, so the lock now holds: widening a to 40 no longer moves
    // b.
    QCOMPARE(b.pos(), QPointF(20, 0));
}

void TestCardoSpacerItemLayout::zeroColumnsHeldAtOne()
{
    QGraphicsScene scene;
    // Has to come before the call that warns. The test also fails if the expected message never
    // appears.
    QTest::ignoreMessage(QtWarningMsg,
                         "CardoSpacerItemLayout: a layout needs at least one column, not 0");
    CardoSpacerItemLayout layout(0, 2, QSize(0, 0), false, nullptr, &scene);
    QCOMPARE(layout.columnCount(), 1);
    Box a(10, 10);
    Box b(10, 20);
    layout.append(&a);
    layout.append(&b);
    layout.render();
    QCOMPARE(b.pos(), QPointF(0, 10));
    QCOMPARE(layout.boundingRect(), QRectF(0, 0, 10, 30));

    QTest::ignoreMessage(QtWarningMsg,
                         "CardoSpacerItemLayout: a layout needs at least one column, not -3");
    layout.setNumCols(-3);
    QCOMPARE(layout.columnCount(), 1);
    layout.setNumCols(2);
    layout.render();
    // The stored cells are laid out anew with two columns, so b moves from the second row to the
    // second column.
    QCOMPARE(b.pos(), QPointF(10, 0));
}

void TestCardoSpacerItemLayout::sizeChangeAnnounced()
{
    // The scene learns of a layout that grows: its index finds the layout at
    // the new place.
    QGraphicsScene scene;
    scene.setItemIndexMethod(QGraphicsScene::BspTreeIndex);
    auto* layout = new CardoSpacerItemLayout(1, 1, QSize(0, 0), false, nullptr, &scene);
    Box a(10, 10);
    layout->append(&a);
    layout->render();
    // The point at x 60 lies outside the layout while it is 10 wide and inside once it is 100
    // wide.
    QVERIFY(scene.items(QPointF(60, 5)).isEmpty());
    a.resize(100, 10);
    layout->render();
    // The box covers this point too, so the check asks for the layout itself and not just for a
    // non-empty result.
    QVERIFY(scene.items(QPointF(60, 5)).contains(layout));
}

void TestCardoSpacerItemLayout::hoverSignals()
{
    QGraphicsScene scene;
    CardoSpacerItemLayout layout(1, 1, QSize(10, 10), false, nullptr, &scene);
    layout.setAcceptHoverEvents(true);
    QSignalSpy entered(&layout, &CardoSpacerItemLayout::hoverEnter);
    QSignalSpy left(&layout, &CardoSpacerItemLayout::hoverLeave);
    QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
    // The events go straight to the layout through the scene, so the test needs neither a view nor
    // a real mouse pointer.
    scene.sendEvent(&layout, &enter);
    QGraphicsSceneHoverEvent leave(QEvent::GraphicsSceneHoverLeave);
    scene.sendEvent(&layout, &leave);
    QCOMPARE(entered.count(), 1);
    QCOMPARE(left.count(), 1);
}

ORVANE_GUI_TEST_MAIN(TestCardoSpacerItemLayout)
#include "tst_cardospaceritemlayout.moc"
