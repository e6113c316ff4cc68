/*
 * Looks for new firmware feed by feed, one per hardware revision on the network, and carries what
 * it finds through download, install and commit. checkForUpdates() requests the feeds side by
 * side; each reply is parsed as it ends, and updatesAvailable() goes out when a good one leaves
 * none pending. The updates map, keyed by hardware revision, owns the pending updates and is what
 * the download, start, commit and abort calls loop over. Files are downloaded first,
 * startUpdates() then brings up the local server for the devices, and commitUpdates() belongs
 * after canCommit() has turned true. The map is restored from the settings on construction.
 */
#include "PellorUpdater.h"

#include "AppcastUrl.h"
#include "PEUpdate.h"
#include "UpdateProvider.h"
#include "Updater.h"
#include "messaging/Node.h"
#include "messaging/NodeFactory.h"
#include "upnp/HTTPServer.h"
#include "util/Settings.h"

#include <QDataStream>
#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

PellorUpdater* pellorUpdaterInstance = nullptr;

// Dynamic properties set on a feed reply. Several feeds can be under way and end in any order, so
// each reply carries its own revision and request URL.
const char* const PELLOR_UPDATER_REVISION_PROPERTY = "hardwareRevision";
const char* const PELLOR_UPDATER_REQUEST_PROPERTY = "appcastRequestUrl";
const char* const PELLOR_UPDATER_TOO_LARGE_PROPERTY = "appcastTooLarge";

}

QList<QSharedPointer<Node>> allRoomNodes()
{
    QList<QSharedPointer<Node>> nodes;
    NodeFactory* factory = NodeFactory::instance();
    for (const QUuid& id : factory->getAllNodeIds()) {
        const QSharedPointer<Node> node = factory->getNode(id);
        if (node && node->type().toLower() == QLatin1String("pellor"))
            nodes << node;
    }
    return nodes;
}

PellorUpdater* PellorUpdater::instance()
{
    if (!pellorUpdaterInstance)
        pellorUpdaterInstance = new PellorUpdater;
    return pellorUpdaterInstance;
}

void PellorUpdater::restartInstanceForTest()
{
    delete pellorUpdaterInstance;
    pellorUpdaterInstance = nullptr;
}

PellorUpdater::PellorUpdater()
{
    loadUpdates();
}

// Saving comes first because clear() empties the map, and a save after it would record no updates.
// The server goes before the provider that startHTTPd() gave it.
PellorUpdater::~PellorUpdater()
{
    saveUpdates();
    clear();
    if (httpd) {
        httpd->stop();
        delete httpd;
    }
    delete provider;
}

bool PellorUpdater::checkForUpdates(bool silentCheck)
{
    if (applyingUpdates()) {
        qWarning() << "checkForUpdates: applying updates already!";
        return false;
    }
    silent = silentCheck;
    // The interval holds back silent checks only. With 3600 set and the last check 600 seconds
    // ago, the call returns true but requests nothing and no signal follows. An invalid lastCheck,
    // as after clear(), lets the check through.
    if (silentCheck && lastCheck.isValid()) {
        const int interval
            = Settings::getValue<int>(Settings::SECTION_DESKTOP + Settings::AUTO_UPDATE_INTERVAL);
        if (lastCheck.secsTo(QDateTime::currentDateTimeUtc()) < interval)
            return true;
    }
    const QSet<QString> revisions = hardwareVersions();
    if (revisions.isEmpty())
        return false;
    for (const QString& revision : revisions)
        downloadAppcast(revision);
    return true;
}

void PellorUpdater::downloadAppcast(QString hardwareRevision)
{
    const QUrl url = appcastUrl(hardwareRevision);
    if (url.isEmpty()) {
        qWarning() << "checkForUpdates: no feed for hardware revision" << hardwareRevision
                   << ", skipped";
        return;
    }
    QNetworkReply* reply = Updater::instance()->get(QNetworkRequest(url));
    reply->setProperty(PELLOR_UPDATER_REVISION_PROPERTY, hardwareRevision);
    // A redirect changes the reply's URL; the request is forgotten by the
    // one it was made with.
    reply->setProperty(PELLOR_UPDATER_REQUEST_PROPERTY, reply->url());
    connect(reply, &QNetworkReply::finished, this, &PellorUpdater::onAppcastDownloadFinished);
    connect(reply, &QNetworkReply::downloadProgress, this, &PellorUpdater::onAppcastProgress);
    pendingAppcasts << reply->url();
}

void PellorUpdater::onAppcastProgress(qint64 received, qint64 total)
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || reply->property(PELLOR_UPDATER_TOO_LARGE_PROPERTY).toBool())
        return;
    // A feed is a few items of text: a body past the cap is never held.
    const qint64 cap
        = Settings::getValue<qint64>(Settings::SECTION_DESKTOP + Settings::APPCAST_MAX_BYTES);
    // Qt reports a total of -1 while the length is unknown, so the bytes received are tested as
    // well.
    if (received > cap || total > cap) {
        // Marked before abort(), which emits finished() at once: onAppcastDownloadFinished() needs
        // the mark to tell an oversized feed from a network error.
        reply->setProperty(PELLOR_UPDATER_TOO_LARGE_PROPERTY, true);
        reply->abort();
    }
}

void PellorUpdater::onAppcastDownloadFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    disconnect(reply, nullptr, this, nullptr);
    // Done before the checks below, so that a feed that fails does not stay pending and hold back
    // the others' result.
    pendingAppcasts.removeAll(reply->property(PELLOR_UPDATER_REQUEST_PROPERTY).toUrl());

    if (reply->property(PELLOR_UPDATER_TOO_LARGE_PROPERTY).toBool()) {
        qWarning() << "failed to download appcast: larger than"
                   << Settings::getValue<qint64>(Settings::SECTION_DESKTOP
                                                 + Settings::APPCAST_MAX_BYTES)
                   << "bytes:" << reply->url().toString();
        emit updateCheckFailed();
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        qWarning().nospace() << "failed to download appcast " << reply->errorString();
        emit updateCheckFailed();
        return;
    }
    QDomDocument document;
    QString message;
    if (!document.setContent(reply->readAll(), true, &message)) {
        qWarning() << "XML parse failure on appcast:" << message;
        emit updateCheckFailed();
        return;
    }
    const QString revision = reply->property(PELLOR_UPDATER_REVISION_PROPERTY).toString();
    if (!parseAppcastForHardwareRev(reply->url(), document.documentElement(), revision)) {
        emit updateCheckFailed();
        return;
    }
    // With three good feeds, the first two end here without a signal; the third stamps lastCheck
    // and reports for all. A failed feed has returned earlier and leaves lastCheck as it was.
    if (pendingAppcasts.isEmpty()) {
        lastCheck = QDateTime::currentDateTimeUtc();
        emit updatesAvailable(silent, updatesToApply());
    }
}

bool PellorUpdater::parseAppcastForHardwareRev(QUrl appcastUrl, QDomElement root,
                                               QString hardwareRevision)
{
    const QDomElement channel = appcastChannel(root);
    if (channel.isNull())
        return false;

    QString bestVersion;
    QDomElement bestItem;
    for (QDomElement item = channel.firstChildElement(QStringLiteral("item")); !item.isNull();
         item = item.nextSiblingElement(QStringLiteral("item"))) {
        const QDomElement enclosure = item.firstChildElement(QStringLiteral("enclosure"));
        if (enclosure.isNull() || !enclosure.hasAttribute(QStringLiteral("version"))) {
            qWarning() << "item has no enclosure / version";
            continue;
        }
        const QString version = enclosure.attribute(QStringLiteral("version"));
        // compareVersions() is used as "the second is newer than the first". The empty start value
        // lets in the first usable item; of 1.2, 1.4 and 1.3 the second is kept, so the order of
        // the feed does not matter.
        if (bestVersion.isEmpty() || Updater::compareVersions(bestVersion, version)) {
            bestVersion = version;
            bestItem = item;
        }
    }

    bool updateNeeded = false;
    for (const QSharedPointer<Node>& node : allRoomNodes()) {
        if (node->hardwareVersion() != hardwareRevision)
            continue;
        if (Updater::compareVersions(node->softwareVersion(), bestVersion)) {
            qDebug() << "device" << node->name() << "is at" << node->softwareVersion()
                     << ", have new version " << bestVersion;
            updateNeeded = true;
        }
    }
    if (updateNeeded)
        return addUpdate(appcastUrl, bestItem, hardwareRevision);
    qDebug() << "all devices:" << hardwareRevision << "at version" << bestVersion << "or higher.";
    return true;
}

// Reuses the revision's update if there is one, so its signals are connected only once. When the
// item cannot be used the entry is dropped, even one from an earlier check.
bool PellorUpdater::addUpdate(QUrl appcastUrl, QDomElement item, QString hardwareRevision)
{
    PEUpdate* update = updates.value(hardwareRevision);
    if (!update) {
        update = new PEUpdate(hardwareRevision);
        connectUpdate(update);
        updates.insert(hardwareRevision, update);
    }
    if (update->initWithAppcastItem(appcastUrl, item))
        return true;
    updates.remove(hardwareRevision);
    delete update;
    return false;
}

void PellorUpdater::connectUpdate(PEUpdate* update)
{
    connect(update, &PEUpdate::downloaded, this, &PellorUpdater::onUpdateDownloaded);
    connect(update, &PEUpdate::failure, this, &PellorUpdater::onUpdateFailure);
    connect(update, &PEUpdate::downloadProgress, this, &PellorUpdater::downloadProgress);
}

// More than a query: it rebuilds the device lists, which throws away the states collected so far.
// That is why it refuses while an install is running. An update with no device in it does not
// count.
bool PellorUpdater::updatesToApply()
{
    if (applyingUpdates()) {
        qWarning() << "called updatesToApply while updating in progress!";
        return false;
    }
    if (updates.isEmpty())
        return false;
    findDevicesToUpdate();
    for (const PEUpdate* update : qAsConst(updates)) {
        if (!update->devices.isEmpty())
            return true;
    }
    return false;
}

void PellorUpdater::findDevicesToUpdate()
{
    for (PEUpdate* update : qAsConst(updates))
        update->devices.clear();
    for (const QSharedPointer<Node>& node : allRoomNodes()) {
        if (PEUpdate* update = updates.value(node->hardwareVersion()))
            update->addDevice(node);
    }
}

bool PellorUpdater::canCommit()
{
    for (PEUpdate* update : qAsConst(updates)) {
        if (!update->readyToCommit())
            return false;
    }
    return true;
}

bool PellorUpdater::applyingUpdates() const
{
    for (const PEUpdate* update : updates) {
        if (update->applying)
            return true;
    }
    return false;
}

// False when there are no updates, and so is updatesToDownload(): the two are not opposites, and
// neither can replace the other.
bool PellorUpdater::allUpdatesDownloaded() const
{
    if (updates.isEmpty())
        return false;
    for (const PEUpdate* update : updates) {
        if (!update->downloadsDone())
            return false;
    }
    return true;
}

bool PellorUpdater::updatesToDownload() const
{
    for (const PEUpdate* update : updates) {
        if (!update->downloadsDone())
            return true;
    }
    return false;
}

bool PellorUpdater::isDownloading() const
{
    for (const PEUpdate* update : updates) {
        if (update->isDownloading())
            return true;
    }
    return false;
}

int PellorUpdater::totalDownloadSize() const
{
    int total = 0;
    for (const PEUpdate* update : updates)
        total += update->totalSize;
    return total;
}

int PellorUpdater::downloadedBytes() const
{
    int bytes = 0;
    for (const PEUpdate* update : updates)
        bytes += update->downloadedBytes();
    return bytes;
}

QString PellorUpdater::versionForDevice(QSharedPointer<Node> const& node) const
{
    if (!node)
        return QString();
    const PEUpdate* update = updates.value(node->hardwareVersion());
    return update ? update->version : QString();
}

QList<QUuid> PellorUpdater::devicesToUpdate()
{
    QList<QUuid> ids;
    for (const PEUpdate* update : qAsConst(updates))
        ids << update->devices.keys();
    return ids;
}

PEUpdate* PellorUpdater::updateForHardwareRevision(const QString& revision) const
{
    return updates.value(revision);
}

// Does nothing while any update is still downloading, so a repeated call cannot disturb running
// transfers.
void PellorUpdater::downloadUpdates()
{
    if (isDownloading())
        return;
    for (PEUpdate* update : qAsConst(updates))
        update->download();
}

void PellorUpdater::startUpdates()
{
    // The server must be up before begin(), because the devices fetch the files from it. It then
    // stays up for later installs.
    if (!httpd)
        startHTTPd();
    for (PEUpdate* update : qAsConst(updates))
        update->begin(httpd);
}

void PellorUpdater::commitUpdates()
{
    for (PEUpdate* update : qAsConst(updates))
        update->commit();
    emit updatesCommitted();
}

void PellorUpdater::abortUpdates()
{
    for (PEUpdate* update : qAsConst(updates))
        update->abort();
}

void PellorUpdater::cancelDownload()
{
    for (PEUpdate* update : qAsConst(updates))
        update->cancelDownload();
}

// Uses deleteLater() because onUpdateFailure() gets here while an update is still emitting
// failure(); a plain delete would destroy the sender under its own signal. Resetting lastCheck
// lets the next silent check through whatever the interval.
void PellorUpdater::clear()
{
    for (PEUpdate* update : qAsConst(updates)) {
        disconnect(update, nullptr, this, nullptr);
        update->deleteLater();
    }
    updates.clear();
    lastCheck = QDateTime();
}

// Saves after each finished update, so that one survives a restart even if the others are not
// done. Devices may have come or gone during the download, hence the fresh search before
// readyToUpdate().
void PellorUpdater::onUpdateDownloaded()
{
    saveUpdates();
    if (allUpdatesDownloaded()) {
        findDevicesToUpdate();
        emit readyToUpdate();
    }
}

// One failed update discards them all. clear() must run before the signal: PellorsUpdateDialog
// then finds nothing downloading or applying and closes without asking whether to cancel.
void PellorUpdater::onUpdateFailure()
{
    qWarning() << "PellorUpdater::onUpdateFailure";
    clear();
    emit updateDownloadFailure();
}

void PellorUpdater::startHTTPd()
{
    // Bound to IPv4 only: devices on any of our networks fetch from here.
    httpd = new HTTPServer(QHostAddress(QHostAddress::AnyIPv4), 0);
    if (!provider)
        provider = new UpdateProvider(this);
    httpd->setDefaultProvider(provider);
    httpd->start();
}

// Writes the number of updates and then one record for each, so two updates give a 2 and two
// records. loadUpdates() has to read in the same order and with the same stream version.
void PellorUpdater::saveUpdates()
{
    QByteArray saved;
    QDataStream out(&saved, QIODevice::WriteOnly);
    out.setVersion(PEUpdate::RECORD_STREAM_VERSION);
    out << qint32(updates.size());
    for (PEUpdate* update : qAsConst(updates))
        update->writeToDataStream(out);
    Settings::setValue<QByteArray>(Settings::SECTION_DESKTOP + Settings::SAVED_UPDATES, saved);
}

void PellorUpdater::loadUpdates()
{
    const QByteArray saved
        = Settings::getValue<QByteArray>(Settings::SECTION_DESKTOP + Settings::SAVED_UPDATES);
    QDataStream in(saved);
    in.setVersion(PEUpdate::RECORD_STREAM_VERSION);
    qint32 count = 0;
    in >> count;
    // An empty setting leaves count at 0 and loads nothing. The status test ends the loop when the
    // data runs out early, whatever the count says; a record that yields no update is skipped.
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        PEUpdate* update = PEUpdate::createFromDataStream(in);
        if (!update)
            continue;
        qDebug() << "loaded updated:" << update->hardwareRevision << "from saved";
        // If two records name the same revision the later one wins. take() gives null for a new
        // revision, and deleting null does nothing.
        delete updates.take(update->hardwareRevision);
        // Connected like a new update: a newer feed item may describe it
        // anew, and its download must then be seen like any other.
        connectUpdate(update);
        updates.insert(update->hardwareRevision, update);
    }
}

// Being a set, it turns five devices of two revisions into two feed requests.
QSet<QString> PellorUpdater::hardwareVersions() const
{
    QSet<QString> revisions;
    for (const QSharedPointer<Node>& node : allRoomNodes())
        revisions.insert(node->hardwareVersion());
    return revisions;
}
