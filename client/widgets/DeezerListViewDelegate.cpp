/*
 * Paints a table cell in layers: stripe, edge lines, now-playing mark, the standard delegate's
 * content and, if switched on, a separator below a group. Later layers cover earlier ones, so the
 * order matters.
 */
#include "DeezerListViewDelegate.h"

#include "ListRowPainting.h"
#include "PaintNowPlaying.h"

#include <QPainter>
#include <QPen>
#include <QTableView>

namespace {

const QColor ODD_ROW(QStringLiteral("#2f2f2f"));
const QColor EVEN_ROW(QStringLiteral("#292929"));
const QColor TOP_LINE(35, 35, 35);
const QColor BOTTOM_LINE(53, 53, 53);
const QColor SEPARATOR(95, 95, 95);

}

using namespace ListRowPainting;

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

    // The stripe comes from the cell's place in the view, not from the index.
    painter->fillRect(r, isOddStripe(m_view, r) ? ODD_ROW : EVEN_ROW);
    painter->setPen(QPen(TOP_LINE));
    drawLine(painter, r.left(), r.top(), r.right(), r.top());
    painter->setPen(QPen(BOTTOM_LINE));
    drawLine(painter, r.left(), r.bottom(), r.right(), r.bottom());

    paintNowPlaying(painter, option, index);
    QStyledItemDelegate::paint(painter, option, index);

    // Drawn last because it replaces the bottom line on the same pixels. bottom() is top + height
    // - 1, so a cell at y 20 with height 20 has it at 39, inside the cell.
    if (m_albumSeparatorsVisible && endsGroup(index)) {
        painter->setPen(QPen(SEPARATOR));
        drawLine(painter, r.left(), r.bottom(), r.right(), r.bottom());
    }
}
