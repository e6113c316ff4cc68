#include "MusicFolderSourceDb.h"

#include "FileModCache.h"
#include "MusicFolderSource.h"

#include <QDebug>
#include <QDir>
#include <QSqlQuery>

namespace {

// What an invalid time converts to: the stamp of a skipped file.
const qint64 SKIPPED_STAMP = 4294967295LL;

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
        qWarning() << "MusicFolderSourceDb::createWithData: type is incorrect:" << data;
        return false;
    }
    const QString path = data.value("path").toString();
    if (path.isEmpty()) {
        qWarning() << "MusicFolderSourceDb::createWithData: path is invalid:" << path;
        return false;
    }
    const QString fileName = freeDbName("musicfolder_");
    // Never open an existing file: it is another library's.
    if (fileName.isEmpty()) {
        qWarning() << "MusicFolderSourceDb::createWithData: no free database name for:" << path;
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
                   << path;
    return written;
}

void MusicFolderSourceDb::createTables()
{
    SourceDb::createTables();
    runQuery("CREATE TABLE IF NOT EXISTS mod_cache (path VARCHAR PRIMARY KEY,sid INTEGER, stamp "
             "INTEGER)");
    runQuery("CREATE INDEX IF NOT EXISTS mod_cache_path ON mod_cache (path)");
    runQuery("CREATE INDEX IF NOT EXISTS track_path ON tracks (path)");
}

QString MusicFolderSourceDb::extraTrackColumnsSQL()
{
    return "album VARCHAR,albumArtist VARCHAR,path VARCHAR,compilation BOOL,coverId "
           "INTEGER,genre VARCHAR, bitrate INTEGER";
}

bool MusicFolderSourceDb::sameStoredValue(QVariant const& mine, QVariant const& stored) const
{
    return sameFolderValue(mine, stored);
}

bool MusicFolderSourceDb::beginTrackImport()
{
    return beginImport();
}

int MusicFolderSourceDb::importTrack(QVariantMap data, PreparedImage const& artwork)
{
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
        qWarning() << "missing track title, rejecting import:" << data;
        return -1;
    }
    return storeImportedTrack(existing, data, artwork, [&] { return insertTrack(data); });
}

bool MusicFolderSourceDb::refreshTrack(int sid)
{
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

void MusicFolderSourceDb::endTrackImport()
{
    importing = false;
    emit syncStatusChanged();
    const QSet<int> unseen = unseenTracks;
    unseenTracks.clear();
    if (!unseen.isEmpty()) {
        if (QDir(libraryPath()).exists()) {
            for (int id : unseen) {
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
    endBatchUpdate();
}

void MusicFolderSourceDb::abortTrackImport()
{
    dropCachedQueries();
    if (isInBatch())
        abortBatchUpdate();
    importing = false;
    unseenTracks.clear();
    emit syncStatusChanged();
}

void MusicFolderSourceDb::saveFileCacheEntry(QString path, int sid, QDateTime dt)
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
        write.prepare("UPDATE mod_cache SET sid=:sid, stamp=:stamp WHERE path=:path");
    else
        write.prepare("INSERT INTO mod_cache (path, sid, stamp) VALUES (:path, :sid, :stamp)");
    write.bindValue(":path", path);
    write.bindValue(":sid", sid);
    write.bindValue(":stamp", dt.isValid() ? dt.toSecsSinceEpoch() : SKIPPED_STAMP);
    evalQuery(write);
}

void MusicFolderSourceDb::initFileCache(FileModCache* cache)
{
    QSqlQuery query(roDb);
    query.setForwardOnly(true);
    query.prepare("SELECT path, sid, stamp FROM mod_cache");
    if (!evalQuery(query)) {
        qWarning() << "failed to init file cache from DB";
        return;
    }
    while (query.next()) {
        const QString path = query.value(0).toString();
        const int sid = query.value(1).toInt();
        if (sid < 0)
            cache->setPathSkipped(path);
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
    if (!evalSelect1(query))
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
