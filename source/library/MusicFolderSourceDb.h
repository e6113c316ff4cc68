#pragma once

#include "SourceDb.h"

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
class MusicFolderSourceDb : public SourceDb
{
    Q_OBJECT
public:
    explicit MusicFolderSourceDb(MusicFolderSource* source);

    bool createWithData(QVariantMap data) override;
    bool init(QString fileName) override;
    QByteArray filePathForTrack(int trackId) const override;
    void notifyFailedToOpenTrack(int trackId) const override;
    int progressState() const override;
    QPair<int, int> importProgress() const override;
    void createTables() override;
    QString extraTrackColumnsSQL() override;
    QVariantMap buildTrackAsMap(int trackId) override;
    QVariantMap proposalData() override;

    int importTrack(QVariantMap data, QByteArray artwork);
    // False when no track of that id is left: the file is to be imported.
    bool refreshTrack(int sid);
    int insertTrack(QVariantMap data);
    void checkTrackModified(int id, QVariantMap data);
    QString urlForTrack(int trackId);
    void initFileCache(FileModCache* cache);
    void dropFileCache();

    bool isInited() const { return initialised; }
    bool isImporting() const { return importing; }
    // The track columns a scan writes; no other name reaches a statement.
    static QStringList const& trackKeys();

public slots:
    void saveFileCacheEntry(QString path, int sid, QDateTime dt);
    bool beginTrackImport();
    void endTrackImport();
    void abortTrackImport();

private:
    void forgetCachedFile(int sid);

    MusicFolderSource* folderSource;
    bool importing = false;
    int importCount = 0;
    QSet<int> unseenTracks;
};
