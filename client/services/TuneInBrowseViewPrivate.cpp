/*
 * Keeps a view's answer, model and Save column in step. watch ties the object to one answer, whose
 * finish slot builds a RadioTimeModel and passes it to setModel. A failure only emits the view's
 * error and leaves the present model in place. User gestures are passed on to the page together
 * with the view they came from.
 */
#include "TuneInBrowseViewPrivate.h"

#include "AddRadioStationWidget.h"
#include "DCController.h"
#include "RadioTimeModel.h"
#include "RadioTimeResponse.h"
#include "TuneInBrowseView.h"

#include <QDebug>
#include <QItemSelectionModel>

TuneInBrowseViewPrivate::TuneInBrowseViewPrivate(TuneInBrowseView* view, AddRadioStationWidget* page)
    : QObject(view)
    , view(view)
    , page(page)
{
}

void TuneInBrowseViewPrivate::setModel(RadioTimeModel* newModel)
{
    // The old model is deleted only after the view has let go of it, so the view is never left
    // with a dangling model.
    RadioTimeModel* old = model;
    model = newModel;
    // Done before the view gets the model, so a new model arrives with its final columns and is
    // laid out once.
    refreshSavePresets();
    view->setModel(model);
    if (old != model)
        delete old;
    // The view's setModel creates a new selection model, so the first row can only be selected
    // after it. An empty list selects nothing.
    if (model && model->rowCount() > 0)
        view->selectionModel()->select(model->index(0, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TuneInBrowseViewPrivate::watch(QSharedPointer<RadioTimeResponse> newResponse,
                                    void (TuneInBrowseViewPrivate::*finishedSlot)())
{
    // Only the answer shown now may still change the view: an earlier one
    // that finishes late is ignored.
    if (response)
        response->disconnect(this);
    // Holding the shared pointer keeps the answer alive while it is pending and while the finish
    // slots read it.
    response = newResponse;
    if (!response)
        return;
    connect(response.data(), &RadioTimeResponse::finished, this, finishedSlot);
    connect(response.data(), &RadioTimeResponse::failed, this, &TuneInBrowseViewPrivate::onBrowseFailed);
    // A complete answer may have sent its signal before the connection was made, so the slot is
    // run directly.
    if (response->isComplete())
        (this->*finishedSlot)();
}

void TuneInBrowseViewPrivate::refreshSavePresets()
{
    if (!model)
        return;
    // The QPointer turns null when the controller is destroyed, so a missing controller hides the
    // column just as selecting all users does.
    const bool show = controller && !controller->allUsersSelected();
    if (show == model->showPresetColumn())
        return;
    model->setShowPresetColumn(show);
    // The list lays its columns out again for the changed column set.
    if (view->model() == model)
        view->setModel(model);
}

void TuneInBrowseViewPrivate::onBrowseFinished()
{
    setModel(new RadioTimeModel(response.data(), TuneInBrowseModel::Outline, this));
}

void TuneInBrowseViewPrivate::onSearchFinished()
{
    setModel(new RadioTimeModel(response.data(), TuneInBrowseModel::Search, this));
}

void TuneInBrowseViewPrivate::onBrowseFailed()
{
    qDebug() << "TuneInBrowseView: onBrowseFailed";
    emit view->error(QStringLiteral("TuneInBrowseView::requestComplete: could not connect to RadioTime"));
}

void TuneInBrowseViewPrivate::clicked(QModelIndex index)
{
    page->pushStack(view, index);
}

void TuneInBrowseViewPrivate::activated(QModelIndex index)
{
    page->pushStack(view, index);
}

void TuneInBrowseViewPrivate::activatedInner(QModelIndex index)
{
    page->pushStack(view, index);
}

void TuneInBrowseViewPrivate::playRadioStation(QModelIndex index)
{
    page->playStation(view, index);
}

void TuneInBrowseViewPrivate::popMe()
{
    page->popStack();
}
