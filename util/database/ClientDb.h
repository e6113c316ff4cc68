#pragma once

#include "ArtistRole.h"
#include "ReplicatedDb.h"
#include "SignalRateLimiter.h"
#include "TitleId.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

class GreedyQueryModel;
class QAbstractItemModel;

// The client's replica as its views see it: every row the replication
// client writes becomes a change signal, merged over time by rate limiters;
// the shared tracks and albums models and the per-view models reload from
// them, filtered by the current user and source mask.
class ClientDb : public ReplicatedDb
{
    Q_OBJECT
public:
    ClientDb();
    ~ClientDb() override;

    static ClientDb* instance();

    bool init() override;
    bool shutdown() override;
    bool insertTableRow(int tableId, qint64 rowid, const QList<QVariant>& values) override;
    bool updateTableRow(int tableId, qint64 rowid, const QList<QVariant>& values) override;
    bool insertRowEntry(int tableId, qint64 rowid, const QList<QVariant>& entry) override;
    bool updateRowEntry(int tableId, qint64 rowid, const QList<QVariant>& entry) override;
    bool deleteTableRow(int tableId, qint64 rowid) override;

    int user() const { return m_user; }
    qint64 sourceMask() const { return m_sourceMask; }
    void setUser(int user);
    void setSourceMask(qint64 mask);

    GreedyQueryModel* tracksModel() const;
    GreedyQueryModel* albumsModel();
    GreedyQueryModel* createArtistsModel(ArtistRole role);
    GreedyQueryModel* createArtistTracksModel(int artist, ArtistRole role);
    GreedyQueryModel* createAlbumTracksModel(int album);
    GreedyQueryModel* createPlaylistTracksModel(int playlist);

    void tableChanged(int tableId, qint64 rowid, int opcode);
    void tableWillDelete(int tableId, qint64 rowid);
    void playlistTracksChange(qint64 rowid);
    void usersChanged(qint64 rowid);

    // Direct questions of the shell and the views (ClientDbQueries.cpp).
    int numTracksForArtist(ArtistRole role, int artist) const;
    QVariantList tracksForArtist(int artist, ArtistRole role) const;
    QString libraryNameForTrack(int track) const;
    QString getUserName(int user) const;
    QStringList getUserNames(const QList<int>& users) const;
    bool canUserDeleteStreamed(int user, int streamed) const;
    QList<TitleId> getPlaylistsOfTypeBySource(const QString& type) const;
    QList<int> usersAssociatedWithPlaylist(int playlist) const;
    bool canUserModifyPlaylist(int user, int playlist) const;
    QString imageForArtist(int artist) const;
    QVariantList rowDataForTrack(int track) const;
    bool albumTrackTitlesMatch(int album, const QString& text) const;
    // The albums of which a track title contains the text (as
    // albumTrackTitlesMatch), all in one query.
    QSet<int> albumsWithTrackTitlesMatching(const QString& text) const;
    QVariantList getRadioStations() const;
    using DBase::getRadioStations;

signals:
    void willShutdown();
    void didInit();
    void tracksChanged();
    void trackChanged(int id);
    void userDataChanged();
    void albumsChanged();
    void playlistsChanged();
    void playlistChanged(int id);
    void streamedChanged();
    void userChanged(int id);

public slots:
    void onTracksChanged();
    void onAlbumsChanged();
    void onPlaylistTracksChanged();
    void addModel(QAbstractItemModel* model);

protected:
    void batchEnded(bool committed) override;
    void customEvent(QEvent* event) override;

private slots:
    void onBatchEndedRefresh();

private:
    // What the albums model holds against the replica, the user and the mask.
    enum class AlbumsState
    {
        // Read since the last change.
        Current,
        // Something its rows show may have changed (a track, an artist, a
        // playlist row...): albumsModel() reads them when next asked for;
        // nothing else does.
        Stale,
        // The albums, the user or the mask changed: the albums limiter's
        // firing, then the event it posts, reads them.
        ReadDue,
        // A read came while a change-set batch was open: the end of the
        // batch reads them.
        ReadAfterBatch,
    };

    // A row operation's result, its row reported (tableChanged) when written.
    bool reportWrite(bool written, int tableId, qint64 rowid, int opcode);
    // Whether a report waits for the end of the open batch (see batchEnded);
    // deferred notes it.
    bool deferWhileInBatch(bool& deferred);
    void refreshTracks();
    void refreshAlbums();
    void postAlbumsRefresh();
    // Whether a read of the albums is on its way (the limiter's posted event
    // or the end of the batch).
    bool albumsReadOwed() const;
    // The albums model's rows may no longer match the replica.
    void markAlbumsStale();
    bool prepareAlbumsQuery();
    GreedyQueryModel* createModel(const QString& sql,
                                  const QList<QPair<QString, QVariant>>& bindings);
    void activateTracks();
    void activateTracksForFilter();
    void activateAlbums();

    int m_user = 0;
    qint64 m_sourceMask = 0;
    QPointer<GreedyQueryModel> m_albumsModel;
    QPointer<GreedyQueryModel> m_tracksModel;
    QList<QPointer<QAbstractItemModel>> m_models;

    int m_trackTable = 0;
    int m_albumTable = 0;
    int m_playlistTable = 0;
    int m_streamedTable = 0;
    int m_userTable = 0;
    int m_userDataTable = 0;
    int m_playlistTrackListTable = 0;

    QSqlQuery m_tracksQuery;
    QSqlQuery m_albumsQuery;
    QSqlQuery m_playlistOfRowQuery;

    SignalRateLimiter m_tracksLimiter;
    SignalRateLimiter m_albumsLimiter;
    SignalRateLimiter m_playlistsLimiter;
    SignalRateLimiter m_playlistTracksLimiter;
    SignalRateLimiter m_streamedLimiter;

    QSet<int> m_changedPlaylists;

    // Changes not yet read into the shared models. A refresh that comes
    // while a change-set batch is open waits for the batch to end: re-reading
    // every track each minimum interval of a long apply is quadratic work.
    bool m_tracksDirty = false;
    bool m_tracksDeferred = false;
    AlbumsState m_albumsState = AlbumsState::Stale;
    bool m_playlistsDeferred = false;
    bool m_playlistTracksDeferred = false;
    bool m_streamedDeferred = false;
    bool m_batchRefreshQueued = false;
    bool m_albumsRefreshPosted = false;
};
