/*
 * Draws a result row and turns a click on its artwork into a play request. The base class supplies
 * the background, the texts and the pointer tracking; this code adds the framed artwork, the play
 * icon and the plain text columns. paint and editorEvent both take the icon's place from
 * playIconRect and ask canPlay, so the area that reacts to a click is the one where the icon is
 * drawn.
 */
#include "We7Delegate.h"

#include "ClientImageCache.h"
#include "client/model/ItemRoles.h"

#include <QAbstractItemView>
#include <QLineF>
#include <QPainter>

namespace {

const int TILE = 80;
// The room left and right of a text column's text.
const int COLUMN_MARGIN = 6;
// The frame around the artwork.
const QColor COLOR1(QStringLiteral("#101010"));

QRect rounded(const QRectF& r)
{
    return QRect(qRound(r.x()), qRound(r.y()), qRound(r.width()), qRound(r.height()));
}

}

We7Delegate::We7Delegate(QAbstractItemView* view)
    : TileDelegate(view, TILE)
{
    repaintOnArtwork();
    playPixmap = ClientImageCache::instance()->recieveImage(QStringLiteral(":/icons/play-white"), QSize(38, 38));
}

QRectF We7Delegate::imageRect(const QRectF& row) const
{
    return tileImageRect(row, TILE);
}

QRectF We7Delegate::playIconRect(const QRectF& row) const
{
    return centredIn(imageRect(row), playPixmap);
}

// Only a track is asked for its own playable flag; artists, radios and albums always count as
// playable, and a kind not named here never does.
bool We7Delegate::canPlay(const QModelIndex& index)
{
    const QVariant kindData = index.data(ItemRoles::We7KindRole);
    // The media servers' rows carry no we7 kind: they say themselves
    // whether they can be played.
    if (!kindData.isValid())
        return index.data(ItemRoles::DlnaPlayableRole).toBool();
    const QString kind = kindData.toString();
    if (kind == QLatin1String("track"))
        return index.data(ItemRoles::PlayableRole).toBool();
    return kind == QLatin1String("artist") || kind == QLatin1String("radio") || kind == QLatin1String("album");
}

void We7Delegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // This exit comes before beginCell and leaves the painter alone; each exit after beginCell has
    // to restore it.
    if (!paintRowBackground(painter, option, index, EdgesAtRowEnds))
        return;
    const QStyleOptionViewItem cell = beginCell(painter, option, index);
    // The tile is the first column; further columns (a media server's
    // album, artist, ...) show their own text.
    if (index.column() > 0) {
        paintColumnText(painter, cell);
        painter->restore();
        return;
    }
    const QRectF row(option.rect);

    const QString id = index.data(ItemRoles::ArtworkIdRole).toString();
    // A row without an artwork id does not ask the cache; its null pixmap goes straight to
    // orDefaultArtwork.
    const QPixmap artwork
        = orDefaultArtwork(id.isEmpty() ? QPixmap() : ClientImageCache::instance()->recieveImage(id, QSize(TILE, TILE)));

    const QRectF f = imageRect(row);
    painter->setPen(QPen(QBrush(COLOR1), 1));
    // The lines run just outside the picture: with artwork at (10, 10) and 80 by 80, they lie at 9
    // and 90 on both axes, while the picture fills 10 to 89.
    const QLineF frame[] = {
        QLineF(f.x() - 1, f.y() - 1, f.x() + f.width(), f.y() - 1),
        QLineF(f.x() - 1, f.y() + f.height(), f.x() + f.width(), f.y() + f.height()),
        QLineF(f.x() - 1, f.y(), f.x() - 1, f.y() + f.height()),
        QLineF(f.x() + f.width(), f.y(), f.x() + f.width(), f.y() + f.height()),
    };
    painter->drawLines(frame, 4);
    painter->drawPixmap(rounded(f), artwork);

    if ((cell.state & QStyle::State_MouseOver) && (cell.state & QStyle::State_Active) && canPlay(index))
        painter->drawPixmap(rounded(playIconRect(row)), playPixmap);

    paintTileTexts(painter, cell, index, TILE, tr("Unavailable"), isUnavailableTrack(index, ItemRoles::We7KindRole));
    painter->restore();
}

void We7Delegate::paintColumnText(QPainter* painter, const QStyleOptionViewItem& cell)
{
    if (cell.text.isEmpty())
        return;
    // A column 100 pixels wide leaves 88 for the text, and the text is elided to that same width.
    const QRect text = cell.rect.adjusted(COLUMN_MARGIN, 0, -COLUMN_MARGIN, 0);
    painter->setPen(cell.palette.color(colourGroup(cell.state), QPalette::Text));
    painter->setFont(cell.font);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(cell.font).elidedText(cell.text, Qt::ElideRight, text.width()));
}

bool We7Delegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                              const QModelIndex& index)
{
    Q_UNUSED(model);
    // A window in the background neither follows the pointer nor plays.
    if (!(option.state & QStyle::State_Active))
        return false;
    // False even when the pointer was followed, so the view goes on with its own handling of the
    // event.
    if (followPointer(event, index))
        return false;
    // Only the tile's column has the artwork the icon sits on.
    return takePlayClick(event, index, index.column() == 0 && canPlay(index), playIconRect(QRectF(option.rect)));
}
