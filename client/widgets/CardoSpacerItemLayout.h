#pragma once

#include "CardoCell.h"

#include <QBrush>
#include <QGraphicsItem>
#include <QList>
#include <QObject>
#include <QPen>
#include <QSize>

class QGraphicsScene;

// Lays graphics items out on a grid of rows and columns: column widths and
// row heights come from the items, spare room goes into the gaps between
// them (and around them with outer spacing). A zero spacing is automatic:
// computed at the first render and kept until reset() or clear(). An empty
// or negative size makes the layout as large as its content. Items become
// children of the layout when it places them.
class CardoSpacerItemLayout : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    // A layout given a scene and no parent joins that scene.
    CardoSpacerItemLayout(int cols, int rows, int xSpacing, int ySpacing, const QSize& size,
                          bool outerSpacing, QGraphicsItem* parent = nullptr,
                          QGraphicsScene* scene = nullptr);
    CardoSpacerItemLayout(int cols, int rows, const QSize& size, bool outerSpacing,
                          QGraphicsItem* parent = nullptr, QGraphicsScene* scene = nullptr);
    ~CardoSpacerItemLayout() override;

    // Adds a cell (a blank one for a null item); nothing moves until render().
    void append(QGraphicsItem* item, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop,
                int colSpan = 0);
    // A blank cell when width + height is 0, otherwise an invisible spacer
    // of that size.
    void appendBlank(int width, int height);
    // Drops the first cell holding the cell's item; the item stays where it is.
    void remove(const CardoCell& cell);
    // Measures the cells and places their items.
    void render();
    // Takes the placed items out of the scene without deleting them and drops
    // every cell; an automatic spacing becomes automatic again.
    void reset();
    // Deletes the placed items and drops every cell; an automatic spacing
    // becomes automatic again.
    void clear();
    bool hasContents() const { return !cells.isEmpty(); }

    void setOffsets(int x, int y);
    void setNumCols(int cols);
    void setBrush(const QBrush& brush) { fillBrush = brush; }
    void setPen(const QPen& pen) { framePen = pen; }
    // The x spacing follows the y spacing (or the other way round).
    void lockXSpacetoY();
    void lockYSpacetoX();
    // Non-zero: reuse the columns of the last render made without the lock.
    void lockX(int lock) { lockXFlag = lock != 0; }
    // Keeps the first row at the current y spacing from now on.
    void FixTopEdge() { fixedTop = ySpacing; }
    // Column spans are given with append(); this does nothing here.
    void setColSpan(int col, int row, int span);

    // What the last render found, for those who place things beside it.
    int columnCount() const { return numCols; }
    int rowCount() const { return numRows; }
    int horizontalSpacing() const { return xSpacing; }
    int verticalSpacing() const { return ySpacing; }
    QList<short> columnPositions() const { return colX; }
    QList<short> columnWidths() const { return colWidths; }
    QList<CardoCell> cellList() const { return cells; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
               QWidget* widget = nullptr) override;

signals:
    void hoverEnter();
    void hoverLeave();

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    void calcWidths(float* widths);
    void calcHeights(float* heights);
    void calcPx(float* x, float* widths);
    void calcPy(float* y, float* heights);
    // The spacing and extent of one direction from its columns or rows.
    void spread(const float* tracks, int count, short& spacing, int& extent) const;
    // The lock holds only once an unlocked render has stored the columns.
    bool columnsLocked() const;
    void dropCells();

    QSize layoutSize;
    QPen framePen = Qt::NoPen;
    QBrush fillBrush = Qt::NoBrush;
    QList<short> colX;
    QList<short> colWidths;
    short xSpacing;
    short ySpacing;
    short numRows;
    short numCols;
    int offsetX = 0;
    int offsetY = 0;
    int fixedTop = 0;
    bool lockXFlag = false;
    bool outerSpacing;
    bool fixedXSpacing;
    bool fixedYSpacing;
    bool xFromY = false;
    bool yFromX = false;
    bool autoSize;
    QList<CardoCell> cells;
    // The size a render is computing; it takes effect at the render's end.
    QSize renderSize;
    // The spacers appendBlank() made: the layout's own, unlike the items of
    // its callers.
    QList<QGraphicsItem*> spacers;
};
