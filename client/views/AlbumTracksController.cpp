#include "AlbumTracksController.h"

AlbumTracksController::AlbumTracksController(DCController* controller, int albumId)
    : TracksListProxyController(controller)
    , m_albumId(albumId)
{
}

QAbstractItemModel* AlbumTracksController::model() const
{
    return nullptr;
}

int AlbumTracksController::defaultView() const
{
    return 2;
}

bool AlbumTracksController::canQueue(const QModelIndex&) const
{
    return true;
}
