#include "ArtistsController.h"

ArtistsController::ArtistsController(DCController* controller, ArtistRole role)
    : DCViewController(controller)
    , m_role(role)
{
}

QAbstractItemModel* ArtistsController::model() const
{
    return nullptr;
}

int ArtistsController::defaultView() const
{
    return 3;
}

bool ArtistsController::canQueue(const QModelIndex&) const
{
    return true;
}
