#pragma once

#include "LibrarySourceDb.h"
#include "TrackFileIdentity.h"

#include <QDateTime>
#include <QSet>

class FileModCache;
class MusicFolderSource;

// The database of a music folder library: the tracks found in the folder,
// keyed by their file path, and the persisted file modification cache of
// the scans (table mod_cache). One scan runs between beginTrackImport() and
// endTrackImport() or abortTrackImport(), as one batch: tracks whose files
// the scan did not meet are deleted at its end, and only the columns that
// really changed are written and reported to the master.
class MusicFolderSourceDb : public LibrarySourceDb
{
    Q_OBJECT
public:
    explicit MusicFolderSourceDb(MusicFolderSource* source);

    bool createWithData(QVariantMap data) override;
    QByteArray filePathForTrack(int trackId) const override;
    void notifyFailedToOpenTrack(int trackId) const override;
    void createTables() override;
    QString extraTrackColumnsSQL() override;
    QVariantMap buildTrackAsMap(int trackId) override;
    QString urlForTrack(int trackId) override;

    // data["fileIdentity"]: the TrackFileIdentity list of the file read.
    int importTrack(QVariantMap data, PreparedImage const& artwork);
    // False when no track of that id is left, or when its file is no
    // longer the one it was read from (a valid identity that differs from
    // the stored one): the file is to be imported.
    bool refreshTrack(int sid, TrackFileIdentity const& identity = TrackFileIdentity());
    // The file the track's import read; invalid when none was stored.
    TrackFileIdentity fileIdentityForTrack(int trackId) const override;
    int insertTrack(QVariantMap data);
    void initFileCache(FileModCache* cache);
    void dropFileCache();
    // The files the last import handed over whose tracks it could not
    // store (all of them, once its batch failed).
    QStringList pathsNotStored() const { return notStored; }


public slots:
    void saveFileCacheEntry(QString path, int sid, QDateTime dt, QByteArray identity);
    bool beginTrackImport();
    // False when the import's batch did not commit: nothing of it is kept.
    bool endTrackImport();
    void abortTrackImport();

protected:
    bool sameStoredValue(QVariant const& mine, QVariant const& stored) const override;

private:
    void forgetCachedFile(int sid);
    void storeFileIdentity(int sid, TrackFileIdentity const& identity);
    TrackFileIdentity storedFileIdentity(int sid);

    MusicFolderSource* folderSource;
    // The files this import handed over, and those of a failed one.
    QStringList importedPaths;
    QStringList notStored;
};
