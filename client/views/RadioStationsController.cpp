/*
 * Lists saved TuneIn stations and plays, searches and deletes them. Every change of user, sign-in
 * or sign-out ends in onUserChanged(), which builds a fresh presets model, starts its requests and
 * puts it under the lasting proxy. Views therefore keep one model() while the source beneath it is
 * exchanged.
 */
#include "RadioStationsController.h"

#include "ClientDb.h"
#include "RadioStationsProxyModel.h"
#include "RadioTimeController.h"
#include "Room.h"
#include "ShellPieces.h"
#include "TitleId.h"
#include "TuneInBrowseModel.h"
#include "TuneInFooterWidget.h"
#include "TuneInRoles.h"
#include "TuneInStation.h"

#include <QStackedWidget>

namespace {
const QString RADIO_STATIONS_TUNEIN_KEY = QStringLiteral("TuneIn");
const QString RADIO_STATIONS_SERIAL_KEY = QStringLiteral("serial");
const QString RADIO_STATIONS_PRESETS = QStringLiteral("presets");
}

RadioStationsController::RadioStationsController(DCController* controller)
    : DCViewController(controller)
    , m_proxy(new RadioStationsProxyModel(this))
{
    connect(controller, &DCController::userChanged, this, &RadioStationsController::onUserChanged);
    connect(controller, &DCController::tuneInSignInCompleted, this,
            &RadioStationsController::onTuneInSignInCompleted);
    connect(controller, &DCController::tuneInSignOutCompleted, this,
            &RadioStationsController::onTuneInSignOutCompleted);
    // No signal announces the user already selected, so the first list is built by a direct call;
    // it needs m_proxy, made in the initialiser list.
    onUserChanged(controller->currentUser());
}

QAbstractItemModel* RadioStationsController::model() const
{
    return m_proxy;
}

int RadioStationsController::enabledViews() const
{
    return 9;
}

int RadioStationsController::defaultView() const
{
    return DCController::GridMode;
}

int RadioStationsController::viewFlags() const
{
    return ViewFlags::GRID_EDGE_SPACE;
}

QWidget* RadioStationsController::createFooterWidget() const
{
    return new TuneInFooterWidget(controller(), RadioTimeController::instance());
}

QStringList RadioStationsController::allUserSerials() const
{
    QStringList serials;
    ClientDb* db = controller()->database();
    if (!db)
        return serials;
    for (const DBase::TitleId& user : db->listUsers()) {
        // Id 0 is passed over and its data not looked up.
        if (user.id == 0)
            continue;
        const QVariantMap data = db->getDataForUser(user.id, RADIO_STATIONS_TUNEIN_KEY);
        // Users without a stored serial add nothing, so the result can be shorter than the user
        // list.
        if (data.contains(RADIO_STATIONS_SERIAL_KEY))
            serials << data.value(RADIO_STATIONS_SERIAL_KEY).toString();
    }
    return serials;
}

void RadioStationsController::onUserChanged(int)
{
    // The old model is kept until the proxy has its new source; deleted earlier, it would leave
    // the proxy without a source in between.
    TuneInBrowseModel* old = m_presets;
    m_presets = new TuneInBrowseModel(TuneInBrowseModel::Presets, this);
    RadioTimeController* tuneIn = RadioTimeController::instance();
    if (controller()->allUsersSelected()) {
        // One request goes out per serial, and all the answers are watched by the same model. With
        // no serials there is no request.
        for (const QString& serial : allUserSerials())
            m_presets->watchResponse(tuneIn->browse(RADIO_STATIONS_PRESETS, serial));
    } else {
        m_presets->watchResponse(tuneIn->browse(RADIO_STATIONS_PRESETS, QString()));
    }
    m_proxy->setSourceModel(m_presets);
    // The list it replaces goes now, and with it the answers it still
    // waited for: a late one has nothing left to change.
    delete old;
}

void RadioStationsController::onTuneInSignInCompleted(bool)
{
    // The result is ignored: the list is built again after a failed sign-in as well.
    onUserChanged(controller()->currentUser());
}

void RadioStationsController::onTuneInSignOutCompleted(bool)
{
    onUserChanged(controller()->currentUser());
}

bool RadioStationsController::canDeleteIndex(const QModelIndex&) const
{
    // With all users selected the list mixes accounts, while deleteIndex() passes on a station id
    // with no serial to tell whose preset is meant.
    return !controller()->allUsersSelected();
}

bool RadioStationsController::confirmDelete(const QModelIndexList& indexes)
{
    if (indexes.isEmpty())
        return false;
    QString text = tr("Are you sure you wish to delete '%1'?")
                       .arg(indexes.first().data(TuneInRoles::TextRole).toString());
    // Three selected stations name the first and add "(and 2 more)". The count is filled into its
    // own string, so a "%1" in a station's name is left alone.
    if (indexes.size() > 1)
        text += tr(" (and %1 more)").arg(indexes.size() - 1);
    const QMessageBox::StandardButton answer = ShellPieces::instance()->question(
        controller()->widget(), tr("Confirm delete saved radio stations"), text,
        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    return answer == QMessageBox::Yes;
}

void RadioStationsController::deleteIndex(const QModelIndex& index)
{
    // The id is read before the row goes, as the index is stale afterwards. The index must belong
    // to m_proxy, because its row is used there directly.
    RadioTimeController::instance()->removePreset(index.data(TuneInRoles::GuideIdRole).toString());
    m_proxy->removeRows(index.row(), 1);
}

void RadioStationsController::onSearch(const QString& text)
{
    m_proxy->setSearchTerm(text);
}

void RadioStationsController::onPlay(const QModelIndex& index)
{
    QVariantMap description = TuneInStation::streamDescription(index);
    // An empty map is put in, replacing any streamData the description already had.
    description.insert(QStringLiteral("streamData"), QVariantMap());
    controller()->room()->playStream(description);
}
