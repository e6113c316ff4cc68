#include "PlaylistController.h"

#include "ClientDb.h"

PlaylistController::PlaylistController(DCController* controller, int id, const QString& name)
    : TracksListProxyController(controller)
    , m_id(id)
    , m_name(name)
{
}

QAbstractItemModel* PlaylistController::model() const
{
    return nullptr;
}

int PlaylistController::defaultView() const
{
    return 1;
}

int PlaylistController::viewFlags() const
{
    return 16;
}

bool PlaylistController::canQueue(const QModelIndex&) const
{
    return true;
}

// Only a playlist the selected user may change loses tracks.
bool PlaylistController::canDeleteIndex(const QModelIndex&) const
{
    const ClientDb* db = ClientDb::instance();
    return db && db->canUserModifyPlaylist(controller()->currentUser(), m_id);
}
