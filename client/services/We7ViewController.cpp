/*
 * Passes searches straight to the shared We7Controller and gives its base the text we7searchKind.
 */
#include "We7ViewController.h"

#include "We7Controller.h"

We7ViewController::We7ViewController(DCController* controller)
    : StreamingViewController(controller, QStringLiteral("we7searchKind"))
{
}

void We7ViewController::requestSearch(const QString& term, const QString& category) const
{
    We7Controller::instance()->getSearch(term, category);
}
