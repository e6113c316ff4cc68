/*
 * Gives the shell a page with a footer but no model or selectable views, and passes search text on
 * as a signal.
 */
#include "AddRadioStationController.h"

#include "RadioTimeController.h"
#include "TuneInFooterWidget.h"

AddRadioStationController::AddRadioStationController(DCController* controller)
    : DCViewController(controller)
{
}

QAbstractItemModel* AddRadioStationController::model() const
{
    return nullptr;
}

int AddRadioStationController::enabledViews() const
{
    return 0;
}

int AddRadioStationController::defaultView() const
{
    return DCController::OtherPageMode;
}

QWidget* AddRadioStationController::createFooterWidget() const
{
    // Each call makes a new footer, tied to the shared TuneIn controller.
    return new TuneInFooterWidget(controller(), RadioTimeController::instance());
}

void AddRadioStationController::onSearch(const QString& text)
{
    emit search(text);
}
