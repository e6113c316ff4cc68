/*
 * Gives list delegates stateless drawing helpers and row tests, which read the view's header and
 * the model afresh on each call.
 */
#include "ListRowPainting.h"

#include "client/model/ItemRoles.h"

#include <QHeaderView>
#include <QLine>
#include <QPainter>
#include <QPen>
#include <QTableView>

namespace ListRowPainting {

QPen solidPen(const QColor& colour, int width)
{
    return QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

void drawLine(QPainter* painter, int x1, int y1, int x2, int y2)
{
    const QLine line(x1, y1, x2, y2);
    painter->drawLines(&line, 1);
}

bool isOddStripe(const QTableView* view, const QRect& cell)
{
    const int offset = view ? view->verticalHeader()->offset() : 0;
    // With rows 20 pixels high and the list scrolled by 30, row 1 has its top at -10: (-10 + 30) /
    // 20 = 1, an odd stripe.
    return ((cell.top() + offset) / cell.height()) % 2 != 0;
}

bool endsGroup(const QModelIndex& index)
{
    const QAbstractItemModel* model = index.model();
    const QVariant group = model->data(index, ItemRoles::GroupRole);
    const QModelIndex next = model->index(index.row() + 1, index.column(), index.parent());
    // After the last row next has no model, so an empty QVariant is compared.
    const QVariant nextGroup
        = next.model() ? next.model()->data(next, ItemRoles::GroupRole) : QVariant();
    return group != nextGroup;
}

}
