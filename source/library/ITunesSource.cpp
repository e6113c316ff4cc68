#include "ITunesSource.h"

#include "ITMLImport.h"
#include "ITunesSourceDb.h"
#include "LogQuote.h"

#include <QAtomicInt>
#include <QDebug>
#include <QFileInfo>

namespace {

const int FIRST_SCAN_MS = 1000;

QAtomicInt availabilityPeriodForTests(0);

}

ITunesSource::ITunesSource()
    : LibrarySource("itunes", "iTunes")
    , database(nullptr)
{
    // The database's owner opens it in this same turn of the event loop, so
    // the first scan finds it initialised.
    QTimer::singleShot(FIRST_SCAN_MS, this, [this] { scanAutomatically(); });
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
    QVariantMap map = LibrarySource::info();
    map["persistentId"] = database->libraryId();
    return map;
}

QVariant ITunesSource::importReportData()
{
    QVariantMap map = LibrarySource::importReportData().toMap();
    map["missing"] = missingCount;
    return map;
}

QVariantList ITunesSource::filteredEntries() const
{
    return filteredTracks;
}

void ITunesSource::triggerManualSync()
{
    doScan(false);
}

QVariant ITunesSource::statusReport()
{
    QVariantMap map = LibrarySource::statusReport().toMap();
    map["itunes-persistentId"] = database->libraryId();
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
                                 << QString("\"%1\"").arg(LogQuote::bounded(path));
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

void ITunesSource::scanAutomatically()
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
    // Nothing of an import whose batch did not commit is kept: the next
    // scan imports the file again, changed or not.
    if (!database->endTrackImport())
        lastScanTime = QDateTime();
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
    if (scanTimer.isActive())
        scanTimer.start();
}

int ITunesSource::importTrack(QString persistentId, QVariantMap data, PreparedImage const& cover)
{
    return database->importTrack(persistentId, data, cover);
}

void ITunesSource::importPlaylist(QString persistentId, QVariantMap data)
{
    database->importPlaylist(persistentId, data);
}
