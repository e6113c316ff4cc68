#include "InputSourcesController.h"

InputSourcesController::InputSourcesController(DCController* controller)
    : DCViewController(controller)
{
}

QAbstractItemModel* InputSourcesController::model() const
{
    return nullptr;
}

int InputSourcesController::defaultView() const
{
    return 0;
}
