#include "ITunesSourceDb.h"

#include "ITunesSource.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Values as SQLite gives them back: integers (bools among them, stored as
// 0/1) as 64-bit integers, and an empty text as no text. Comparing the
// import's values in this form keeps an unchanged track unwritten.
QVariant comparable(QVariant const& value)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (value.userType()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QVariant(value.toLongLong());
    case QMetaType::Float:
    case QMetaType::Double:
        return QVariant(value.toDouble());
    case QMetaType::QString:
        if (value.toString().isEmpty())
            return QVariant();
        return value;
    default:
        return value;
    }
}

bool sameValue(QVariant const& a, QVariant const& b)
{
    const QVariant x = comparable(a);
    const QVariant y = comparable(b);
    if (!x.isValid() || !y.isValid())
        return x.isValid() == y.isValid();
    return x.userType() == y.userType() && x == y;
}

bool sameTrackList(QVariantList const& a, QVariantList const& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (!sameValue(a.at(i), b.at(i)))
            return false;
    }
    return true;
}

}

ITunesSourceDb::ITunesSourceDb(ITunesSource* source)
    : SourceDb(source)
    , itunesSource(source)
{
}

bool ITunesSourceDb::isPersistentId(QString const& id)
{
    static const QRegularExpression hex("^[0-9A-Fa-f]{1,32}$");
    return hex.match(id).hasMatch();
}

QStringList const& ITunesSourceDb::trackKeys()
{
    static const QStringList keys {"title",       "duration", "position", "performer",
                                   "composer",    "conductor", "compilation", "albumArtist",
                                   "album",       "path",     "genre",    "bitrate",
                                   "coverId"};
    return keys;
}

bool ITunesSourceDb::createWithData(QVariantMap data)
{
    if (data.value("type").toString() != "itunes")
        return false;
    const QString persistentId = data.value("persistentId").toString();
    if (persistentId.isEmpty())
        return false;
    // The id becomes part of the file name.
    if (!isPersistentId(persistentId)) {
        qWarning() << "ITunesSourceDb::createWithData: not a library persistent id:"
                   << persistentId;
        return false;
    }
    const QString path = data.value("path").toString();
    // Only a regular file: a FIFO or a device would block or never end the
    // import thread that reads it.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        qWarning() << "ITunesSourceDb::createWithData: no such file:" << path;
        return false;
    }
    // A fresh installation has no database folder yet: without it no new
    // library could ever be opened.
    const QDir folder = databaseDir();
    if (!folder.exists() && !QDir().mkpath(folder.absolutePath())) {
        qWarning() << "ITunesSourceDb::createWithData: cannot create the database folder:"
                   << folder.absolutePath();
        return false;
    }
    const QString fileName = freeDbName("itunes_" + persistentId + "-");
    // Never open an existing file: it is another library's.
    if (fileName.isEmpty()) {
        qWarning() << "ITunesSourceDb::createWithData: no free database name for:"
                   << persistentId;
        return false;
    }
    if (!init(fileName))
        return false;
    // All or nothing: a kill in between must leave no library without its
    // file or its name.
    return writeInOneTransaction([&] {
        setDbProperty("type", "itunes");
        setLibraryId(persistentId);
        setLibraryPath(path);
        setDbProperty("name", data.value("name"));
        itunesSource->setAutomaticSync(!data.value("manual-sync").toBool());
        setDbProperty("filter-hidef", true);
    });
}

bool ITunesSourceDb::init(QString fileName)
{
    dropCachedQueries();
    return initWithDbImages(fileName);
}

QByteArray ITunesSourceDb::filePathForTrack(int trackId) const
{
    if (!pathQuery) {
        pathQuery.reset(new QSqlQuery(roDb));
        if (!pathQuery->prepare("SELECT path FROM tracks WHERE id=:sid")) {
            pathQuery.reset();
            return QByteArray();
        }
    }
    QSqlQuery& query = *pathQuery;
    query.bindValue(":sid", trackId);
    QByteArray path;
    if (evalQuery(query) && query.next())
        path = query.value(0).toString().toUtf8();
    // Ends the read, so that no lock stays with the kept statement.
    query.finish();
    return path;
}

int ITunesSourceDb::progressState() const
{
    // Importing whether or not the master's copy is current: a rescan of a
    // library in sync is reported as one too.
    if (importing)
        return 1;
    return SourceDb::progressState();
}

QPair<int, int> ITunesSourceDb::importProgress() const
{
    return qMakePair(-1, importCount);
}

void ITunesSourceDb::createTables()
{
    SourceDb::createTables();
    runQuery("CREATE TABLE IF NOT EXISTS playlist_tracks (playlist INTEGER,track INTEGER,position "
             "INTEGER)");
    runQuery("CREATE INDEX IF NOT EXISTS track_pid ON tracks (persistentId)");
}

QString ITunesSourceDb::extraTrackColumnsSQL()
{
    return "persistentId VARCHAR,album VARCHAR,albumArtist VARCHAR,path VARCHAR,compilation "
           "BOOL,coverId INTEGER,genre VARCHAR, bitrate INTEGER";
}

QVariantMap ITunesSourceDb::proposalData()
{
    QVariantMap map;
    map["type"] = "itunes";
    map["name"] = getDbProperty("name");
    return map;
}

QString ITunesSourceDb::libraryId() const
{
    return getDbProperty("libraryPersistentId").toString();
}

void ITunesSourceDb::setLibraryId(QString id)
{
    // Taken from the library file on its first import: the id names files.
    if (!isPersistentId(id)) {
        qWarning() << "ITunesSourceDb::setLibraryId: not a library persistent id:" << id;
        return;
    }
    setDbProperty("libraryPersistentId", id);
}

QSqlQuery& ITunesSourceDb::cachedQuery(QString const& sql)
{
    std::shared_ptr<QSqlQuery>& query = queries[sql];
    if (!query) {
        query = std::make_shared<QSqlQuery>(db);
        if (!query->prepare(sql))
            qWarning() << "ITunesSourceDb: cannot prepare:" << sql << query->lastError().text();
    }
    return *query;
}

void ITunesSourceDb::dropCachedQueries()
{
    queries.clear();
    playlistsWithEntriesRead = false;
    playlistsWithEntries.clear();
}

bool ITunesSourceDb::mayHaveEntries(int playlistId)
{
    if (!playlistsWithEntriesRead) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.exec("SELECT DISTINCT playlist FROM playlist_tracks"))
            return true;
        while (query.next())
            playlistsWithEntries.insert(query.value(0).toInt());
        playlistsWithEntriesRead = true;
    }
    return playlistsWithEntries.contains(playlistId);
}

bool ITunesSourceDb::beginTrackImport()
{
    dropCachedQueries();
    if (!beginBatchUpdate())
        return false;
    importing = true;
    importCount = 0;
    emit syncStatusChanged();

    unseenTracks.clear();
    unseenPlaylists.clear();
    importedTracks.clear();
    importedPlaylists.clear();
    {
        QSqlQuery query(db);
        query.prepare("SELECT id FROM tracks");
        if (evalQuery(query)) {
            while (query.next())
                unseenTracks.insert(query.value(0).toInt());
        } else {
            qWarning() << "failed to select existing tracks";
        }
    }
    {
        QSqlQuery query(db);
        query.prepare("SELECT id FROM playlists");
        if (evalQuery(query)) {
            while (query.next())
                unseenPlaylists.insert(query.value(0).toInt());
        } else {
            qWarning() << "failed to select existing playlists";
        }
    }
    return true;
}

void ITunesSourceDb::endTrackImport()
{
    importing = false;
    emit syncStatusChanged();
    const QSet<int> tracks = unseenTracks;
    const QSet<int> playlists = unseenPlaylists;
    unseenTracks.clear();
    unseenPlaylists.clear();
    for (int id : tracks)
        deleteTrack(id);
    for (int id : playlists)
        deletePlaylist(id);
    dropCachedQueries();
    endBatchUpdate();
}

void ITunesSourceDb::abortTrackImport()
{
    importing = false;
    unseenTracks.clear();
    unseenPlaylists.clear();
    dropCachedQueries();
    abortBatchUpdate();
    emit syncStatusChanged();
}

int ITunesSourceDb::importTrack(QString persistentId, QVariantMap data, QByteArray cover)
{
    // The first entry of a persistent id is the track; a later one names
    // the same track and changes nothing.
    const auto met = importedTracks.constFind(persistentId);
    if (met != importedTracks.constEnd()) {
        qWarning() << "ITunesSourceDb::importTrack: persistent id met twice, keeping the first:"
                   << persistentId;
        return met.value();
    }
    int id = importTrackOnce(persistentId, data, cover);
    if (id >= 0)
        importedTracks.insert(persistentId, id);
    return id;
}

int ITunesSourceDb::importTrackOnce(QString const& persistentId, QVariantMap data,
                                    QByteArray const& cover)
{
    int id = -1;
    bool found = false;
    {
        QSqlQuery& query = cachedQuery("SELECT id FROM tracks WHERE persistentId=:pid");
        query.bindValue(0, persistentId);
        if (!evalQuery(query))
            return -1;
        if (query.next()) {
            id = query.value(0).toInt();
            found = true;
        }
        query.finish();
    }
    ++importCount;
    if (found) {
        unseenTracks.remove(id);
        data["coverId"] = addImage(cover);
        checkTrackModified(id, data);
        return id;
    }
    id = insertTrack(persistentId, data);
    if (id < 0)
        return -1;
    const int image = addImage(cover);
    QSqlQuery& update = cachedQuery("UPDATE tracks SET coverId=:img WHERE id=:id");
    update.bindValue(0, image);
    update.bindValue(1, id);
    evalQuery(update);
    return id;
}

int ITunesSourceDb::insertTrack(QString persistentId, QVariantMap data)
{
    QStringList columns {"persistentId"};
    QVariantList values {persistentId};
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        if (!trackKeys().contains(it.key())) {
            qWarning() << "ITunesSourceDb::insertTrack: not a track column:" << it.key();
            continue;
        }
        columns << it.key();
        values << it.value();
    }
    QSqlQuery& query = cachedQuery("INSERT INTO tracks (" + columns.join(", ") + ") "
                                   + " VALUES (:" + columns.join(", :") + ")");
    for (int i = 0; i < columns.size(); ++i)
        query.bindValue(i, values.at(i));
    if (!evalQuery(query))
        return -1;
    const int id = query.lastInsertId().toInt();
    changedTrack(id);
    return id;
}

void ITunesSourceDb::checkTrackModified(int id, QVariantMap data)
{
    QStringList keys;
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        if (trackKeys().contains(it.key()))
            keys << it.key();
        else
            qWarning() << "ITunesSourceDb::checkTrackModified: not a track column:" << it.key();
    }
    if (keys.isEmpty())
        return;
    QStringList changed;
    {
        QSqlQuery& query = cachedQuery("SELECT " + keys.join(",") + " FROM tracks WHERE id=:sid");
        query.bindValue(0, id);
        if (!evalQuery(query))
            return;
        if (!query.next()) {
            query.finish();
            return;
        }
        for (int i = 0; i < keys.size(); ++i) {
            if (!sameValue(data.value(keys.at(i)), query.value(i)))
                changed << keys.at(i);
        }
        query.finish();
    }
    if (changed.isEmpty())
        return;
    QStringList assignments;
    for (const QString& key : qAsConst(changed))
        assignments << key + "=:" + key;
    QSqlQuery update(db);
    update.prepare("UPDATE tracks SET " + assignments.join(", ") + " WHERE id=:sid");
    for (const QString& key : qAsConst(changed))
        update.bindValue(":" + key, data.value(key));
    update.bindValue(":sid", id);
    if (evalQuery(update))
        changedTrack(id);
}

void ITunesSourceDb::importPlaylist(QString persistentId, QVariantMap data)
{
    if (importedPlaylists.contains(persistentId)) {
        qWarning() << "ITunesSourceDb::importPlaylist: persistent id met twice, keeping the first:"
                   << persistentId;
        return;
    }
    importedPlaylists.insert(persistentId);
    int id = -1;
    {
        QSqlQuery query(db);
        query.prepare("SELECT id FROM playlists WHERE tag=:pid");
        query.bindValue(":pid", persistentId);
        if (!evalQuery(query))
            return;
        if (query.next())
            id = query.value(0).toInt();
    }
    if (id < 0) {
        id = createPlaylist(persistentId, data);
        if (id >= 0)
            changedPlaylist(id);
        return;
    }
    unseenPlaylists.remove(id);
    QString storedName;
    {
        QSqlQuery query(db);
        query.prepare("SELECT name FROM playlists WHERE id=:id");
        query.bindValue(":id", id);
        if (!evalSelect1(query))
            return;
        storedName = query.value(0).toString();
    }
    bool nameChanged = false;
    if (!sameValue(storedName, data.value("name"))) {
        QSqlQuery update(db);
        update.prepare("UPDATE playlists SET name=:name WHERE id=:pid");
        update.bindValue(":name", data.value("name"));
        update.bindValue(":pid", id);
        nameChanged = evalQuery(update);
    }
    const QVariantList tracks = data.value("tracks").toList();
    if (!sameTrackList(playlistTracks(db, id), tracks)) {
        setPlaylistTracks(id, tracks);
        changedPlaylist(id);
    } else if (nameChanged) {
        changedPlaylist(id);
    }
}

int ITunesSourceDb::createPlaylist(QString persistentId, QVariantMap data)
{
    QSqlQuery query(db);
    query.prepare("INSERT INTO playlists (name, tag) VALUES (:name, :persistentId)");
    query.bindValue(":name", data.value("name"));
    query.bindValue(":persistentId", persistentId);
    if (!evalQuery(query))
        return -1;
    const int id = query.lastInsertId().toInt();
    setPlaylistTracks(id, data.value("tracks").toList());
    return id;
}

void ITunesSourceDb::setPlaylistTracks(int id, QVariantList tracks)
{
    // Without an index on the playlist column the DELETE reads the whole
    // table: a playlist known to have no rows (a new one) skips it.
    if (mayHaveEntries(id)) {
        QSqlQuery& query = cachedQuery("DELETE FROM playlist_tracks WHERE playlist=:pid");
        query.bindValue(0, id);
        evalQuery(query);
    }
    QSqlQuery& insert = cachedQuery("INSERT INTO playlist_tracks (playlist, track, position) "
                                    "VALUES (:playlist, :track, :pos)");
    const QVariant playlist(id);
    for (int i = 0; i < tracks.size(); ++i) {
        insert.bindValue(0, playlist);
        insert.bindValue(1, tracks.at(i).toInt());
        insert.bindValue(2, i);
        evalQuery(insert);
    }
    if (playlistsWithEntriesRead && !tracks.isEmpty())
        playlistsWithEntries.insert(id);
}

QVariantList ITunesSourceDb::playlistTracks(QSqlDatabase& connection, int id) const
{
    QVariantList tracks;
    QSqlQuery query(connection);
    query.prepare("SELECT track FROM playlist_tracks WHERE playlist=:pid ORDER BY position");
    query.bindValue(":pid", id);
    if (!evalQuery(query))
        return tracks;
    while (query.next())
        tracks << query.value(0);
    return tracks;
}

QVariantMap ITunesSourceDb::buildTrackAsMap(int trackId)
{
    static const QStringList columns {"title",    "duration", "performer", "composer",
                                      "conductor", "position", "album",     "albumArtist",
                                      "coverId",  "genre",    "compilation"};
    QVariantMap map = readTrackColumns(trackId, columns);
    if (map.isEmpty()) {
        qWarning() << "ITunesSourceDb::buildTrackAsMap: no data for:" << trackId;
        return map;
    }
    map["url"] = urlForTrack(trackId);
    const int coverId = map.take("coverId").toInt();
    if (coverId > 0)
        map["image_id"] = makeMasterImageId(coverId);
    return map;
}

QVariantMap ITunesSourceDb::buildPlaylistAsMap(int playlistId)
{
    QVariantMap map;
    QSqlQuery query(roDb);
    query.prepare("SELECT name, tag FROM playlists WHERE id=:id");
    query.bindValue(":id", playlistId);
    if (!evalQuery(query) || !query.next())
        return map;
    map["name"] = query.value(0);
    map["tag"] = "itunes_" + query.value(1).toString();
    map["type"] = "itunes";
    map["tracks"] = playlistTracks(roDb, playlistId);
    return map;
}

QString ITunesSourceDb::urlForTrack(int trackId)
{
    QSqlQuery query(roDb);
    query.prepare("SELECT path FROM tracks WHERE id=:sid");
    query.bindValue(":sid", trackId);
    if (!evalQuery(query) || !query.next())
        return QString();
    return trackUrl(trackId, query.value(0).toString());
}
