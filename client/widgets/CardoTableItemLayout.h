#pragma once

#include "CardoCell.h"
#include "TableBorders.h"

#include <QBrush>
#include <QGraphicsItem>
#include <QList>
#include <QObject>
#include <QPen>
#include <QSize>
#include <QSizeF>

#include <vector>

class ClickableRow;
class QGraphicsLineItem;

// A table of graphics items: columns as wide as their widest item, rows as
// high as their highest (and at least a minimum), spare given room spread
// over the columns and rows, zebra-striped row backgrounds, border lines
// and, on request, a clickable strip behind each row that reports the row.
// Cells are taken row by row; a cell spanning k columns is followed by the
// k - 1 cells it covers. Nothing moves until render().
class CardoTableItemLayout : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    // 0 rows: as many rows as the cells need.
    CardoTableItemLayout(int cols, int rows, const QSizeF& size, int minRowHeight,
                         QGraphicsItem* parent = nullptr);
    ~CardoTableItemLayout() override;

    // An item smaller than minSize sits, aligned, in an invisible box of
    // that size. A null item makes a blank cell.
    void append(QGraphicsItem* item, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop,
                int colSpan = 0, QSize minSize = QSize());
    // Replaces the cell and deletes its item.
    void replaceCell(int col, int row, QGraphicsItem* item,
                     Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop, int unused = 0,
                     QSize minSize = QSize());
    // A blank cell when width + height is 0, otherwise an invisible spacer.
    void appendBlank(int width, int height);
    void setColSpan(int col, int row, int span);
    void setSize(const QSize& size);
    void setLeftPadding(int padding) { leftPadding = static_cast<short>(padding); }
    void setAutoStretchHeights(bool stretch) { autoStretchHeights = stretch; }
    // Ids of the clickable rows, used when there is one for every row.
    void setClickableIds(const QList<int>& ids) { clickableIds = ids; }
    void setClickableRows(bool clickable, const QBrush& pressedBrush);
    void setBorderFlags(TableBorders::BorderFlags flags);
    void setPen(const QPen& pen);
    // A header brush of Qt::NoBrush paints the header like an even row.
    void setBrush(const QBrush& even, const QBrush& odd, const QBrush& header,
                  const QBrush& lastRow);
    // The width and height of a cell's column and row from the last
    // calculation; -1 x -1 before one or outside the table.
    QSize getCellDimentions(int col, int row) const;

    // Measures the cells unless nothing changed since the last time.
    void calculate();
    // Measures and places every cell, with strips and border lines anew.
    void render();
    // Takes the items out of the scene and deletes the cells with them.
    void reset();
    // Deletes every child item and every cell.
    void clear();

    int columnCount() const { return numCols; }
    int rowCount() const { return numRows; }
    QSizeF getTableSize() const { return tableSize; }
    QList<ClickableRow*> clickableRowItems() const { return rowItems; }
    QList<QGraphicsLineItem*> borderLines() const { return lines; }
    // The rows' y positions from the last calculation.
    QList<int> rowPositions() const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
               QWidget* widget = nullptr) override;

signals:
    void released(int row);

private:
    // The cell at (col, row), or -1 with a warning when there is none.
    int cellIndex(int col, int row, const char* caller) const;
    CardoCell* makeCell(QGraphicsItem* item, Qt::Alignment alignment, QSize minSize) const;
    // Whether another cell may be added: a fixed row count holds rows x cols.
    bool hasRoom() const;
    // Puts the cells' items back under the table, then drops the strips.
    void dropRowItems();
    void dropLines();
    void dropCells();
    void addVerticalLines();
    void addLine(qreal x1, qreal y1, qreal x2, qreal y2);

    QSizeF givenSize;
    QSizeF tableSize = QSizeF(-1, -1);
    QPen tablePen = Qt::NoPen;
    QBrush rowBrushes[2] = {Qt::NoBrush, Qt::NoBrush};
    QBrush headerBrush = Qt::NoBrush;
    QBrush lastRowBrush = Qt::NoBrush;
    QBrush clickBrush = Qt::NoBrush;
    int borderFlags = 0;
    QList<ClickableRow*> rowItems;
    QList<int> clickableIds;
    QList<QGraphicsLineItem*> lines;
    std::vector<short> colX;
    std::vector<short> rowY;
    short numRows;
    short numCols;
    short minRowHeight;
    short leftPadding = 0;
    std::vector<float> colW;
    std::vector<float> rowH;
    bool calculated = false;
    bool clickableRows = false;
    bool autoStretchHeights = true;
    bool rowsAuto;
    QList<CardoCell*> cells;
};
