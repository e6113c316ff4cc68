#pragma once

#include "LibrarySourceDb.h"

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

    int importTrack(QVariantMap data, PreparedImage const& artwork);
    // False when no track of that id is left: the file is to be imported.
    bool refreshTrack(int sid);
    int insertTrack(QVariantMap data);
    void initFileCache(FileModCache* cache);
    void dropFileCache();


public slots:
    void saveFileCacheEntry(QString path, int sid, QDateTime dt);
    bool beginTrackImport();
    void endTrackImport();
    void abortTrackImport();

protected:
    bool sameStoredValue(QVariant const& mine, QVariant const& stored) const override;

private:
    void forgetCachedFile(int sid);

    MusicFolderSource* folderSource;
};
