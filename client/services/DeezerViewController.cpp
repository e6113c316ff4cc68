#include "DeezerViewController.h"

DeezerViewController::DeezerViewController(DCController* controller)
    : DCViewController(controller)
{
}

QAbstractItemModel* DeezerViewController::model() const
{
    return nullptr;
}

int DeezerViewController::defaultView() const
{
    return DCController::OtherPageMode;
}

void DeezerViewController::onSearch(const QString& text)
{
    if (!text.isEmpty())
        emit searchStarted(text);
}
