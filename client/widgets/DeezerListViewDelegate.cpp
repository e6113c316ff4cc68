#include "DeezerListViewDelegate.h"

#include "PaintNowPlaying.h"
#include "client/model/ItemRoles.h"

#include <QHeaderView>
#include <QLine>
#include <QPainter>
#include <QPen>
#include <QTableView>

namespace {

const QColor ODD_ROW(QStringLiteral("#2f2f2f"));
const QColor EVEN_ROW(QStringLiteral("#292929"));
const QColor TOP_LINE(35, 35, 35);
const QColor BOTTOM_LINE(53, 53, 53);
const QColor SEPARATOR(95, 95, 95);

void drawLine(QPainter* painter, int x1, int y1, int x2, int y2)
{
    const QLine line(x1, y1, x2, y2);
    painter->drawLines(&line, 1);
}

}

DeezerListViewDelegate::DeezerListViewDelegate(QTableView* view, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_view(view)
{
}

void DeezerListViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    const QAbstractItemModel* model = index.model();
    if (!index.isValid() || !model)
        return;
    const QRect r = option.rect;
    // The stripe number divides by the cell's height: a cell cut to nothing
    // has no stripe to paint.
    if (r.height() <= 0)
        return;

    const int offset = m_view ? m_view->verticalHeader()->offset() : 0;
    const bool odd = ((r.top() + offset) / r.height()) % 2 != 0;
    painter->fillRect(r, odd ? ODD_ROW : EVEN_ROW);
    painter->setPen(QPen(TOP_LINE));
    drawLine(painter, r.left(), r.top(), r.right(), r.top());
    painter->setPen(QPen(BOTTOM_LINE));
    drawLine(painter, r.left(), r.bottom(), r.right(), r.bottom());

    paintNowPlaying(painter, option, index);
    QStyledItemDelegate::paint(painter, option, index);

    if (m_albumSeparatorsVisible) {
        const QVariant a = model->data(index, ItemRoles::GroupRole);
        const QModelIndex next = model->index(index.row() + 1, index.column(), index.parent());
        const QVariant b = next.model() ? next.model()->data(next, ItemRoles::GroupRole) : QVariant();
        if (a != b) {
            painter->setPen(QPen(SEPARATOR));
            drawLine(painter, r.left(), r.bottom(), r.right(), r.bottom());
        }
    }
}
