#include "We7Delegate.h"

#include "ClientImageCache.h"
#include "client/model/ItemRoles.h"

#include <QAbstractItemView>
#include <QLineF>
#include <QPainter>

namespace {

const int TILE = 80;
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

bool We7Delegate::canPlay(const QModelIndex& index)
{
    const QString kind = index.data(ItemRoles::We7KindRole).toString();
    if (kind == QLatin1String("track"))
        return index.data(ItemRoles::PlayableRole).toBool();
    return kind == QLatin1String("artist") || kind == QLatin1String("radio") || kind == QLatin1String("album");
}

void We7Delegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!paintRowBackground(painter, option, index, EdgesAtRowEnds))
        return;
    const QStyleOptionViewItem cell = beginCell(painter, option, index);
    const QRectF row(option.rect);

    const QString id = index.data(ItemRoles::ArtworkIdRole).toString();
    const QPixmap artwork
        = orDefaultArtwork(id.isEmpty() ? QPixmap() : ClientImageCache::instance()->recieveImage(id, QSize(TILE, TILE)));

    const QRectF f = imageRect(row);
    painter->setPen(QPen(QBrush(COLOR1), 1));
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

bool We7Delegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                              const QModelIndex& index)
{
    Q_UNUSED(model);
    // A window in the background neither follows the pointer nor plays.
    if (!(option.state & QStyle::State_Active))
        return false;
    if (followPointer(event, index))
        return false;
    return takePlayClick(event, index, canPlay(index), playIconRect(QRectF(option.rect)));
}
