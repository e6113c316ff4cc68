/*
 * Keeps the state of one music library and sends the user's actions on it to the network. The info
 * map, merged from the master's list and the source's own answer, decides together with sourceNode
 * which state is shown. The node is looked up through the master once the library is online;
 * onGotSourceNode then subscribes to it, asks for its info and polls the sync status until a
 * report changes the state to 0. Accepting takes two steps, setAvailable noting the wish and apply
 * sending it, while an answered removal ends with this object deleting itself.
 */
#include "MusicLibrary.h"

#include "DeviceText.h"
#include "LibraryPeers.h"
#include "Node.h"
#include "ShellPieces.h"
#include "StringUtils.h"

#include <QDebug>
#include <QUuid>

namespace {
const int MUSIC_LIBRARY_POLL_MS = 1000;
const int MUSIC_LIBRARY_NAME_IN_BOX = 64;
}

MusicLibrary::MusicLibrary(Discovery* discovery, QVariantMap info, QObject* parent)
    : BaseMusicLibrary(parent)
    , info(DeviceText::names(info))
    , discovery(discovery)
    , pollTimer(this)
    , deleteTimer(this)
{
    pollTimer.setObjectName(QStringLiteral("musicLibraryStatePoll"));
    pollTimer.setInterval(MUSIC_LIBRARY_POLL_MS);
    connect(&pollTimer, &QTimer::timeout, this, &MusicLibrary::pollSyncStatus);
    deleteTimer.setSingleShot(true);
    connect(&deleteTimer, &QTimer::timeout, this, &MusicLibrary::onDeleteTimeout);
    // This is the parameter, not the member of the same name. An offline library asks for no node;
    // setInfo does so when it comes online.
    if (info.value(QStringLiteral("online")).toBool())
        askForSourceNode();
}

MusicLibrary::~MusicLibrary()
{
    if (sourceNode)
        sourceNode->removeSubscriber(this);
}

QString MusicLibrary::uuid() const
{
    return info.value(QStringLiteral("uuid")).toString();
}

// The master looks the source up by "id" here, while the calls to the source node use "uuid". The
// answer goes to onGotSourceNode; without a master the library stays as it is.
void MusicLibrary::askForSourceNode()
{
    const QSharedPointer<Node> master = LibraryPeers::instance()->master(discovery);
    if (!master) {
        qWarning() << "MusicLibrary: no master to ask for the node of" << name();
        return;
    }
    master->callWithCallback(QStringLiteral("nodeForSourceId"), {info.value(QStringLiteral("id"))},
                             this, "onGotSourceNode");
}

void MusicLibrary::mergeInfo(const QVariantMap& m)
{
    // Names and paths come from the master and the sources: cut to bounds.
    const QVariantMap bounded = DeviceText::names(m);
    for (auto it = bounded.constBegin(); it != bounded.constEnd(); ++it)
        info.insert(it.key(), it.value());
}

// --- the state shown ------------------------------------------------------

bool MusicLibrary::isOnline() const
{
    // Both are needed: until onGotSourceNode has found the node, a library the master calls online
    // still counts as offline.
    return info.value(QStringLiteral("online")).toBool() && sourceNode;
}

MusicLibrary::State MusicLibrary::state() const
{
    if (!isOnline())
        return State::Offline;
    if (info.value(QStringLiteral("ignored")).toBool())
        return State::Ignored;
    if (info.value(QStringLiteral("proposed")).toBool())
        return State::Proposed;
    return State::Available;
}

bool MusicLibrary::isApplying() const
{
    return applying;
}

QString MusicLibrary::libraryId() const
{
    return uuid();
}

bool MusicLibrary::canBeDeleted() const
{
    return true;
}

bool MusicLibrary::changesToApply() const
{
    return changesPending;
}

bool MusicLibrary::canSetAvailable() const
{
    return isOnline();
}

// A library waiting for apply() counts as available already, so the choice shows before it is
// sent.
bool MusicLibrary::isAvailable() const
{
    switch (state()) {
    case State::Offline:
        return false;
    case State::Ignored:
    case State::Proposed:
        return changesPending;
    case State::Available:
        break;
    }
    return true;
}

// A removal under way counts as busy too; of the sync states, 1 is importing and 2 syncing.
bool MusicLibrary::isImporting() const
{
    return deleting || syncState == 1 || syncState == 2;
}

int MusicLibrary::importProgressMaximum() const
{
    // While importing, the maximum is 0, which a Qt progress bar with minimum 0 shows as busy
    // rather than as a share done.
    return syncState == 1 ? 0 : syncTotal;
}

int MusicLibrary::importProgressValue() const
{
    // With 120 tracks in all and 30 remaining this gives 90.
    return syncTotal - syncRemaining;
}

QString MusicLibrary::importLabel() const
{
    if (syncState == 1)
        return tr("Importing");
    if (syncState == 2)
        return tr("Syncing");
    return QString();
}

QString MusicLibrary::iconType() const
{
    return info.value(QStringLiteral("type")).toString();
}

QString MusicLibrary::type() const
{
    return info.value(QStringLiteral("type")).toString();
}

QString MusicLibrary::name() const
{
    return info.value(QStringLiteral("name")).toString();
}

QString MusicLibrary::pathText() const
{
    switch (state()) {
    case State::Offline:
        return tr("Library is unavailable at the moment");
    case State::Ignored:
        return tr("Orvane is currently ignoring this library");
    case State::Proposed:
        return tr("Library is not yet added to Orvane");
    case State::Available:
        break;
    }
    const QString path = info.value(QStringLiteral("path")).toString();
    if (path.isEmpty())
        return QString();
    // Only the Available state gets here, and that requires a sourceNode, so it isn't tested
    // again.
    return tr("%1 on %2").arg(path, sourceNode->name());
}

QString MusicLibrary::subtext() const
{
    if (state() == State::Offline)
        return tr("Offline");
    if (syncState == 1)
        return tr("Importing %1 tracks").arg(syncTotal);
    if (syncState == 2)
        return tr("Syncing %1 of %2 tracks").arg(syncTotal - syncRemaining).arg(syncTotal);
    const int tracks = info.value(QStringLiteral("numTracks")).toInt();
    return tracks < 1 ? QString() : tr("%1 tracks").arg(tracks);
}

QString MusicLibrary::statusDescription() const
{
    switch (state()) {
    case State::Offline:
        return tr("This library is currently unavailable - the computer it lives on was not found on "
                  "the network.");
    case State::Ignored:
        return tr("Library is currently ignored by Orvane.");
    case State::Proposed:
        return tr("This library needs to be accepted, to be available to Orvane devices.");
    case State::Available:
        break;
    }
    return tr("This library is available to Orvane.");
}

int MusicLibrary::sourceRevision() const
{
    return sourceNode ? sourceNode->softwareRevision() : 0;
}

QSharedPointer<Node> MusicLibrary::source() const
{
    return sourceNode;
}

// --- finding the source and following its progress ------------------------

void MusicLibrary::onGotSourceNode(QVariant v)
{
    // An earlier node must lose its subscriber before it is replaced. If LibraryPeers finds no
    // node for the new id, sourceNode is null from here on and the library shows as offline.
    if (sourceNode)
        sourceNode->removeSubscriber(this);
    sourceNode = LibraryPeers::instance()->node(QUuid(v.toString()));
    if (!sourceNode) {
        qWarning() << "MusicLibrary: " << name() << "onGotSourceInfo: no local node for id:"
                   << v.toString();
        return;
    }
    sourceNode->addSubscriber(this);
    sourceNode->callWithCallback(QStringLiteral("sourceInfo"), {uuid()}, this, "onGotSourceInfo");
    pollSyncStatus();
    pollTimer.start();
}

void MusicLibrary::onGotSourceInfo(QVariant d)
{
    mergeInfo(d.toMap());
    emit changed();
}

void MusicLibrary::pollSyncStatus()
{
    if (!sourceNode) {
        pollTimer.stop();
        return;
    }
    sourceNode->callWithCallback(QStringLiteral("sourceSyncStatus"), {uuid()}, this,
                                 "onGotSyncStatus");
}

void MusicLibrary::onGotSyncStatus(QVariant status)
{
    const QVariantList report = status.toList();
    if (report.size() < 3) {
        qWarning() << "malformed sync status, ignoring";
        return;
    }
    const int oldState = syncState;
    syncState = report.at(0).toInt();
    syncRemaining = report.at(1).toInt();
    syncTotal = report.at(2).toInt();
    emit changed();
    // An unchanged state has only moved the counters. The timer goes on, and applying keeps its
    // value.
    if (syncState == oldState)
        return;
    applying = syncState != 0;
    // At 0 the work is over: polling stops, and the info is asked for again since the track count
    // may have changed.
    if (syncState == 0) {
        pollTimer.stop();
        if (sourceNode)
            sourceNode->callWithCallback(QStringLiteral("sourceInfo"), {uuid()}, this,
                                         "onGotSourceInfo");
    }
    emit applyingChanged();
}

void MusicLibrary::sourceSyncStatus(QString sourceUuid)
{
    // Resumes the polling that onGotSyncStatus ended; notices about other sources are ignored.
    if (QVariant(sourceUuid) == info.value(QStringLiteral("uuid")))
        pollTimer.start();
}

void MusicLibrary::setInfo(QVariantMap m)
{
    if (m.value(QStringLiteral("uuid")) != info.value(QStringLiteral("uuid"))) {
        qWarning() << "MusicLibrary: got info for different source";
        return;
    }
    // Has to be read before mergeInfo overwrites "online". Only the change from offline to online
    // looks for the node again; an update that stays online keeps the one held.
    const bool cameOnline = !info.value(QStringLiteral("online")).toBool()
        && m.value(QStringLiteral("online")).toBool();
    if (cameOnline)
        askForSourceNode();
    // The master knows a library's path only when its source proposed one,
    // and desktop sources propose none: an empty path in the master's list
    // must not wipe the one the hosting source told ("sourceInfo").
    QVariantMap update = m;
    const QString pathKey = QStringLiteral("path");
    if (update.value(pathKey).toString().isEmpty() && !info.value(pathKey).toString().isEmpty())
        update.remove(pathKey);
    mergeInfo(update);
    emit changed();
}

// --- the user's actions ---------------------------------------------------

void MusicLibrary::setAvailable(bool avail)
{
    if (!isOnline()) {
        qWarning() << "source not online, can't set available";
        return;
    }
    // Turning it off just withdraws a wish not yet applied; nothing is sent to the master.
    if (!avail) {
        changesPending = false;
        emit canApplyChanged();
        return;
    }
    QString title;
    QString text;
    const State now = state();
    if (now == State::Proposed && !changesPending) {
        title = tr("Add library?");
        text = tr("Do you wish to add the library '%1' to Orvane?");
    } else if (now == State::Ignored && !changesPending) {
        title = tr("Add ignored library?");
        text = tr("The library '%1' is currently ignored, do you wish to  make it available to "
                  "Orvane devices?");
    } else {
        emit canApplyChanged();
        return;
    }
    const QMessageBox::StandardButton answer = ShellPieces::instance()->plainTextBox(
        QMessageBox::Question, nullptr, title, text.arg(name()),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes)
        return;
    changesPending = true;
    emit canApplyChanged();
}

void MusicLibrary::apply()
{
    if (!changesPending)
        return;
    // The master is checked before the flags change, so without one the wish stays pending and
    // apply() can be tried again.
    const QSharedPointer<Node> master = LibraryPeers::instance()->master(discovery);
    if (!master) {
        qWarning() << "MusicLibrary::apply: no master to accept" << name();
        return;
    }
    applying = true;
    changesPending = false;
    master->call(QStringLiteral("acceptSource"), {uuid()});
}

// True means the user agreed, not that the library is gone: the removal ends later in
// onFinishedDelete.
bool MusicLibrary::askAndDelete()
{
    const QString text = tr("Are you sure you wish to remove the music library '%1' from Orvane? "
                            "Orvane devices will be unable to play music in the library.")
                             .arg(elideString(name(), MUSIC_LIBRARY_NAME_IN_BOX));
    const QMessageBox::StandardButton answer = ShellPieces::instance()->plainTextBox(
        QMessageBox::Question, nullptr, tr("Remove music library"), text,
        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    if (answer != QMessageBox::Yes)
        return false;
    doDelete();
    return true;
}

void MusicLibrary::doDelete()
{
    // An online source is asked to delete the library itself; for one that is offline the master
    // is asked to drop it by its uuid. Both answers go to onFinishedDelete.
    if (isOnline()) {
        sourceNode->callWithCallback(QStringLiteral("deleteSource"), {uuid()}, this,
                                     "onFinishedDelete");
    } else {
        const QSharedPointer<Node> master = LibraryPeers::instance()->master(discovery);
        if (!master) {
            qWarning() << "MusicLibrary: no master to remove" << name() << "from";
            // Leaves before deleting is set, so the row doesn't turn busy for a request that was
            // not sent.
            return;
        }
        master->callWithCallback(QStringLiteral("deleteSourceByUUID"), {uuid()}, this,
                                 "onFinishedDelete");
    }
    deleting = true;
    // An unanswered removal would leave the row busy for good: it is given up
    // after the library call time-out (a late answer still completes it).
    deleteTimer.start(libraryCallTimeout());
    emit changed();
}

void MusicLibrary::onFinishedDelete(QVariant)
{
    deleteTimer.stop();
    // Deferred, because this runs inside a slot of the object to be deleted.
    deleteLater();
}

void MusicLibrary::onDeleteTimeout()
{
    qWarning() << "MusicLibrary: no answer to the removal of" << name() << "- giving it up";
    deleting = false;
    emit changed();
}

void MusicLibrary::setNewlyCreated()
{
    // -1 stands for no report yet. Once one has come, the reported state must not be overwritten
    // by the assumed import.
    if (syncState != -1) {
        qWarning() << "setNewlyCreated" << "setNewlyCreated: sync state is already changed";
        return;
    }
    syncState = 1;
    // Set by hand since onGotSyncStatus updates applying just when the state changes: a first
    // report of 1 would equal the state assumed here.
    applying = true;
    newlyCreated = true;
}

void MusicLibrary::cancelApply()
{
    // Only a library marked by setNewlyCreated is removed again, and without a question.
    if (newlyCreated)
        doDelete();
}

void MusicLibrary::rename(QString newName)
{
    if (!sourceNode)
        return;
    sourceNode->call(QStringLiteral("renameSource"), {uuid(), newName});
    // Kept at once without waiting for an answer; the next info that carries a name replaces it.
    info.insert(QStringLiteral("name"), newName);
}

// --- synchronisation ------------------------------------------------------

bool MusicLibrary::isAutoSync() const
{
    if (!sourceNode)
        return false;
    // Waits for the source's answer instead of reading the "manual-sync" kept in info.
    return sourceNode->synchronousCall(QStringLiteral("willSourceSyncAutomatically"), {uuid()})
        .toBool();
}

void MusicLibrary::setAutoSync(bool on)
{
    if (!sourceNode)
        return;
    // Stored the other way round: switching automatic sync on writes false here.
    info.insert(QStringLiteral("manual-sync"), !on);
    sourceNode->call(QStringLiteral("sourceSetManualSync"),
                     {uuid(), info.value(QStringLiteral("manual-sync"))});
}

void MusicLibrary::triggerManualSync()
{
    qDebug() << "MusicLibrary::triggerManualSync : checking if node is valid";
    if (!sourceNode) {
        qWarning() << "triggerManualSync" << "something bad happened: no source node";
        return;
    }
    // Starts no polling itself; if the timer has stopped, progress is followed once
    // sourceSyncStatus restarts it.
    sourceNode->call(QStringLiteral("sourceManualSync"), {uuid()});
}
