/*
 * Paints a Deezer row in layers, from the background through the cover and the hover icon to the
 * texts, and passes pointer events on to the play icon. Painting and click handling both take the
 * icon's place from playIconRect(), so the clickable area matches the drawn icon.
 */
#include "DeezerDelegate.h"

#include "ClientImageCache.h"
#include "client/model/ItemRoles.h"

#include <QAbstractItemView>
#include <QPainter>

namespace {

const int TILE = 40;
// The square behind the cover.
const QColor COVER_BACK(QStringLiteral("#0A0A0A"));

}

DeezerDelegate::DeezerDelegate(QAbstractItemView* view)
    : TileDelegate(view, TILE)
    , playPixmap(QStringLiteral(":/icons/play-small"))
{
    repaintOnArtwork();
}

QRectF DeezerDelegate::imageRect(const QRectF& row) const
{
    return tileImageRect(row, TILE);
}

QRectF DeezerDelegate::playIconRect(const QRectF& row) const
{
    return centredIn(imageRect(row), playPixmap);
}

bool DeezerDelegate::hasPlayIcon(const QModelIndex& index)
{
    static const QStringList kinds{QStringLiteral("artist"), QStringLiteral("album"), QStringLiteral("playlist"),
                                   QStringLiteral("track"), QStringLiteral("radio")};
    // A row with another kind, or with none, gets no icon and no clicks on it.
    return kinds.contains(index.data(ItemRoles::DeezerKindRole).toString());
}

void DeezerDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!paintRowBackground(painter, option, index, EdgesAtRowEnds))
        return;
    const QStyleOptionViewItem cell = beginCell(painter, option, index);
    const QRectF row(option.rect);

    const QString id = index.data(ItemRoles::ArtworkIdRole).toString();
    // An empty id skips the cache, and the null pixmap goes to orDefaultArtwork().
    const QPixmap artwork = orDefaultArtwork(id.isEmpty() ? QPixmap() : ClientImageCache::instance()->image(id));

    const QRectF f = imageRect(row);
    // One pixel larger on each side, so a cover of 40 x 40 at 10, 5 gets a 42 x 42 square at 9, 4
    // that shows as a frame.
    painter->fillRect(QRect(int(f.x() - 1), int(f.y() - 1), int(f.width() + 2), int(f.height() + 2)), COVER_BACK);
    painter->drawPixmap(f, artwork, QRectF(artwork.rect()));

    if (hoverIndex() == index && hasPlayIcon(index))
        painter->drawPixmap(playIconRect(row), playPixmap, QRectF(playPixmap.rect()));

    paintTileTexts(painter, cell, index, TILE, tr("unavailable"), isUnavailableTrack(index, ItemRoles::DeezerKindRole));
    painter->restore();
}

bool DeezerDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    Q_UNUSED(model);
    // An event that followPointer() reports as its own never counts as a play click.
    if (followPointer(event, index))
        return false;
    return takePlayClick(event, index, hasPlayIcon(index), playIconRect(QRectF(option.rect)));
}
