#pragma once

#include "LibrarySource.h"
#include "MusicFolderSourceDb.h"

#include <QMap>
#include <QSet>
#include <QTimer>

class DirWalkerThread;
class FileModCache;

// The library source of a folder of music files (or of a network share,
// named by a path beginning with two backslashes, which this platform
// cannot connect). It schedules the scans of the folder, runs each on a
// walker thread that hands the tracks to its database on the main thread,
// and keeps the report of the files the scans left out.
class MusicFolderSource : public LibrarySource
{
    Q_OBJECT
public:
    using DirWalkerThread = ::DirWalkerThread;

    MusicFolderSource();
    ~MusicFolderSource() override;

    bool matchesQuery(QVariantMap query) const override;
    bool holdsLibraryOf(QVariantMap const& data) const override;
    MusicFolderSourceDb* db() const override;
    void postDbInit() override;
    void triggerManualSync() override;
    void setProperty(QString const& key, QVariant const& value) override;
    void trackFileChanged(int trackId) override;
    // Beside the base's: "import-complete" and, when the last scan did not
    // complete, "import-failure" (why, and how many files it could not
    // store).
    QVariant statusReport() override;

    void doScan(bool availabilityOnly, bool shareConnected);
    void checkAvailability();
    void authenticateIfRequired(QByteArray const& path);
    void clearAuthentication();
    // The scan memory of deleted tracks goes with them (called between scans).
    void forgetCachedTracks(const QSet<int>& trackIds);

    static bool isPathUNC(QString const& path);
    // What two spellings of one folder have in common: its canonical path
    // (the cleaned absolute path while it does not exist); a share path as
    // it is.
    static QString sameFolderKey(QString const& path);
    // The path a scan works on: a share path as it is, a folder made absolute.
    static QString sharePathOrAbsolute(QString const& path);
    bool isScanning() const { return walker != nullptr; }

public slots:
    void doAutomaticScan();
    void onScanFinished();
    void onScanFailed();
    void onMadeNetConnection(QString path, bool success);
    void clearAuthenticatedPath();

private slots:
    void onSyncStatusChanged();
    void runScanAfterSync();
    void rescanForChangedFile();

protected:
    void scanAutomatically() override;
    QVariantList filteredEntries() const override;
    // The last scan's, whether or not a write failed (a walk can fail
    // without one).
    QVariantMap incompleteImport() const override;
    bool mayScanAutomatically() const override;

private:
    void dropScanMemory();
    // A scan whose import was rolled back: why, for the status and import
    // reports, and what it left out; pastFailure: the new and changed files
    // its walk met past a failed hand-off.
    void noteIncompleteImport(QVariantList const& walkedOut, int pastFailure);
    // After a walk: the rescan that a changed file asked for meanwhile.
    void startRescanAfterWalk();

    MusicFolderSourceDb* database;
    DirWalkerThread* walker = nullptr;
    FileModCache* fileCache = nullptr;
    QMap<QString, QVariant> filteredFiles;
    QString authenticatedPath;
    // Why the last scan's import did not complete; empty when it did. The
    // same for the import report.
    QString importFailure;
    QVariantMap importIncomplete;
    // "filter-hidef" was set while a walk ran: its cache goes when the walk
    // ends, as the walker still reads it.
    bool dropCacheAfterWalk = false;
    // An automatic scan came due while the database was syncing with the
    // master: it runs once the sync is over.
    bool scanAfterSync = false;
    // A track was served from a file its scan did not read: the folder is
    // rescanned shortly (one rescan for a burst of such requests), or after
    // the walk that runs, which may have passed the file already.
    QTimer changedFileRescan;
    bool rescanAfterWalk = false;
};
