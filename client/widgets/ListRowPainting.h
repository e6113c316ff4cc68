#pragma once

class QModelIndex;
class QPainter;
class QRect;
class QTableView;

// What the list delegates paint alike.
namespace ListRowPainting {

// A one-pixel line between two pixel positions, in the painter's pen.
void drawLine(QPainter* painter, int x1, int y1, int x2, int y2);
// Whether the cell's row is an odd stripe, counted from the top of the whole
// list (the view's scroll offset added), so that stripes stay with their
// rows while the list scrolls. The cell must have a height.
bool isOddStripe(const QTableView* view, const QRect& cell);
// Whether the row after the index's holds another group (album) or there is
// none: the index's row ends its group.
bool endsGroup(const QModelIndex& index);

}
