#include "ArtistTracksController.h"

ArtistTracksController::ArtistTracksController(DCController* controller, int artistId, ArtistRole role)
    : TracksListProxyController(controller)
    , m_artistId(artistId)
    , m_role(role)
{
}

QAbstractItemModel* ArtistTracksController::model() const
{
    return nullptr;
}

int ArtistTracksController::defaultView() const
{
    return 2;
}

bool ArtistTracksController::canQueue(const QModelIndex&) const
{
    return true;
}
