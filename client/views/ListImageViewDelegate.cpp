/*
 * Paints the grouped list and handles the mouse over its tile column, while the private object
 * keeps the ranges, their composites and the row heights. paint() makes a range's composite the
 * first time one of its rows is drawn and then copies one slice per row. eventFilter() marks at
 * most one range as hovered, and paint() draws the play button from that mark. modelChanged() must
 * be called for the delegate to have rows to group.
 */
#include "ListImageViewDelegate.h"

#include "ClientResources.h"
#include "ListImageViewDelegatePrivate.h"
#include "ListRowPainting.h"
#include "ListView.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

using namespace ListRowPainting;

ListImageViewDelegate::ListImageViewDelegate(ListView* view, QObject* parent)
    : ListViewDelegate(view, parent)
    , d(new ListImageViewDelegatePrivate(this, view))
{
    initClientResources();
    if (!view)
        return;
    // A range's tile runs on from row to row: no grid line may cut it (and
    // a grid would add its pixel to every row's height).
    view->setShowGrid(false);
    view->resizeRowsToContents();
}

// The private object is a QObject child of the delegate and is deleted with it.
ListImageViewDelegate::~ListImageViewDelegate() = default;

int ListImageViewDelegate::staticWidth()
{
    return 160;
}

int ListImageViewDelegate::staticHeight()
{
    return 203;
}

QRect ListImageViewDelegate::boundingRect() const
{
    return QRect(-84, -164, 168, 203);
}

void ListImageViewDelegate::setImageRowHeight(int rows)
{
    // Only stored: rows are sized and composites painted from it later, so it is to be set before
    // modelChanged().
    d->imageRows = rows;
}

void ListImageViewDelegate::setFirstOnly(bool firstOnly)
{
    d->firstOnly = firstOnly;
}

bool ListImageViewDelegate::firstOnly() const
{
    return d->firstOnly;
}

int ListImageViewDelegate::heightForRow(int row) const
{
    return d->heightForRow(row);
}

void ListImageViewDelegate::modelChanged()
{
    if (d->view)
        d->follow(d->view->model());
}

QSize ListImageViewDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    return QSize(d->width, d->heightForRow(index.row()));
}

void ListImageViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    using Range = ListImageViewDelegatePrivate::Range;
    Range* range = d->rangeOf(index.row());
    if (!range || !d->view)
        return;
    const int h = d->rowHeight;
    const QRect cell = option.rect;

    if (index.column() != 0) {
        // The stretched last row of a range: stripes below its own, counted
        // by their place in the whole list as the rows' are.
        const int offset = d->view->verticalHeader()->offset();
        // Adding the scroll offset keeps a stripe's shade while scrolling. With h = 20, a cell at
        // top 40 and offset 0 gives 60 / 20 = 3, odd, so its first extra stripe is light; scrolled
        // by 20 it has top 20 and offset 20, again 3.
        bool odd = ((cell.top() + h + offset) / h) % 2 != 0;
        for (int stripe = 1; stripe < cell.height() / h; ++stripe, odd = !odd) {
            const QRect area(cell.left(), cell.top() + stripe * h, cell.width(), h);
            painter->fillRect(area, odd ? ZEBRA_MAIN_LIGHT : ZEBRA_MAIN_DARK);
            painter->setPen(QPen(odd ? ZEBRA_LINE_LIGHT : ZEBRA_LINE_DARK));
            drawLine(painter, area.left(), area.top(), area.right(), area.top());
        }
        // The base class sees a row of ordinary height, so the texts stay at the top of a
        // stretched cell.
        QStyleOptionViewItem row(option);
        row.rect.setHeight(qMin(h, cell.height()));
        ListViewDelegate::paint(painter, row, index);
        return;
    }

    if (range->composite.isNull() && d->showsTile(range))
        range->composite = d->paintComposite(option, index, range);
    painter->fillRect(cell, option.palette.color(QPalette::Window));
    const int offset = range->offset(index.row());
    if (!range->composite.isNull() && offset < d->imageRows) {
        // A stretched row takes the bottom of the composite. With 11 image rows and a range of 3,
        // the last row is 9 rows tall and starts at 11 - 9 = 2 rows down, which is its own offset.
        // Rows past the tile's height show only the background.
        const int from = cell.height() == h ? offset * cell.height()
                                            : range->composite.height() - cell.height();
        painter->drawPixmap(cell.topLeft(), range->composite,
                            QRect(0, from, cell.width(), cell.height()));
    }
    if (range->hovered) {
        // The button spans several rows; each one draws it whole, clipped to its own cell.
        painter->save();
        painter->setClipRect(cell);
        painter->drawPixmap(d->playRect(range).topLeft(), ListImageViewDelegatePrivate::playIcon());
        painter->restore();
    }
}

bool ListImageViewDelegate::eventFilter(QObject* watched, QEvent* event)
{
    using Range = ListImageViewDelegatePrivate::Range;
    switch (event->type()) {
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        return ListViewDelegate::eventFilter(watched, event);
    case QEvent::Leave:
        d->clearHover();
        d->lastRow = -1;
        d->repaintView();
        return false;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        break;
    default:
        return false;
    }
    if (!d->view || !d->model)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QModelIndex index = d->view->indexAt(mouse->pos());
    const bool inTileColumn = index.isValid() && index.column() == 0;
    Range* range = inTileColumn ? d->rangeOf(index.row()) : nullptr;

    if (event->type() == QEvent::MouseMove) {
        // Remembered before the hover is cleared, so that the checks below can tell whether the
        // button appeared or vanished.
        const bool wasHovered = d->hoveredRange;
        d->clearHover();
        if (!range) {
            // Out of the tile column: the play button goes.
            d->lastRow = -1;
            if (wasHovered)
                d->repaintView();
            return false;
        }
        if (d->showsTile(range) && range->offset(index.row()) < d->imageRows) {
            range->hovered = true;
            d->hoveredRange = range;
        }
        // Moves within one row repaint nothing unless the hover state changed.
        if (index.row() != d->lastRow || wasHovered != bool(d->hoveredRange)) {
            d->lastRow = index.row();
            d->repaintView();
        }
        return false;
    }

    // Clicks in the tile column count only on the play button; the tile
    // itself selects nothing.
    if (!range)
        return false;
    // Returning true keeps the click from the view, so the tile selects nothing. On the button
    // only the release emits a signal.
    if (!d->showsTile(range) || !d->playRect(range).contains(mouse->pos()))
        return true;
    if (event->type() == QEvent::MouseButtonRelease) {
        if (mouse->button() == Qt::RightButton)
            emit contextMenuClick(mouse->globalPos(), index);
        else
            emit coverDetails(index);
    }
    return false;
}
