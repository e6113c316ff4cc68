// SourceDb: opening and closing the library file, its tables, the overridables' defaults.
#include "SourceDb.h"

#include "AbstractSource.h"
#include "Application.h"
#include "ImageStoreBase.h"
#include "LibraryGeneration.h"
#include "Node.h"
#include "SourceDbKeys.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const READ_ONLY_PREFIX = "readOnly-";
const int HTTP_PORT = 50003;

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

    if (!readProperty(SourceDbKeys::ALREADY_ACCEPTED, value, found))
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

TrackFileIdentity SourceDb::fileIdentityForTrack(int) const
{
    return TrackFileIdentity();
}

void SourceDb::notifyFailedToOpenTrack(int trackId) const
{
    qWarning() << "SourceDb::notifyFailedToOpenTrack:" << trackId;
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
