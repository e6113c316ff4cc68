#pragma once

#include "ArtistRole.h"
#include "Source.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

namespace Database {
class Album;
class Playlist;
class Track;
}

// The music database: one SQLite connection under a name of its own, one
// instance per process. Operations report failure by their results and a
// warning; they never throw (the only exception is TransactionException).
class DBase : public QObject
{
    Q_OBJECT
public:
    class DatabasePrivate;
    struct TitleId;

    // Runs once per engine when a statement meets "database is locked"; it
    // gets the error text. The default logs and asks the application to quit.
    using FatalErrorHook = std::function<void(const QString& errorText)>;

    explicit DBase(const QString& connectionName);
    ~DBase() override;

    static DBase* instance();
    static bool isInited();
    static int schemaRevision();

    virtual bool init();
    virtual bool shutdown();

    QVariant driverHandle() const;

    // Writes between beginBatch and endBatch become visible together.
    // beginBatch throws TransactionException when the transaction cannot
    // begin; the caller catches it there (it must never cross the event
    // loop) and treats the batch as not begun. endBatch returns whether the
    // commit succeeded; a failed commit is rolled back.
    void beginBatch(const QString& name);
    bool endBatch();
    void abortBatch();

    void setFatalErrorHook(FatalErrorHook hook);

    // Tracks and what they point to: artists, genres, albums
    // (DBaseTracks.cpp).
    int addTrack(const Database::Track& track);
    bool updateTrack(int track, QVariantMap values);
    int trackForSourceId(int source, int sourceId) const;
    void setTrackAlbum(int track, int album);
    int addAlbum(const Database::Album& album) const;
    int albumByArtist(QString title, int artist, int source);
    void setImageIdForAlbum(int album, QString imageId);
    int addGenre(QString name);
    int artistForName(QString name, ArtistRole role);

    // Per-user track data and track deletion (DBaseUserTracks.cpp).
    void setTrackPlayed(int user, int track);
    void setTrackSkipped(int user, int track);
    void setTrackRating(int user, int track, int rating);
    int getTrackRating(int user, int track) const;
    void deleteTrack(int track);
    void deleteTracksAndAlbumsForSource(int source);

    // Playlists (DBasePlaylists.cpp).
    int addPlaylist(int user, const Database::Playlist& playlist);
    int playlistForTag(int source, QString tag);
    void deletePlaylist(int playlist);
    QList<TitleId> getPlaylists(int user, int offset, int limit) const;
    QList<TitleId> getPlaylistsOfType(int user, QString type) const;
    QString getNameForPlaylist(int playlist) const;
    void renamePlaylist(int playlist, QString name);
    int numTracksInPlaylist(int playlist) const;
    QList<int> getTracksForPlaylist(int playlist, int offset, int limit) const;
    void setPlaylistTracks(int playlist, QList<int> tracks);
    bool insertIntoPlaylist(int track, int playlist, int position);
    void removeFromPlaylist(int position, int playlist);
    void moveTracksAfterInPlaylist(int playlist, QList<int> positions, int after);

    // Users, their data and avatars (DBaseUsers.cpp).
    int addUser(QString name);
    void renameUser(int user, QString name);
    void deleteUser(int user);
    QList<TitleId> listUsers() const;
    QVariantMap getDataForUser(int user, const QString& key);
    bool setDataForUser(int user, const QString& key, const QVariantMap& data);
    QByteArray getDataForAvatar(int user);
    bool setDataForAvatar(int user, QByteArray image);
    qint64 sourceMaskForUser(int user);
    void setSourceFlagForUser(int user, int source, bool flag);

    // Sources and streamed items (DBaseSources.cpp).
    int addSource(const Database::Source& source);
    Database::Source getSource(int id) const;
    void renameSource(int id, QString name);
    void updateSourceStamp(int id, int stamp);
    void updateSourceState(int id, Database::SourceState state);
    void deleteSource(int id);
    bool isSourceDeleted(QString uuid) const;
    int sourceForSourceUUID(QByteArray uuid) const;
    QList<int> allSources() const;
    void listPlaylistsForSource(int id, QSet<int>& ids);
    void listTracksForSource(int id, QSet<int>& ids);
    int addStreamed(int user, QVariantMap item);
    int findStreamed(QString type, QString uuid, int user) const;
    QVariant getStreamInfo(int id) const;
    void updateStreamed(int id, QVariantMap item);
    void deleteStreamed(int id);
    void deleteStreamedByUuidAndType(QString uuid, QString type);
    QList<TitleId> getRadioStations(int user, int offset, int limit) const;

    // Tracks, albums, artists and genres (DBaseQueries.cpp). A role is the
    // column name "performer", "composer" or "conductor"; a mask keeps the
    // rows of the sources whose bits it sets; a negative limit means none.
    QString getGenre(int id) const;
    QString getTitleForTrack(int id) const;
    int getTrackAlbumPosition(int id) const;
    QString getImageIdForAlbum(int id) const;
    QByteArray getUrlForTrack(int id) const;
    int getDurationForTrack(int id) const;
    QString getTitleForAlbum(int id) const;
    int getAlbumForTrack(int id) const;
    QString getArtist(int id) const;
    int getArtistForTrack(int id) const;
    QString getImageIdForTrack(int id) const;
    int numTracks(qint64 mask) const;
    int numAlbums(qint64 mask) const;
    int numTracksForAlbum(int album) const;
    int numTracksForArtist(const QString& role, qint64 mask, int artist) const;
    int numAlbumsForArtist(const QString& role, qint64 mask, int artist) const;
    int numArtistsWithRole(const QString& role, qint64 mask) const;
    QList<TitleId> getTracks(qint64 mask, int offset, int limit) const;
    QList<TitleId> getAlbums(qint64 mask, int offset, int limit) const;
    QList<TitleId> getGenres(qint64 mask, int offset, int limit) const;
    QList<TitleId> getAlbumsForArtist(const QString& role, qint64 mask, int artist) const;
    QList<TitleId> getArtistsWithRole(const QString& role, qint64 mask, int offset, int limit) const;
    QList<int> getTracksForAlbum(int album) const;
    QList<int> getTracksForGenre(qint64 mask, int genre, int offset, int limit) const;
    QList<int> getTracksForArtist(const QString& role, qint64 mask, int artist, int offset, int limit) const;
    QVariant getTrackInfo2(int user, int track) const;
    QVariant getAlbumInfo(int album) const;
    QVariant getTrackInfo(int user, int track) const;
    QList<QVariant> getTracksInfo(int user, qint64 mask, int offset, int limit) const;

    // Text search by kind: 0 tracks, 1 performers, 2 albums, 3 conductors,
    // 4 composers (DBaseSearch.cpp).
    QList<TitleId> search(QString text, int kind, int offset, int limit) const;
    int numResultsForSearch(QString text, int kind) const;

    // The engine under the facade, for subclasses, the replica and tests.
    DatabasePrivate* databasePrivate() const { return d; }

public slots:
    void onExpireCaches();

protected:
    // Runs after a batch has ended, committed or not (endBatch, abortBatch),
    // so that a subclass can do the work it put off while the batch was open.
    virtual void batchEnded(bool committed);

    DatabasePrivate* d;

private:
    static DBase* our_instance;
};
