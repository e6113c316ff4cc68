/*
 * Sends the searches of its base class to the shared DeezerController, passing term and category
 * on unchanged.
 */
#include "DeezerViewController.h"

#include "DeezerController.h"

DeezerViewController::DeezerViewController(DCController* controller)
    : StreamingViewController(controller, QStringLiteral("deezersearchKind"))
{
}

void DeezerViewController::requestSearch(const QString& term, const QString& category) const
{
    DeezerController::instance()->getSearch(term, category);
}
