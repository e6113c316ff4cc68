#include "RadioStationsController.h"

RadioStationsController::RadioStationsController(DCController* controller)
    : DCViewController(controller)
{
}

QAbstractItemModel* RadioStationsController::model() const
{
    return nullptr;
}

int RadioStationsController::defaultView() const
{
    return 3;
}

int RadioStationsController::viewFlags() const
{
    return 1;
}

// A station leaves only a single user's favourites.
bool RadioStationsController::canDeleteIndex(const QModelIndex&) const
{
    return controller()->currentUser() > 0;
}
