/*
 * Arranges graphics items as a table and paints its background. The append calls only record cells
 * in a flat, row-by-row list and mark the measurements stale; calculate() turns the items'
 * bounding rects into column widths, row heights and positions, and render() uses these to place
 * the items and rebuild the strips and border lines. While the calculated flag is set, calculate()
 * returns at once and paint() may use the row arrays. The table deletes its cells' items itself,
 * so the strips must hand theirs back before they go.
 */
#include "CardoTableItemLayout.h"

#include "ClickableRow.h"

#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QtDebug>

#include <algorithm>
#include <cmath>

namespace {

// Cuts towards zero, so 2.9 gives 2 and -2.9 gives -2.
int truncated(double value)
{
    return static_cast<int>(value);
}

// A span of 0 means that none was set, yet the cell still takes its own column: 0 and 1 both give
// 1, 3 gives 3.
int coveredColumns(const CardoCell* cell)
{
    return std::max<int>(cell->colSpan, 1);
}

// Fewer than one column would divide by zero when measuring.
short tableColumns(int cols)
{
    if (cols < 1) {
        qWarning() << "CardoTableItemLayout: a table needs at least one column, not" << cols;
        return 1;
    }
    return static_cast<short>(cols);
}

QGraphicsRectItem* invisibleBox(qreal width, qreal height)
{
    auto* box = new QGraphicsRectItem(0, 0, width, height);
    // Without a pen the bounding rect is exactly width x height; a pen would add its own width to
    // what calculate() measures.
    box->setPen(Qt::NoPen);
    box->setBrush(Qt::NoBrush);
    return box;
}

}

CardoTableItemLayout::CardoTableItemLayout(int cols, int rows, const QSizeF& size,
                                           int minRowHeight, QGraphicsItem* parent)
    : QGraphicsItem(parent)
    , givenSize(size)
    , numRows(static_cast<short>(std::max(rows, 0)))
    , numCols(tableColumns(cols))
    , minRowHeight(static_cast<short>(minRowHeight))
    , rowsAuto(rows == 0)
{
}

CardoTableItemLayout::~CardoTableItemLayout()
{
    // Placed items are children and go with the table; items never placed
    // belong to no one else.
    for (CardoCell* cell : qAsConst(cells)) {
        // An unplaced box from makeCell() or appendBlank() goes here too, along with an item
        // inside it.
        if (!cell->blank && !cell->item->parentItem() && !cell->item->scene())
            delete cell->item;
    }
    qDeleteAll(cells);
}

CardoCell* CardoTableItemLayout::makeCell(QGraphicsItem* item, Qt::Alignment alignment,
                                          QSize minSize) const
{
    if (!item)
        return new CardoCell;
    const QRectF box = item->boundingRect();
    // The default QSize() is -1 x -1, so without a minimum the item passes and is used directly.
    if (box.width() >= minSize.width() && box.height() >= minSize.height())
        return new CardoCell(item, alignment);
    // A minimum of 50 x 20 and an item of 30 x 12 give a 50 x 20 box, where a right-aligned item
    // sits at x 20 and a centred one at x 10. An item of 60 x 12 widens the box to 60.
    const int bw = std::max(minSize.width(), truncated(box.width()));
    const int bh = std::max(minSize.height(), truncated(box.height()));
    QGraphicsRectItem* holder = invisibleBox(bw, bh);
    item->setParentItem(holder);
    qreal x = 0;
    qreal y = 0;
    if (alignment & Qt::AlignRight)
        x = bw - box.width();
    else if (alignment & Qt::AlignHCenter)
        x = truncated((bw - box.width()) * 0.5);
    if (alignment & Qt::AlignBottom)
        y = bh - box.height();
    else if (alignment & Qt::AlignVCenter)
        y = truncated((bh - box.height()) * 0.5);
    item->setPos(x, y);
    item->update();
    // The box stands in for the item from here on: it is measured, placed and deleted, and takes
    // the item along. It keeps the alignment because its column may be wider than the box.
    return new CardoCell(holder, alignment);
}

bool CardoTableItemLayout::hasRoom() const
{
    // With a fixed row count, 3 columns and 2 rows take 6 cells, blank and covered ones included.
    if (rowsAuto || cells.size() < numRows * numCols)
        return true;
    qWarning() << "CardoTableItemLayout: the table holds" << numRows * numCols
               << "cells; ignoring one more";
    return false;
}

void CardoTableItemLayout::append(QGraphicsItem* item, Qt::Alignment alignment, int colSpan,
                                  QSize minSize)
{
    // Checked before makeCell(), so that a refused item is not put into a box and stays with the
    // caller.
    if (!hasRoom())
        return;
    CardoCell* cell = makeCell(item, alignment, minSize);
    if (colSpan != 0)
        cell->setColSpan(colSpan);
    cells.append(cell);
    calculated = false;
}

void CardoTableItemLayout::appendBlank(int width, int height)
{
    if (width + height == 0) {
        append(nullptr);
        return;
    }
    if (!hasRoom())
        return;
    // Unlike a blank cell, a spacer is measured: one of 0 x 12 adds no column width but makes its
    // row at least 12 high.
    cells.append(new CardoCell(invisibleBox(width, height), Qt::AlignLeft | Qt::AlignTop));
    calculated = false;
}

int CardoTableItemLayout::cellIndex(int col, int row, const char* caller) const
{
    const int index = row * numCols + col;
    // The column needs its own check because the index alone would run into the next row: with 4
    // columns, column 5 of row 0 gives index 5, which is column 1 of row 1. Rows are limited by
    // the cells appended so far, not by numRows.
    if (col < 0 || col >= numCols || row < 0 || index >= cells.size()) {
        qWarning().nospace() << "CardoTableItemLayout::" << caller << ": no cell at column "
                             << col << ", row " << row;
        return -1;
    }
    return index;
}

void CardoTableItemLayout::replaceCell(int col, int row, QGraphicsItem* item,
                                       Qt::Alignment alignment, int, QSize minSize)
{
    const int index = cellIndex(col, row, "replaceCell");
    if (index < 0)
        return;
    CardoCell* old = cells.at(index);
    // The old cell's span is not carried over; a new cell that spans needs setColSpan()
    // afterwards.
    cells[index] = makeCell(item, alignment, minSize);
    if (!old->blank)
        delete old->item;
    delete old;
    calculated = false;
}

void CardoTableItemLayout::setColSpan(int col, int row, int span)
{
    const int index = cellIndex(col, row, "setColSpan");
    if (index < 0)
        return;
    cells.at(index)->setColSpan(span);
    calculated = false;
}

void CardoTableItemLayout::setSize(const QSize& size)
{
    givenSize = size;
    calculated = false;
}

void CardoTableItemLayout::setClickableRows(bool clickable, const QBrush& pressedBrush)
{
    clickableRows = clickable;
    clickBrush = pressedBrush;
}

// Inner border lines are items that only render() builds, so a table already calculated is
// rendered again at once. Otherwise the flags wait for the next render().
void CardoTableItemLayout::setBorderFlags(TableBorders::BorderFlags flags)
{
    borderFlags = int(flags);
    if (calculated)
        render();
}

// The outline takes the new pen at the next repaint; the inner lines get theirs when render()
// creates them.
void CardoTableItemLayout::setPen(const QPen& pen)
{
    tablePen = pen;
    update();
}

// An odd brush of Qt::NoBrush turns the stripes off: paint() then fills the whole table with the
// even brush and ignores the header and last-row brushes.
void CardoTableItemLayout::setBrush(const QBrush& even, const QBrush& odd, const QBrush& header,
                                    const QBrush& lastRow)
{
    rowBrushes[0] = even;
    rowBrushes[1] = odd;
    headerBrush = header.style() == Qt::NoBrush ? even : header;
    lastRowBrush = lastRow;
    update();
}

QSize CardoTableItemLayout::getCellDimentions(int col, int row) const
{
    // The width and height arrays may be empty or out of step with the cells until calculate() has
    // run.
    if (!calculated)
        return QSize(-1, -1);
    if (col < 0 || col >= numCols || row < 0 || row >= numRows) {
        qWarning().nospace() << "CardoTableItemLayout::getCellDimentions: no cell at column "
                             << col << ", row " << row;
        return QSize(-1, -1);
    }
    return QSize(truncated(colW[col]), truncated(rowH[row]));
}

QList<int> CardoTableItemLayout::rowPositions() const
{
    QList<int> positions;
    for (short y : rowY)
        positions.append(y);
    return positions;
}

// Works in two passes: widths first, then heights, each followed by sharing out the spare room,
// and derives the positions last because they add up the final sizes.
void CardoTableItemLayout::calculate()
{
    if (calculated)
        return;
    calculated = true;
    const int cols = numCols;
    // Rounds up so that a partly filled row counts: 7 cells in 3 columns give (7 + 2) / 3 = 3
    // rows.
    if (rowsAuto)
        numRows = static_cast<short>((cells.size() + cols - 1) / cols);
    const int rows = numRows;
    colX.assign(cols, 0);
    colW.assign(cols, 0.0f);
    rowY.assign(rows, 0);
    rowH.assign(rows, 0.0f);
    if (rows == 0)
        return;

    for (int i = 0; i < cells.size(); ++i) {
        const CardoCell* cell = cells.at(i);
        if (cell->blank)
            continue;
        // A spanning cell must not widen its first column alone, so it is left out of the widths,
        // and the cells it covers are skipped with it.
        if (cell->colSpan != 0) {
            i += coveredColumns(cell) - 1;
            continue;
        }
        colW[i % cols] = std::max(colW[i % cols], float(cell->item->boundingRect().width()));
    }
    float total = 0.0f;
    for (float width : colW)
        total += width;
    QSizeF size;
    // The given width is a minimum. Three columns totalling 180 in a given 300 make a table of
    // 300, and each column gains 40 below; a total of 320 makes the table 320 wide.
    size.setWidth(total > givenSize.width() ? truncated(total) : truncated(givenSize.width()));
    // An outline drawn by drawRect() with a one-pixel pen covers one pixel more than the width it
    // is given.
    if (borderFlags != 0)
        size.setWidth(size.width() - 1);
    if (givenSize.width() > total) {
        const float share = float(givenSize.width() - total) / cols;
        for (float& width : colW)
            width += share;
    }

    // Spanning cells count here, since a span crosses columns and not rows. A row with only blank
    // cells stays at 0 before the stretch.
    for (int i = 0; i < cells.size() && i / cols < rows; ++i) {
        const CardoCell* cell = cells.at(i);
        if (cell->blank)
            continue;
        const float height = std::max(float(minRowHeight), float(cell->item->boundingRect().height()));
        rowH[i / cols] = std::max(rowH[i / cols], height);
    }
    total = 0.0f;
    for (float height : rowH)
        total += height;
    size.setHeight(std::max(qreal(total), givenSize.height()));
    // Rows of 30 and 50 in a given height of 100 become 40 and 60. Without stretching they keep
    // their heights, and the table has empty room below them.
    if (givenSize.height() > total && autoStretchHeights) {
        const float share = float(givenSize.height() - total) / rows;
        for (float& height : rowH)
            height += share;
    }

    // Columns start at whole pixels with the fraction dropped: widths of 40.6 put them at 0, 40
    // and 80.
    for (int c = 1; c < cols; ++c)
        colX[c] = static_cast<short>(colX[c - 1] + truncated(colW[c - 1]));
    // Starting at 1 keeps the first row clear of the outline's top edge at y 0. Heights are
    // rounded here, so a first row of 20.6 puts the second at 22.
    rowY[0] = 1;
    for (int r = 1; r < rows; ++r)
        rowY[r] = static_cast<short>(rowY[r - 1] + truncated(rowH[r - 1] + 0.5));

    // boundingRect() returns tableSize, so the scene must be told before the value changes, or its
    // item index would go stale.
    if (size != tableSize) {
        prepareGeometryChange();
        tableSize = size;
    }
}

// Deleting a graphics item deletes its children, so without the new parent the cells would be left
// with dangling item pointers.
void CardoTableItemLayout::dropRowItems()
{
    // The strips of an earlier render go; the items on them stay the table's.
    for (ClickableRow* strip : qAsConst(rowItems)) {
        for (QGraphicsItem* item : strip->childItems())
            item->setParentItem(this);
    }
    qDeleteAll(rowItems);
    rowItems.clear();
}

void CardoTableItemLayout::dropLines()
{
    qDeleteAll(lines);
    lines.clear();
}

// Measures first, then removes the old lines and strips before making new ones, so that repeated
// calls do not pile them up.
void CardoTableItemLayout::render()
{
    calculate();
    dropLines();
    dropRowItems();
    const int cols = numCols;
    const int rows = numRows;
    if (rows == 0)
        return;

    const int width = truncated(tableSize.width());
    for (int r = 0; r < rows; ++r) {
        QGraphicsItem* rowParent = this;
        int y0 = rowY[r];
        if (clickableRows) {
            const int id = clickableIds.size() >= rows ? clickableIds.at(r) : r;
            auto* strip = new ClickableRow(id, QSize(width, truncated(rowH[r])), rowBrushes[0],
                                           clickBrush, this);
            strip->setPos(0, rowY[r]);
            strip->setZValue(0);
            connect(strip, &ClickableRow::released, this, &CardoTableItemLayout::released);
            rowItems.append(strip);
            rowParent = strip;
            // Positions inside a strip are relative to it, and the strip already sits at the row's
            // y. Its x is 0, so the column positions hold unchanged.
            y0 = 0;
        }
        for (int c = 0; c < cols && r * cols + c < cells.size(); ++c) {
            const CardoCell* cell = cells.at(r * cols + c);
            if (cell->blank)
                continue;
            QGraphicsItem* item = cell->item;
            item->setParentItem(rowParent);
            int cellWidth = truncated(colW[c]);
            // The span is cut at the table's right edge: a span of 5 in column 1 of 3 covers 2
            // columns.
            const int span = std::min(coveredColumns(cell), cols - c);
            for (int j = 1; j < span; ++j)
                cellWidth = truncated(cellWidth + colW[c + j]);
            const QRectF box = item->boundingRect();
            const double iw = box.width();
            const double ih = box.height();
            int x = colX[c];
            // In a cell at x 40 and 90 wide, an item 30 wide goes to x 100 when right-aligned, to
            // 70 when centred and to 40 otherwise.
            if (cell->alignment & Qt::AlignRight)
                x = truncated(colX[c] + cellWidth - iw);
            else if (cell->alignment & Qt::AlignHCenter)
                x = colX[c] + truncated((cellWidth - iw) * 0.5);
            int y = y0;
            if (cell->alignment & Qt::AlignBottom)
                y = truncated(y0 + rowH[r] - ih);
            else if (cell->alignment & Qt::AlignVCenter)
                y = y0 + truncated((rowH[r] - ih) * 0.5);
            // The padding comes after the alignment, so it shifts right-aligned and centred items
            // as well.
            item->setPos(x + leftPadding, y);
            item->update();
        }
    }

    if (borderFlags & TableBorders::Vertical)
        addVerticalLines();
    if (borderFlags & TableBorders::Horizontal) {
        for (int r = 1; r < rows; ++r)
            addLine(0, rowY[r] - 1, width, rowY[r] - 1);
        const int below = truncated(rowY[rows - 1] + rowH[rows - 1]);
        // Rows of 30 and 50 end at 81. Left unstretched in a height of 120 they get a closing line
        // there; stretched to fill 100 they end at 101 and get none.
        if (tableSize.height() > rowY[rows - 1] + rowH[rows - 1])
            addLine(0, below, width, below);
    }
    update();
}

// With 3 columns, a cell in column 0 of row 1 that spans 2 sets covered[4], so the line left of
// column 1 is broken in that row.
void CardoTableItemLayout::addVerticalLines()
{
    const int cols = numCols;
    const int rows = numRows;
    const int bottom = truncated(tableSize.height()) - 1;
    // covered[r * cols + c]: a spanning cell of row r runs over the
    // boundary left of column c.
    std::vector<bool> covered(rows * cols, false);
    bool spans = false;
    for (int i = 0; i < cells.size() && i / cols < rows; ++i) {
        const CardoCell* cell = cells.at(i);
        const int c = i % cols;
        const int span = std::min(coveredColumns(cell), cols - c);
        for (int j = 1; j < span; ++j) {
            covered[(i / cols) * cols + c + j] = true;
            spans = true;
        }
    }
    for (int c = 1; c < cols; ++c) {
        const int x = colX[c];
        // Without spans one line per boundary does for the full height, which saves an item per
        // row.
        if (!spans) {
            addLine(x, 0, x, bottom);
            continue;
        }
        // One segment per row, none where a spanning cell covers the boundary.
        for (int r = 0; r < rows; ++r) {
            if (covered[r * cols + c])
                continue;
            addLine(x, rowY[r], x, r + 1 < rows ? rowY[r + 1] : bottom);
        }
    }
}

void CardoTableItemLayout::addLine(qreal x1, qreal y1, qreal x2, qreal y2)
{
    auto* line = new QGraphicsLineItem(x1, y1, x2, y2, this);
    line->setPen(tablePen);
    // Keeps the lines above the strips, which have z 0.
    line->setZValue(1);
    lines.append(line);
}

// The strips must go before the cells' items: dropRowItems() reads the strips' children, and a
// strip deleted with items still on it would have them deleted twice.
void CardoTableItemLayout::dropCells()
{
    dropLines();
    dropRowItems();
    for (CardoCell* cell : qAsConst(cells)) {
        if (!cell->blank)
            delete cell->item;
    }
    qDeleteAll(cells);
    cells.clear();
    if (rowsAuto)
        numRows = 0;
    calculated = false;
}

// Children that are no cell's item survive without a parent, and the caller then owns them;
// clear() deletes them instead. childItems() returns a copy, so removing children does not disturb
// the loop.
void CardoTableItemLayout::reset()
{
    if (QGraphicsScene* own = scene()) {
        for (QGraphicsItem* child : childItems()) {
            if (child->scene() == own)
                own->removeItem(child);
        }
    }
    dropCells();
}

void CardoTableItemLayout::clear()
{
    // This must come first: afterwards the remaining children belong to no cell, strip or line, so
    // nothing is deleted twice.
    dropCells();
    qDeleteAll(childItems());
}

QRectF CardoTableItemLayout::boundingRect() const
{
    // Before the first calculation tableSize is -1 x -1, and the given size stands in.
    if (tableSize.width() > 0 && tableSize.height() > 0)
        return QRectF(QPointF(0, 0), tableSize);
    return QRectF(QPointF(0, 0), givenSize);
}

void CardoTableItemLayout::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QSizeF size = boundingRect().size();
    const int width = truncated(size.width());
    const int height = truncated(size.height());
    // The row arrays match the cells only while calculated is set; until then just the plain
    // background is painted.
    const int rows = calculated ? numRows : 0;
    painter->setPen((borderFlags & TableBorders::Outline) ? tablePen : QPen(Qt::NoPen));
    painter->setBrush(rowBrushes[1].style() != Qt::NoBrush ? rowBrushes[1] : rowBrushes[0]);
    // The strips fill the rows themselves, so only the room below the last row is left to draw.
    if (clickableRows && rows > 0) {
        const int top = truncated(rowY[rows - 1] + rowH[rows - 1]);
        painter->drawRect(0, top, width, height - top);
    } else {
        painter->drawRect(0, 0, width, height);
    }
    if (rowBrushes[1].style() == Qt::NoBrush || rows == 0)
        return;
    painter->setPen(Qt::NoPen);
    for (int r = 0; r < rows; ++r) {
        // Row 0 takes the header brush, row 1 the odd one, row 2 the even one. A last-row brush
        // wins over these, even over the header in a table of one row.
        QBrush brush = r == 0 ? headerBrush : rowBrushes[r % 2];
        if (r == rows - 1 && lastRowBrush.style() != Qt::NoBrush)
            brush = lastRowBrush;
        painter->fillRect(0, rowY[r], width, truncated(rowH[r]), brush);
    }
}
