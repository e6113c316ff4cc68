/*
 * Keeps one row per music library in step with the master node's list and sets the page's buttons
 * to match. Change notices from discovery or the master arm a rate limiter; when it fires,
 * doRefreshSources asks the local source about its iTunes library and the master for its list, and
 * the answers come back to slots given by name. gotFindSource and gotSourcesList then create,
 * update or delete library objects, and a row goes when its library's destroyed signal arrives.
 * updateUi derives the buttons from the selection, libraryCount, firstRun and applying. Until
 * setDiscovery has supplied a discovery, a refresh does nothing.
 */
#include "ShareMusicDialog.h"

#include "DCController.h"
#include "Discovery.h"
#include "ITunesLibrary.h"
#include "LibraryPeers.h"
#include "LocalSourceControl.h"
#include "MusicLibrary.h"
#include "MusicLibraryWidget.h"
#include "NetworkShareStep.h"
#include "Node.h"
#include "PendingMusicLibrary.h"
#include "Platform.h"
#include "Settings.h"
#include "SignalRateLimiter.h"
#include "Spinner.h"
#include "ToplevelDialog.h"
#include "Ui_ShareMusic.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

namespace {
const int SHARE_MUSIC_REFRESH_QUIET_MS = 50;
}

// Discovery is still null here, so the refresh armed at the end asks nothing unless setDiscovery
// has run by the time the limiter fires. libraryCount starts at -1, so the closing updateUi leaves
// both add buttons disabled until a list has arrived.
ShareMusicDialog::ShareMusicDialog(DCController* controller, QWidget* parent)
    : QWidget(parent)
    , controller(controller)
    , ui(new Ui_ShareMusic)
    , refreshLimiter(new SignalRateLimiter(this))
    , shareStep(new NetworkShareStep(this))
    , reportTimer(new QTimer(this))
{
    iTunesPersistentId = itmlPersistentId(QString());

    ui->setupUi(this);
    connect(ui->applyButton, &QPushButton::clicked, this, &ShareMusicDialog::apply);
    connect(ui->addNetButton, &QToolButton::clicked, this, &ShareMusicDialog::onAdd);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("libraryRows"));
    rowsLayout = new QVBoxLayout(content);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    // The stretch stays the last item because addLibrary inserts rows at index 0. It takes up the
    // spare height, so a few rows sit together at the top instead of spreading out.
    rowsLayout->addStretch(1);
    ui->libraryScroll->setWidget(content);

    ui->stack->setCurrentIndex(0);
    // fillReport puts in the track count and the tracks plus the filtered songs: 90 tracks and 10
    // filtered entries give "90 out of the 100 songs are available."
    availableText = tr("%1 out of the %2 songs are available.");

    // A retry after failed credentials is a new add flow from the chooser.
    connect(shareStep, &NetworkShareStep::retry, this, &ShareMusicDialog::onAdd);

    // onReport starts this timer for each request, and an answer for the requested library stops
    // it before onReportTimeout tells the user that none came.
    reportTimer->setSingleShot(true);
    connect(reportTimer, &QTimer::timeout, this, &ShareMusicDialog::onReportTimeout);

    refreshLimiter->setQuietTime(SHARE_MUSIC_REFRESH_QUIET_MS);
    connect(refreshLimiter, SIGNAL(fired()), this, SLOT(doRefreshSources()));
    refreshLimiter->activate();
    updateUi();
}

ShareMusicDialog::~ShareMusicDialog()
{
    // The library objects and rows go with the page's children, after this
    // part of the page: nothing of theirs may reach it any more.
    for (BaseMusicLibrary* library : findChildren<BaseMusicLibrary*>())
        disconnect(library, nullptr, this, nullptr);
    for (MusicLibraryWidget* row : findChildren<MusicLibraryWidget*>())
        disconnect(row, nullptr, this, nullptr);
    // The master may have gone since setDiscovery; the weak pointer then yields null and there is
    // nothing to unsubscribe from.
    if (const QSharedPointer<Node> master = subscribedMaster.toStrongRef())
        master->removeSubscriber(this);
    // Deleting the spinner here takes it off the page's list of children, so the base class
    // destructor does not delete it again.
    delete spinner;
    delete ui;
}

// exec() blocks until the dialog closes, so discovery and controller have to outlive the whole
// modal session.
void ShareMusicDialog::runModal(Discovery* discovery, DCController* controller)
{
    auto* dialog = new ToplevelDialog(nullptr);
    auto* page = new ShareMusicDialog(controller, nullptr);
    page->setDiscovery(discovery);
    dialog->setCentralWidget(page);
    dialog->setMinimumSize(600, 450);
    dialog->setWindowTitle(page->windowTitle());
    dialog->exec();
    // The page goes before the dialog: a dialog that had become its parent would delete it too,
    // and this delete would then be the second.
    delete page;
    delete dialog;
}

void ShareMusicDialog::setDiscovery(Discovery* d)
{
    discovery = d;
    if (discovery) {
        // A master found later is not subscribed to: the page follows the
        // master it was opened with.
        if (const QSharedPointer<Node> master = LibraryPeers::instance()->master(discovery)) {
            master->addSubscriber(this);
            // Held weakly, so that the page does not keep a vanished master alive; the destructor
            // uses it to undo this subscription.
            subscribedMaster = master;
        }
        connect(discovery, &Discovery::sourcesChanged, this, &ShareMusicDialog::refreshSources);
    }
    refreshLimiter->activate();
}

void ShareMusicDialog::setFirstRun()
{
    firstRun = true;
    updateUi();
}

bool ShareMusicDialog::changesToApply() const
{
    for (MusicLibraryWidget* row : rows) {
        if (row->changesToApply())
            return true;
    }
    return false;
}

bool ShareMusicDialog::isApplying() const
{
    return applying;
}

// --- the master's list -----------------------------------------------------

void ShareMusicDialog::sourcesChanged()
{
    refreshLimiter->activate();
}

void ShareMusicDialog::refreshSources()
{
    refreshLimiter->activate();
}

// Without a master the page keeps its rows and count, and if no list has come yet, adding stays
// disabled. The iTunes question is left out as well, because it comes after that check.
void ShareMusicDialog::doRefreshSources()
{
    if (!discovery)
        return;
    LibraryPeers* peers = LibraryPeers::instance();
    const QSharedPointer<Node> master = peers->master(discovery);
    if (!master) {
        qWarning() << "ShareMusicDialog: no master, abandoning refreshSources";
        return;
    }
    const QSharedPointer<Node> local = peers->localSource(discovery);
    if (local && !iTunesPersistentId.isEmpty()) {
        const QVariantMap query {{QStringLiteral("type"), QStringLiteral("itunes")},
            {QStringLiteral("persistentId"), iTunesPersistentId}};
        // The callback slot is named as text, so renaming gotFindSource has to change this string
        // too; the compiler does not notice a mismatch. The last argument comes back as the slot's
        // userData.
        local->callWithCallback(QStringLiteral("findSource"), {query}, this, "gotFindSource",
            QStringLiteral("itunes"));
    }
    master->callWithCallback(QStringLiteral("listSources"), {0}, this, "gotSourcesList");
}

// A non-empty id means the local source has registered the iTunes library, so the pending offer
// goes; an empty id means it has not, so an offer is made. The other two combinations change
// nothing, which keeps repeated refreshes from adding a second offer.
void ShareMusicDialog::gotFindSource(QVariant userData, QVariant sourceId)
{
    if (userData.toString() != QLatin1String("itunes"))
        return;
    const QString id = sourceId.toString();
    if (localITunesLibrary && !id.isEmpty()) {
        localITunesLibrary->deleteLater();
        // The object lives until the event loop deletes it, and its row with it. Clearing the
        // pointer now lets the next answer see at once that no offer is left.
        localITunesLibrary.clear();
    } else if (!localITunesLibrary && id.isEmpty()) {
        qDebug() << "local itunes isn't registered, adding widget";
        const QVariantMap map {{QStringLiteral("type"), QStringLiteral("itunes")},
            {QStringLiteral("name"), tr("%1's Music").arg(fullUserName())},
            {QStringLiteral("path"), itmlPath()},
            {QStringLiteral("persistentId"), iTunesPersistentId},
            {QStringLiteral("do-add"), false}, {QStringLiteral("can-be-deleted"), false},
            {QStringLiteral("uuid"), QUuid::createUuid().toString()}};
        localITunesLibrary = new PendingMusicLibrary(discovery, map, this);
        addLibrary(localITunesLibrary);
    }
}

void ShareMusicDialog::gotSourcesList(QVariant sourcesList)
{
    // Starts as the uuids of all libraries held and ends as those no longer listed. With A and C
    // held and A and B listed, A gets new info, B gets a library and a row, C is deleted, and
    // libraryCount becomes 2.
    QStringList before = libraries.keys();
    libraryCount = 0;
    for (const QVariant& element : sourcesList.toList()) {
        // An element without a uuid text would share the key "" with every
        // other such element: it names no library.
        const QVariant uuidValue = element.toMap().value(QStringLiteral("uuid"));
        if (element.type() != QVariant::Map || uuidValue.type() != QVariant::String
            || uuidValue.toString().isEmpty()) {
            qWarning() << "ShareMusicDialog::gotSourcesList: skipping an entry without a uuid:"
                       << element;
            continue;
        }
        const QVariantMap map = element.toMap();
        const QString uuid = uuidValue.toString();
        before.removeAll(uuid);
        ++libraryCount;
        if (MusicLibrary* known = libraries.value(uuid)) {
            known->setInfo(map);
            continue;
        }
        qDebug() << "found new library:" << map.value(QStringLiteral("name")).toString()
                 << map.value(QStringLiteral("id")).toInt();
        auto* library = new MusicLibrary(discovery, map, this);
        libraries.insert(uuid, library);
        addLibrary(library);
    }
    // take() removes the map entry before the delete runs, so onLibraryDeleted, called during the
    // delete, finds only the row left to clear.
    for (const QString& gone : before) {
        // Its destroyed() takes its row away.
        delete libraries.take(gone);
    }
    updateUi();
}

// --- rows ------------------------------------------------------------------

MusicLibraryWidget* ShareMusicDialog::addLibrary(BaseMusicLibrary* library)
{
    connect(library, &BaseMusicLibrary::applyingChanged, this, &ShareMusicDialog::libraryApplyingChanged);
    connect(library, &QObject::destroyed, this, &ShareMusicDialog::onLibraryDeleted);
    connect(library, &BaseMusicLibrary::canApplyChanged, this, &ShareMusicDialog::updateUi);

    // A library with the id of an existing row takes over that row, so its place and selection
    // stay and no second row appears.
    for (MusicLibraryWidget* row : rows) {
        if (row->libraryId() != library->libraryId())
            continue;
        qDebug() << "replacing library on existing widget";
        if (auto* listed = qobject_cast<MusicLibrary*>(library))
            listed->setNewlyCreated();
        row->setLibrary(library);
        return row;
    }

    auto* row = new MusicLibraryWidget(discovery, this);
    row->setObjectName(QStringLiteral("just added!"));
    row->setLibrary(library);
    rows << row;
    connect(row, &MusicLibraryWidget::clicked, this, &ShareMusicDialog::onLibraryClicked);
    connect(row, &MusicLibraryWidget::manualSyncInProgress, this, &ShareMusicDialog::onSync);
    // The newest row is shown at the top, while the rows list keeps the order of adding;
    // checkApplyNext follows that list, oldest first.
    rowsLayout->insertWidget(0, row);
    updateUi();
    return row;
}

void ShareMusicDialog::onLibraryClicked()
{
    auto* clicked = qobject_cast<MusicLibraryWidget*>(sender());
    if (!clicked || clicked == selectedRow)
        return;
    for (MusicLibraryWidget* row : rows)
        row->setSelected(row == clicked);
    selectedRow = clicked;
    updateUi();
}

// Runs while the library is being destroyed, so object serves only for comparing addresses. The
// loop walks a copy of rows because its body removes from the original.
void ShareMusicDialog::onLibraryDeleted(QObject* object)
{
    for (MusicLibraryWidget* row : QList<MusicLibraryWidget*>(rows)) {
        if (row->musicLibrary() != object)
            continue;
        row->setLibrary(nullptr);
        rows.removeAll(row);
        // A later row may be allocated at the same address and would otherwise inherit the old
        // row's starts.
        startsThisRun.remove(row);
        if (selectedRow == row)
            selectedRow.clear();
        row->deleteLater();
    }
    for (auto it = libraries.begin(); it != libraries.end();) {
        if (it.value() == object)
            it = libraries.erase(it);
        else
            ++it;
    }
}

// --- the controls ----------------------------------------------------------

void ShareMusicDialog::updateUi()
{
    const bool localSource = isLocalSourceRunning();
    if (ui->stack->currentWidget() == ui->librariesPage) {
        updateLibrariesPage(localSource);
    } else {
        ui->returnLibButton->setVisible(firstRun);
        ui->returnLibLabel->setVisible(firstRun);
        ui->backButton->setVisible(!firstRun);
        ui->applyButton->hide();
        ui->closeButton->hide();
    }

    ui->addButton->setToolTip(tr("Add access to Local music"));
    ui->addNetButton->setToolTip(tr("Add access to Network music"));
    const int limit = Settings::getValue<int>(Settings::SECTION_GENERAL + Settings::MAX_ORVANE_LIBRARIES);
    // Has to follow updateLibrariesPage, which may just have enabled these buttons. A count of -1
    // means that no list has arrived; with a limit of 5, the fifth library ends adding.
    if (libraryCount == -1 || libraryCount >= limit) {
        ui->addButton->setEnabled(false);
        ui->addNetButton->setEnabled(false);
    }
    if (libraryCount >= limit) {
        ui->addButton->setToolTip(tr("Maximum number of libraries added"));
        ui->addNetButton->setToolTip(tr("Maximum number of libraries added"));
    }
    // Sent on each call, whether or not anything changed, so a listener has to read
    // changesToApply() again.
    emit canApplyChanged();
}

void ShareMusicDialog::updateLibrariesPage(bool localSource)
{
    ui->addButton->setEnabled(!applying && localSource);
    ui->addNetButton->setEnabled(!applying && localSource);
    ui->removeButton->setEnabled(!applying && selectedRow && selectedRow->canBeDeleted());
    ui->removeButton->setToolTip(tr("Select a library to remove access to it"));
    // During a run the button stays enabled as Cancel; apply() tells the two uses apart by the
    // same flag.
    ui->applyButton->setEnabled(applying || changesToApply());
    ui->applyButton->setText(applying ? tr("Cancel") : tr("Apply"));
    ui->applyButton->setVisible(!firstRun);
    ui->closeButton->setEnabled(!applying);
    ui->closeButton->setVisible(!firstRun);
    ui->backButton->hide();
    ui->addNetworkButton->hide();
    ui->returnLibButton->hide();
    ui->returnLibLabel->hide();
    auto* listed = selectedRow ? qobject_cast<MusicLibrary*>(selectedRow->musicLibrary()) : nullptr;
    // onReport asks the library's own source, so a row without a MusicLibrary, or one whose source
    // is not known, offers no report.
    ui->reportButton->setEnabled(listed && listed->source());
    ui->reportButton->setToolTip(tr("Select a library to access report"));
}

void ShareMusicDialog::onLinkActivated(QString)
{
    updateUi();
}

void ShareMusicDialog::onSync()
{
    delete spinner;
    spinner = new Spinner(this);
    // The page is the timer's context object, so a page destroyed within the three seconds is not
    // called.
    QTimer::singleShot(3000, this, &ShareMusicDialog::hideSpinner);
}

void ShareMusicDialog::hideSpinner()
{
    delete spinner;
    // Reset so that the next onSync or the destructor does not delete the same spinner again.
    spinner = nullptr;
}

void ShareMusicDialog::makeNetConnectionComplete(QString path, bool success)
{
    shareStep->makeNetConnectionComplete(path, success);
}
