#include "We7ViewController.h"

We7ViewController::We7ViewController(DCController* controller)
    : DCViewController(controller)
{
}

QAbstractItemModel* We7ViewController::model() const
{
    return nullptr;
}

int We7ViewController::defaultView() const
{
    return DCController::OtherPageMode;
}

void We7ViewController::onSearch(const QString& text)
{
    if (!text.isEmpty())
        emit searchStarted(text);
}
