#pragma once

#include "LibrarySourceDb.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <memory>

class ITunesSource;

// The database of an iTunes library: its tracks keyed by their iTunes
// persistent id, its playlists (tagged with theirs) with ordered entries,
// and its artwork. One import of the library file runs between
// beginTrackImport() and endTrackImport() or abortTrackImport(), as one
// batch: rows the import does not meet again are deleted at its end, and
// only what really changed is written and reported to the master.
class ITunesSourceDb : public LibrarySourceDb
{
    Q_OBJECT
public:
    explicit ITunesSourceDb(ITunesSource* source);

    bool createWithData(QVariantMap data) override;
    QByteArray filePathForTrack(int trackId) const override;
    void createTables() override;
    QString extraTrackColumnsSQL() override;
    QVariantMap buildTrackAsMap(int trackId) override;
    QVariantMap buildPlaylistAsMap(int playlistId) override;
    QString urlForTrack(int trackId) override;

    QString libraryId() const;

    int importTrack(QString persistentId, QVariantMap data, PreparedImage const& cover);
    void importPlaylist(QString persistentId, QVariantMap data);
    int insertTrack(QString persistentId, QVariantMap data);
    int createPlaylist(QString persistentId, QVariantMap data);
    void setPlaylistTracks(int id, QVariantList tracks);
    QVariantList playlistTracks(QSqlDatabase& connection, int id) const;

    // iTunes persistent ids end up in file names (the library's database,
    // the artwork cache): only 1 to 32 hexadecimal digits are taken.
    static bool isPersistentId(QString const& id);

public slots:
    void setLibraryId(QString id);
    bool beginTrackImport();
    // False when the import's batch did not commit: nothing of it is kept.
    bool endTrackImport();
    void abortTrackImport();

protected:
    bool sameStoredValue(QVariant const& mine, QVariant const& stored) const override;
    void dropCachedQueries() override;

private:
    // One track's lookup and write, for the first entry of its persistent id.
    int importTrackOnce(QString const& persistentId, QVariantMap data, PreparedImage const& cover);
    // Whether rows of playlist_tracks may exist for the playlist: a new
    // playlist's entries need no DELETE, which scans the whole table.
    bool mayHaveEntries(int playlistId);

    QSet<int> unseenPlaylists;
    // What this import has met, by persistent id: a library file naming
    // one twice would otherwise make each import rewrite it back and forth.
    QHash<QString, int> importedTracks;
    QSet<QString> importedPlaylists;
    // The playlists with rows in playlist_tracks, read once per import on
    // first need and kept up to date by setPlaylistTracks.
    bool playlistsWithEntriesRead = false;
    QSet<int> playlistsWithEntries;
    // Asked for every track served: prepared once.
    mutable std::unique_ptr<QSqlQuery> pathQuery;
};
