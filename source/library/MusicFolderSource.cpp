#include "MusicFolderSource.h"

#include "DirWalkerThread.h"
#include "FileModCache.h"
#include "LogQuote.h"
#include "Platform.h"
#include "Settings.h"
#include "UNCAuthenticationFunctor.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

const int WALKER_WAIT_MS = 20000;
// From a changed track file served to the rescan that takes it in.
const int CHANGED_FILE_RESCAN_MS = 2000;
// Passwords never go into the log.
const char* const MASKED = "****";

}

MusicFolderSource::MusicFolderSource()
    : LibrarySource("musicfolder", "MusicFolder")
    , database(new MusicFolderSourceDb(this))
{
    connect(database, &SourceDb::syncStatusChanged, this, &MusicFolderSource::onSyncStatusChanged);
    changedFileRescan.setSingleShot(true);
    changedFileRescan.setInterval(CHANGED_FILE_RESCAN_MS);
    connect(&changedFileRescan, &QTimer::timeout, this, &MusicFolderSource::rescanForChangedFile);
}

MusicFolderSource::~MusicFolderSource()
{
    scanTimer.stop();
    if (walker) {
        qWarning() << "Deleting MusicFolderSource with active walker";
        walker->quitImport();
        // Joined for good: a walk whose thread still runs its last steps
        // would outlive the source it reads.
        if (walker->join(QDeadlineTimer(WALKER_WAIT_MS))) {
            delete walker;
        } else {
            // Deleting a running thread ends the process: it is left to end,
            // and with it the file cache it still reads and writes (freeing
            // it here would leave the walk writing into freed memory).
            qWarning() << "MusicFolderSource: walker did not stop, leaving it";
            walker->setParent(nullptr);
            fileCache = nullptr;
        }
        walker = nullptr;
    }
    if (!authenticatedPath.isEmpty())
        closeNetConnection(authenticatedPath, true);
    // The open import, if any, is rolled back as the database closes.
    delete database;
    database = nullptr;
    delete fileCache;
    fileCache = nullptr;
}

bool MusicFolderSource::isPathUNC(QString const& path)
{
    return QDir::toNativeSeparators(path).startsWith(QLatin1String("\\\\"), Qt::CaseSensitive);
}

QString MusicFolderSource::sharePathOrAbsolute(QString const& path)
{
    // Here a share path is relative: made absolute, it would no longer
    // begin with the two backslashes and be taken for a missing folder.
    if (isPathUNC(path))
        return path;
    return QDir::toNativeSeparators(QDir(path).absolutePath());
}

bool MusicFolderSource::matchesQuery(QVariantMap query) const
{
    if (!query.contains("type") || !query.contains("path"))
        return false;
    return query.value("type") == QVariant(QString("musicfolder"))
        && query.value("path") == QVariant(database->libraryPath());
}

bool MusicFolderSource::holdsLibraryOf(QVariantMap const& data) const
{
    if (matchesQuery(data))
        return true;
    if (data.value("type").toString() != QLatin1String("musicfolder"))
        return false;
    // "lib/", "lib/./" and a link to it are one folder: a second library of
    // it would put every track on the master twice.
    const QString mine = sameFolderKey(database->libraryPath());
    return !mine.isEmpty() && mine == sameFolderKey(data.value("path").toString());
}

QString MusicFolderSource::sameFolderKey(QString const& path)
{
    if (path.isEmpty() || isPathUNC(path))
        return path;
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

MusicFolderSourceDb* MusicFolderSource::db() const
{
    return database;
}

void MusicFolderSource::postDbInit()
{
    const int initial = Settings::getValue<int>(Settings::SECTION_SOURCE
                                                + Settings::FOLDER_SCAN_INITIAL_INTERVAL);
    if (!database->isManualSync())
        setAutomaticSync(true);
    QTimer::singleShot(initial, this, &MusicFolderSource::doAutomaticScan);
    // A library that holds tracks from an earlier run needs no scan to know
    // its folder is there: it goes online with the master at once, or as
    // soon as one is found. A new one goes online with its first import,
    // which the client follows from the start. A share is connected by its
    // scans alone.
    if (database->numTracks() > 0 && !isPathUNC(sharePathOrAbsolute(database->libraryPath())))
        QTimer::singleShot(0, this, &MusicFolderSource::checkAvailability);
}

QVariantList MusicFolderSource::filteredEntries() const
{
    return QVariantList(filteredFiles.values());
}

void MusicFolderSource::triggerManualSync()
{
    doScan(false, false);
}

bool MusicFolderSource::mayScanAutomatically() const
{
    if (!isPathUNC(sharePathOrAbsolute(database->libraryPath())))
        return true;
    qWarning() << "MusicFolderSource::setAutomaticSync: disabling automatic sync. as PATH is UNC";
    return false;
}

void MusicFolderSource::setProperty(QString const& key, QVariant const& value)
{
    AbstractSource::setProperty(key, value);
    if (key == QLatin1String("filter-hidef"))
        dropScanMemory();
}

void MusicFolderSource::dropScanMemory()
{
    filteredFiles.clear();
    // A running walk still reads the cache (and writes its table): both go
    // when it ends.
    if (walker) {
        dropCacheAfterWalk = true;
        return;
    }
    delete fileCache;
    fileCache = nullptr;
    database->dropFileCache();
}


void MusicFolderSource::checkAvailability()
{
    doScan(true, false);
}

void MusicFolderSource::scanAutomatically()
{
    doAutomaticScan();
}

void MusicFolderSource::doAutomaticScan()
{
    if (database->isSyncing()) {
        // Not dropped: the first scan after a restart comes due while the
        // library resyncs with the master, and the folder's changes since
        // the last run would wait for the next period. A scan that already
        // runs needs no second one.
        if (!walker)
            scanAfterSync = true;
        return;
    }
    doScan(false, false);
}

void MusicFolderSource::onSyncStatusChanged()
{
    // Run from the event loop, not from within the database's step that
    // ended the sync.
    if (scanAfterSync && !database->isSyncing())
        QMetaObject::invokeMethod(this, &MusicFolderSource::runScanAfterSync, Qt::QueuedConnection);
}

void MusicFolderSource::runScanAfterSync()
{
    // Posted more than once, or a scan started meanwhile: it runs once.
    if (!scanAfterSync)
        return;
    scanAfterSync = false;
    doAutomaticScan();
}

void MusicFolderSource::trackFileChanged(int)
{
    // A library synchronised by hand only is rescanned when its user asks.
    if (!willSyncAutomatically())
        return;
    if (walker)
        rescanAfterWalk = true;
    else if (!changedFileRescan.isActive())
        changedFileRescan.start();
}

void MusicFolderSource::rescanForChangedFile()
{
    if (walker) {
        rescanAfterWalk = true;
        return;
    }
    qDebug() << "MusicFolderSource: a track's file changed, rescanning:"
             << LogQuote::bounded(database->libraryPath());
    doAutomaticScan();
}

void MusicFolderSource::startRescanAfterWalk()
{
    if (!rescanAfterWalk)
        return;
    rescanAfterWalk = false;
    changedFileRescan.start();
}

void MusicFolderSource::forgetCachedTracks(const QSet<int>& trackIds)
{
    if (fileCache)
        fileCache->forgetIds(trackIds);
}

void MusicFolderSource::doScan(bool availabilityOnly, bool shareConnected)
{
    if (!database->isInitialised()) {
        qWarning() << "MusicFolderSource::doScan: database isInited is false";
        return;
    }
    // An empty path would be read as the program's working folder.
    if (database->libraryPath().isEmpty()) {
        qWarning() << "MusicFolderSource::doScan: library has no folder, won't scan";
        return;
    }
    if (walker) {
        qWarning() << "MusicFolderSource::doScan: existing walker, won't rescan again";
        return;
    }
    const QDir dir(database->libraryPath());
    const QString path = sharePathOrAbsolute(database->libraryPath());
    const bool unc = isPathUNC(path);
    AuthenticationFunctor* functor = nullptr;
    if (unc) {
        const QString user = database->getDbProperty("username").toString();
        const QString password = database->getDbProperty("password").toString();
        if (shareConnected) {
            functor = new UNCAuthenticationFunctor(path, user, password);
        } else {
            if (!makeNetConnection(path, user, password,
                                   {ConnectionTarget(this, SLOT(onMadeNetConnection(QString, bool)))},
                                   true))
                qWarning() << "MusicFolderSource::doScan: failed to start net connection:"
                           << LogQuote::bounded(path) << user << MASKED;
            return;
        }
    }
    if (dir.exists() || unc) {
        database->setAvailable(true);
    } else {
        qWarning() << "MusicFolderSource::doScan: folder not found at:" << LogQuote::bounded(path);
        if (database->isAvailable()) {
            database->setAvailable(false);
            delete functor;
            return;
        }
    }
    if (availabilityOnly) {
        delete functor;
        return;
    }
    if (!database->isAvailable()) {
        qWarning() << "MusicFolderSource::doScan: library is marked unavailable, probably a "
                      "problem with proposal";
        delete functor;
        return;
    }
    if (!fileCache) {
        fileCache = new FileModCache;
        database->initFileCache(fileCache);
        connect(fileCache, &FileModCache::entryChanged, database,
                &MusicFolderSourceDb::saveFileCacheEntry);
    }
    if (!database->beginTrackImport()) {
        delete functor;
        return;
    }
    // This scan is the one put off during a sync, if any.
    scanAfterSync = false;
    walker = new DirWalkerThread(database, fileCache, functor);
    // A finished walker whose deferred deletion never comes (the program
    // ending) goes with the source.
    walker->setParent(this);
    connect(walker, &QThread::finished, this, &MusicFolderSource::onScanFinished);
    walker->start();
}

void MusicFolderSource::onMadeNetConnection(QString path, bool success)
{
    if (success) {
        closeNetConnection(path, true);
        doScan(false, true);
    } else {
        qWarning() << "MusicFolderSource::onMadeNetConnection: failed to connect to path:"
                   << LogQuote::bounded(path);
    }
}

void MusicFolderSource::onScanFinished()
{
    if (!walker)
        return;
    DirWalkerThread* done = walker;
    walker = nullptr;
    const bool walked = done->succeeded();
    if (walked && database->endTrackImport()) {
        importFailure.clear();
        importIncomplete.clear();
        // The report is this scan's: what it left out, and what earlier
        // scans left out for good that it met again (it does not read those
        // files anew). A folder or file that is readable now, imported or
        // gone is no longer listed.
        QMap<QString, QVariant> report;
        const QVariantList entries = done->filteredFiles();
        for (const QVariant& entry : entries) {
            const QString key = entry.toList().value(4).toString();
            if (!report.contains(key))
                report.insert(key, entry);
        }
        const QSet<QString> skipped = done->skippedPathsMet();
        for (auto it = filteredFiles.constBegin(); it != filteredFiles.constEnd(); ++it) {
            if (skipped.contains(it.key()) && !report.contains(it.key()))
                report.insert(it.key(), it.value());
        }
        filteredFiles = report;
    } else {
        if (!walked)
            database->abortTrackImport();
        // The rolled-back rows (new tracks, cache rows) are gone from the
        // file: a cache still naming them would pass those files over as
        // unchanged next time, and they would never be stored.
        delete fileCache;
        fileCache = nullptr;
        noteIncompleteImport(done->filteredFiles(), done->unstoredPastFailure());
    }
    done->deleteLater();
    if (dropCacheAfterWalk) {
        dropCacheAfterWalk = false;
        delete fileCache;
        fileCache = nullptr;
        database->dropFileCache();
    }
    startRescanAfterWalk();
}

void MusicFolderSource::noteIncompleteImport(QVariantList const& walkedOut, int pastFailure)
{
    // What the library lacks because of the failure: the files handed over
    // (none kept), and those the walk would have read past its failure.
    const int notStored = database->pathsNotStored().size() + pastFailure;
    const bool writeFailed = database->lastBatchFailures() > 0;
    // The write's failure as any library tells it, or a walk that failed
    // without one; and how many files the scan could not store.
    importIncomplete = LibrarySource::incompleteImport();
    if (!writeFailed)
        importIncomplete["disk-full"] = false;
    importIncomplete["not-stored"] = notStored;
    importFailure
        = writeFailed ? database->lastBatchError() : QStringLiteral("the folder's walk failed");
    importFailure = QString("%1 (%2 file(s) not stored)").arg(importFailure).arg(notStored);
    // What this scan found unreadable or unplayable holds, and so does what
    // earlier scans left out. The files it could not store are not listed:
    // they are readable, and the report says why the import did not
    // complete (a full disk, as a rule); the next scan reads them again.
    for (const QVariant& entry : walkedOut) {
        const QString key = entry.toList().value(4).toString();
        if (!filteredFiles.contains(key))
            filteredFiles.insert(key, entry);
    }
}

QVariantMap MusicFolderSource::incompleteImport() const
{
    return importIncomplete;
}

QVariant MusicFolderSource::statusReport()
{
    QVariantMap map = LibrarySource::statusReport().toMap();
    map["import-complete"] = importFailure.isEmpty();
    if (!importFailure.isEmpty())
        map["import-failure"] = importFailure;
    return map;
}

void MusicFolderSource::onScanFailed()
{
    qWarning() << "MusicFolderSource: scan failed";
    database->abortTrackImport();
    noteIncompleteImport({}, 0);
    if (walker)
        walker->deleteLater();
    walker = nullptr;
    startRescanAfterWalk();
}

void MusicFolderSource::authenticateIfRequired(QByteArray const& path)
{
    const int zero = path.indexOf('\0');
    const QString text = QString::fromLatin1(zero < 0 ? path : path.left(zero));
    if (!isPathUNC(text))
        return;
    if (authenticatedPath == text)
        return;
    const QString user = database->getDbProperty("username").toString();
    const QString password = database->getDbProperty("password").toString();
    const QString share = database->getDbProperty("path").toString();
    if (makeNetConnection(share, user, password, {}, false))
        authenticatedPath = share;
    else
        qWarning() << "MusicFolderSource::authenticateIfRequired: failed to connect to path:"
                   << LogQuote::bounded(share);
}

void MusicFolderSource::clearAuthentication()
{
    authenticatedPath = QString();
}

void MusicFolderSource::clearAuthenticatedPath()
{
    clearAuthentication();
}
