/*
 * Keeps the tracks and playlists of an iTunes library in SQLite and writes only where the library
 * file differs from the rows. beginTrackImport opens the batch, each imported track or playlist is
 * looked up by persistent id and then compared with its row or inserted, and endTrackImport
 * deletes the rows still listed as unseen. Comparisons go through comparable(), which brings both
 * sides to the form SQLite returns. The import works on db, while answers about paths, urls and
 * playlists come from roDb. What an import has met is forgotten at the next begin, so the calls
 * must keep that order.
 */
#include "ITunesSourceDb.h"

#include "ITunesSource.h"
#include "LibraryText.h"
#include "LogQuote.h"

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
    // A key missing from the import's map and a NULL column both end up as an invalid QVariant, so
    // they compare as equal.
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

// Type and value must both agree once normalised: true and a stored 1 both become the 64-bit
// integer 1 and match, an empty name matches NULL, but the text "5" does not match the number 5.
bool sameValue(QVariant const& a, QVariant const& b)
{
    const QVariant x = comparable(a);
    const QVariant y = comparable(b);
    if (!x.isValid() || !y.isValid())
        return x.isValid() == y.isValid();
    return x.userType() == y.userType() && x == y;
}

// Order counts, since it is part of a playlist: 4, 7 and 7, 4 are different lists although they
// hold the same tracks.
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
    : LibrarySourceDb(source, "itunes")
{
}

bool ITunesSourceDb::isPersistentId(QString const& id)
{
    static const QRegularExpression hex("^[0-9A-Fa-f]{1,32}$");
    return hex.match(id).hasMatch();
}

// The checks on type, id, path and folder come before init, so data refused by them opens no
// database.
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
                   << LogQuote::bounded(persistentId);
        return false;
    }
    const QString path = data.value("path").toString();
    // Only a regular file: a FIFO or a device would block or never end the
    // import thread that reads it.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        qWarning() << "ITunesSourceDb::createWithData: no such file:" << LogQuote::bounded(path);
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
                   << LogQuote::bounded(persistentId);
        return false;
    }
    if (!init(fileName))
        return false;
    // The library id is a property inside the new database, so the callback that writes it is of
    // use only after init has opened the file.
    return writeNewLibrary(data, path, [&] { setLibraryId(persistentId); });
}

// Gives the stored path as UTF-8. An unknown track, a failed query and an empty path all give an
// empty array, which the caller cannot tell apart.
QByteArray ITunesSourceDb::filePathForTrack(int trackId) const
{
    if (!pathQuery) {
        pathQuery.reset(new QSqlQuery(roDb));
        // A statement that failed to prepare is not kept: with pathQuery reset, the next call
        // tries to prepare it again.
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

void ITunesSourceDb::createTables()
{
    // The base tables come first, because the index below needs the tracks table with its
    // persistentId column. That index serves the lookup importTrackOnce makes for each track.
    SourceDb::createTables();
    runQuery("CREATE TABLE IF NOT EXISTS playlist_tracks (playlist INTEGER,track INTEGER,position "
             "INTEGER)");
    runQuery("CREATE INDEX IF NOT EXISTS track_pid ON tracks (persistentId)");
}

QString ITunesSourceDb::extraTrackColumnsSQL()
{
    // A bare list of column definitions with no comma at either end. Statements in this class name
    // persistentId and path directly, so renaming a column here means changing them too.
    return "persistentId VARCHAR,album VARCHAR,albumArtist VARCHAR,path VARCHAR,compilation "
           "BOOL,coverId INTEGER,genre VARCHAR, bitrate INTEGER";
}

QString ITunesSourceDb::libraryId() const
{
    return getDbProperty("libraryPersistentId").toString();
}

void ITunesSourceDb::setLibraryId(QString id)
{
    // Taken from the library file on its first import: the id names files.
    if (!isPersistentId(id)) {
        qWarning() << "ITunesSourceDb::setLibraryId: not a library persistent id:"
                   << LogQuote::bounded(id);
        return;
    }
    setDbProperty("libraryPersistentId", id);
}

// Hands the base class the comparison that importPlaylist uses for names, so tracks and playlists
// share one notion of "unchanged".
bool ITunesSourceDb::sameStoredValue(QVariant const& mine, QVariant const& stored) const
{
    return sameValue(mine, stored);
}

void ITunesSourceDb::dropCachedQueries()
{
    LibrarySourceDb::dropCachedQueries();
    // An aborted batch takes back rows this set has counted, so it is forgotten here and
    // mayHaveEntries reads the table again on its next call.
    playlistsWithEntriesRead = false;
    playlistsWithEntries.clear();
}

bool ITunesSourceDb::mayHaveEntries(int playlistId)
{
    if (!playlistsWithEntriesRead) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        // A failed read answers true, which costs at most a needless DELETE; answering false could
        // leave old entries beside the new ones. The flag stays false, so the next call reads
        // again.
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
    if (!beginImport())
        return false;
    importedTracks.clear();
    importedPlaylists.clear();
    // Starts with every stored playlist. importPlaylist strikes out the ones it finds, and
    // endTrackImport deletes what remains.
    unseenPlaylists = existingIds("playlists");
    return true;
}

bool ITunesSourceDb::endTrackImport()
{
    importing = false;
    emit syncStatusChanged();
    // The loops below run over copies, so they do not depend on the members, which are already
    // empty when the first row is deleted.
    const QSet<int> tracks = unseenTracks;
    const QSet<int> playlists = unseenPlaylists;
    unseenTracks.clear();
    unseenPlaylists.clear();
    // Once the batch is lost, the rest would be refused one by one.
    for (int id : tracks) {
        if (!batchIntact())
            break;
        deleteTrack(id);
    }
    for (int id : playlists) {
        if (!batchIntact())
            break;
        deletePlaylist(id);
    }
    dropCachedQueries();
    return endBatchUpdate();
}

// Forgets the unseen rows without deleting them: an import that broke off has not read the whole
// file, so a row it did not meet may still belong to the library.
void ITunesSourceDb::abortTrackImport()
{
    importing = false;
    unseenTracks.clear();
    unseenPlaylists.clear();
    dropCachedQueries();
    abortBatchUpdate();
    emit syncStatusChanged();
}

int ITunesSourceDb::importTrack(QString persistentId, QVariantMap data, PreparedImage const& cover)
{
    // The first entry of a persistent id is the track; a later one names
    // the same track and changes nothing.
    const auto met = importedTracks.constFind(persistentId);
    if (met != importedTracks.constEnd()) {
        qWarning() << "ITunesSourceDb::importTrack: persistent id met twice, keeping the first:"
                   << LogQuote::bounded(persistentId);
        return met.value();
    }
    int id = importTrackOnce(persistentId, data, cover);
    // Only a stored track is remembered. After a failure (-1) a later entry with the same
    // persistent id gets its own attempt.
    if (id >= 0)
        importedTracks.insert(persistentId, id);
    return id;
}

int ITunesSourceDb::importTrackOnce(QString const& persistentId, QVariantMap data,
                                    PreparedImage const& cover)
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
        // Ends the read before the track is written, so the cached statement does not stay open on
        // its row.
        query.finish();
    }
    return storeImportedTrack(found ? id : -1, data, cover, [&](QVariantMap const& stored) {
        return insertTrack(persistentId, stored);
    });
}

int ITunesSourceDb::insertTrack(QString persistentId, QVariantMap data)
{
    return insertTrackColumns({"persistentId"}, {persistentId}, data);
}

void ITunesSourceDb::importPlaylist(QString persistentId, QVariantMap data)
{
    // A name of any length comes in: what is kept, and sent on, is bounded.
    data["name"] = LibraryText::cutValue(data.value("name"));
    if (importedPlaylists.contains(persistentId)) {
        qWarning() << "ITunesSourceDb::importPlaylist: persistent id met twice, keeping the first:"
                   << LogQuote::bounded(persistentId);
        return;
    }
    // Noted before any query runs, so unlike a track, a playlist whose import fails is not tried
    // again by a second entry in the same import.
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
    // Struck out as soon as the row is known: if a later step fails, the playlist keeps its old
    // content and is not deleted at the end of the import.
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
    // The new name was cut before this comparison. Compared uncut, an overlong name would differ
    // from its stored form and be rewritten by each import.
    if (!sameValue(storedName, data.value("name"))) {
        QSqlQuery update(db);
        update.prepare("UPDATE playlists SET name=:name WHERE id=:pid");
        update.bindValue(":name", data.value("name"));
        update.bindValue(":pid", id);
        nameChanged = evalQuery(update);
    }
    const QVariantList tracks = data.value("tracks").toList();
    // Any difference replaces the whole list. A playlist with both a new name and new tracks is
    // reported once, by the first branch; the second covers a change of name alone.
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
    // SQLite keeps the last insert id per connection, so it is read before setPlaylistTracks
    // inserts rows of its own.
    const int id = query.lastInsertId().toInt();
    setPlaylistTracks(id, data.value("tracks").toList());
    return id;
}

// Replaces the playlist's entries, with the list index as position: tracks 12, 5, 12 are stored at
// positions 0, 1 and 2, so a track may occur more than once.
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
    // If the set could not be read, it is left alone, as a later read will find these rows in the
    // table. An emptied playlist stays in the set, which costs only one needless DELETE.
    if (playlistsWithEntriesRead && !tracks.isEmpty())
        playlistsWithEntries.insert(id);
}

// The caller picks the connection: importPlaylist passes db, which sees the batch's own
// uncommitted rows, and buildPlaylistAsMap passes roDb. A failed query gives an empty list, just
// like a playlist without entries.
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
    // Of the columns this class adds, persistentId, path and bitrate are not asked for here.
    static const QStringList columns {"title",    "duration", "performer", "composer",
                                      "conductor", "position", "album",     "albumArtist",
                                      "coverId",  "genre",    "compilation"};
    return trackMapForMaster(trackId, columns, "ITunesSourceDb::buildTrackAsMap: no data for:");
}

// An unknown id or a failed query gives an empty map. The tag gets a prefix on its way out, so a
// stored 1A2B becomes itunes_1A2B; the table keeps the bare id that importPlaylist searches for.
QVariantMap ITunesSourceDb::buildPlaylistAsMap(int playlistId)
{
    QVariantMap map;
    QSqlQuery query(roDb);
    query.prepare("SELECT name, tag FROM playlists WHERE id=:id");
    query.bindValue(":id", playlistId);
    if (!evalQuery(query) || !query.next())
        return map;
    map["name"] = LibraryText::cutValue(query.value(0));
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
