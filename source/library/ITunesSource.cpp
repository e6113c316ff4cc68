#include "ITunesSource.h"

#include "ITMLImport.h"
#include "ITunesSourceDb.h"
#include "Settings.h"

#include <QAtomicInt>
#include <QDebug>
#include <QFileInfo>

namespace {

const int FIRST_SCAN_MS = 1000;

QAtomicInt availabilityPeriodForTests(0);

}

ITunesSource::ITunesSource()
    : AbstractSource(nullptr)
    , database(nullptr)
{
    // The database's owner opens it in this same turn of the event loop, so
    // the first scan finds it initialised.
    QTimer::singleShot(FIRST_SCAN_MS, this, &ITunesSource::onRescanTimeout);
    database = new ITunesSourceDb(this);
}

ITunesSource::~ITunesSource()
{
    // Stops the parse and waits for the import thread.
    delete importer;
    importer = nullptr;
}

void ITunesSource::setAvailabilityPeriodForTests(int ms)
{
    availabilityPeriodForTests.storeRelaxed(ms > 0 ? ms : 0);
}

bool ITunesSource::matchesQuery(QVariantMap query) const
{
    return query.value("type") == QVariant("itunes")
        && query.value("persistentId") == QVariant(database->libraryId());
}

ITunesSourceDb* ITunesSource::db() const
{
    return database;
}

void ITunesSource::postDbInit()
{
    const int period = availabilityPeriodForTests.loadRelaxed();
    availabilityTimer.setInterval(period > 0 ? period : AVAILABILITY_CHECK_MS);
    connect(&availabilityTimer, &QTimer::timeout, this, &ITunesSource::checkAvailability,
            Qt::UniqueConnection);
    availabilityTimer.start();
    if (!database->isManualSync())
        setAutomaticSync(true);
}

QVariantMap ITunesSource::info() const
{
    QVariantMap map = AbstractSource::info();
    map["persistentId"] = database->libraryId();
    map["path"] = database->libraryPath();
    map["type"] = "itunes";
    map["manual-sync"] = !willSyncAutomatically();
    return map;
}

QVariant ITunesSource::importReportData()
{
    QVariantMap map;
    map["uuid"] = uuid().toString();
    map["tracks"] = database->numTracks();
    map["filtered"] = filteredTracks;
    map["missing"] = missingCount;
    return map;
}

void ITunesSource::triggerManualSync()
{
    doScan(false);
}

void ITunesSource::setAutomaticSync(bool on)
{
    database->setManualSync(!on);
    rescanTimer.setInterval(
        Settings::getValue<int>(Settings::SECTION_SOURCE + Settings::FOLDER_SCAN_INTERVAL));
    // Once, however often the mode is switched: every further connection
    // would start one more scan at each timeout.
    connect(&rescanTimer, &QTimer::timeout, this, &ITunesSource::onRescanTimeout,
            Qt::UniqueConnection);
    if (on)
        rescanTimer.start();
    else
        rescanTimer.stop();
}

bool ITunesSource::willSyncAutomatically() const
{
    return rescanTimer.isActive();
}

void ITunesSource::postDeleteSource() { }

QVariant ITunesSource::statusReport()
{
    QVariantMap map = AbstractSource::statusReport().toMap();
    map["type"] = "iTunes";
    map["itunes-persistentId"] = database->libraryId();
    map["path"] = database->libraryPath();
    return map;
}

void ITunesSource::doScan(bool checkOnly)
{
    if (!database->isInitialised()) {
        qWarning() << "ITunesSource::doScan: database is not initialized";
        return;
    }
    if (importer)
        return;
    const QString path = database->libraryPath();
    const QFileInfo file(path);
    // Only a regular file counts as the library: a FIFO would block the
    // import thread, a device would never end.
    if (!file.isFile()) {
        if (!missingLogged)
            qWarning().noquote() << "library is (currently) missing:"
                                 << QString("\"%1\"").arg(path);
        missingLogged = true;
        database->setAvailable(false);
        return;
    }
    missingLogged = false;
    // Compared at full precision: the time is never stored, so a change
    // within the same second counts.
    const QDateTime modified = file.lastModified();
    if (modified == lastScanTime) {
        // Back as it was at its last successful import: nothing to import,
        // but the library is there again. After a failed import it stays
        // unavailable until the file changes.
        if (!lastImportFailed)
            database->setAvailable(true);
        return;
    }
    database->setAvailable(true);
    if (checkOnly)
        return;
    if (!database->beginTrackImport()) {
        qWarning() << "begin track import rejected, will try later";
        return;
    }
    lastScanTime = modified;
    lastImportFailed = false;
    importer = new ITMLImport(this);
    const quint64 generation = ++importGeneration;
    connect(importer, &QThread::finished, this, [this, generation] {
        if (generation == importGeneration)
            onScanFinished();
    });
    connect(importer, &ITMLImport::failed, this, [this, generation] {
        if (generation == importGeneration)
            onScanFailed();
    });
    importer->start(QThread::InheritPriority);
}

void ITunesSource::onRescanTimeout()
{
    doScan(false);
}

void ITunesSource::checkAvailability()
{
    doScan(true);
}

void ITunesSource::onScanFinished()
{
    if (!importer)
        return;
    database->endTrackImport();
    filteredTracks = importer->filteredTracks();
    missingCount = importer->missingCount();
    importer->deleteLater();
    importer = nullptr;
}

void ITunesSource::onScanFailed()
{
    if (!importer)
        return;
    qWarning() << "ITunesSource::onScanFailed: marking as unavailable";
    database->abortTrackImport();
    database->setAvailable(false);
    filteredTracks.clear();
    missingCount = 0;
    lastImportFailed = true;
    importer->deleteLater();
    importer = nullptr;
    // The next attempt one full interval later, in automatic sync only: a
    // library in manual sync stays manual.
    if (rescanTimer.isActive())
        rescanTimer.start();
}

int ITunesSource::importTrack(QString persistentId, QVariantMap data, QByteArray cover)
{
    return database->importTrack(persistentId, data, cover);
}

void ITunesSource::importPlaylist(QString persistentId, QVariantMap data)
{
    database->importPlaylist(persistentId, data);
}
