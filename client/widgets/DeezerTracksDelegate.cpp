/*
 * Draws a whole track row from within the cell of column 0 and passes pointer events on to the
 * base class. paint lets the base draw the background, reads the texts from the model, sets them
 * in fixed and proportional columns and ends with the focus frame. durationText makes the time
 * string, and paintFocus takes its style from the view that the base keeps.
 */
#include "DeezerTracksDelegate.h"

#include "client/model/ItemRoles.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>

namespace {

const int ROW_HEIGHT = 30;

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

}

DeezerTracksDelegate::DeezerTracksDelegate(QAbstractItemView* view)
    : TileDelegate(view, ROW_HEIGHT)
{
}

// Pads all but the leading part: 65 gives "1:05" and 3725 gives "1:02:05", from 3725 / 3600 = 1,
// 62 % 60 = 2 and 3725 % 60 = 5.
QString DeezerTracksDelegate::durationText(int seconds)
{
    const QString minutesAndSeconds = QStringLiteral("%1:%2");
    if (seconds >= 3600) {
        return QStringLiteral("%1:").arg(seconds / 3600)
            + minutesAndSeconds.arg(twoDigits(seconds / 60 % 60), twoDigits(seconds % 60));
    }
    return minutesAndSeconds.arg(QString::number(seconds / 60), twoDigits(seconds % 60));
}

void DeezerTracksDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    // Returning here needs no restore because beginCell has not run yet; after it, each path must
    // reach the restore at the end.
    if (!paintRowBackground(painter, option, index, EdgesInColumn0) || index.column() != 0)
        return;
    const QStyleOptionViewItem cell = beginCell(painter, option, index);
    const QRect r = option.rect;
    // With x = 0 and w = 1000 the title covers 40 to 410, the subtitle 430 to 730, the duration
    // 730 to 760 and the "Unavailable" mark 920 to 990.
    const int x = r.x();
    const int y = r.y();
    const int w = r.width();
    const int h = r.height();
    // The proportional columns are placed from the view's left edge.
    const QRect titleRect(x + 40, y, int(0.4 * w - 30), h);
    const QRect subtitleRect(int(0.4 * w + 30), y, int(0.3 * w), h);
    const QRect durationRect(int(0.7 * w + 30), y, 30, h);
    const QRect unavailableRect(w - 80, y, 70, h);
    const QRect numberRect(x + 10, y, 20, h);

    const QVariant seconds = index.data(ItemRoles::DurationRole);
    // A track without a duration gets no text; toInt would turn the null value into 0 and show
    // "0:00".
    const QString duration = seconds.isNull() ? QString() : durationText(seconds.toInt());
    const QString subtitle = index.data(ItemRoles::SecondLineRole).toString();

    if (!cell.text.isEmpty() || !subtitle.isEmpty() || !duration.isEmpty()) {
        const QColor text = cell.palette.color(colourGroup(cell.state), QPalette::Text);
        painter->setFont(cell.font);
        // The whole row of an unplayable track is written in the lighter
        // colour.
        if (isUnavailableTrack(index, ItemRoles::DeezerKindRole)) {
            painter->setPen(text.lighter(150));
            painter->drawText(unavailableRect, Qt::AlignRight | Qt::AlignVCenter, tr("Unavailable"));
        } else {
            painter->setPen(text);
        }
        const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
        const QFontMetrics metrics(cell.font);
        painter->drawText(numberRect, Qt::AlignCenter, QString::number(index.row() + 1));
        painter->drawText(titleRect, left, metrics.elidedText(cell.text, Qt::ElideRight, titleRect.width()));
        if (!subtitle.isEmpty())
            painter->drawText(subtitleRect, left, metrics.elidedText(subtitle, Qt::ElideRight, subtitleRect.width()));
        if (!duration.isEmpty())
            painter->drawText(durationRect, left, duration);
    }

    if (cell.state & QStyle::State_HasFocus)
        paintFocus(painter, cell);
    painter->restore();
}

void DeezerTracksDelegate::paintFocus(QPainter* painter, const QStyleOptionViewItem& cell) const
{
    const QWidget* widget = view();
    QStyle* style = widget ? widget->style() : QApplication::style();
    QStyleOptionFocusRect focus;
    if (widget)
        focus.initFrom(widget);
    // initFrom fills in the rectangle and state of the whole widget, so the values for the item
    // have to be set after it.
    focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &cell, widget);
    focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
    const QPalette::ColorGroup group = (cell.state & QStyle::State_Enabled) ? QPalette::Active : QPalette::Disabled;
    focus.backgroundColor = cell.palette.color(
        group, (cell.state & QStyle::State_Selected) ? QPalette::Highlight : QPalette::Window);
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
}

bool DeezerTracksDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                       const QModelIndex& index)
{
    Q_UNUSED(model);
    Q_UNUSED(option);
    followPointer(event, index);
    // False reports the event as not handled, so the view goes on with its own processing of it.
    return false;
}
