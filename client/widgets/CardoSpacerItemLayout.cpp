/*
 * Places graphics items in a grid, filling slots row by row from a list of cells. Appending only
 * records a cell; render() measures columns and rows, settles spacing and size, makes the items
 * its children and positions them, so it must run again after changes. Spacing given as 0 is
 * derived from spare room and then kept until reset() or clear(). Spacers belong to the layout
 * from the start, while other items become its children in render(); reset() takes them out of the
 * scene, and clear() deletes them.
 */
#include "CardoSpacerItemLayout.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QtDebug>

#include <algorithm>
#include <vector>

namespace {

// Fewer than one column would divide by zero when measuring.
short atLeastOneColumn(int cols)
{
    if (cols < 1) {
        qWarning() << "CardoSpacerItemLayout: a layout needs at least one column, not" << cols;
        return 1;
    }
    return static_cast<short>(cols);
}

int spanOf(const CardoCell& cell)
{
    return std::max<int>(cell.colSpan, 1);
}

}

// A size with either side 0 or less counts as empty, and both sides then follow the contents.
CardoSpacerItemLayout::CardoSpacerItemLayout(int cols, int rows, int xSpacing, int ySpacing,
                                             const QSize& size, bool outerSpacing,
                                             QGraphicsItem* parent, QGraphicsScene* scene)
    : QGraphicsItem(parent)
    , layoutSize(size)
    , xSpacing(static_cast<short>(xSpacing))
    , ySpacing(static_cast<short>(ySpacing))
    , numRows(static_cast<short>(std::max(rows, 0)))
    , numCols(atLeastOneColumn(cols))
    , outerSpacing(outerSpacing)
    , fixedXSpacing(xSpacing != 0)
    , fixedYSpacing(ySpacing != 0)
    , autoSize(size.isEmpty())
{
    // Qt 5 items are not constructed with a scene: a layout without a parent
    // joins the one it is given.
    if (scene && !parent)
        scene->addItem(this);
}

CardoSpacerItemLayout::CardoSpacerItemLayout(int cols, int rows, const QSize& size,
                                             bool outerSpacing, QGraphicsItem* parent,
                                             QGraphicsScene* scene)
    : CardoSpacerItemLayout(cols, rows, 0, 0, size, outerSpacing, parent, scene)
{
}

CardoSpacerItemLayout::~CardoSpacerItemLayout()
{
    // Spacers never placed are no child of the layout: nothing else would
    // delete them.
    qDeleteAll(spacers);
}

void CardoSpacerItemLayout::append(QGraphicsItem* item, Qt::Alignment alignment, int colSpan)
{
    CardoCell cell(item, alignment);
    if (colSpan != 0)
        cell.setColSpan(colSpan);
    cells.append(cell);
}

void CardoSpacerItemLayout::appendBlank(int width, int height)
{
    if (width + height == 0) {
        cells.append(CardoCell());
        return;
    }
    // A real item, so that measuring counts its size; without a pen its bounding box is exactly
    // width by height.
    auto* spacer = new QGraphicsRectItem(0, 0, width, height);
    spacer->setPen(Qt::NoPen);
    spacer->setBrush(Qt::NoBrush);
    spacers.append(spacer);
    cells.append(CardoCell(spacer, Qt::AlignLeft | Qt::AlignTop));
}

// Cells match by item alone, so passing a blank cell removes the first blank in the list. The item
// itself stays a child of the layout if it was one.
void CardoSpacerItemLayout::remove(const CardoCell& cell)
{
    const int index = cells.indexOf(cell);
    if (index >= 0)
        cells.removeAt(index);
}

void CardoSpacerItemLayout::reset()
{
    if (QGraphicsScene* own = scene()) {
        for (QGraphicsItem* child : childItems()) {
            // removeItem() also detaches the child and passes its ownership to the caller. Spacers
            // are left for dropCells() to delete.
            if (child->scene() == own && !spacers.contains(child))
                own->removeItem(child);
        }
    }
    dropCells();
}

void CardoSpacerItemLayout::clear()
{
    qDeleteAll(spacers);
    // Emptied at once so that dropCells() does not delete the spacers again. Those already placed
    // have left childItems() by the next line.
    spacers.clear();
    qDeleteAll(childItems());
    dropCells();
}

void CardoSpacerItemLayout::dropCells()
{
    // The spacers go with their cells; the callers' items are theirs.
    qDeleteAll(spacers);
    spacers.clear();
    cells.clear();
    // A derived spacing must go back to 0, since spread() takes a nonzero one as given.
    if (!fixedXSpacing)
        xSpacing = 0;
    if (!fixedYSpacing)
        ySpacing = 0;
}

// Shifts the items at the next render(), but not the frame or the measured size.
void CardoSpacerItemLayout::setOffsets(int x, int y)
{
    offsetX = x;
    offsetY = y;
}

void CardoSpacerItemLayout::setNumCols(int cols)
{
    numCols = atLeastOneColumn(cols);
}

// The two locks exclude each other, so one direction can be settled before the other copies it.
void CardoSpacerItemLayout::lockXSpacetoY()
{
    xFromY = true;
    yFromX = false;
}

void CardoSpacerItemLayout::lockYSpacetoX()
{
    yFromX = true;
    xFromY = false;
}

void CardoSpacerItemLayout::setColSpan(int, int, int)
{
}

// Saved columns count only when they match the present number of columns. Otherwise render()
// measures afresh, even with the lock on.
bool CardoSpacerItemLayout::columnsLocked() const
{
    return lockXFlag && colX.size() == numCols && colWidths.size() == numCols;
}

void CardoSpacerItemLayout::render()
{
    const int cols = numCols;
    const int rows = numRows;
    std::vector<float> widths(cols, 0.0f);
    std::vector<float> heights(std::max(rows, 1), 0.0f);
    std::vector<float> xs(cols, 0.0f);
    std::vector<float> ys(std::max(rows, 1), 0.0f);

    // Auto size starts from nothing, which makes spread() grow it to the contents.
    renderSize = autoSize ? QSize(0, 0) : layoutSize;
    const bool locked = columnsLocked();
    if (xFromY) {
        // Heights go first: they settle ySpacing, which the widths then use as their own.
        calcHeights(heights.data());
        xSpacing = ySpacing;
        if (!locked)
            calcWidths(widths.data());
    } else if (yFromX) {
        // Measured even with locked columns, because the rows need the xSpacing this yields.
        calcWidths(widths.data());
        ySpacing = xSpacing;
        calcHeights(heights.data());
    } else {
        if (!locked)
            calcWidths(widths.data());
        calcHeights(heights.data());
    }

    if (locked) {
        for (int c = 0; c < cols; ++c) {
            xs[c] = colX[c];
            widths[c] = colWidths[c];
        }
    } else {
        calcPx(xs.data(), widths.data());
        // Kept for later renders with locked columns; fractions of a pixel are cut off.
        colX.clear();
        colWidths.clear();
        for (int c = 0; c < cols; ++c) {
            colX.append(static_cast<short>(xs[c]));
            colWidths.append(static_cast<short>(widths[c]));
        }
    }
    calcPy(ys.data(), heights.data());

    // boundingRect() reads layoutSize, so the scene is told before it changes.
    if (renderSize != layoutSize) {
        prepareGeometryChange();
        layoutSize = renderSize;
    }

    // Cells that find no slot left in the grid are not placed. With 3 columns, slot 4 is row 1,
    // column 1, both counted from 0.
    const int slotCount = cols * rows;
    const int n = std::min(cells.size(), slotCount);
    int slot = 0;
    for (int i = 0; i < n && slot < slotCount; ++i) {
        const CardoCell& cell = cells.at(i);
        if (cell.blank) {
            ++slot;
            continue;
        }
        const int c = slot % cols;
        const int r = slot / cols;
        // A span reaching past the last column covers the columns left.
        const int span = std::min(spanOf(cell), cols - c);
        QGraphicsItem* item = cell.item;
        // As a child the item joins the layout's scene, and its position below is relative to the
        // layout.
        if (item->parentItem() != this)
            item->setParentItem(this);
        float x = xs[c];
        float y = ys[r];
        int cellWidth = static_cast<int>(widths[c]);
        // Sums the bare column widths without the spacing between them, as calcWidths() does when
        // it checks a span.
        for (int j = 1; j < span; ++j)
            cellWidth = static_cast<int>(cellWidth + widths[c + j]);
        const QRectF box = item->boundingRect();
        const float itemWidth = static_cast<float>(box.width());
        const float itemHeight = static_cast<float>(box.height());
        // A 20 wide item in a 50 wide column moves by 30 for right and 15 for centre; with no flag
        // it stays at the left and top.
        if (cell.alignment & Qt::AlignRight)
            x += cellWidth - itemWidth;
        if (cell.alignment & Qt::AlignHCenter)
            x += (cellWidth - itemWidth) * 0.5f;
        if (cell.alignment & Qt::AlignBottom)
            y += heights[r] - itemHeight;
        if (cell.alignment & Qt::AlignVCenter)
            y += (heights[r] - itemHeight) * 0.5f;
        item->setPos(x + offsetX, y + offsetY);
        // QGraphicsItem::update() is not virtual, so a CardoButtonBase placed here is repainted
        // but not laid out again.
        item->update();
        slot += cell.colSpan != 0 ? span : 1;
    }
}

// Settles one direction from its track sizes. Three tracks totalling 90 with spacing 5 need 110
// with outer gaps and 100 without. With spacing 0 and an extent of 120, the spare 30 gives four
// gaps of 7 or two of 15, and what rounding leaves over stays at the end. Without spare room the
// extent becomes the total and the gaps stay 0.
void CardoSpacerItemLayout::spread(const float* tracks, int count, short& spacing, int& extent) const
{
    float total = 0.0f;
    for (int i = 0; i < count; ++i)
        total += tracks[i];
    if (spacing != 0) {
        extent = static_cast<int>(total) + spacing * (outerSpacing ? count + 1 : count - 1);
    } else if (extent > total) {
        if (outerSpacing)
            spacing = static_cast<short>((extent - total) / (count + 1));
        else if (count > 1)
            spacing = static_cast<short>(static_cast<int>(extent - total) / (count - 1));
        else
            spacing = 0;
    } else {
        extent = static_cast<int>(total);
        spacing = 0;
    }
}

void CardoSpacerItemLayout::calcWidths(float* widths)
{
    const int cols = numCols;
    const int count = cells.size();
    for (int i = 0; i < count; ++i) {
        const CardoCell& cell = cells.at(i);
        if (cell.blank)
            continue;
        if (cell.colSpan != 0) {
            i += spanOf(cell) - 1;
            continue;
        }
        widths[i % cols] = std::max(widths[i % cols], static_cast<float>(cell.item->boundingRect().width()));
    }
    // A spanning item wider than its columns widens the last of them.
    for (int i = 0; i < count; ++i) {
        const CardoCell& cell = cells.at(i);
        if (cell.blank || cell.colSpan == 0)
            continue;
        const int span = spanOf(cell);
        float covered = 0.0f;
        for (int j = 0; j < span; ++j)
            covered += widths[(i + j) % cols];
        const float width = static_cast<float>(cell.item->boundingRect().width());
        // Columns of 30 and 40 under a 90 wide item: the second grows to 60.
        if (width > covered)
            widths[(i + span - 1) % cols] += width - covered;
    }
    int width = renderSize.width();
    spread(widths, cols, xSpacing, width);
    renderSize.setWidth(width);
}

void CardoSpacerItemLayout::calcHeights(float* heights)
{
    const int cols = numCols;
    const int rows = numRows;
    for (int i = 0; i < cells.size(); ++i) {
        const CardoCell& cell = cells.at(i);
        // The row check keeps the index inside heights, which is sized by the number of rows.
        if (cell.blank || i / cols >= rows)
            continue;
        heights[i / cols] = std::max(heights[i / cols], static_cast<float>(cell.item->boundingRect().height()));
    }
    int height = renderSize.height();
    spread(heights, rows, ySpacing, height);
    renderSize.setHeight(height);
}

// Needs the final widths and xSpacing. Widths 30 and 40 with outer spacing 5 put the first three
// columns at 5, 40 and 85.
void CardoSpacerItemLayout::calcPx(float* x, float* widths)
{
    x[0] = outerSpacing ? xSpacing : 0;
    for (int c = 1; c < numCols; ++c)
        x[c] = x[c - 1] + widths[c - 1] + xSpacing;
}

void CardoSpacerItemLayout::calcPy(float* y, float* heights)
{
    if (numRows < 1)
        return;
    // A nonzero fixedTop replaces the top gap, and the rows below follow from it.
    y[0] = fixedTop != 0 ? fixedTop : (outerSpacing ? ySpacing : 0);
    for (int r = 1; r < numRows; ++r)
        y[r] = y[r - 1] + heights[r - 1] + ySpacing;
}

// Changes only when render() settles on another size, so cells appended since then are not
// counted.
QRectF CardoSpacerItemLayout::boundingRect() const
{
    return QRectF(0, 0, layoutSize.width(), layoutSize.height());
}

void CardoSpacerItemLayout::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setPen(framePen);
    painter->setBrush(fillBrush);
    painter->drawRect(0, 0, layoutSize.width(), layoutSize.height());
}

// Qt calls this only for items that accept hover events.
void CardoSpacerItemLayout::hoverEnterEvent(QGraphicsSceneHoverEvent*)
{
    emit hoverEnter();
}

void CardoSpacerItemLayout::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    emit hoverLeave();
}
