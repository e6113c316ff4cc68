#include "TracksListProxyController.h"

TracksListProxyController::TracksListProxyController(DCController* controller)
    : DCViewController(controller)
{
}

void TracksListProxyController::onPlayAll(const QModelIndex&, int)
{
}
