#include "AddRadioStationController.h"

AddRadioStationController::AddRadioStationController(DCController* controller)
    : DCViewController(controller)
{
}

QAbstractItemModel* AddRadioStationController::model() const
{
    return nullptr;
}

int AddRadioStationController::defaultView() const
{
    return DCController::OtherPageMode;
}

void AddRadioStationController::onSearch(const QString& text)
{
    emit search(text);
}
