/*
 * Tests CardoTableItemLayout through what a caller can observe: cells are appended row by row,
 * options are set, render() lays the table out, and the test compares sizes, row positions, child
 * items, painted pixels or emitted signals. Cell sizes exist after the first render(); before it
 * they read as (-1, -1). Rows start at y 1, so expected row positions are one more than the sum of
 * the heights above them. Tables on the stack take ownership of the cells they accept, while
 * tables added to a scene are deleted by that scene.
 */
#include "TestMain.h"

#include "CardoTableItemLayout.h"
#include "ClickableRow.h"

#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>

namespace {

// An item exactly this large (no pen adds to its box).
QGraphicsRectItem* block(qreal width, qreal height)
{
    // The block has no owner until a table accepts it. A test that gets one refused has to delete
    // it itself.
    auto* item = new QGraphicsRectItem(0, 0, width, height);
    // The default pen is one pixel wide and adds half a pixel on each side, so a 10 x 5 block
    // would measure 11 x 6 and every expected sum would be off.
    item->setPen(Qt::NoPen);
    return item;
}

// Gives a nested brace list the type QList<QSizeF>, because a bare brace list cannot be an operand
// of the << that fills the data rows.
QList<QSizeF> sizesOf(std::initializer_list<QSizeF> sizes)
{
    return QList<QSizeF>(sizes);
}

QLineF lineOf(QGraphicsLineItem* item)
{
    return item->line();
}

// Paints the scene at scale 1 with its origin at the image's corner, so scene point (90, 15) is
// pixel (90, 15) and tests can derive sample points straight from row positions.
QImage renderScene(QGraphicsScene* scene, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. White is also the sign that nothing painted a spot,
    // which clickableRowBrushes() relies on.
    image.fill(Qt::white);
    QPainter painter(&image);
    scene->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

}

// Qt Test calls each private slot as a test and runs a slot once per row of the slot with the same
// name and the ending _data. Every test builds its own table, so none depends on the order in
// which they run.
class TestCardoTableItemLayout : public QObject
{
    Q_OBJECT
private slots:
    void geometry_data();
    void geometry();
    void minimumSizeBox_data();
    void minimumSizeBox();
    void cellPlacementAndSpans();
    void clickableIds_data();
    void clickableIds();
    void borderLines();
    void borderLinesAroundSpans();
    void rowBrushes();
    void clickableRowBrushes();
    void clicksThroughView();
    void secondRenderWithFewerRows();
    void indicesOutsideTheTable();
    void fixedRowCountHoldsRowsTimesCols();
    void replaceCellDeletesTheOldItem();

private:
    // Delivers the event straight to the viewport, where QGraphicsView handles mouse input, and
    // returns after it has been processed, so results can be compared on the next line.
    void sendMouse(QGraphicsView* view, QEvent::Type type, const QPoint& pos)
    {
        // The second button argument is the state after the event: left is still held during a
        // press or a move and no longer held after the release. A move that reports the button as
        // held is what makes it a drag.
        QMouseEvent event(type, pos, view->viewport()->mapToGlobal(pos), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    }
};

// In each row, widths holds one value per column and heights and rowYs one per expected row.
// geometry() indexes them without a check, so a new row must supply all of them.
void TestCardoTableItemLayout::geometry_data()
{
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<int>("minRowHeight");
    QTest::addColumn<QList<QSizeF>>("items");
    QTest::addColumn<int>("borders");
    QTest::addColumn<bool>("stretch");
    QTest::addColumn<int>("expectedRows");
    QTest::addColumn<QSizeF>("expectedSize");
    QTest::addColumn<QList<int>>("rowYs");
    // Column widths, then row heights.
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<QList<int>>("heights");

    const QList<QSizeF> three = sizesOf({{10, 5}, {20, 7}, {30, 4}});
    // The cells fill the grid as (10x5, 20x7) and (30x4). Column 0 takes the wider of 10 and 30,
    // row 0 the higher of 5 and 7, which gives 30 + 20 = 50 by 7 + 4 = 11.
    QTest::newRow("three cells in two columns")
        << 2 << 0 << QSizeF(0, 0) << 0 << three << 0 << true << 2 << QSizeF(50, 11)
        << QList<int>{1, 8} << QList<int>{30, 20} << QList<int>{7, 4};
    const QList<QSizeF> four = sizesOf({{10, 5}, {20, 7}, {30, 4}, {10, 9}});
    // The content needs 50 x 16. The spare 50 pixels of width are shared equally, 25 per column
    // (30 to 55, 20 to 45), and the spare 24 of height likewise, 12 per row (7 to 19, 9 to 21).
    QTest::newRow("given size stretches")
        << 2 << 2 << QSizeF(100, 40) << 0 << four << 0 << true << 2 << QSizeF(100, 40)
        << QList<int>{1, 20} << QList<int>{55, 45} << QList<int>{19, 21};
    // Switching off the height stretch leaves the rows at 7 and 9, yet the table still reports the
    // given height of 40. Widths are stretched as before.
    QTest::newRow("no height stretch")
        << 2 << 2 << QSizeF(100, 40) << 0 << four << 0 << false << 2 << QSizeF(100, 40)
        << QList<int>{1, 8} << QList<int>{55, 45} << QList<int>{7, 9};
    // This and the next two rows set one border flag each. The flag takes a pixel off the table's
    // total width and leaves the column widths and row positions alone.
    QTest::newRow("vertical borders: a pixel narrower")
        << 2 << 2 << QSizeF(100, 40) << 0 << four << int(TableBorders::Vertical) << true << 2
        << QSizeF(99, 40) << QList<int>{1, 20} << QList<int>{55, 45} << QList<int>{19, 21};
    QTest::newRow("horizontal borders: a pixel narrower")
        << 2 << 0 << QSizeF(0, 0) << 0 << three << int(TableBorders::Horizontal) << true << 2
        << QSizeF(49, 11) << QList<int>{1, 8} << QList<int>{30, 20} << QList<int>{7, 4};
    QTest::newRow("outline: a pixel narrower")
        << 2 << 0 << QSizeF(0, 0) << 0 << three << int(TableBorders::Outline) << true << 2
        << QSizeF(49, 11) << QList<int>{1, 8} << QList<int>{30, 20} << QList<int>{7, 4};
    // The given width is a lower limit: the content's 35.6 exceeds 20 and wins. The fraction is
    // cut off, not rounded up, so the result is 35.
    QTest::newRow("content wider than given")
        << 1 << 0 << QSizeF(20, 0) << 0 << sizesOf({{35.6, 5}}) << 0 << true << 1
        << QSizeF(35, 5) << QList<int>{1} << QList<int>{35} << QList<int>{5};
    // Cell heights are cut to whole pixels, but positions follow the exact running sum: 1 + 7.4
    // gives 8 and 1 + 7.4 + 7.6 gives 16. Adding up the cut heights would put the third row at 15
    // and make the table 17 high instead of 18.
    QTest::newRow("rounded heights")
        << 1 << 0 << QSizeF(0, 0) << 0 << sizesOf({{10, 7.4}, {10, 7.6}, {10, 3}}) << 0 << true
        << 3 << QSizeF(10, 18) << QList<int>{1, 8, 16} << QList<int>{10} << QList<int>{7, 7, 3};
    // The minimum lifts the 5 high row to 12 and leaves the 15 high one as it is, so the total is
    // 27.
    QTest::newRow("minimum row height")
        << 1 << 0 << QSizeF(0, 0) << 12 << sizesOf({{10, 5}, {10, 15}}) << 0 << true << 2
        << QSizeF(10, 27) << QList<int>{1, 13} << QList<int>{10} << QList<int>{12, 15};
    // The minimum height of 4 does not apply to rows without cells: they get height 0 and share
    // the position 6, right after the first row's 1 + 5.
    QTest::newRow("fixed rows, empty ones")
        << 1 << 3 << QSizeF(0, 0) << 4 << sizesOf({{10, 5}}) << 0 << true << 3
        << QSizeF(10, 5) << QList<int>{1, 6, 6} << QList<int>{10} << QList<int>{5, 0, 0};
}

void TestCardoTableItemLayout::geometry()
{
    QFETCH(int, cols);
    QFETCH(int, rows);
    QFETCH(QSizeF, size);
    QFETCH(int, minRowHeight);
    QFETCH(QList<QSizeF>, items);
    QFETCH(int, borders);
    QFETCH(bool, stretch);
    QFETCH(int, expectedRows);
    QFETCH(QSizeF, expectedSize);
    QFETCH(QList<int>, rowYs);
    QFETCH(QList<int>, widths);
    QFETCH(QList<int>, heights);

    CardoTableItemLayout table(cols, rows, size, minRowHeight);
    table.setAutoStretchHeights(stretch);
    table.setBorderFlags(TableBorders::BorderFlags(borders));
    for (const QSizeF& item : items)
        table.append(block(item.width(), item.height()));
    // No layout has been calculated yet, and this state is answered without a warning, unlike an
    // index outside the table.
    QCOMPARE(table.getCellDimentions(0, 0), QSize(-1, -1));
    table.render();

    QCOMPARE(table.rowCount(), expectedRows);
    QCOMPARE(table.getTableSize(), expectedSize);
    // The bounding rectangle starts at (0, 0) although the first row starts at y 1.
    QCOMPARE(table.boundingRect(), QRectF(QPointF(0, 0), expectedSize));
    QCOMPARE(table.rowPositions(), rowYs);
    for (int c = 0; c < cols; ++c) {
        for (int r = 0; r < expectedRows; ++r)
            QCOMPARE(table.getCellDimentions(c, r), QSize(widths.at(c), heights.at(r)));
    }
    // Top-left items sit at their column's x and their row's y.
    QList<QGraphicsItem*> children;
    // Border lines are children of the table too, so they have to be skipped before children can
    // be matched with the appended cells.
    for (QGraphicsItem* child : table.childItems()) {
        if (!dynamic_cast<QGraphicsLineItem*>(child))
            children << child;
    }
    QCOMPARE(children.size(), items.size());
    int x = 0;
    // Checks the first row past column 0. The second condition stops the loop when there are fewer
    // cells than columns.
    for (int c = 1; c < cols && c < items.size(); ++c) {
        x += widths.at(c - 1);
        QCOMPARE(children.at(c)->pos(), QPointF(x, 1));
    }
    // The last cell's row is its index divided by the column count: with three cells in two
    // columns, (3 - 1) / 2 is row 1, whose y is 8.
    QCOMPARE(children.last()->y(), qreal(rowYs.at((items.size() - 1) / cols)));
}

void TestCardoTableItemLayout::minimumSizeBox_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QSizeF>("item");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QPointF>("inBox");
    const QSizeF small(10, 6);
    QTest::newRow("left top") << int(Qt::AlignLeft | Qt::AlignTop) << small << QSize(40, 30) << QPointF(0, 0);
    QTest::newRow("right") << int(Qt::AlignRight) << small << QSize(40, 30) << QPointF(30, 0);
    // An odd remainder is cut to a whole pixel: (40 - 11) / 2 is 14.5 and becomes 14. In the same
    // way the vertical case gives (30 - 7) / 2 = 11.5, cut to 11.
    QTest::newRow("h-centre") << int(Qt::AlignHCenter) << QSizeF(11, 6) << QSize(40, 30) << QPointF(14, 0);
    QTest::newRow("bottom") << int(Qt::AlignBottom) << small << QSize(40, 30) << QPointF(0, 24);
    QTest::newRow("v-centre") << int(Qt::AlignVCenter) << QSizeF(10, 7) << QSize(40, 30) << QPointF(0, 11);
    QTest::newRow("centre") << int(Qt::AlignCenter) << small << QSize(40, 30) << QPointF(15, 12);
    QTest::newRow("right bottom") << int(Qt::AlignRight | Qt::AlignBottom) << small << QSize(40, 30)
                                  << QPointF(30, 24);
    // The minimum works per dimension. The width grows to the item's 50 while the height stays at
    // 30, so bottom alignment still gives 30 - 6 = 24.
    QTest::newRow("wider than the minimum") << int(Qt::AlignBottom) << QSizeF(50, 6) << QSize(50, 30)
                                            << QPointF(0, 24);
}

void TestCardoTableItemLayout::minimumSizeBox()
{
    QFETCH(int, alignment);
    QFETCH(QSizeF, item);
    QFETCH(QSize, box);
    QFETCH(QPointF, inBox);

    CardoTableItemLayout table(1, 0, QSizeF(0, 0), 0);
    QGraphicsRectItem* content = block(item.width(), item.height());
    // The item is smaller than the 40 x 30 minimum, so append() wraps it in a rectangle of that
    // size and aligns it inside. The cell then measures the rectangle instead of the item.
    table.append(content, Qt::Alignment(alignment), 0, QSize(40, 30));
    auto* holder = dynamic_cast<QGraphicsRectItem*>(content->parentItem());
    // The wrapping happens in append(), so the holder and the item's place in it can be checked
    // before render(). The holder becomes a child of the table by the time render() is done.
    QVERIFY(holder);
    QCOMPARE(holder->rect(), QRectF(QPointF(0, 0), QSizeF(box)));
    // Without pen and brush the holder is invisible, and no pen width adds to the cell's size.
    QCOMPARE(holder->pen().style(), Qt::NoPen);
    QCOMPARE(holder->brush().style(), Qt::NoBrush);
    QCOMPARE(content->pos(), inBox);
    table.render();
    QCOMPARE(holder->parentItem(), &table);
    QCOMPARE(table.getCellDimentions(0, 0), box);

    // An item as large as the minimum needs no box.
    QGraphicsRectItem* large = block(40, 30);
    table.append(large, Qt::AlignLeft, 0, QSize(40, 30));
    table.render();
    QCOMPARE(large->parentItem(), &table);
}

void TestCardoTableItemLayout::cellPlacementAndSpans()
{
    CardoTableItemLayout table(3, 0, QSizeF(0, 0), 0);
    // The padding shifts the cells to the right, hence the + 2 in the expected positions below. It
    // is not part of the column widths that getCellDimentions() returns.
    table.setLeftPadding(2);
    // Row 0: a spanning cell over two columns, the blank it covers, a cell.
    QGraphicsRectItem* spanning = block(10, 5);
    table.append(spanning, Qt::AlignRight | Qt::AlignBottom, 2);
    // A span does not move the following cells along. The covered grid place still has to be
    // filled, or the next item would land in column 1.
    table.appendBlank(0, 0);
    QGraphicsRectItem* third = block(20, 5);
    table.append(third, Qt::AlignHCenter | Qt::AlignVCenter);
    // Row 1 sets the widths 30, 40, 50 and the height 9.
    table.append(block(30, 9));
    table.append(block(40, 9));
    table.append(block(50, 9));
    table.render();

    // For a spanning cell the answer is the width of its first column, 30, and not the 70 it
    // covers.
    QCOMPARE(table.getCellDimentions(0, 0), QSize(30, 5));
    QCOMPARE(table.getCellDimentions(2, 1), QSize(50, 9));
    // Right alignment uses the joined width: 30 + 40 - 10, plus the padding of 2, is 62. Bottom
    // alignment leaves y at 1 because the item is as high as its row.
    QCOMPARE(spanning->pos(), QPointF(30 + 40 - 10 + 2, 1));
    // The third column starts at 70, and centring 20 in its 50 adds 15.
    QCOMPARE(third->pos(), QPointF(70 + 15 + 2, 1));

    // A span set later: the cell covers the third column too.
    table.setColSpan(0, 0, 3);
    // The new span takes effect with the next render().
    table.render();
    QCOMPARE(spanning->pos(), QPointF(30 + 40 + 50 - 10 + 2, 1));
}

void TestCardoTableItemLayout::clickableIds_data()
{
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("no ids") << QList<int>{} << QList<int>{0, 1, 2};
    // The ids are used when there is at least one for every row. With two ids for three rows none
    // of them is used and each row reports its index instead.
    QTest::newRow("fewer ids than rows") << QList<int>{7, 8} << QList<int>{0, 1, 2};
    QTest::newRow("one id per row") << QList<int>{7, 8, 9} << QList<int>{7, 8, 9};
    QTest::newRow("more ids than rows") << QList<int>{7, 8, 9, 10} << QList<int>{7, 8, 9};
}

void TestCardoTableItemLayout::clickableIds()
{
    QFETCH(QList<int>, ids);
    QFETCH(QList<int>, expected);
    // Six cells in two columns make three rows, each raised from 5 to the minimum of 10, and the
    // width is stretched to 80. The strips below are therefore 80 x 10.
    CardoTableItemLayout table(2, 0, QSizeF(80, 0), 10);
    table.setClickableRows(true, QBrush(Qt::red));
    table.setClickableIds(ids);
    for (int i = 0; i < 6; ++i)
        table.append(block(10, 5));
    table.render();
    const QList<ClickableRow*> strips = table.clickableRowItems();
    QCOMPARE(strips.size(), 3);
    const QList<int> rowYs = table.rowPositions();
    for (int r = 0; r < 3; ++r) {
        QCOMPARE(strips.at(r)->getId(), expected.at(r));
        QCOMPARE(strips.at(r)->rect(), QRectF(0, 0, 80, 10));
        // The strip carries the row's offset, so the cells on it are placed relative to the strip
        // and start at y 0 instead of 1.
        QCOMPARE(strips.at(r)->pos(), QPointF(0, rowYs.at(r)));
        QCOMPARE(strips.at(r)->parentItem(), &table);
        // The cells of the row ride on its strip, from its top.
        QCOMPARE(strips.at(r)->childItems().size(), 2);
        QCOMPARE(strips.at(r)->childItems().first()->pos(), QPointF(0, 0));
    }
}

void TestCardoTableItemLayout::borderLines()
{
    CardoTableItemLayout table(2, 0, QSizeF(0, 40), 0);
    table.setAutoStretchHeights(false);
    QPen pen(Qt::blue);
    table.setPen(pen);
    // The widths are 20, 21 in the first row and 22, 23 in the second, so the second row decides
    // both columns.
    for (int i = 0; i < 4; ++i)
        table.append(block(20 + i, 10));
    table.setBorderFlags(TableBorders::Vertical | TableBorders::Horizontal);
    table.render();
    // The table is 22 + 23 - 1 wide, its rows at 1 and 11, 20 high in all.
    QCOMPARE(table.getTableSize(), QSizeF(44, 40));
    const QList<QGraphicsLineItem*> lines = table.borderLines();
    QCOMPARE(lines.size(), 3);
    // The vertical line stands at the end of column 0 and runs to 39, the last pixel row of the
    // given height 40, even though the unstretched rows end earlier.
    QCOMPARE(lineOf(lines.at(0)), QLineF(22, 0, 22, 39));
    // The first horizontal line lies one pixel above row 1, which starts at 11. The second lies at
    // 21, directly below the last row, and marks the end of the rows and not of the table.
    QCOMPARE(lineOf(lines.at(1)), QLineF(0, 10, 44, 10));
    QCOMPARE(lineOf(lines.at(2)), QLineF(0, 21, 44, 21));
    for (QGraphicsLineItem* line : lines) {
        QCOMPARE(line->pen(), pen);
        QCOMPARE(line->zValue(), 1.0);
        QCOMPARE(line->parentItem(), &table);
    }

    // New flags render again: the old lines are gone.
    table.setBorderFlags(TableBorders::Horizontal);
    QCOMPARE(table.borderLines().size(), 2);
    // Counts the real children as well, because a line dropped from borderLines() but left on the
    // table would still be painted.
    int lineChildren = 0;
    for (QGraphicsItem* child : table.childItems())
        lineChildren += dynamic_cast<QGraphicsLineItem*>(child) ? 1 : 0;
    QCOMPARE(lineChildren, 2);
}

void TestCardoTableItemLayout::borderLinesAroundSpans()
{
    CardoTableItemLayout table(3, 0, QSizeF(0, 0), 0);
    // Row 0: one cell over all three columns; row 1: one over the first two.
    table.append(block(60, 10), Qt::AlignLeft, 3);
    // The blanks fill the two places covered by the span, so the next item starts row 1.
    table.appendBlank(0, 0);
    table.appendBlank(0, 0);
    table.append(block(10, 10), Qt::AlignLeft, 2);
    table.appendBlank(0, 0);
    table.append(block(20, 10));
    table.append(block(10, 10));
    table.append(block(20, 10));
    table.append(block(30, 10));
    table.setBorderFlags(TableBorders::Vertical);
    // Column 0 stays 10 wide although the spanning item in it is 60 wide: spanning cells do not
    // set the width of their first column.
    table.render();
    // Columns at 0, 10, 30; rows at 1, 11, 21; 30 high.
    QList<QLineF> found;
    for (QGraphicsLineItem* line : table.borderLines())
        found << lineOf(line);
    // Lines are listed by column boundary and then by row, in one piece per row, since a covered
    // row must leave a gap. The last piece ends at 29, the last pixel of the 30 high table.
    const QList<QLineF> expected{
        // Boundary 1 (x 10): only the third row.
        QLineF(10, 21, 10, 29),
        // Boundary 2 (x 30): the second and third rows.
        QLineF(30, 11, 30, 21), QLineF(30, 21, 30, 29)};
    QCOMPARE(found, expected);
}

void TestCardoTableItemLayout::rowBrushes()
{
    QGraphicsScene scene;
    auto* table = new CardoTableItemLayout(1, 0, QSizeF(100, 60), 0);
    scene.addItem(table);
    table->setAutoStretchHeights(false);
    // The order of the brushes is even rows, odd rows, header, last row.
    table->setBrush(QBrush(Qt::green), QBrush(Qt::blue), QBrush(Qt::red), QBrush(Qt::yellow));
    for (int i = 0; i < 5; ++i)
        table->append(block(10, 10));
    table->render();
    // Rows at 1, 11, 21, 31 and 41, ten high; the table 60 high.
    const QImage image = renderScene(&scene, QSize(100, 60));
    // The samples are taken at x 90, well away from the 10 wide cells, and at the middle of each
    // row. Row 0 shows the header brush.
    QCOMPARE(image.pixelColor(90, 5), QColor(Qt::red));
    QCOMPARE(image.pixelColor(90, 15), QColor(Qt::blue));
    QCOMPARE(image.pixelColor(90, 25), QColor(Qt::green));
    QCOMPARE(image.pixelColor(90, 35), QColor(Qt::blue));
    // Row 4 is an even row, but the last-row brush takes precedence over green.
    QCOMPARE(image.pixelColor(90, 45), QColor(Qt::yellow));
    // Below the rows and above the first: the odd brush of the background.
    QCOMPARE(image.pixelColor(90, 55), QColor(Qt::blue));
    QCOMPARE(image.pixelColor(90, 0), QColor(Qt::blue));

    // Without a header or last-row brush the rows alternate even and odd.
    table->setBrush(QBrush(Qt::green), QBrush(Qt::blue), QBrush(Qt::NoBrush), QBrush(Qt::NoBrush));
    const QImage plain = renderScene(&scene, QSize(100, 60));
    QCOMPARE(plain.pixelColor(90, 5), QColor(Qt::green));
    QCOMPARE(plain.pixelColor(90, 45), QColor(Qt::green));

    // The outline uses the table pen only with its flag.
    table->setPen(QPen(Qt::black));
    table->setBorderFlags(TableBorders::Outline);
    const QImage outlined = renderScene(&scene, QSize(100, 60));
    QCOMPARE(outlined.pixelColor(50, 0), QColor(Qt::black));
}

void TestCardoTableItemLayout::clickableRowBrushes()
{
    QGraphicsScene scene;
    auto* table = new CardoTableItemLayout(1, 0, QSizeF(100, 60), 0);
    scene.addItem(table);
    table->setAutoStretchHeights(false);
    table->setBrush(QBrush(Qt::green), QBrush(Qt::blue), QBrush(Qt::red), QBrush(Qt::yellow));
    // With clickable rows the strips paint the rows, so the odd, header and last-row brushes do
    // not show on them.
    table->setClickableRows(true, QBrush(Qt::magenta));
    for (int i = 0; i < 3; ++i)
        table->append(block(10, 10));
    table->render();
    const QImage image = renderScene(&scene, QSize(100, 60));
    // The strips show the even brush; the table paints the area below them.
    QCOMPARE(image.pixelColor(90, 5), QColor(Qt::green));
    QCOMPARE(image.pixelColor(90, 15), QColor(Qt::green));
    QCOMPARE(image.pixelColor(90, 45), QColor(Qt::blue));
    // Nothing is painted above the first strip, whereas a table without clickable rows fills this
    // pixel with the odd brush.
    QCOMPARE(image.pixelColor(90, 0), QColor(Qt::white));
}

void TestCardoTableItemLayout::clicksThroughView()
{
    QGraphicsScene scene;
    auto* table = new CardoTableItemLayout(1, 0, QSizeF(200, 0), 20);
    scene.addItem(table);
    table->setBrush(QBrush(Qt::green), QBrush(Qt::blue), QBrush(), QBrush());
    table->setClickableRows(true, QBrush(Qt::magenta));
    table->setClickableIds({10, 11, 12});
    for (int i = 0; i < 3; ++i)
        table->append(block(10, 10));
    table->render();
    QGraphicsView view(&scene);
    view.setFrameShape(QFrame::NoFrame);
    // Keeps the table in the view's top left corner, so that the area right of and below it is
    // free for points outside the table.
    view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy released(table, &CardoTableItemLayout::released);
    ClickableRow* strip = table->clickableRowItems().at(1);
    // The middle strip covers y 21 to 41. Its centre leaves 10 pixels above and below before a
    // move counts as outside.
    const QPoint inside = view.mapFromScene(strip->sceneBoundingRect().center());

    sendMouse(&view, QEvent::MouseButtonPress, inside);
    // The pressed brush shows during the press and goes with the release. The signal comes with
    // the release and carries the row's id, 11 for the second row.
    QCOMPARE(strip->brush().color(), QColor(Qt::magenta));
    sendMouse(&view, QEvent::MouseButtonRelease, inside);
    QCOMPARE(released.count(), 1);
    QCOMPARE(released.at(0).at(0).toInt(), 11);
    QCOMPARE(strip->brush().color(), QColor(Qt::green));

    // Moved out before the release: nothing.
    sendMouse(&view, QEvent::MouseButtonPress, inside);
    // From the centre at 31 this goes to 71, past the last row. The strip drops the pressed look
    // while the button stays down, and takes it up again when the pointer returns.
    sendMouse(&view, QEvent::MouseMove, inside + QPoint(0, 40));
    QCOMPARE(strip->brush().color(), QColor(Qt::green));
    sendMouse(&view, QEvent::MouseMove, inside + QPoint(5, 0));
    QCOMPARE(strip->brush().color(), QColor(Qt::magenta));
    // The table is 200 wide and its rows end at 61, so this point is outside it. A release here
    // gives no signal, and the count stays at 1.
    sendMouse(&view, QEvent::MouseMove, QPoint(250, 150));
    sendMouse(&view, QEvent::MouseButtonRelease, QPoint(250, 150));
    QCOMPARE(released.count(), 1);
    QCOMPARE(strip->brush().color(), QColor(Qt::green));
}

void TestCardoTableItemLayout::secondRenderWithFewerRows()
{
    QGraphicsScene scene;
    auto* table = new CardoTableItemLayout(1, 0, QSizeF(200, 0), 20);
    scene.addItem(table);
    table->setClickableRows(true, QBrush(Qt::magenta));
    for (int i = 0; i < 3; ++i)
        table->append(block(10, 10));
    table->render();
    // The second call must replace the strips of the first one. If it added to them there would be
    // six.
    table->render();
    // Counts the strips that are really attached to the table. clickableRowItems() alone would not
    // reveal a strip that was forgotten but still receives clicks.
    auto strips = [table]() {
        int count = 0;
        for (QGraphicsItem* child : table->childItems())
            count += dynamic_cast<ClickableRow*>(child) ? 1 : 0;
        return count;
    };
    QCOMPARE(strips(), 3);
    QCOMPARE(table->clickableRowItems().size(), 3);
    // Remembers where the third row is before it goes, for the click at the end of the test.
    const QPointF lastRow = table->clickableRowItems().at(2)->sceneBoundingRect().center();

    QSignalSpy released(table, &CardoTableItemLayout::released);
    // clear() removes the strips along with the cells, but the table stays clickable: the next
    // render() makes strips without another setClickableRows(). The same holds for reset() below.
    table->clear();
    QCOMPARE(table->childItems().size(), 0);
    for (int i = 0; i < 2; ++i)
        table->append(block(10, 10));
    table->render();
    QCOMPARE(strips(), 2);
    QCOMPARE(table->rowCount(), 2);

    // And after reset(): the strips of the old rows are gone too.
    table->reset();
    for (int i = 0; i < 2; ++i)
        table->append(block(10, 10));
    table->render();
    QCOMPARE(strips(), 2);
    QCOMPARE(table->clickableRowItems().size(), 2);

    QGraphicsView view(&scene);
    view.setFrameShape(QFrame::NoFrame);
    view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Fixes the visible area to the size of the view, so the mapping does not depend on the
    // scene's own rectangle, which grows with its items but does not shrink.
    view.setSceneRect(0, 0, 300, 200);
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QPoint gone = view.mapFromScene(lastRow);
    sendMouse(&view, QEvent::MouseButtonPress, gone);
    sendMouse(&view, QEvent::MouseButtonRelease, gone);
    QCOMPARE(released.count(), 0);
    const QPoint second = view.mapFromScene(table->clickableRowItems().at(1)->sceneBoundingRect().center());
    sendMouse(&view, QEvent::MouseButtonPress, second);
    sendMouse(&view, QEvent::MouseButtonRelease, second);
    QCOMPARE(released.count(), 1);
    // No ids were set, so the second row reports its index 1.
    QCOMPARE(released.at(0).at(0).toInt(), 1);
}

void TestCardoTableItemLayout::indicesOutsideTheTable()
{
    // ignoreMessage() has to come before the call that warns. It expects this exact text and fails
    // the test if the warning does not appear.
    QTest::ignoreMessage(QtWarningMsg, "CardoTableItemLayout: a table needs at least one column, not 0");
    CardoTableItemLayout none(0, 0, QSizeF(0, 0), 0);
    QCOMPARE(none.columnCount(), 1);
    none.append(block(5, 5));
    none.render();
    QCOMPARE(none.rowCount(), 1);

    CardoTableItemLayout table(2, 0, QSizeF(0, 0), 0);
    table.append(block(10, 10));
    table.append(block(10, 10));
    table.append(block(10, 10));
    table.render();
    // Three cells in two columns leave the place at column 1, row 1 empty. It still has a size,
    // made up of its column's width and its row's height.
    QCOMPARE(table.getCellDimentions(1, 1), QSize(10, 10));
    QTest::ignoreMessage(QtWarningMsg, "CardoTableItemLayout::getCellDimentions: no cell at column 2, row 0");
    QCOMPARE(table.getCellDimentions(2, 0), QSize(-1, -1));
    QTest::ignoreMessage(QtWarningMsg, "CardoTableItemLayout::getCellDimentions: no cell at column -1, row 0");
    QCOMPARE(table.getCellDimentions(-1, 0), QSize(-1, -1));
    QTest::ignoreMessage(QtWarningMsg, "CardoTableItemLayout::getCellDimentions: no cell at column 0, row 2");
    QCOMPARE(table.getCellDimentions(0, 2), QSize(-1, -1));

    // Column 1 of row 1 has no cell (three cells), column 2 no column.
    QTest::ignoreMessage(QtWarningMsg, "CardoTableItemLayout::setColSpan: no cell at column 1, row 1");
    // A place can have dimensions and still hold no cell: getCellDimentions(1, 1) works above,
    // while a span needs an appended cell.
    table.setColSpan(1, 1, 2);
    QTest::ignoreMessage(QtWarningMsg, "CardoTableItemLayout::setColSpan: no cell at column 2, row 0");
    table.setColSpan(2, 0, 2);
    QGraphicsRectItem* spare = block(4, 4);
    QTest::ignoreMessage(QtWarningMsg, "CardoTableItemLayout::replaceCell: no cell at column 0, row -1");
    table.replaceCell(0, -1, spare);
    // A refused replacement stays with the caller, which is why the test deletes it.
    QVERIFY(!spare->parentItem());
    delete spare;
    // Nothing changed: no new calculation was needed.
    QCOMPARE(table.getCellDimentions(1, 1), QSize(10, 10));
}

void TestCardoTableItemLayout::fixedRowCountHoldsRowsTimesCols()
{
    // Two columns by one fixed row make room for two cells. Further ones are turned down with a
    // warning, blanks included, instead of starting a new row.
    CardoTableItemLayout table(2, 1, QSizeF(0, 0), 0);
    table.append(block(10, 10));
    table.append(block(10, 20));
    QGraphicsRectItem* extra = block(30, 30);
    QTest::ignoreMessage(QtWarningMsg, "CardoTableItemLayout: the table holds 2 cells; ignoring one more");
    table.append(extra);
    QTest::ignoreMessage(QtWarningMsg, "CardoTableItemLayout: the table holds 2 cells; ignoring one more");
    table.appendBlank(5, 5);
    table.render();
    QCOMPARE(table.rowCount(), 1);
    // The width is 10 + 10 and the height the larger of 10 and 20. Had the 30 x 30 block got in,
    // both would be larger.
    QCOMPARE(table.getTableSize(), QSizeF(20, 20));
    QVERIFY(!extra->parentItem());
    delete extra;
}

void TestCardoTableItemLayout::replaceCellDeletesTheOldItem()
{
    CardoTableItemLayout table(2, 0, QSizeF(0, 0), 0);
    auto* old = new QGraphicsTextItem(QStringLiteral("old"));
    // QPointer becomes null when its object is deleted. It needs a QObject, so the old cell is a
    // text item here and not one of the usual blocks.
    QPointer<QGraphicsTextItem> watch(old);
    table.append(old);
    table.append(block(10, 10));
    table.render();
    QGraphicsRectItem* replacement = block(50, 8);
    table.replaceCell(0, 0, replacement, Qt::AlignLeft, 0, QSize(60, 12));
    // The old item is deleted by replaceCell() itself, not by the next render(). Callers must not
    // use their pointer to it afterwards.
    QVERIFY(watch.isNull());
    table.render();
    QCOMPARE(table.getCellDimentions(0, 0), QSize(60, 12));
    // At 50 x 8 the replacement is below the 60 x 12 minimum, so it gets a holder as in append(),
    // and the table is its grandparent.
    QCOMPARE(replacement->parentItem()->parentItem(), &table);
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the class.
ORVANE_GUI_TEST_MAIN(TestCardoTableItemLayout)
#include "tst_cardotableitemlayout.moc"
