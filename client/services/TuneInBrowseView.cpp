/*
 * Connects a list view's signals to its private object, which holds the answer being shown and the
 * model built from it. setRoot and setSearch hand over an answer and differ only in the slot that
 * builds the model, while setContents builds one at once. Clicks, activations and key presses go
 * through the private object to the page.
 */
#include "TuneInBrowseView.h"

#include "DCController.h"
#include "KeyWatcher.h"
#include "ListViewDelegate.h"
#include "RadioTimeModel.h"
#include "RadioTimeResponse.h"
#include "TuneInBrowseViewPrivate.h"

#include <QHeaderView>

TuneInBrowseView::TuneInBrowseView(AddRadioStationWidget* page, QWidget* parent)
    : ListView(parent)
    , d(new TuneInBrowseViewPrivate(this, page))
    , m_keyWatcher(new KeyWatcher(this))
{
    connect(m_keyWatcher, &KeyWatcher::performPop, d, &TuneInBrowseViewPrivate::popMe);
    // As an event filter on the view, the watcher sees key presses before the list handles them.
    installEventFilter(m_keyWatcher);
    verticalHeader()->hide();
    connect(this, &QAbstractItemView::activated, d, &TuneInBrowseViewPrivate::activated);
    connect(this, &QAbstractItemView::clicked, d, &TuneInBrowseViewPrivate::clicked);
    connect(this, &QAbstractItemView::doubleClicked, d, &TuneInBrowseViewPrivate::playRadioStation);
    setItemDelegate(new ListViewDelegate(this, this));
}

// The model is a child of d and d a child of the view, so QObject's destructor deletes both
// afterwards.
TuneInBrowseView::~TuneInBrowseView()
{
    // The model goes before the view's own teardown, which would otherwise
    // still be told about it.
    setModel(nullptr);
}

void TuneInBrowseView::setController(DCController* controller)
{
    // Nothing is recomputed here: the Save column is worked out at the next user change or model
    // change.
    d->controller = controller;
    if (controller)
        connect(controller, &DCController::userChanged, d,
                &TuneInBrowseViewPrivate::refreshSavePresets);
}

void TuneInBrowseView::setRoot(const QString& title, QSharedPointer<RadioTimeResponse> response)
{
    // Set before watch, which builds the model inside the call when the answer is already
    // complete.
    setProperty("PageName", title);
    d->watch(response, &TuneInBrowseViewPrivate::onBrowseFinished);
}

void TuneInBrowseView::setSearch(const QString& title, QSharedPointer<RadioTimeResponse> response)
{
    setProperty("PageName", title);
    d->watch(response, &TuneInBrowseViewPrivate::onSearchFinished);
}

void TuneInBrowseView::setContents(QVariantList items)
{
    d->setModel(new RadioTimeModel(items, TuneInBrowseModel::Outline, d));
}

void TuneInBrowseView::modifySerial(const QString& serial)
{
    // Before the first model there are no rows to change, and the serial is not kept for later.
    if (d->model)
        d->model->modifySerial(serial);
}
