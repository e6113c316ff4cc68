/*
 * Holds the shared steps of dragging tracks out of a view and recognising rearrangements on drop.
 * A view filters its indexes with draggable(), has prepare() build the drag with its data and
 * badge image, and passes the result to exec(). On the receiving side the rearrangement format
 * decides acceptance, and rearrangedIds() unpacks it.
 */
#include "TrackListDrag.h"

#include "ItemRoles.h"
#include "TrackListMime.h"

#include <QAbstractItemView>
#include <QDrag>
#include <QDropEvent>
#include <QMap>
#include <QMimeData>
#include <QPainter>

namespace {

const QColor TRACK_LIST_DRAG_BADGE_COLOUR(0, 111, 186);

const QPixmap& trackListDragTile()
{
    // Loaded on first use, because a QPixmap needs the GUI application to exist.
    static const QPixmap tile(QStringLiteral(":/icons/drag-playlist"));
    return tile;
}

int trackListDragCount(const QModelIndexList& indexes)
{
    // A selection can hold several cells of a row, so only the leftmost given is asked for its
    // count. With cells (4,2), (4,0) and (7,1), where (4,0) reports 12 tracks and (7,1) none, the
    // result is 13.
    QMap<int, QModelIndex> firstOfRow;
    for (const QModelIndex& index : indexes) {
        auto found = firstOfRow.find(index.row());
        if (found == firstOfRow.end())
            firstOfRow.insert(index.row(), index);
        else if (index.column() < found.value().column())
            found.value() = index;
    }
    int count = 0;
    for (const QModelIndex& first : qAsConst(firstOfRow)) {
        const QVariant tracks = first.data(ItemRoles::TrackCountRole);
        count += tracks.isNull() ? 1 : tracks.toInt();
    }
    return count;
}

}

namespace TrackListDrag {

bool carriesRearrangement(const QMimeData* data)
{
    return data && data->hasFormat(QString::fromLatin1(OV_MIME_REARRANGEPLAYLIST));
}

void acceptRearrangement(QDropEvent* event)
{
    if (carriesRearrangement(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

QStringList rearrangedIds(const QMimeData* data)
{
    QByteArray payload = data->data(QString::fromLatin1(OV_MIME_REARRANGEPLAYLIST));
    // The payload may end in a null byte; it and whatever follows are cut off, or they would stick
    // to the last id.
    const int end = payload.indexOf('\0');
    if (end >= 0)
        payload.truncate(end);
    // An empty payload still yields a list of one empty string.
    return QString::fromLatin1(payload).split(QLatin1Char(','));
}

QModelIndexList draggable(const QModelIndexList& indexes)
{
    QModelIndexList kept;
    for (const QModelIndex& index : indexes) {
        if (index.model() && (index.model()->flags(index) & Qt::ItemIsDragEnabled))
            kept << index;
    }
    return kept;
}

QPixmap badgeImage(const QModelIndexList& indexes)
{
    if (indexes.isEmpty())
        return QPixmap();
    const int count = trackListDragCount(indexes);
    const QPixmap& tile = trackListDragTile();
    const int width = tile.width(), height = tile.height();
    QImage image(width, height + 6, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                           | QPainter::SmoothPixmapTransform);
    painter.setOpacity(0.5);
    painter.drawPixmap(0, 0, tile);
    painter.setOpacity(0.75);
    QFont font = painter.font();
    font.setWeight(75);
    font.setPixelSize(8);
    painter.setFont(font);
    // Both corners are inclusive: a tile 64 high gives an image of 70 rows, with the badge on rows
    // 59 to 69, half over the tile's edge.
    const QRect badge(QPoint(3, height - 5), QPoint(width - 4, height + 5));
    painter.fillRect(badge, TRACK_LIST_DRAG_BADGE_COLOUR);
    painter.drawRoundedRect(badge, 25, 25, Qt::RelativeSize);
    painter.setPen(QPen(Qt::white, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const QString text = painter.fontMetrics().elidedText(QString::number(count), Qt::ElideMiddle, width - 6);
    painter.drawText(badge, Qt::AlignCenter | Qt::TextSingleLine, text);
    // The painter must be finished before the image it draws on is converted.
    painter.end();
    return QPixmap::fromImage(image);
}

QDrag* prepare(QAbstractItemView* view, const QModelIndexList& indexes)
{
    if (indexes.isEmpty() || !view->model())
        return nullptr;
    // The data comes first, so no drag object is left behind when the model supplies none. The
    // drag takes ownership of it below.
    QMimeData* data = view->model()->mimeData(indexes);
    if (!data)
        return nullptr;
    auto* drag = new QDrag(view);
    const QPixmap image = badgeImage(indexes);
    drag->setPixmap(image);
    drag->setMimeData(data);
    drag->setHotSpot(QPoint(image.width() + 1, image.height() / 2));
    return drag;
}

void exec(QAbstractItemView* view, QDrag* drag, Qt::DropActions supportedActions)
{
    // The view's own default wins if supported, then copying, except in a view limited to internal
    // moves; otherwise no default is named.
    Qt::DropAction defaultAction = Qt::IgnoreAction;
    if (view->defaultDropAction() != Qt::IgnoreAction && (supportedActions & view->defaultDropAction()))
        defaultAction = view->defaultDropAction();
    else if ((supportedActions & Qt::CopyAction) && view->dragDropMode() != QAbstractItemView::InternalMove)
        defaultAction = Qt::CopyAction;
    drag->exec(supportedActions, defaultAction);
}

}
