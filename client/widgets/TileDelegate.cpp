/*
 * Paints what the rows of a tile list have in common and turns mouse events into a hovered row and
 * play requests. paintRowBackground fills the cell, so it has to run before beginCell draws the
 * style's panel; the option that beginCell returns carries the text, font and palette that
 * paintTileTexts draws with. followPointer records the hovered index, and takePlayClick accepts a
 * click only on that index, so mouse moves must reach the first for clicks to count in the second.
 */
#include "TileDelegate.h"

#include "ClientImageCache.h"
#include "ListRowPainting.h"
#include "PaintNowPlaying.h"
#include "client/model/ItemRoles.h"
#include "util/gui/GuiHelpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

using namespace ListRowPainting;

TileDelegate::TileDelegate(QAbstractItemView* view, int rowHeight)
    : QStyledItemDelegate(view)
    , m_view(view)
    , m_rowHeight(rowHeight)
{
    if (view) {
        view->setAttribute(Qt::WA_MouseTracking);
        // The item view hands its viewport's mouse events to the delegate:
        // without tracking there, no move without a button would come.
        view->viewport()->setAttribute(Qt::WA_MouseTracking);
    }
}

void TileDelegate::repaintOnArtwork()
{
    QAbstractItemView* view = m_view;
    if (view) {
        // The viewport is the connection's context object: the connection ends when it is
        // destroyed, so the lambda does not run for a view that is gone.
        connect(ClientImageCache::instance(), &ClientImageCache::imageLoaded, view->viewport(),
                [view] { view->viewport()->update(); });
    }
}

QSize TileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), m_rowHeight);
}

void TileDelegate::resetHover()
{
    m_hoverIndex = QPersistentModelIndex();
}

bool TileDelegate::paintRowBackground(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index, FrameEdges edges) const
{
    const QAbstractItemModel* model = index.model();
    if (index.row() < 0 || index.column() < 0 || !model)
        return false;
    const QRectF r(option.rect);
    const qreal x = r.x();
    const qreal y = r.y();
    const qreal w = r.width();
    const qreal h = r.height();
    // The stripe number divides by the height: a cell without one has no
    // row to paint.
    if (h <= 0)
        return false;
    // These views scroll whole rows: the row's place on screen gives its
    // stripe.
    const bool odd = int(float(y) / float(h)) % 2 != 0;
    const bool selected = option.state & QStyle::State_Selected;

    // A row at y 120 with height 60 has stripe number 2, which is even and gets the dark fill; the
    // next, at 180, gets the light one. A selected row changes its fill but keeps its stripe's top
    // line.
    painter->fillRect(r, selected ? SELECTED_COLOR : (odd ? ZEBRA_MAIN_LIGHT : ZEBRA_MAIN_DARK));
    painter->setPen(QPen(odd ? ZEBRA_LINE_LIGHT : ZEBRA_LINE_DARK));
    drawLine(painter, int(x), int(y), int(x + w), int(y));

    if (selected) {
        painter->setPen(solidPen(SELECTED_BORDER, 1));
        // With EdgesAtRowEnds and four columns, column 0 draws the left edge and column 3 the
        // right one, while each cell adds its piece of the top and bottom, so the pieces join into
        // one frame along the row.
        const int rightColumn = edges == EdgesInColumn0 ? 0 : model->columnCount() - 1;
        if (index.column() == 0)
            drawLine(painter, int(x), int(y + 1), int(x), int(y + h));
        if (index.column() == rightColumn)
            drawLine(painter, int(x + w - 1), int(y + 1), int(x + w - 1), int(y + h));
        // The frame's top lies one pixel down, since the stripe's own line takes y.
        drawLine(painter, int(x), int(y + 1), int(x + w), int(y + 1));
        drawLine(painter, int(x), int(y + h - 1), int(x + w), int(y + h - 1));
    }

    paintNowPlaying(painter, option, index);
    return true;
}

QStyleOptionViewItem TileDelegate::beginCell(QPainter* painter, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const
{
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QWidget* widget = m_view.data();
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The row's selection is its frame: the style's selection fill would
    // cover it.
    QStyleOptionViewItem panel(cell);
    panel.state &= ~QStyle::State_Selected;
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);
    // The returned option still has the selected state; only the panel's copy lost it.
    return cell;
}

QRectF TileDelegate::tileImageRect(const QRectF& row, int side)
{
    // For side 60 and a row at y 120, the square (26, 120, 60, 60) shrinks to (32, 126, 48, 48).
    return inflateRect(-6.0, QRectF(26, int(row.top()), side, side));
}

QRectF TileDelegate::centredIn(const QRectF& image, const QPixmap& pixmap)
{
    return createCentredRect(image.center(), QSizeF(pixmap.size()));
}

QPixmap TileDelegate::orDefaultArtwork(const QPixmap& artwork)
{
    return artwork.isNull() ? QPixmap(QStringLiteral(":/icons/default-artwork")) : artwork;
}

bool TileDelegate::isUnavailableTrack(const QModelIndex& index, int kindRole)
{
    // An index without data for PlayableRole gives an invalid QVariant, which reads as false, so
    // such a track counts as unavailable.
    return index.data(kindRole).toString() == QLatin1String("track") && !index.data(ItemRoles::PlayableRole).toBool();
}

QPalette::ColorGroup TileDelegate::colourGroup(QStyle::State state)
{
    // Tested first, so that a disabled cell in an active window still takes the disabled colours.
    if (!(state & QStyle::State_Enabled))
        return QPalette::Disabled;
    return (state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
}

void TileDelegate::paintTileTexts(QPainter* painter, const QStyleOptionViewItem& cell, const QModelIndex& index,
                                  int side, const QString& unavailableText, bool unavailable) const
{
    QString title = cell.text;
    QString subtitle = index.data(ItemRoles::SecondLineRole).toString();
    if (title.isEmpty() && subtitle.isEmpty())
        return;
    const QRect r = cell.rect;
    const int x = r.x();
    const int y = r.y();
    const int w = r.width();
    const int h = r.height();
    // The texts start right of the artwork; the word for an unplayable item
    // is placed from the view's left edge, like the artwork.
    QRect titleRect(x + side + 26, y, w - side, h);
    // For w 400 this runs from 295 to 415, which centres the word at 355.
    const QRect unavailableRect(w - 105, y, 120, h);
    // Ends at x + 26, where the artwork's square begins when the cell starts at the view's left
    // edge.
    const QRect numberRect(x + 6, y, 20, h);
    QRect subtitleRect;
    if (!subtitle.isEmpty()) {
        // An odd height gives its spare pixel to the subtitle: 61 splits into 30 and 31.
        subtitleRect = QRect(titleRect.x(), y + h / 2, titleRect.width(), h - h / 2);
        titleRect.setHeight(h / 2);
    }

    const QColor text = cell.palette.color(colourGroup(cell.state), QPalette::Text);
    painter->setPen(text);
    painter->setFont(cell.font);
    painter->drawText(numberRect, Qt::AlignCenter, QString::number(index.row() + 1));

    // Up to the cell's right margin, from the artwork's right edge.
    const int available = (w - 20) - (side + 20);
    const QFontMetrics metrics(cell.font);
    // For w 400 and side 60, 300 pixels are available. When nothing is left, as with w 100, the
    // texts are drawn without eliding.
    if (available > 0)
        title = metrics.elidedText(title, Qt::ElideRight, available);
    if (subtitle.isEmpty()) {
        painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);
    } else {
        painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignBottom, title);
        painter->setPen(text.darker(200));
        if (available > 0)
            subtitle = metrics.elidedText(subtitle, Qt::ElideRight, available);
        painter->drawText(subtitleRect, Qt::AlignLeft | Qt::AlignTop, subtitle);
    }
    if (unavailable) {
        painter->setPen(text.darker(200));
        painter->setFont(cell.font);
        painter->drawText(unavailableRect, Qt::AlignCenter, unavailableText);
    }
}

void TileDelegate::updateRow(const QModelIndex& index) const
{
    // followPointer passes the old hovered index unchecked; it is invalid at first, after
    // resetHover and once its row has been removed.
    if (m_view && index.isValid())
        m_view->update(index);
}

bool TileDelegate::followPointer(QEvent* event, const QModelIndex& index)
{
    if (event->type() != QEvent::MouseMove)
        return false;
    // A drag leaves the hovered row as it was; the result still says that this was a mouse move.
    if (static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton)
        return true;
    if (m_hoverIndex != index) {
        // The old cell is updated before its index is overwritten, so that its hover look goes
        // away.
        updateRow(m_hoverIndex);
        m_hoverIndex = index;
        updateRow(index);
    }
    return true;
}

bool TileDelegate::takePlayClick(QEvent* event, const QModelIndex& index, bool qualifies, const QRectF& icon)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || m_hoverIndex != index)
        return false;
    // The position is in the viewport's coordinates, like a cell's option rectangle, so the icon
    // must be given in them too.
    if (!qualifies || !icon.contains(mouse->localPos()))
        return false;
    // The press is taken without a signal, so one click emits playItem once.
    if (type == QEvent::MouseButtonRelease)
        emit playItem(index);
    return true;
}
