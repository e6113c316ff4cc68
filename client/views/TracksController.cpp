#include "TracksController.h"

TracksController::TracksController(DCController* controller)
    : TracksListProxyController(controller)
{
}

QAbstractItemModel* TracksController::model() const
{
    return nullptr;
}

int TracksController::defaultView() const
{
    return 0;
}

bool TracksController::canQueue(const QModelIndex&) const
{
    return true;
}
