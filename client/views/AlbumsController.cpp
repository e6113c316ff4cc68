#include "AlbumsController.h"

AlbumsController::AlbumsController(DCController* controller)
    : DCViewController(controller)
{
}

QAbstractItemModel* AlbumsController::model() const
{
    return nullptr;
}

int AlbumsController::defaultView() const
{
    return 3;
}

bool AlbumsController::canQueue(const QModelIndex&) const
{
    return true;
}
