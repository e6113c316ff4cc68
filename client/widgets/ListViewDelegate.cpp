#include "ListViewDelegate.h"

#include "ListRowPainting.h"
#include "PaintNowPlaying.h"

#include <QDropEvent>
#include <QPainter>
#include <QPen>
#include <QTableView>

namespace {

const QColor SEP_COLOR(QStringLiteral("#959595"));
const QColor DRAG_LINE_COLOR(QStringLiteral("#7d9ac2"));

}

using namespace ListRowPainting;

ListViewDelegate::ListViewDelegate(QTableView* view, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_view(view)
{
    if (view)
        view->viewport()->installEventFilter(this);
}

void ListViewDelegate::setColumn0IsImage(bool image)
{
    m_column0IsImage = image;
    updateView();
}

void ListViewDelegate::updateView()
{
    if (m_view) {
        m_view->update();
        m_view->viewport()->update();
    }
}

bool ListViewDelegate::eventFilter(QObject* watched, QEvent* event)
{
    Q_UNUSED(watched);
    switch (event->type()) {
    case QEvent::DragMove:
        m_dragRow = m_view ? m_view->indexAt(static_cast<QDragMoveEvent*>(event)->pos()).row() : -1;
        updateView();
        break;
    case QEvent::DragLeave:
    case QEvent::Drop:
        m_dragRow = -1;
        updateView();
        break;
    default:
        break;
    }
    // The viewport and the view decide whether they take the event (and
    // whether a drop is accepted): the delegate only watches.
    event->ignore();
    return false;
}

void ListViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QAbstractItemModel* model = index.model();
    if (index.row() < 0 || index.column() < 0 || !model)
        return;
    const QRect r = option.rect;
    if (m_column0IsImage && index.column() == 0) {
        painter->fillRect(r, option.palette.color(QPalette::Window));
        return;
    }
    // The stripe number divides by the cell's height: a cell cut to nothing
    // (the album-grouped lists shorten cells) has no stripe to paint.
    if (r.height() <= 0)
        return;

    const bool odd = isOddStripe(m_view, r);
    const bool selected = option.state & QStyle::State_Selected;

    painter->fillRect(r, selected ? SELECTED_COLOR : (odd ? ZEBRA_MAIN_LIGHT : ZEBRA_MAIN_DARK));
    painter->setPen(QPen(odd ? ZEBRA_LINE_LIGHT : ZEBRA_LINE_DARK));
    drawLine(painter, r.left(), r.top(), r.right(), r.top());

    if (selected) {
        painter->setPen(solidPen(SELECTED_BORDER, 1));
        if (index.column() == 1)
            drawLine(painter, r.left(), r.top() + 1, r.left(), r.bottom());
        if (index.column() == model->columnCount() - 2)
            drawLine(painter, r.right(), r.top() + 1, r.right(), r.bottom());
        drawLine(painter, r.left(), r.top() + 1, r.right(), r.top() + 1);
        drawLine(painter, r.left(), r.bottom(), r.right(), r.bottom());
    }

    paintNowPlaying(painter, option, index);

    // The row's selection is the frame drawn above: the style's own
    // selection fill and focus rectangle would paint over it (and its
    // highlighted text colour is meant for that fill, not for this one).
    QStyleOptionViewItem cell(option);
    cell.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    QStyledItemDelegate::paint(painter, cell, index);

    if (m_albumSeparatorsVisible && endsGroup(index)) {
        painter->setPen(QPen(SEP_COLOR));
        drawLine(painter, r.left(), r.bottom(), r.right(), r.bottom());
    }

    if (index.row() == m_dragRow) {
        painter->setPen(solidPen(DRAG_LINE_COLOR, 2));
        drawLine(painter, r.left(), r.bottom() - 1, r.right(), r.bottom() - 1);
    }
}
