#pragma once

#include <QColor>
#include <QString>

class QModelIndex;
class QPen;
class QPainter;
class QRect;
class QTableView;

// What the list delegates paint alike.
namespace ListRowPainting {

// The light lists' stripes: the fill and the top line of even and odd rows,
// and the fill and frame of a selected row.
inline const QColor ZEBRA_MAIN_DARK{QStringLiteral("#f9f9f9")};
inline const QColor ZEBRA_MAIN_LIGHT{QStringLiteral("#f3f3f3")};
inline const QColor ZEBRA_LINE_DARK{QStringLiteral("#D4D4D4")};
inline const QColor ZEBRA_LINE_LIGHT{QStringLiteral("#D9D9D9")};
inline const QColor SELECTED_COLOR{QStringLiteral("#f3f3f3")};
inline const QColor SELECTED_BORDER{QStringLiteral("#94b3c7")};

// A solid pen of that width with square caps and bevel joins.
QPen solidPen(const QColor& colour, int width);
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
