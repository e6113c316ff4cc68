#include "SourceDb.h"

#include "AbstractSource.h"
#include "Application.h"
#include "ImageStoreBase.h"
#include "LibraryGeneration.h"
#include "Node.h"
#include "Settings.h"
#include "SyncDeletePlaylist.h"
#include "SyncDeleteTrack.h"
#include "SyncPlaylist.h"
#include "SyncTrack.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const READ_ONLY_PREFIX = "readOnly-";
// Kept with a library that the user added until the master has answered its
// first proposal: a stop in between must not make it a stranger's library.
const char* const ALREADY_ACCEPTED = "already-accepted";
const int HTTP_PORT = 50003;
const int MAX_NAME_NUMBER = 999;

// Creates the file owner-only when it does not exist yet and makes an
// existing one owner-only: a library file may hold a share's password.
void makeOwnerOnly(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}

SourceDb::SourceDb(AbstractSource* source)
    : QObject(source)
    , source(source)
{
    paceTimer.setSingleShot(true);
    paceTimer.setInterval(5);
    paceTimer.setTimerType(Qt::PreciseTimer); // the gap is a minimum, never less
    connect(&paceTimer, &QTimer::timeout, this, &SourceDb::emptySyncList);
    itemTimer.setSingleShot(true);
    connect(&itemTimer, &QTimer::timeout, this, &SourceDb::onItemTimeout);
}

SourceDb::~SourceDb()
{
    if (masterNode)
        masterNode->call("sourceBecomeOffline", QVariantList {uuid.toString()});
    if (resyncing) {
        qWarning() << "~SourceDb during resync, will abort";
        abortResync();
    }
    if (masterNode) {
        QObject::disconnect(masterNode.data(), nullptr, this, nullptr);
        masterNode.clear();
        online = false;
    }
    paceTimer.stop();
    itemTimer.stop();
    if (inBatch) {
        qWarning() << "~SourceDb in batch update, will abort";
        abortBatchUpdate();
    }
    if (db.isOpen() && stamp >= 0)
        writeProperty("stamp", stamp);
    delete imageStore;
    imageStore = nullptr;
    closeConnections();
}

void SourceDb::closeConnections()
{
    // Every handle to a connection must be gone before it is removed, or Qt
    // warns that it is still in use and keeps it open.
    roDb.close();
    roDb = QSqlDatabase();
    db.close();
    db = QSqlDatabase();
    if (!roConnectionName.isEmpty())
        QSqlDatabase::removeDatabase(roConnectionName);
    if (!rwConnectionName.isEmpty())
        QSqlDatabase::removeDatabase(rwConnectionName);
    roConnectionName.clear();
    rwConnectionName.clear();
}

QDir SourceDb::databaseDir()
{
    const QDir dir(Settings::getValue<QString>(Settings::SECTION_DATABASE + Settings::PATH));
    if (dir == QDir(QString()))
        return Application::directory();
    return dir;
}

QString SourceDb::databasePath(QString const& fileName)
{
    return databaseDir().absoluteFilePath(fileName);
}

bool SourceDb::checkCandidateDbName(QString fileName)
{
    return !QFile::exists(databasePath(fileName));
}

QString SourceDb::freeDbName(QString const& stem)
{
    for (int n = 0; n <= MAX_NAME_NUMBER; ++n) {
        const QString candidate = stem + QString::number(n) + ".sourcedb";
        if (checkCandidateDbName(candidate))
            return candidate;
    }
    return QString();
}

bool SourceDb::init(QString fileName)
{
    if (initialised || !rwConnectionName.isEmpty()) {
        qWarning() << "duplicate init for:" << fileName;
        return false;
    }
    // A second object on a file already open here would take over the
    // first one's connection names and cut it off from its file.
    if (QSqlDatabase::contains(fileName)
        || QSqlDatabase::contains(READ_ONLY_PREFIX + fileName)) {
        qWarning() << "SourceDb::init: database already open:" << fileName;
        return false;
    }
    name = fileName;
    const QString path = databasePath(fileName);
    makeOwnerOnly(path);

    rwConnectionName = fileName;
    db = QSqlDatabase::addDatabase("QSQLITE", rwConnectionName);
    db.setDatabaseName(path);
    if (!db.open()) {
        qWarning() << "failed to establish primary connection to:" << path;
        return false;
    }
    // What the track server remembers of this library holds until it commits.
    if (!LibraryGeneration::watchCommits(db))
        qWarning() << "SourceDb::init: commits can't be watched on:" << path;
    roConnectionName = READ_ONLY_PREFIX + fileName;
    roDb = QSqlDatabase::addDatabase("QSQLITE", roConnectionName);
    roDb.setConnectOptions("QSQLITE_OPEN_READONLY=1");
    roDb.setDatabaseName(path);
    if (!roDb.open()) {
        qWarning() << "failed to establish read-only connection to:" << path;
        return false;
    }

    createTables();

    // A file that is not a database opens all the same; it shows when its
    // tables can't be made or read.
    QSqlQuery check(db);
    check.prepare("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name IN "
                  "('properties','tracks','playlists')");
    if (!evalSelect1(check) || check.value(0).toInt() != 3) {
        qWarning() << "SourceDb::init: not a library database:" << path;
        return false;
    }
    check.finish();

    QVariant value;
    bool found = false;
    if (!readProperty("stamp", value, found))
        return false;
    stamp = value.toInt();

    if (!readProperty("uuid", value, found))
        return false;
    if (!found) {
        qDebug() << "creating new source UUID";
        uuid = QUuid::createUuid();
        if (!writeProperty("uuid", uuid.toString())) {
            qWarning() << "SourceDb::init: failed to store the uuid of:" << path;
            return false;
        }
    } else {
        uuid = QUuid(value.toString());
    }

    if (!readProperty("manual-sync", value, found))
        return false;
    manualSync = value.toBool();

    if (!readProperty(ALREADY_ACCEPTED, value, found))
        return false;
    if (found && value.toBool())
        alreadyAccepted = true;
    acceptedStored = found;
    return true;
}

bool SourceDb::initWithDbImages(QString const& fileName)
{
    if (!SourceDb::init(fileName))
        return false;
    if (db.record("tracks").indexOf("bitrate") < 0)
        runQuery("ALTER TABLE tracks ADD COLUMN bitrate INTEGER");
    if (!attachImageStore("DB"))
        return false;
    postInit();
    return true;
}

bool SourceDb::attachImageStore(QString const& type)
{
    ImageStoreBase* store = ImageStoreBase::createByType(type, &db, &roDb, this);
    if (!store->init()) {
        delete store;
        return false;
    }
    setImageStore(store);
    return true;
}

QString SourceDb::trackUrl(int trackId, QString const& filePath) const
{
    // The extension comes from the file name alone: read as a URL, a "#" or
    // "?" would end the path early and a "." in a folder's name would put
    // the rest of the path into it. Encoded so that no character of a file
    // name changes what the URL says.
    const QString fileName = QFileInfo(filePath).fileName();
    const int dot = fileName.lastIndexOf('.');
    const QString extension = dot < 0 ? fileName : fileName.mid(dot + 1);
    return QString("http://%1:%2/tracks/%3/%4.%5")
        .arg(Application::id().toString(), QString::number(HTTP_PORT), getUuid().toString(),
             QString::number(trackId),
             QString::fromLatin1(QUrl::toPercentEncoding(extension)));
}

void SourceDb::postInit()
{
    source->postDbInit();
    initialised = true;
}

void SourceDb::setImageStore(ImageStoreBase* store)
{
    if (store == imageStore)
        return;
    delete imageStore;
    imageStore = store;
}

void SourceDb::setAlreadyAccepted()
{
    alreadyAccepted = true;
    if (db.isOpen())
        storeAlreadyAccepted();
}

void SourceDb::storeAlreadyAccepted()
{
    if (alreadyAccepted)
        writeProperty(ALREADY_ACCEPTED, true);
}

void SourceDb::forgetAlreadyAccepted()
{
    alreadyAccepted = false;
    if (!acceptedStored || !db.isOpen())
        return;
    QSqlQuery query(db);
    query.prepare("DELETE FROM properties WHERE key=:k");
    query.bindValue(":k", ALREADY_ACCEPTED);
    if (evalQuery(query))
        acceptedStored = false;
}

int SourceDb::numTracks() const
{
    QSqlQuery query(roDb);
    query.prepare("SELECT COUNT(*) FROM tracks;");
    if (!evalSelect1(query))
        return -1;
    return query.value(0).toInt();
}

TrackFileIdentity SourceDb::fileIdentityForTrack(int) const
{
    return TrackFileIdentity();
}

void SourceDb::notifyFailedToOpenTrack(int trackId) const
{
    qWarning() << "SourceDb::notifyFailedToOpenTrack:" << trackId;
}

QString SourceDb::humanName() const
{
    return getDbProperty("name").toString();
}

void SourceDb::rename(QString name)
{
    setDbProperty("name", name);
    if (masterNode && masterSourceId > 0)
        masterNode->call("renameSourceOnMaster", QVariantList {masterSourceId, name});
}

int SourceDb::progressState() const
{
    return isSyncing() ? 2 : 0;
}

QPair<int, int> SourceDb::importProgress() const
{
    return qMakePair(-1, -1);
}

void SourceDb::createTables()
{
    runQuery("CREATE TABLE IF NOT EXISTS properties (key VARCHAR UNIQUE PRIMARY KEY,value VARCHAR)");
    QString tracks = "CREATE TABLE IF NOT EXISTS tracks (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                     "title VARCHAR,duration INTEGER,performer VARCHAR,composer VARCHAR,"
                     "conductor VARCHAR,position INTEGER";
    const QString extraTracks = extraTrackColumnsSQL();
    if (!extraTracks.isEmpty())
        tracks += "," + extraTracks;
    runQuery(tracks + ")");
    QString playlists
        = "CREATE TABLE IF NOT EXISTS playlists (id INTEGER PRIMARY KEY AUTOINCREMENT,name "
          "VARCHAR,tag VARCHAR";
    const QString extraPlaylists = extraPlaylistColumnsSQL();
    if (!extraPlaylists.isEmpty())
        playlists += "," + extraPlaylists;
    runQuery(playlists + ")");
}

QString SourceDb::extraTrackColumnsSQL()
{
    return QString();
}

QString SourceDb::extraPlaylistColumnsSQL()
{
    return QString();
}

QString SourceDb::extraImageColumnsSQL()
{
    return QString();
}

QVariantMap SourceDb::buildPlaylistAsMap(int)
{
    return QVariantMap();
}

void SourceDb::buildResyncItems()
{
    QSqlQuery tracks(roDb);
    tracks.prepare("SELECT id FROM tracks");
    if (!evalQuery(tracks)) {
        abortResync();
        return;
    }
    while (tracks.next()) {
        syncList.append(new SyncTrack(this, tracks.value(0).toInt()));
        ++syncTotal;
    }
    QSqlQuery playlists(roDb);
    playlists.prepare("SELECT id FROM playlists");
    if (!evalQuery(playlists))
        return;
    while (playlists.next()) {
        syncList.append(new SyncPlaylist(this, playlists.value(0).toInt()));
        ++syncTotal;
    }
}

bool SourceDb::isUnfinishedFile(QString fileName)
{
    const QString path = databasePath(fileName);
    if (!QFile::exists(path))
        return false;
    bool unfinished = false;
    const QString connection = "peek-unfinished-db";
    {
        QSqlDatabase peek = QSqlDatabase::addDatabase("QSQLITE", connection);
        peek.setConnectOptions("QSQLITE_OPEN_READONLY=1");
        peek.setDatabaseName(path);
        if (peek.open()) {
            const auto count = [&peek](const QString& sql, int& value) {
                QSqlQuery query(peek);
                if (!query.exec(sql) || !query.next())
                    return false;
                value = query.value(0).toInt();
                return true;
            };
            // A file that is no database fails the first count and is left
            // alone; so is one that holds anything a library was given.
            int properties = 0;
            int tracks = 0;
            int given = 0;
            int rows = 0;
            const QString table
                = "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='%1'";
            const QString namedOrTyped
                = "SELECT COUNT(*) FROM properties WHERE key IN ('type','name')";
            if (count(table.arg("properties"), properties) && count(table.arg("tracks"), tracks)) {
                if (properties == 0)
                    unfinished = true;
                else if (count(namedOrTyped, given) && given == 0)
                    unfinished = tracks == 0
                        || (count("SELECT COUNT(*) FROM tracks", rows) && rows == 0);
            }
        }
        peek.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return unfinished;
}

QVariantMap SourceDb::peekProperties(QString fileName, QStringList keys, bool* locked)
{
    QVariantMap map;
    if (locked)
        *locked = false;
    const QString path = databasePath(fileName);
    if (!QFile::exists(path)) {
        qWarning() << "peekProperties: no such database:" << fileName;
        return map;
    }
    // Never waits for another process's lock: the program's start would
    // wait with it. A file that is locked says so, and is asked again.
    const auto isLock = [](const QSqlError& error) {
        const QString code = error.nativeErrorCode();
        return code == QLatin1String("5") || code == QLatin1String("6");
    };
    bool busy = false;
    const QString connection = "peek-db";
    if (QFile::exists(path + "-journal")) {
        // A crash can leave a hot journal, which a read-only connection
        // can't roll back ("attempt to write a readonly database"): the
        // library would drop out of the registry. Any read on a read-write
        // connection rolls it back; "mode=rw" never creates a file.
        {
            QSqlDatabase recover = QSqlDatabase::addDatabase("QSQLITE", connection);
            recover.setConnectOptions("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=0");
            recover.setDatabaseName(
                QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + "?mode=rw");
            if (recover.open()) {
                QSqlQuery query(recover);
                if (!query.exec("SELECT COUNT(*) FROM sqlite_master") && isLock(query.lastError()))
                    busy = true;
            }
            recover.close();
        }
        QSqlDatabase::removeDatabase(connection);
    }
    if (!busy) {
        QSqlDatabase peek = QSqlDatabase::addDatabase("QSQLITE", connection);
        peek.setConnectOptions("QSQLITE_OPEN_READONLY=1;QSQLITE_BUSY_TIMEOUT=0");
        peek.setDatabaseName(path);
        if (peek.open()) {
            for (const QString& key : keys) {
                QSqlQuery query(peek);
                if (!query.prepare("SELECT value FROM properties WHERE key=:k")) {
                    busy = isLock(query.lastError());
                    break;
                }
                query.bindValue(":k", key);
                if (query.exec()) {
                    if (query.next())
                        map[key] = query.value(0);
                } else if (isLock(query.lastError())) {
                    busy = true;
                    break;
                }
            }
        } else {
            qWarning() << "failed to open:" << path;
        }
        peek.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (busy) {
        map.clear();
        if (locked)
            *locked = true;
    }
    return map;
}

bool SourceDb::readProperty(QString const& key, QVariant& value, bool& found) const
{
    value = QVariant();
    found = false;
    QSqlQuery query(db);
    query.prepare("SELECT value FROM properties WHERE key=:k");
    query.bindValue(":k", key);
    if (!evalQuery(query))
        return false;
    if (query.next()) {
        value = query.value(0);
        found = true;
    }
    return true;
}

bool SourceDb::writeProperty(QString const& key, QVariant const& value)
{
    libraryPathCached = false;
    if (key == QLatin1String(ALREADY_ACCEPTED))
        acceptedStored = true;
    QVariant stored;
    bool found = false;
    if (!readProperty(key, stored, found))
        return false;
    QSqlQuery query(db);
    if (found) {
        if (stored == value || stored.toString() == value.toString())
            return true;
        query.prepare("UPDATE properties SET value=:v WHERE key=:k");
    } else {
        query.prepare("INSERT INTO properties (key, value) VALUES (:k, :v)");
    }
    query.bindValue(":k", key);
    query.bindValue(":v", value);
    return evalQuery(query);
}

QVariant SourceDb::getDbProperty(QString key) const
{
    QVariant value;
    bool found = false;
    readProperty(key, value, found);
    return value;
}

void SourceDb::setDbProperty(QString key, QVariant value)
{
    writeProperty(key, value);
}

QString SourceDb::libraryPath() const
{
    // Asked for every track served: kept once read, and forgotten by every
    // property write and batch end (a rolled-back batch may have set it).
    if (!libraryPathCached) {
        cachedLibraryPath = getDbProperty("libraryPath").toString();
        libraryPathCached = true;
    }
    return cachedLibraryPath;
}

void SourceDb::setLibraryPath(QString const& path)
{
    qDebug() << "setLibraryPath" << path;
    setDbProperty("libraryPath", path);
}

QString SourceDb::NASusername() const
{
    return getDbProperty("username").toString();
}

QString SourceDb::NASpassword() const
{
    return getDbProperty("password").toString();
}

bool SourceDb::isManualSync() const
{
    return manualSync;
}

void SourceDb::setManualSync(bool on)
{
    manualSync = on;
    setDbProperty("manual-sync", on);
}

bool SourceDb::exec(QSqlDatabase& connection, QString const& sql)
{
    QSqlQuery query(connection);
    query.prepare(sql);
    return evalQuery(query);
}

bool SourceDb::runQuery(QString sql)
{
    return exec(db, sql);
}

bool SourceDb::writeInOneTransaction(std::function<void()> const& writes)
{
    if (inBatch) {
        qWarning() << "SourceDb::writeInOneTransaction: in a batch update:" << name;
        return false;
    }
    if (!runQuery("BEGIN TRANSACTION"))
        return false;
    writes();
    libraryPathCached = false;
    if (runQuery("COMMIT"))
        return true;
    qWarning() << "SourceDb::writeInOneTransaction: commit failed, rolling back:" << name;
    runQuery("ROLLBACK");
    return false;
}

bool SourceDb::evalQuery(QSqlQuery& query) const
{
    if (query.exec())
        return true;
    qWarning() << "query failed:" << query.lastError().text();
    qWarning() << "\tquery text:" << query.lastQuery();
    return false;
}

bool SourceDb::evalSelect1(QSqlQuery& query) const
{
    if (!evalQuery(query))
        return false;
    if (!query.next()) {
        qWarning().nospace() << "evalSelect1: query " << query.lastQuery() << " returned no rows";
        return false;
    }
    const int size = query.size();
    if (size == -1 || size == 1)
        return true;
    qWarning().nospace() << "evalSelect1: query " << query.lastQuery()
                         << " returned multiple results:" << size;
    return false;
}

bool SourceDb::evalSelectN(QSqlQuery& query) const
{
    if (!evalQuery(query))
        return false;
    if (!query.next()) {
        qWarning().nospace() << "evalSelect1: query " << query.lastQuery() << " returned no rows";
        return false;
    }
    return true;
}

QVariantMap SourceDb::readTrackColumns(int trackId, QStringList columns)
{
    QVariantMap map;
    // The names go into the statement's text, so only the tracks table's
    // own column names are taken.
    const QSqlRecord record = roDb.record("tracks");
    if (columns.isEmpty()) {
        qWarning() << "readTrackColumns: no columns asked for";
        return map;
    }
    for (const QString& column : columns) {
        if (record.indexOf(column) < 0) {
            qWarning() << "readTrackColumns: not a column of tracks:" << column;
            return map;
        }
    }
    QSqlQuery query(roDb);
    query.prepare("SELECT " + columns.join(", ") + " FROM tracks WHERE id=:sid");
    query.bindValue(":sid", trackId);
    if (!evalSelect1(query))
        return map;
    for (int i = 0; i < columns.size(); ++i) {
        const QVariant value = query.value(i);
        if (!value.isNull())
            map[columns.at(i)] = value;
    }
    return map;
}

bool SourceDb::beginBatchUpdate()
{
    if (resyncing)
        qWarning() << "beginBatchUpdate: resync in progress, ho hum";
    if (inBatch) {
        qWarning() << "duplicate beginBatchUpdate, ignoring";
        return false;
    }
    // Without the transaction the import would run autocommitted, row by
    // row, and could not be rolled back.
    if (!runQuery("BEGIN TRANSACTION"))
        return false;
    if (imageStore)
        imageStore->beginTransaction();
    inBatch = true;
    changedInBatch = false;
    return true;
}

bool SourceDb::endBatchUpdate()
{
    if (!inBatch) {
        qWarning() << "SourceDb::endBatchUpdate: not in batch update!";
        return false;
    }
    if (imageStore)
        imageStore->deleteOrphanImages();
    // The batch's stamp is stored with its rows: whatever stops the program
    // before the master has all of them (a kill, a power cut, a quit), the
    // next connection finds the stamps different and resyncs. The master
    // learns the stamp only once the queue is delivered.
    const bool advanced = changedInBatch;
    if (advanced) {
        ++stamp;
        writeProperty("stamp", stamp);
    }
    inBatch = false;
    // The store finishes its side only once the rows are committed, so a
    // failed commit (a lock, a full disk) can still undo it.
    const bool committed = runQuery("COMMIT");
    if (committed) {
        if (imageStore)
            imageStore->endTransaction();
    } else {
        qWarning() << "SourceDb::endBatchUpdate: commit failed, rolling back:" << name;
        runQuery("ROLLBACK");
        if (imageStore)
            imageStore->abortTransaction();
        if (advanced)
            --stamp;
    }
    syncBatchEnded(committed);
    return committed;
}

void SourceDb::abortBatchUpdate()
{
    if (!inBatch) {
        qWarning() << "SourceDb::abortBatchUpdate: not in batch update!";
        return;
    }
    inBatch = false;
    if (imageStore)
        imageStore->abortTransaction();
    qWarning() << "aborting batch update";
    runQuery("ROLLBACK");
    syncBatchEnded(false);
}

void SourceDb::deleteTrack(int trackId)
{
    QSqlQuery query(db);
    query.prepare("DELETE FROM tracks WHERE id=:sid");
    query.bindValue(":sid", trackId);
    if (!evalQuery(query)) {
        qWarning() << "track deletion failed";
        return;
    }
    if (inBatch && !resyncPending)
        queue(new SyncDeleteTrack(this, trackId));
    else if (masterNode && inSyncFlag)
        masterNode->call("sourceDeleteTrack", QVariantList {masterSourceId, trackId});
    dataChanged();
}

void SourceDb::deletePlaylist(int playlistId)
{
    QString tag;
    {
        QSqlQuery query(db);
        query.prepare("SELECT tag FROM playlists WHERE id=:pid");
        query.bindValue(":pid", playlistId);
        if (!evalSelect1(query)) {
            qWarning() << "playlist deletion failed";
            return;
        }
        tag = query.value(0).toString();
    }
    QSqlQuery query(db);
    query.prepare("DELETE FROM playlists WHERE id=:pid");
    query.bindValue(":pid", playlistId);
    if (!evalQuery(query)) {
        qWarning() << "playlist deletion failed";
        return;
    }
    if (inBatch && !resyncPending)
        queue(new SyncDeletePlaylist(this, tag));
    else if (masterNode && inSyncFlag)
        masterNode->call("sourceDeletePlaylist", QVariantList {masterSourceId, tag});
    dataChanged();
}

void SourceDb::changedTrack(int trackId)
{
    if (inBatch && !resyncPending)
        queue(new SyncTrack(this, trackId));
    else if (masterNode && inSyncFlag)
        masterNode->call("sourceResyncTrack",
                         QVariantList {masterSourceId, trackDataToSync(trackId)});
    dataChanged();
}

void SourceDb::changedPlaylist(int playlistId)
{
    if (inBatch && !resyncPending)
        queue(new SyncPlaylist(this, playlistId));
    else if (masterNode && inSyncFlag)
        masterNode->call("sourceResyncPlaylist",
                         QVariantList {masterSourceId, buildPlaylistAsMap(playlistId)});
    dataChanged();
}

void SourceDb::queue(SyncItem* item)
{
    syncList.append(item);
    ++syncTotal;
    batchItems.append(item);
}

void SourceDb::dataChanged()
{
    if (inBatch) {
        changedInBatch = true;
        return;
    }
    advanceStamp();
}

void SourceDb::setAvailable(bool on)
{
    if (on == available)
        return;
    available = on;
    if (on && initialised && masterNode)
        connectToMaster();
    if (!available)
        goOffline();
}

void SourceDb::goOffline()
{
    if (!masterNode)
        return;
    masterNode->call("sourceBecomeOffline", QVariantList {uuid.toString()});
    disconnectFromMaster();
}

bool SourceDb::isSyncing() const
{
    return resyncing || itemInFlight;
}

bool SourceDb::inSync() const
{
    return masterNode && inSyncFlag;
}

QPair<int, int> SourceDb::resyncProgess() const
{
    if (!isSyncing())
        return qMakePair(-1, -1);
    return qMakePair(syncList.size(), syncTotal);
}

int SourceDb::addImage(PreparedImage const& image)
{
    int id = -1;
    if (!imageStore)
        return id;
    if (!imageStore->savePreparedImage(image, id))
        return -1;
    return id;
}

QByteArray SourceDb::imageData(int imageId, int)
{
    if (getDbProperty("type").toString() == "networkdisk") {
        // Wake the disk by listing the library. "--" keeps a path that
        // begins with "-" from being read as options.
        QProcess ls;
        ls.start("/bin/ls", QStringList {"--", getDbProperty("libraryPath").toString()});
        const bool finished = ls.waitForFinished(12000);
        if (!finished) {
            ls.kill();
            ls.waitForFinished();
        } else if (ls.exitStatus() == QProcess::NormalExit && ls.exitCode() != 0) {
            setAvailable(false);
            return QByteArray();
        }
    }
    QByteArray bytes;
    if (imageStore)
        imageStore->loadImage(imageId, bytes);
    return bytes;
}

QString SourceDb::makeMasterImageId(int imageId) const
{
    if (masterSourceId < 0) {
        qWarning() << "called makeMasterImageId while not connected!";
        return QString();
    }
    return QString("%1/%2").arg(masterSourceId).arg(imageId);
}

// --- the master's copy of the library

namespace {

// Only an integer answer decides: no answer, an error answer (both an
// invalid value) or any other kind of value says nothing.
bool integerAnswer(const QVariant& answer, int& value)
{
    switch (answer.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        bool ok = false;
        const qlonglong wide = answer.toLongLong(&ok);
        if (!ok || wide < INT_MIN || wide > INT_MAX)
            return false;
        value = int(wide);
        return true;
    }
    default:
        return false;
    }
}

}

void SourceDb::advanceStamp()
{
    ++stamp;
    // With changes still queued the master's copy is not yet current: the
    // stamp goes out once the queue is delivered.
    if (masterNode && inSyncFlag && !itemInFlight && syncList.isEmpty())
        masterNode->call("updateStampForSource", QVariantList {masterSourceId, stamp});
    setDbProperty("stamp", stamp);
    emit changed();
}

void SourceDb::emitShouldBeDeleted()
{
    QMetaObject::invokeMethod(this, "shouldBeDeleted", Qt::QueuedConnection);
}

QVariantMap SourceDb::trackDataToSync(int trackId)
{
    QVariantMap map = buildTrackAsMap(trackId);
    if (map.isEmpty()) {
        qWarning() << "failed to build track data for:" << trackId;
        return QVariantMap();
    }
    if (!map.contains("title") || !map.contains("url")) {
        qWarning() << "bad data for track:" << trackId << map;
        return QVariantMap();
    }
    map["source"] = masterSourceId;
    map["sourceId"] = trackId;
    return map;
}

void SourceDb::setMaster(QSharedPointer<Node> node)
{
    if (masterNode) {
        QObject::disconnect(masterNode.data(), nullptr, this, nullptr);
        disconnectFromMaster();
    }
    masterNode = node;
    if (node) {
        connect(node.data(), &Node::disconnected, this, &SourceDb::onMasterDisconnect);
        if (initialised)
            connectToMaster();
    }
}

void SourceDb::connectToMaster()
{
    if (!masterNode) {
        qWarning() << "SourceDb::connectToMaster: invalid master node:" << humanName();
        return;
    }
    online = false;
    inSyncFlag = false;
    reconnectOnCheck = false;
    if (!available) {
        if (masterNode->synchronousCall("isSourceDeleted", QVariantList {uuid.toString()})
                .toBool()) {
            qWarning() << "SourceDb::connectToMaster: OFFLINE source was deleted on master!"
                       << humanName();
            emitShouldBeDeleted();
        } else {
            qWarning() << "SourceDb::connectToMaster: source not available, won't connect:"
                       << humanName();
        }
        return;
    }
    const QVariant answer = masterNode->synchronousCall(
        "sourceBecomeOnline", QVariantList {Application::id().toString(), uuid.toString(), stamp});
    int id = 0;
    if (!integerAnswer(answer, id)) {
        // Unanswered is not unknown: proposing now could make the master
        // hold the library twice. Ask again at the next online check.
        qWarning() << "SourceDb::connectToMaster: no answer from the master, will retry:"
                   << humanName();
        masterSourceId = -1;
        reconnectOnCheck = true;
        return;
    }
    masterSourceId = id;
    if (id == -3)
        return;
    if (id == -2) {
        qWarning() << "SourceDb::connectToMaster: source was deleted on master!" << humanName();
        emitShouldBeDeleted();
        return;
    }
    if (id <= 0) {
        proposeToMaster();
        return;
    }
    online = true;
    // Known to the master: a stop after the proposal's answer may have left
    // the mark stored.
    if (acceptedStored)
        forgetAlreadyAccepted();
    masterNode->call("renameSourceOnMaster", QVariantList {masterSourceId, humanName()});
    const QVariant theirs = masterNode->synchronousCall("stampForSource", QVariantList {masterSourceId});
    if (theirs.toInt() == stamp)
        inSyncFlag = true;
    else
        beginResync();
}

void SourceDb::proposeToMaster()
{
    if (!masterNode) {
        qWarning() << "SourceDb::connectToMaster: invalid master node:" << humanName();
        return;
    }
    QVariantMap data = proposalData();
    const bool accepted = alreadyAccepted;
    if (alreadyAccepted) {
        data["already-accepted"] = true;
        alreadyAccepted = false;
    }
    const QVariant answer = masterNode->synchronousCall(
        "proposeSource", QVariantList {Application::id().toString(), uuid.toString(), data});
    int r = 0;
    if (!integerAnswer(answer, r)) {
        // No answer, an error answer or no integer is no refusal: removing
        // the library (and its file) for it would lose the user's library
        // to a slow master. The next online check connects again.
        qWarning() << "SourceDb::proposeToMaster: no usable answer to the proposal, will retry:"
                   << humanName();
        alreadyAccepted = accepted;
        masterSourceId = -1;
        reconnectOnCheck = true;
        return;
    }
    // Answered: the master has made up its mind about the library.
    forgetAlreadyAccepted();
    if (r > 0) {
        masterSourceId = r;
        qDebug() << "SourceDb::proposeToMaster: proposed source okay, local id is" << r;
        QTimer::singleShot(0, this, &SourceDb::connectToMaster);
    } else if (r == -2) {
        qWarning() << "SourceDb::proposeToMaster: proposed a source, but got should-delete, oh well";
        emitShouldBeDeleted();
    } else {
        qWarning() << "SourceDb::proposeToMaster: failed to propose source" << humanName() << "got"
                   << r;
        available = false;
        emitShouldBeDeleted();
    }
}

void SourceDb::confirmOnlineWithMaster()
{
    if (!masterNode || !available)
        return;
    if (reconnectOnCheck) {
        connectToMaster();
        return;
    }
    masterNode->callWithCallback("sourceConfirmOnline2", QVariantList {uuid.toString()}, this,
                                 "gotOnlineCheck");
}

void SourceDb::gotOnlineCheck(QVariant answer)
{
    if (!masterNode || answer.toBool())
        return;
    qWarning().noquote() << QString("\"%1\"").arg(humanName())
                         << "gotOnlineCheck: master reports us offline, will re-connect";
    connectToMaster();
}

void SourceDb::beginResync()
{
    if (!masterNode || !online)
        return;
    if (inSyncFlag)
        qWarning() << "logic error: beginResync while synchronized";
    if (inBatch) {
        resyncPending = true;
        return;
    }
    resyncPending = false;
    resyncing = true;
    masterNode->synchronousCall("beginResyncForSource", QVariantList {masterSourceId});
    qDeleteAll(syncList);
    syncList.clear();
    syncTotal = 0;
    buildResyncItems();
    if (!itemInFlight)
        emptySyncList();
    emit syncStatusChanged();
}

void SourceDb::endResync()
{
    ++stamp;
    setDbProperty("stamp", stamp);
    if (masterNode)
        masterNode->synchronousCall("endResyncForSource", QVariantList {masterSourceId, stamp});
    inSyncFlag = true;
    resyncing = false;
    syncTotal = 0;
    emit syncStatusChanged();
}

void SourceDb::abortResync()
{
    qWarning() << "Source aborting resync!";
    if (masterNode)
        masterNode->synchronousCall("abortResyncForSource", QVariantList {masterSourceId});
    resyncing = false;
    syncTotal = 0;
    inSyncFlag = false;
    emit syncStatusChanged();
}

void SourceDb::emptySyncList()
{
    paceTimer.stop();
    if (!masterNode || !online) {
        // The item in flight goes too: its answer, if one still comes,
        // must not start the queue again.
        int dropped = syncList.size();
        if (currentItem) {
            delete currentItem.data();
            ++dropped;
        }
        currentItem = nullptr;
        itemTimer.stop();
        qDeleteAll(syncList);
        syncList.clear();
        itemInFlight = false;
        // Whatever was not sent leaves the master's copy stale. The stamp
        // stored with each batch's rows (or still to be stored, for a batch
        // that is open) already differs from the master's, and so does that
        // of a library being resynced: the next connection resyncs.
        if (dropped > 0)
            emit changed();
        return;
    }
    if (syncList.isEmpty()) {
        itemInFlight = false;
        if (resyncing) {
            endResync();
        } else {
            qDebug() << "sync list empty outside resync, updating stamp";
            emit syncStatusChanged();
            // The batches' stamp advanced when they were committed.
            if (masterNode && inSyncFlag)
                masterNode->call("updateStampForSource", QVariantList {masterSourceId, stamp});
            emit changed();
        }
        return;
    }
    // An open batch's changes go out only once they are committed.
    if (inBatch && batchItems.contains(syncList.first())) {
        itemInFlight = false;
        return;
    }
    itemInFlight = true;
    SyncItem* item = syncList.takeFirst();
    currentItem = item;
    connect(item, &SyncItem::done, this, &SourceDb::delayedEmptySyncList);
    itemTimer.start(Settings::getValue<int>(Settings::SECTION_SOURCE + Settings::SYNC_ITEM_TIMEOUT));
    item->process();
}

void SourceDb::delayedEmptySyncList()
{
    if (sender() != currentItem.data())
        return;
    itemTimer.stop();
    currentItem = nullptr;
    paceTimer.start();
}

void SourceDb::onItemTimeout()
{
    qWarning() << "SourceDb: no answer from the master to a queued change, giving up the queue:"
               << humanName();
    // The item is deleted, so a late answer finds no receiver and starts
    // nothing: never two items in flight.
    if (currentItem)
        delete currentItem.data();
    currentItem = nullptr;
    itemInFlight = false;
    paceTimer.stop();
    if (resyncing)
        abortResync();
    qDeleteAll(syncList);
    syncList.clear();
    online = false;
    inSyncFlag = false;
    reconnectOnCheck = true;
    advanceStamp();
    emit syncStatusChanged();
}

void SourceDb::onMasterDisconnect()
{
    disconnectFromMaster();
}

void SourceDb::disconnectFromMaster()
{
    masterNode.clear();
    masterSourceId = -1;
    online = false;
    reconnectOnCheck = false;
    if (resyncing) {
        qWarning() << "sourceDb: disconnect in resync";
        abortResync();
    }
    emptySyncList();
    inSyncFlag = false;
}

void SourceDb::syncBatchEnded(bool committed)
{
    libraryPathCached = false;
    if (!committed) {
        // The rows are gone: a new track would go out as an empty map and a
        // deletion would drop a track the library still has.
        int discarded = 0;
        for (const QPointer<SyncItem>& item : qAsConst(batchItems)) {
            if (item && syncList.removeOne(item.data())) {
                delete item.data();
                ++discarded;
            }
        }
        syncTotal = qMax(0, syncTotal - discarded);
        batchItems.clear();
        changedInBatch = false;
        // A resync whose remaining items were held back by the batch ends now.
        if (resyncing && !itemInFlight)
            emptySyncList();
    } else {
        batchItems.clear();
        if (changedInBatch && !resyncPending && !itemInFlight) {
            emit syncStatusChanged();
            emptySyncList();
        }
        changedInBatch = false;
    }
    if (resyncPending)
        beginResync();
}
