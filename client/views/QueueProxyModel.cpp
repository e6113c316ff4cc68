#include "QueueProxyModel.h"

#include "DCController.h"
#include "Room.h"
#include "TrackListMime.h"
#include "TrackListModel.h"

#include <QDebug>
#include <QMimeData>

QueueProxyModel::QueueProxyModel(DCController* controller, QObject* parent)
    : TracksProxyModel(controller ? controller->room() : nullptr, parent, true)
    , m_controller(controller)
{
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

void QueueProxyModel::sort(int, Qt::SortOrder)
{
}

QVariantList QueueProxyModel::defaultColumnSizes() const
{
    return TracksProxyModel::defaultColumnSizes() << -1;
}

void QueueProxyModel::moveTracksAfter(QStringList rows, int row)
{
    Room* room = m_controller ? m_controller->room() : nullptr;
    if (!room) {
        qWarning() << "QueueProxyModel::moveTracksAfter: no room selected";
        return;
    }
    QVariantList moved;
    for (const QString& text : qAsConst(rows))
        moved << text;
    room->moveTracksInQueue(moved, row);
}
