/*
 * Shows the room's queue and turns drags within it into move requests. Nothing is reordered
 * locally: moveTracksAfter() sends queue positions to the room, and the room's queueChanged signal
 * sets the source model again. Sorting and drops are switched off, because either would break the
 * match with the players' order.
 */
#include "QueueProxyModel.h"

#include "DCController.h"
#include "ItemRoles.h"
#include "Room.h"
#include "TrackListMime.h"
#include "TrackListModel.h"

#include <QDebug>
#include <QMimeData>

QueueProxyModel::QueueProxyModel(DCController* controller, QObject* parent)
    : TracksProxyModel(controller ? controller->room() : nullptr, parent, true)
    , m_controller(controller)
{
    // Without a room neither a source model nor the connection is set up here.
    Room* room = controller ? controller->room() : nullptr;
    if (!room)
        return;
    setSourceModel(room->queue());
    connect(room, &Room::queueChanged, this, &QueueProxyModel::onQueueChanged);
}

void QueueProxyModel::onQueueChanged()
{
    if (Room* room = m_controller ? m_controller->room() : nullptr)
        setSourceModel(room->queue());
}

QMimeData* QueueProxyModel::mimeData(const QModelIndexList& indexes) const
{
    // The base class's data is kept and the rearrangement format added, which is what
    // TrackListDrag looks for to recognise a drag of queue rows.
    QMimeData* mime = TracksProxyModel::mimeData(indexes);
    mime->setData(QString::fromLatin1(OV_MIME_REARRANGEPLAYLIST),
                  rearrangementPayload(indexes));
    return mime;
}

// Tracks are not dropped into the queue; only its own rows move (through
// the list view).
bool QueueProxyModel::canDropMimeData(const QMimeData*, Qt::DropAction, int, int,
                                      const QModelIndex&) const
{
    return false;
}

bool QueueProxyModel::dropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&)
{
    if (!data || !data->hasFormat(QString::fromLatin1(OV_MIME_TRACKLIST)))
        qWarning() << "no OV_MIME_TRACKLIST in drop data";
    return false;
}

Qt::DropActions QueueProxyModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

// Left empty on purpose, so that a view asking for a sort cannot disturb the queue order.
void QueueProxyModel::sort(int, Qt::SortOrder)
{
}

QVariantList QueueProxyModel::defaultColumnSizes() const
{
    return TracksProxyModel::defaultColumnSizes() << -1;
}

// The players move entries by their positions in the queue, which also
// holds entries the list does not show: each row goes as its entry's
// position (ItemRoles::QueueIndexRole), the target too; below the last row
// stays -1.
void QueueProxyModel::moveTracksAfter(QStringList rows, int row)
{
    Room* room = m_controller ? m_controller->room() : nullptr;
    if (!room) {
        qWarning() << "QueueProxyModel::moveTracksAfter: no room selected";
        return;
    }
    // If rows 0, 1 and 2 stand at queue positions 0, 2 and 3, moving row 2 after row 1 sends "3"
    // with the target 2.
    QVariantList moved;
    for (const QString& text : qAsConst(rows)) {
        bool ok = false;
        // Text that is no number converts to 0, a real row, so ok must be tested along with the
        // position.
        const int position = queuePositionOfRow(text.toInt(&ok));
        if (ok && position >= 0)
            moved << QString::number(position);
        else
            qWarning() << "QueueProxyModel::moveTracksAfter: no row" << text;
    }
    if (moved.isEmpty())
        return;
    const int after = row < 0 || row >= rowCount() ? -1 : queuePositionOfRow(row);
    room->moveTracksInQueue(moved, after);
}

int QueueProxyModel::queuePositionOfRow(int row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    const QVariant position = index(row, 0).data(ItemRoles::QueueIndexRole);
    return position.isValid() ? position.toInt() : -1;
}
