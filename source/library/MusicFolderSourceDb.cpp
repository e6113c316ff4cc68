#include "MusicFolderSourceDb.h"

#include "FileModCache.h"
#include "LogQuote.h"
#include "MusicFolderSource.h"

#include <QDebug>
#include <QDir>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// What an invalid time converts to: the stamp of a skipped file.
const qint64 SKIPPED_STAMP = 4294967295LL;

// The identity of the file each track was read from; files made before it
// was kept get the columns empty, and their files are read again by the
// next scan.
const char* const IDENTITY_COLUMNS[][2] = {{"fileCanonical", "VARCHAR"},
                                           {"fileDevice", "INTEGER"},
                                           {"fileInode", "INTEGER"},
                                           {"fileSize", "INTEGER"},
                                           {"fileModified", "INTEGER"}};

TrackFileIdentity identityOfRow(QSqlQuery const& query)
{
    if (query.value(0).isNull() || query.value(3).isNull())
        return TrackFileIdentity();
    TrackFileIdentity identity;
    identity.canonicalPath = QString::fromUtf8(query.value(0).toByteArray());
    identity.device = query.value(1).toLongLong();
    identity.inode = query.value(2).toLongLong();
    identity.size = query.value(3).toLongLong();
    identity.modified = query.value(4).toLongLong();
    return identity;
}

const char* const SELECT_IDENTITY = "SELECT fileCanonical, fileDevice, fileInode, fileSize, "
                                    "fileModified FROM tracks WHERE id=:sid";

// Variant equality with the conversions between numbers and between text
// and bytes that values read back from SQLite need.
bool sameFolderValue(QVariant const& mine, QVariant const& stored)
{
    const bool mineNull = !mine.isValid() || mine.isNull();
    const bool storedNull = !stored.isValid() || stored.isNull();
    if (mineNull || storedNull)
        return mineNull == storedNull;
    if (mine.userType() == QMetaType::QByteArray || stored.userType() == QMetaType::QByteArray)
        return mine.toByteArray() == stored.toByteArray();
    return mine == stored;
}

}

MusicFolderSourceDb::MusicFolderSourceDb(MusicFolderSource* source)
    : LibrarySourceDb(source, "musicfolder")
    , folderSource(source)
{
}

bool MusicFolderSourceDb::createWithData(QVariantMap data)
{
    if (data.value("type").toString() != "musicfolder") {
        qWarning() << "MusicFolderSourceDb::createWithData: type is incorrect:"
                   << LogQuote::of(data);
        return false;
    }
    const QString path = data.value("path").toString();
    if (path.isEmpty()) {
        qWarning() << "MusicFolderSourceDb::createWithData: path is invalid:"
                   << LogQuote::bounded(path);
        return false;
    }
    const QString fileName = freeDbName("musicfolder_");
    // Never open an existing file: it is another library's.
    if (fileName.isEmpty()) {
        qWarning() << "MusicFolderSourceDb::createWithData: no free database name for:"
                   << LogQuote::bounded(path);
        return false;
    }
    if (!init(fileName)) {
        qWarning() << "MusicFolderSourceDb::createWithData: failed to initialize database:"
                   << fileName;
        return false;
    }
    const bool written = writeNewLibrary(data, path);
    if (!written)
        qWarning() << "MusicFolderSourceDb::createWithData: failed to store the library of:"
                   << LogQuote::bounded(path);
    return written;
}

void MusicFolderSourceDb::createTables()
{
    SourceDb::createTables();
    runQuery("CREATE TABLE IF NOT EXISTS mod_cache (path VARCHAR PRIMARY KEY,sid INTEGER, stamp "
             "INTEGER, identity VARCHAR)");
    runQuery("CREATE INDEX IF NOT EXISTS mod_cache_path ON mod_cache (path)");
    // A skipped path's mark names the file it was left alone for; marks
    // saved before have none, and their files are read once more.
    const QSqlRecord cacheColumns = db.record("mod_cache");
    if (!cacheColumns.isEmpty() && cacheColumns.indexOf("identity") < 0)
        runQuery("ALTER TABLE mod_cache ADD COLUMN identity VARCHAR");
    runQuery("CREATE INDEX IF NOT EXISTS track_path ON tracks (path)");
    const QSqlRecord columns = db.record("tracks");
    for (const auto& column : IDENTITY_COLUMNS) {
        if (!columns.isEmpty() && columns.indexOf(column[0]) < 0)
            runQuery(QString("ALTER TABLE tracks ADD COLUMN %1 %2").arg(column[0], column[1]));
    }
}

QString MusicFolderSourceDb::extraTrackColumnsSQL()
{
    QString sql = "album VARCHAR,albumArtist VARCHAR,path VARCHAR,compilation BOOL,coverId "
                  "INTEGER,genre VARCHAR, bitrate INTEGER";
    for (const auto& column : IDENTITY_COLUMNS)
        sql += QString(", %1 %2").arg(column[0], column[1]);
    return sql;
}

bool MusicFolderSourceDb::sameStoredValue(QVariant const& mine, QVariant const& stored) const
{
    return sameFolderValue(mine, stored);
}

bool MusicFolderSourceDb::beginTrackImport()
{
    importedPaths.clear();
    return beginImport();
}

int MusicFolderSourceDb::importTrack(QVariantMap data, PreparedImage const& artwork)
{
    const TrackFileIdentity identity
        = TrackFileIdentity::fromList(data.take("fileIdentity").toList());
    importedPaths << QString::fromUtf8(data.value("path").toByteArray());
    int existing = -1;
    {
        QSqlQuery query(db);
        query.prepare("SELECT id FROM tracks WHERE path=:p");
        query.bindValue(":p", data.value("path"));
        if (!evalQuery(query))
            return -1;
        if (query.next())
            existing = query.value(0).toInt();
    }
    if (!data.contains("title")) {
        qWarning() << "missing track title, rejecting import:" << LogQuote::of(data);
        return -1;
    }
    const int id = storeImportedTrack(
        existing, data, artwork, [&](QVariantMap const& stored) { return insertTrack(stored); });
    if (id >= 0)
        storeFileIdentity(id, identity);
    // A write of this track failed (and with it the import): the walk stops
    // here, and the file is not taken for stored.
    if (!batchIntact())
        return -1;
    return id;
}

void MusicFolderSourceDb::storeFileIdentity(int sid, TrackFileIdentity const& identity)
{
    // Not a change the master hears of: only which file serves the track.
    QSqlQuery& query = cachedQuery("UPDATE tracks SET fileCanonical=:c, fileDevice=:d, "
                                   "fileInode=:i, fileSize=:s, fileModified=:m WHERE id=:sid");
    const bool valid = identity.isValid();
    query.bindValue(0, valid ? QVariant(identity.canonicalPath.toUtf8()) : QVariant());
    query.bindValue(1, valid ? QVariant(identity.device) : QVariant());
    query.bindValue(2, valid ? QVariant(identity.inode) : QVariant());
    query.bindValue(3, valid ? QVariant(identity.size) : QVariant());
    query.bindValue(4, valid ? QVariant(identity.modified) : QVariant());
    query.bindValue(5, sid);
    evalQuery(query);
}

TrackFileIdentity MusicFolderSourceDb::storedFileIdentity(int sid)
{
    QSqlQuery& query = cachedQuery(SELECT_IDENTITY);
    query.bindValue(0, sid);
    TrackFileIdentity identity;
    if (evalQuery(query) && query.next())
        identity = identityOfRow(query);
    query.finish();
    return identity;
}

TrackFileIdentity MusicFolderSourceDb::fileIdentityForTrack(int trackId) const
{
    QSqlQuery query(roDb);
    query.prepare(SELECT_IDENTITY);
    query.bindValue(":sid", trackId);
    if (!evalQuery(query) || !query.next())
        return TrackFileIdentity();
    return identityOfRow(query);
}

bool MusicFolderSourceDb::refreshTrack(int sid, TrackFileIdentity const& identity)
{
    // Its file replaced (another file, or one put back with the old time)
    // is read again before its track is kept.
    if (identity.isValid() && storedFileIdentity(sid) != identity)
        return false;
    if (unseenTracks.remove(sid))
        return true;
    // A file whose track is gone (the file went and came back, keeping its
    // time) is no unchanged track: the caller imports it.
    QSqlQuery query(db);
    query.prepare("SELECT COUNT(*) FROM tracks WHERE id=:sid");
    query.bindValue(":sid", sid);
    return evalSelect1(query) && query.value(0).toInt() == 1;
}

int MusicFolderSourceDb::insertTrack(QVariantMap data)
{
    return insertTrackColumns({}, {}, data);
}

bool MusicFolderSourceDb::endTrackImport()
{
    importing = false;
    emit syncStatusChanged();
    const QSet<int> unseen = unseenTracks;
    unseenTracks.clear();
    if (!unseen.isEmpty()) {
        if (QDir(libraryPath()).exists()) {
            for (int id : unseen) {
                // The batch is lost: the rest would be refused one by one.
                if (!batchIntact())
                    break;
                deleteTrack(id);
                forgetCachedFile(id);
            }
            folderSource->forgetCachedTracks(unseen);
        } else {
            qWarning() << "MusicFolderSourceDb::endTrackImport : directory doesn't exist";
            qWarning() << "keeping database intact may be a removable device.";
        }
    }
    dropCachedQueries();
    const bool committed = endBatchUpdate();
    notStored = committed ? QStringList() : importedPaths;
    importedPaths.clear();
    return committed;
}

void MusicFolderSourceDb::abortTrackImport()
{
    dropCachedQueries();
    if (isInBatch())
        abortBatchUpdate();
    notStored = importedPaths;
    importedPaths.clear();
    importing = false;
    unseenTracks.clear();
    emit syncStatusChanged();
}

void MusicFolderSourceDb::saveFileCacheEntry(QString path, int sid, QDateTime dt,
                                             QByteArray identity)
{
    bool exists = false;
    {
        QSqlQuery query(db);
        query.prepare("SELECT rowid FROM mod_cache WHERE path=:path");
        query.bindValue(":path", path);
        if (!evalQuery(query))
            return;
        exists = query.next();
    }
    QSqlQuery write(db);
    if (exists)
        write.prepare("UPDATE mod_cache SET sid=:sid, stamp=:stamp, identity=:identity "
                      "WHERE path=:path");
    else
        write.prepare("INSERT INTO mod_cache (path, sid, stamp, identity) "
                      "VALUES (:path, :sid, :stamp, :identity)");
    write.bindValue(":path", path);
    write.bindValue(":sid", sid);
    write.bindValue(":stamp", dt.isValid() ? dt.toSecsSinceEpoch() : SKIPPED_STAMP);
    write.bindValue(":identity", identity.isNull() ? QVariant(QVariant::String)
                                                   : QVariant(QString::fromLatin1(identity)));
    evalQuery(write);
}

void MusicFolderSourceDb::initFileCache(FileModCache* cache)
{
    QSqlQuery query(roDb);
    query.setForwardOnly(true);
    query.prepare("SELECT path, sid, stamp, identity FROM mod_cache");
    if (!evalQuery(query)) {
        qWarning() << "failed to init file cache from DB";
        return;
    }
    while (query.next()) {
        const QString path = query.value(0).toString();
        const int sid = query.value(1).toInt();
        if (sid < 0)
            cache->restoreSkipped(path, query.value(3).isNull()
                                            ? QByteArray()
                                            : query.value(3).toString().toLatin1());
        else
            cache->restorePath(path, sid,
                               QDateTime::fromSecsSinceEpoch(query.value(2).toLongLong(), Qt::UTC));
    }
}

void MusicFolderSourceDb::forgetCachedFile(int sid)
{
    // Kept, the row would take the file for its deleted track when it comes
    // back with the same time, and it would never be imported again.
    QSqlQuery query(db);
    query.prepare("DELETE FROM mod_cache WHERE sid=:sid");
    query.bindValue(":sid", sid);
    evalQuery(query);
}

void MusicFolderSourceDb::dropFileCache()
{
    runQuery("DELETE FROM mod_cache");
}

QByteArray MusicFolderSourceDb::filePathForTrack(int trackId) const
{
    // A library without a folder serves nothing, whatever its rows say.
    if (libraryPath().isEmpty()) {
        qWarning() << "MusicFolderSourceDb::filePathForTrack: library has no folder:" << trackId;
        return QByteArray();
    }
    QSqlQuery query(roDb);
    query.prepare("SELECT path FROM tracks WHERE id=:sid");
    query.bindValue(":sid", trackId);
    // An id the library doesn't have is the track file provider's refusal,
    // which it logs once: no warning here for every request.
    if (!evalQuery(query) || !query.next())
        return QByteArray();
    const QByteArray path = query.value(0).toByteArray();
    folderSource->authenticateIfRequired(path);
    return path;
}

void MusicFolderSourceDb::notifyFailedToOpenTrack(int) const
{
    // A debug line: the provider has already warned of the 404 twice.
    qDebug() << "MusicFolderSourceDb::notifyFailedToOpenTrack";
    folderSource->clearAuthentication();
}

QString MusicFolderSourceDb::urlForTrack(int trackId)
{
    QSqlQuery query(roDb);
    query.prepare("SELECT path FROM tracks WHERE id=:sid");
    query.bindValue(":sid", trackId);
    if (!evalSelect1(query))
        return QString();
    return trackUrl(trackId, QString::fromUtf8(query.value(0).toByteArray()));
}

QVariantMap MusicFolderSourceDb::buildTrackAsMap(int trackId)
{
    static const QStringList columns {"title",    "duration", "performer", "composer",
                                      "conductor", "position", "album",     "albumArtist",
                                      "genre",    "coverId"};
    return trackMapForMaster(trackId, columns, "failed to read track:");
}
