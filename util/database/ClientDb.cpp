#include "ClientDb.h"

#include "DatabasePrivate.h"
#include "GreedyQueryModel.h"
#include "ReplicaSchema.h"
#include "ReplicaText.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QSqlError>

namespace {

constexpr int QUIET_TIME_MS = 250;
constexpr int MINIMUM_INTERVAL_MS = 2000;

constexpr int OP_INSERT = 1;
constexpr int OP_DELETE = 2;
constexpr int OP_UPDATE = 3;

// The shared models' statements begin with a test of the mask alone: with
// no source in it nothing matches, and SQLite ends the statement there
// rather than scanning every track to find so.
// The shown names are selected through REPLICA_NAME_SQL (ReplicaText.h).
const char* const TRACKS_SQL = "SELECT t.id, " REPLICA_NAME_SQL("track", "t", "title") ", t.duration, "
                               REPLICA_NAME_SQL("album", "al", "title") ", " REPLICA_NAME_SQL("artist", "pr", "name") ", "
                               "t.image_id, t.position, t.album FROM track t "
                               "LEFT JOIN album al ON al.id = t.album LEFT JOIN artist pr ON pr.id "
                               "= t.performer WHERE :mask <> 0 AND t.sourceMask & :mask";

// The performer's sourceMask is the outer album's: artist has no such column.
const char* const ALBUMS_SQL = "SELECT a.id, " REPLICA_NAME_SQL("album", "a", "title") ", (SELECT "
                               REPLICA_NAME_SQL("artist", "artist", "name") " FROM artist WHERE "
                               "a.performer=artist.id AND sourceMask & :mask2), "
                               "a.cover_id, a.compilation FROM album a WHERE :mask <> 0 "
                               "AND id IN (SELECT "
                               "DISTINCT album FROM track x WHERE x.sourceMask & "
                               ":mask)";

const char* const ARTISTS_SQL = "SELECT a.id, " REPLICA_NAME_SQL("artist", "a", "name") ", (SELECT count(*) "
                                "FROM album WHERE "
                                "album.%ROLE%=a.id AND sourceMask & :mask2), "
                                "(SELECT count(*) FROM track WHERE track.%ROLE%=a.id AND "
                                "sourceMask & :mask3) FROM artist a WHERE id IN "
                                "(SELECT DISTINCT %ROLE% FROM track x WHERE x.sourceMask & :mask)";

const char* const ARTIST_TRACKS_SQL = "SELECT t.id, " REPLICA_NAME_SQL("track", "t", "title") ", t.duration, "
                                      REPLICA_NAME_SQL("album", "al", "title") ", " REPLICA_NAME_SQL("artist", "pr", "name") ", "
                                      "t.image_id, t.position, t.album FROM track t "
                                      "LEFT JOIN album al ON al.id = t.album LEFT JOIN artist pr "
                                      "ON pr.id = t.performer WHERE t.%ROLE%=:artist "
                                      "AND t.sourceMask & :mask";

const char* const ALBUM_TRACKS_SQL = "SELECT t.id, " REPLICA_NAME_SQL("track", "t", "title") ", t.duration, "
                                     REPLICA_NAME_SQL("album", "al", "title") ", " REPLICA_NAME_SQL("artist", "pr", "name") ", "
                                     "t.image_id, t.position, t.album FROM track t "
                                     "JOIN album al ON al.id = t.album LEFT JOIN artist pr ON "
                                     "pr.id = t.performer WHERE al.id=:album";

const char* const PLAYLIST_TRACKS_SQL
    = "SELECT t.id, " REPLICA_NAME_SQL("track", "t", "title") ", t.duration, " REPLICA_NAME_SQL("album", "al", "title") ", "
      REPLICA_NAME_SQL("artist", "pr", "name") ", t.image_id, t.position, t.album, pl.position FROM track t "
      "JOIN playlist_track_list pl ON t.id = pl.track_id LEFT JOIN album al ON al.id = t.album "
      "LEFT JOIN artist pr "
      "ON pr.id = t.performer WHERE pl.playlist_id=:playlist ORDER BY pl.position";

// Posted to the replica when the albums are to be read; see postAlbumsRefresh.
const QEvent::Type CLIENTDB_ALBUMS_REFRESH_EVENT = QEvent::Type(QEvent::User + 271);

const char* const PLAYLIST_OF_ROW_SQL
    = "SELECT playlist_id FROM playlist_track_list WHERE rowid=:id";

QVariant maskValue(qint64 mask)
{
    return QVariant::fromValue<qlonglong>(mask);
}

QString withRole(const char* sql, ArtistRole role)
{
    return QString::fromLatin1(sql).replace(QLatin1String("%ROLE%"),
                                            DBase::DatabasePrivate::roleAsString(role));
}

void setUpLimiter(SignalRateLimiter& limiter)
{
    limiter.setQuietTime(QUIET_TIME_MS);
    limiter.setMinimumInterval(MINIMUM_INTERVAL_MS);
}

}

ClientDb::ClientDb()
{
    // A file the client's statements cannot read is no replica: the views
    // would be given models without columns.
    d->fileCheck = &ReplicaSchema::missing;
    for (SignalRateLimiter* limiter : {&m_tracksLimiter, &m_albumsLimiter, &m_playlistsLimiter,
                                       &m_playlistTracksLimiter, &m_streamedLimiter})
        setUpLimiter(*limiter);
    // A firing finds nothing to read when the end of a batch has read it.
    connect(&m_tracksLimiter, qOverload<>(&SignalRateLimiter::fired), this, [this] {
        if (m_tracksDirty)
            onTracksChanged();
    });
    connect(&m_albumsLimiter, qOverload<>(&SignalRateLimiter::fired), this,
            &ClientDb::postAlbumsRefresh);
    // A playlist, its entries or the streamed items reported while a change
    // set is half applied would be read with only part of their rows: their
    // reports, too, wait for the end of the batch.
    connect(&m_playlistsLimiter, qOverload<>(&SignalRateLimiter::fired), this, [this] {
        if (!deferWhileInBatch(m_playlistsDeferred))
            emit playlistsChanged();
    });
    connect(&m_playlistTracksLimiter, qOverload<>(&SignalRateLimiter::fired), this, [this] {
        if (!deferWhileInBatch(m_playlistTracksDeferred))
            onPlaylistTracksChanged();
    });
    connect(&m_streamedLimiter, qOverload<>(&SignalRateLimiter::fired), this, [this] {
        if (!deferWhileInBatch(m_streamedDeferred))
            emit streamedChanged();
    });
}

ClientDb::~ClientDb()
{
    shutdown();
}

ClientDb* ClientDb::instance()
{
    return qobject_cast<ClientDb*>(DBase::instance());
}

bool ClientDb::init()
{
    if (!ReplicatedDb::init())
        return false;

    // A second init without a shutdown between replaces the shared models.
    markAlbumsStale();
    delete m_albumsModel.data();
    delete m_tracksModel.data();
    m_albumsModel = new GreedyQueryModel(this);
    m_tracksModel = new GreedyQueryModel(this);
    m_albumsModel->setCellFilter(&ReplicaText::nameCell);
    m_tracksModel->setCellFilter(&ReplicaText::nameCell);
    addModel(m_albumsModel);
    addModel(m_tracksModel);

    m_tracksQuery = QSqlQuery(d->db);
    m_tracksQuery.setForwardOnly(true);
    bool prepared = m_tracksQuery.prepare(QString::fromLatin1(TRACKS_SQL));
    if (!prepared)
        qWarning() << "prepare failed" << m_tracksQuery.lastError().text();
    prepared = prepareAlbumsQuery() && prepared;

    m_trackTable = d->idForTable("track");
    m_albumTable = d->idForTable("album");
    m_playlistTable = d->idForTable("playlist");
    m_streamedTable = d->idForTable("streamed");
    m_userTable = d->idForTable("user");
    m_userDataTable = d->idForTable("user_data");
    m_playlistOfRowQuery = QSqlQuery(d->db);
    if (!m_playlistOfRowQuery.prepare(QString::fromLatin1(PLAYLIST_OF_ROW_SQL))) {
        qWarning() << "prepare failed" << m_playlistOfRowQuery.lastError().text();
        prepared = false;
    }
    m_playlistTrackListTable = d->idForTable("playlist_track_list");
    // No view is given a model whose statement did not prepare: the replica
    // is refused as a corrupt one would be.
    if (!prepared) {
        shutdown();
        return false;
    }

    onTracksChanged();
    onAlbumsChanged();
    emit playlistsChanged();
    emit streamedChanged();
    emit didInit();
    return true;
}

bool ClientDb::shutdown()
{
    emit willShutdown();
    const QList<QPointer<QAbstractItemModel>> models = m_models;
    m_models.clear();
    for (const QPointer<QAbstractItemModel>& model : models)
        delete model.data();
    m_tracksQuery = QSqlQuery();
    m_albumsQuery = QSqlQuery();
    m_playlistOfRowQuery = QSqlQuery();
    m_tracksDirty = false;
    m_tracksDeferred = false;
    m_albumsState = AlbumsState::Stale;
    m_playlistsDeferred = false;
    m_playlistTracksDeferred = false;
    m_streamedDeferred = false;
    return ReplicatedDb::shutdown();
}

bool ClientDb::insertTableRow(int tableId, qint64 rowid, const QList<QVariant>& values)
{
    return reportWrite(ReplicatedDb::insertTableRow(tableId, rowid, values), tableId, rowid,
                       OP_INSERT);
}

bool ClientDb::updateTableRow(int tableId, qint64 rowid, const QList<QVariant>& values)
{
    return reportWrite(ReplicatedDb::updateTableRow(tableId, rowid, values), tableId, rowid,
                       OP_UPDATE);
}

bool ClientDb::insertRowEntry(int tableId, qint64 rowid, const QList<QVariant>& entry)
{
    return reportWrite(ReplicatedDb::insertRowEntry(tableId, rowid, entry), tableId, rowid,
                       OP_INSERT);
}

bool ClientDb::updateRowEntry(int tableId, qint64 rowid, const QList<QVariant>& entry)
{
    return reportWrite(ReplicatedDb::updateRowEntry(tableId, rowid, entry), tableId, rowid,
                       OP_UPDATE);
}

bool ClientDb::reportWrite(bool written, int tableId, qint64 rowid, int opcode)
{
    if (written)
        tableChanged(tableId, rowid, opcode);
    return written;
}

bool ClientDb::deleteTableRow(int tableId, qint64 rowid)
{
    tableWillDelete(tableId, rowid);
    const bool written = ReplicatedDb::deleteTableRow(tableId, rowid);
    if (written)
        tableChanged(tableId, rowid, OP_DELETE);
    return written;
}

void ClientDb::setUser(int user)
{
    if (user == m_user)
        return;
    m_user = user;
    activateTracksForFilter();
    activateAlbums();
    m_playlistsLimiter.activate();
    m_streamedLimiter.activate();
}

void ClientDb::setSourceMask(qint64 mask)
{
    if (mask == m_sourceMask)
        return;
    m_sourceMask = mask;
    activateTracksForFilter();
    activateAlbums();
}

GreedyQueryModel* ClientDb::tracksModel() const
{
    return m_tracksModel;
}

GreedyQueryModel* ClientDb::albumsModel()
{
    if (!m_albumsModel || !inited())
        return nullptr;
    // Read again unless the rows were read after the last change of the
    // replica, the user or the mask (init has just read them, for one).
    if (m_albumsState != AlbumsState::Current) {
        prepareAlbumsQuery();
        refreshAlbums();
    }
    return m_albumsModel;
}

GreedyQueryModel* ClientDb::createArtistsModel(ArtistRole role)
{
    return createModel(withRole(ARTISTS_SQL, role),
                       {{QStringLiteral(":mask"), maskValue(m_sourceMask)},
                        {QStringLiteral(":mask2"), maskValue(m_sourceMask)},
                        {QStringLiteral(":mask3"), maskValue(m_sourceMask)}});
}

GreedyQueryModel* ClientDb::createArtistTracksModel(int artist, ArtistRole role)
{
    return createModel(
        withRole(ARTIST_TRACKS_SQL, role),
        {{QStringLiteral(":artist"), artist}, {QStringLiteral(":mask"), maskValue(m_sourceMask)}});
}

GreedyQueryModel* ClientDb::createAlbumTracksModel(int album)
{
    return createModel(QString::fromLatin1(ALBUM_TRACKS_SQL), {{QStringLiteral(":album"), album}});
}

GreedyQueryModel* ClientDb::createPlaylistTracksModel(int playlist)
{
    return createModel(QString::fromLatin1(PLAYLIST_TRACKS_SQL),
                       {{QStringLiteral(":playlist"), playlist}});
}

GreedyQueryModel* ClientDb::createModel(const QString& sql,
                                        const QList<QPair<QString, QVariant>>& bindings)
{
    QSqlQuery query(d->db);
    query.setForwardOnly(true);
    // A model without its statement has no columns for a view to lay out.
    if (!query.prepare(sql)) {
        qWarning() << "prepare failed" << query.lastError().text();
        return nullptr;
    }
    auto* model = new GreedyQueryModel;
    model->setCellFilter(&ReplicaText::nameCell);
    addModel(model);
    for (const auto& binding : bindings)
        query.bindValue(binding.first, binding.second);
    model->setQuery(query);
    return model;
}

void ClientDb::addModel(QAbstractItemModel* model)
{
    if (model)
        m_models.append(model);
}

void ClientDb::tableChanged(int tableId, qint64 rowid, int opcode)
{
    if (!inited() || tableId <= 0)
        return;
    // The albums' rows name their performer and depend on their tracks.
    markAlbumsStale();
    if (tableId == m_trackTable) {
        emit trackChanged(int(rowid));
        activateTracks();
    } else if (tableId == m_albumTable) {
        activateAlbums();
    } else if (tableId == m_playlistTable) {
        m_playlistsLimiter.activate();
    } else if (tableId == m_streamedTable) {
        m_streamedLimiter.activate();
    } else if (tableId == m_playlistTrackListTable) {
        // A deleted entry's playlist was looked up before the delete.
        if (opcode != OP_DELETE)
            playlistTracksChange(rowid);
    } else if (tableId == m_userTable) {
        usersChanged(rowid);
    } else if (tableId == m_userDataTable) {
        emit userDataChanged();
    }
}

void ClientDb::tableWillDelete(int tableId, qint64 rowid)
{
    if (!inited() || tableId <= 0)
        return;
    if (tableId == m_playlistTrackListTable)
        playlistTracksChange(rowid);
}

void ClientDb::playlistTracksChange(qint64 rowid)
{
    m_playlistOfRowQuery.bindValue(QStringLiteral(":id"), QVariant::fromValue<qlonglong>(rowid));
    if (!d->evalSelect1(m_playlistOfRowQuery))
        return;
    m_changedPlaylists.insert(m_playlistOfRowQuery.value(0).toInt());
    m_playlistOfRowQuery.finish();
    m_playlistTracksLimiter.activate();
}

void ClientDb::usersChanged(qint64 rowid)
{
    emit userChanged(int(rowid));
}

void ClientDb::onTracksChanged()
{
    if (!inited())
        return;
    if (d->batch) {
        m_tracksDeferred = true;
        return;
    }
    refreshTracks();
}

void ClientDb::onAlbumsChanged()
{
    if (!inited())
        return;
    if (d->batch) {
        m_albumsState = AlbumsState::ReadAfterBatch;
        return;
    }
    refreshAlbums();
}

void ClientDb::onPlaylistTracksChanged()
{
    const QSet<int> changed = m_changedPlaylists;
    m_changedPlaylists.clear();
    for (int playlist : changed)
        emit playlistChanged(playlist);
}

bool ClientDb::deferWhileInBatch(bool& deferred)
{
    // Out of a batch the report goes now, and with it one still waiting
    // for the end of the last batch.
    deferred = inited() && d->batch;
    return deferred;
}

void ClientDb::batchEnded(bool)
{
    const bool waiting = m_tracksDeferred || m_albumsState == AlbumsState::ReadAfterBatch
        || m_playlistsDeferred || m_playlistTracksDeferred || m_streamedDeferred;
    if (waiting && !m_batchRefreshQueued) {
        m_batchRefreshQueued = true;
        // Queued: the refresh runs after the caller of endBatch is done with
        // the replica, and again waits when another batch has begun by then.
        QMetaObject::invokeMethod(this, "onBatchEndedRefresh", Qt::QueuedConnection);
    }
}

void ClientDb::onBatchEndedRefresh()
{
    m_batchRefreshQueued = false;
    if (!inited() || d->batch)
        return;
    if (m_tracksDeferred)
        refreshTracks();
    if (m_albumsState == AlbumsState::ReadAfterBatch) {
        m_albumsState = AlbumsState::ReadDue;
        postAlbumsRefresh();
    }
    if (m_playlistsDeferred) {
        m_playlistsDeferred = false;
        emit playlistsChanged();
    }
    if (m_playlistTracksDeferred) {
        m_playlistTracksDeferred = false;
        onPlaylistTracksChanged();
    }
    if (m_streamedDeferred) {
        m_streamedDeferred = false;
        emit streamedChanged();
    }
}

// The albums and tracks limiters are activated together and fire in the same
// pass: reading the albums there held back the paint of the tracks just
// read. The albums are read once the events already waiting, the paints
// (posted at low priority before this) among them, have run; albumsModel()
// reads them at once when asked in between, which leaves this one nothing
// to do.
void ClientDb::postAlbumsRefresh()
{
    if (!albumsReadOwed() || m_albumsRefreshPosted)
        return;
    m_albumsRefreshPosted = true;
    QCoreApplication::postEvent(this, new QEvent(CLIENTDB_ALBUMS_REFRESH_EVENT), Qt::LowEventPriority);
}

void ClientDb::customEvent(QEvent* event)
{
    if (event->type() != CLIENTDB_ALBUMS_REFRESH_EVENT) {
        ReplicatedDb::customEvent(event);
        return;
    }
    m_albumsRefreshPosted = false;
    if (albumsReadOwed())
        onAlbumsChanged();
}

bool ClientDb::albumsReadOwed() const
{
    return m_albumsState == AlbumsState::ReadDue || m_albumsState == AlbumsState::ReadAfterBatch;
}

void ClientDb::markAlbumsStale()
{
    // A read on its way stays on its way.
    if (m_albumsState == AlbumsState::Current)
        m_albumsState = AlbumsState::Stale;
}

void ClientDb::refreshTracks()
{
    m_tracksDirty = false;
    m_tracksDeferred = false;
    if (!m_tracksModel)
        return;
    m_tracksQuery.bindValue(QStringLiteral(":mask"), maskValue(m_sourceMask));
    m_tracksModel->setQuery(m_tracksQuery);
    emit tracksChanged();
}

void ClientDb::refreshAlbums()
{
    m_albumsState = AlbumsState::Stale;
    if (!m_albumsModel)
        return;
    m_albumsQuery.bindValue(QStringLiteral(":mask"), maskValue(m_sourceMask));
    m_albumsQuery.bindValue(QStringLiteral(":mask2"), maskValue(m_sourceMask));
    m_albumsModel->setQuery(m_albumsQuery);
    // A read that a change reported meanwhile (by a slot of the model's
    // reset) made due stays due.
    if (m_albumsState == AlbumsState::Stale)
        m_albumsState = AlbumsState::Current;
    emit albumsChanged();
}

bool ClientDb::prepareAlbumsQuery()
{
    m_albumsQuery = QSqlQuery(d->db);
    m_albumsQuery.setForwardOnly(true);
    if (m_albumsQuery.prepare(QString::fromLatin1(ALBUMS_SQL)))
        return true;
    qWarning() << "prepare failed" << m_albumsQuery.lastError().text();
    return false;
}

void ClientDb::activateTracks()
{
    markAlbumsStale();
    m_tracksDirty = true;
    m_tracksLimiter.activate();
}

// A new user or mask while the tracks list shows nothing (the mask of no
// source before the master's first answer) is read as soon as the caller
// is done, not after the quiet time: no list is being replaced under
// anyone's eyes. The limiter is activated all the same, so that whatever
// comes within its quiet time merges into one more reading as before.
void ClientDb::activateTracksForFilter()
{
    const bool nothingShown
        = inited() && m_tracksModel && m_tracksModel->rowCount() == 0 && !m_tracksLimiter.isPending();
    activateTracks();
    if (!nothingShown)
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_tracksDirty)
                onTracksChanged();
        },
        Qt::QueuedConnection);
}

void ClientDb::activateAlbums()
{
    // One waiting for the end of the batch goes on waiting.
    if (m_albumsState != AlbumsState::ReadAfterBatch)
        m_albumsState = AlbumsState::ReadDue;
    m_albumsLimiter.activate();
}
