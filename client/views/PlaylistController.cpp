/*
 * Connects a playlist page's actions to the room and the master. Playing and queueing go to the
 * room or the base class, searching filters the proxy model, and deleting is a request to the
 * master. The proxy is a child of the controller and is deleted with it.
 */
#include "PlaylistController.h"

#include "ClientDb.h"
#include "ItemRoles.h"
#include "Node.h"
#include "PlaylistProxyModel.h"
#include "Room.h"

#include <QDebug>

PlaylistController::PlaylistController(DCController* controller, int id, const QString& name)
    : TracksListProxyController(controller)
    , m_id(id)
    , m_name(name)
    , m_proxy(new PlaylistProxyModel(id, controller, this))
{
}

QAbstractItemModel* PlaylistController::model() const
{
    return m_proxy;
}

int PlaylistController::enabledViews() const
{
    return 1;
}

int PlaylistController::defaultView() const
{
    return DCController::ImageColumnMode;
}

// Above the bits that mean anything: the grid and the grouped list with
// none of their options.
int PlaylistController::viewFlags() const
{
    return 16;
}

void PlaylistController::onPlayAll(const QModelIndex&, int position)
{
    // Without a room the request is dropped silently.
    if (Room* r = room())
        r->playPlaylistWhen(m_id, position);
}

void PlaylistController::onPlay(const QModelIndex& index)
{
    playTrackOf(index);
}

void PlaylistController::onPlayNow(const QModelIndex& index)
{
    queueTrackOf(index, PlayPosition::PLAY_NOW);
}

void PlaylistController::onPlayNext(const QModelIndex& index)
{
    queueTrackOf(index, PlayPosition::PLAY_NEXT);
}

void PlaylistController::onPlayLater(const QModelIndex& index)
{
    queueTrackOf(index, PlayPosition::PLAY_LATER);
}

void PlaylistController::onPlaySelection(const QVariantList& ids, int position)
{
    queueTracks(ids, position);
}

// Filtering makes shown rows differ from playlist positions, which is why deleteIndex sends a
// position.
void PlaylistController::onSearch(const QString& text)
{
    m_proxy->setSearchTerm(text);
}

bool PlaylistController::canQueue(const QModelIndex&) const
{
    return true;
}

// Only a playlist the selected user may change loses tracks.
bool PlaylistController::canDeleteIndex(const QModelIndex&) const
{
    const ClientDb* db = ClientDb::instance();
    // Without a database the right cannot be checked, so deletion is refused.
    return db && db->canUserModifyPlaylist(controller()->currentUser(), m_id);
}

void PlaylistController::deleteIndex(const QModelIndex& index)
{
    const QSharedPointer<Node> master = controller()->master();
    // Without a master there is no one to ask: the entry stays.
    if (!master) {
        qWarning() << "PlaylistController::deleteIndex: no master";
        return;
    }
    if (!index.isValid())
        return;
    // The position tells apart two entries of the same track. Nothing is removed locally: the row
    // goes when the replica reports the change and the proxy reloads.
    master->call(QStringLiteral("removeFromPlaylist"),
                 QVariantList {m_id, index.data(ItemRoles::PlaylistPositionRole).toInt()});
}
