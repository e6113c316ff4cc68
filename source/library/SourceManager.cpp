/*
 * Keeps the running program's music libraries in a map from uuid text to source object and joins
 * each one to the master node. Libraries enter the map from database files found by init(), from
 * retries of files that were locked, or from a client's addSource call, and leave it through
 * deleteSource or shutdown. Their databases do the actual delivery; this code hands them the
 * master, passes their status signals on to clients and finds them again by uuid, database address
 * or master id. The map owns its sources through plain pointers, so entries are taken out before
 * the objects are deleted.
 */
#include "SourceManager.h"

#include "AbstractSource.h"
#include "ITunesSource.h"
#include "JSONRPCServer.h"
#include "LibraryGeneration.h"
#include "LogQuote.h"
#include "MusicFolderSource.h"
#include "NetworkUtils.h"
#include "Node.h"
#include "NotificationCenter.h"
#include "SourceDb.h"
#include "StatusReport.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace {

// A library that became available again may wait up to this long, 10 seconds, before
// checkSourcesOnline hands it the master.
const int ONLINE_CHECK_MS = 10000;
// How often a library file that another process holds locked is tried again.
const int LOCKED_RETRY_MS = 1000;
// An empty text, not a null one: the answer is "", never null.
const QString EMPTY = QLatin1String("");

// The mutex guards the map: registerType, registeredTypes and createByType all take it before
// touching the factories.
struct TypeTable
{
    TypeTable();

    QMutex mutex;
    QMap<QString, SourceManager::Factory> factories;
};

// The kinds of library this program offers.
TypeTable::TypeTable()
{
    factories.insert("itunes", [] { return new ITunesSource; });
    factories.insert("musicfolder", [] { return new MusicFolderSource; });
}

// Removes a library's database file with the journal a crash may have left
// and the notes of the files its walks leave alone (a library given the
// same file name later must not leave those files alone).
void removeDbFile(const QString& file)
{
    // Callers pass the bare file name, as entryList or fileName() gives it; databasePath turns it
    // into the full path.
    const QString path = SourceDb::databasePath(file);
    QFile::remove(path);
    // A journal left beside a new database of the same name could be taken for that database's own
    // and rolled back into it.
    QFile::remove(path + "-journal");
    QFile::remove(SourceDb::databasePath(file + ".reading"));
    QFile::remove(SourceDb::databasePath(file + ".left-alone"));
}

// The add-source data as it may be logged: a share's password masked.
QVariantMap withoutPassword(QVariantMap data)
{
    // The map was passed by value, so masking changes only this copy and the caller still creates
    // the library with the real password.
    QVariantMap properties = data.value("properties").toMap();
    if (properties.contains("password")) {
        properties["password"] = QStringLiteral("****");
        data["properties"] = properties;
    }
    // The password may stand at the top level as well as among the properties, so both places are
    // masked.
    if (data.contains("password"))
        data["password"] = QStringLiteral("****");
    return data;
}

TypeTable& typeTable()
{
    // Built on the first call, which C++ makes thread-safe, so a type can be registered before any
    // manager exists.
    static TypeTable table;
    return table;
}

}

SourceManager::SourceManager(QObject* parent)
    : QObject(parent)
{
    // Both timers are only set up here: init() starts the online check, and the retry timer runs
    // only while some file is locked.
    m_onlineTimer.setInterval(ONLINE_CHECK_MS);
    connect(&m_onlineTimer, &QTimer::timeout, this, &SourceManager::checkSourcesOnline);
    m_lockedRetry.setInterval(LOCKED_RETRY_MS);
    connect(&m_lockedRetry, &QTimer::timeout, this, &SourceManager::retryLockedFiles);
}

// Deletes no library itself: m_sources holds plain pointers, and shutdown() is what frees them.
SourceManager::~SourceManager() = default;

void SourceManager::registerType(const QString& type, Factory factory)
{
    TypeTable& table = typeTable();
    QMutexLocker locker(&table.mutex);
    // An empty std::function tests as false, which is how a caller withdraws a type.
    if (factory)
        table.factories.insert(type, std::move(factory));
    else
        table.factories.remove(type);
}

QStringList SourceManager::registeredTypes()
{
    TypeTable& table = typeTable();
    QMutexLocker locker(&table.mutex);
    return table.factories.keys();
}

// Loads the libraries first and connects last, because a master given before init() met an empty
// map and reached no library. A file that can't be loaded doesn't stop the loop.
void SourceManager::init()
{
    StatusReport::registerReportable(this);
    m_notifications = NotificationCenter::instance();
    m_onlineTimer.start();

    const QDir dir = SourceDb::databaseDir();
    const QStringList files = dir.entryList(QStringList {QStringLiteral("*.sourcedb")},
                                            QDir::Files, QDir::Unsorted);
    for (const QString& file : files) {
        if (loadLibraryFile(file) == LibraryFileLocked)
            m_lockedFiles << file;
    }
    // Started only when needed; retryLockedFiles stops it again once the list is empty.
    if (!m_lockedFiles.isEmpty())
        m_lockedRetry.start();
    connectToMaster();
}

// Reads uuid and type from the file before creating anything, since the type decides which class
// opens it. Only the locked result is worth another try; an ignored file is not looked at again
// until the next init().
SourceManager::LibraryFileResult SourceManager::loadLibraryFile(const QString& file)
{
    bool locked = false;
    const QVariantMap props = SourceDb::peekProperties(file, {"uuid", "type"}, &locked);
    if (locked) {
        qWarning() << "SourceManager::init: library file is locked by another process, will "
                      "try again:"
                   << file;
        return LibraryFileLocked;
    }
    // A library whose creation was cut off (a kill, a power cut) never
    // got its properties: no start could ever use it.
    if (!props.contains("type") && SourceDb::isUnfinishedFile(file)) {
        qWarning() << "SourceManager::init: removing unfinished library file:" << file;
        removeDbFile(file);
        return LibraryFileIgnored;
    }
    if (!props.contains("uuid") || !props.contains("type")) {
        qWarning() << "missing uuid/type for:" << file << ", will ignore";
        return LibraryFileIgnored;
    }
    const QString uuid = props.value("uuid").toString();
    // Two files with the same uuid, such as a copied database, yield one library: the first one
    // loaded stays. The directory is listed unsorted, so which one that is isn't fixed.
    if (m_sources.contains(uuid))
        return LibraryFileIgnored;
    const QString type = props.value("type").toString();
    AbstractSource* source = createByType(type);
    if (!source) {
        qWarning() << "SourceManager::init: failed to create source for type:" << type
                   << "ignoring";
        return LibraryFileIgnored;
    }
    connectDb(source->db(), true);
    source->db()->init(file);
    m_sources.insert(uuid, source);
    // Follows every change to m_sources in this class; a new place that inserts or removes needs
    // it too.
    LibraryGeneration::advance();
    return LibraryFileLoaded;
}

void SourceManager::retryLockedFiles()
{
    // Works on a copy, because the loop puts files that are still locked back into m_lockedFiles.
    const QStringList files = m_lockedFiles;
    m_lockedFiles.clear();
    for (const QString& file : files) {
        switch (loadLibraryFile(file)) {
        case LibraryFileLocked:
            m_lockedFiles << file;
            break;
        case LibraryFileLoaded:
            qWarning() << "SourceManager: library file opened after its lock was released:"
                       << file;
            // It meets the master as the others did at the start.
            for (AbstractSource* s : qAsConst(m_sources)) {
                // loadLibraryFile returns only a result, so the new library is found again by its
                // file name. Without a master at this moment, it gets one from the next setMaster.
                if (s->db()->fileName() == file && m_master)
                    s->db()->setMaster(m_master);
            }
            break;
        case LibraryFileIgnored:
            break;
        }
    }
    if (m_lockedFiles.isEmpty())
        m_lockedRetry.stop();
}

void SourceManager::shutdown()
{
    // Stopped and emptied first, so that no retry loads a library after the others are gone.
    m_lockedRetry.stop();
    m_lockedFiles.clear();
    // The map is emptied before the objects are deleted: a signal raised during their destruction
    // then finds no uuid in uuidOfDb and is dropped, and no lookup returns a library that is half
    // destroyed.
    const QMap<QString, AbstractSource*> sources = m_sources;
    m_sources.clear();
    LibraryGeneration::advance();
    qDeleteAll(sources);
}

void SourceManager::setMaster(QSharedPointer<Node> master)
{
    // Without this, a late disconnected signal from the previous node would make
    // onMasterDisconnected drop the new one.
    if (m_master)
        QObject::disconnect(m_master.data(), nullptr, this, nullptr);
    m_master = master;
    if (m_master)
        connect(m_master.data(), &Node::disconnected, this, &SourceManager::onMasterDisconnected,
                Qt::UniqueConnection);
    connectToMaster();
}

AbstractSource* SourceManager::source(const QString& uuid) const
{
    return m_sources.value(uuid, nullptr);
}

QString SourceManager::uuidOfDb(const QObject* db) const
{
    // sender() is null when a slot is called directly and not through a signal.
    if (!db)
        return QString();
    for (auto it = m_sources.constBegin(); it != m_sources.constEnd(); ++it) {
        if (it.value()->db() == db)
            return it.key();
    }
    return QString();
}

// Libraries loaded from disk are connected with deletion and may ask for their own removal; those
// registered through either addSource are connected without it.
void SourceManager::connectDb(SourceDb* db, bool withDeletion)
{
    connect(db, &SourceDb::syncStatusChanged, this, &SourceManager::onSourceSyncStatusChanged);
    if (withDeletion)
        connect(db, &SourceDb::shouldBeDeleted, this, &SourceManager::onSourceShouldBeDeleted);
}

QByteArray SourceManager::localPathForTrack(QString sourceUuid, int trackId) const
{
    AbstractSource* s = source(sourceUuid);
    if (!s) {
        // A player may ask for many tracks of a library that is gone; only the first refusal for
        // its uuid is logged while the memo still holds it.
        if (isNewUnknownSource(sourceUuid))
            qWarning() << "SourceManager::localPathForTrack: failed to find source:"
                       << LogQuote::bounded(sourceUuid);
        return QByteArray();
    }
    return s->db()->filePathForTrack(trackId);
}

bool SourceManager::isNewUnknownSource(const QString& uuid) const
{
    if (m_unknownSourcesLogged.find(uuid))
        return false;
    // Asking has an effect, although the method is const: the first call for a uuid returns true
    // and records it, the second returns false. The memo is bounded, so a forgotten uuid counts as
    // new again.
    m_unknownSourcesLogged.insert(uuid, true);
    return true;
}

TrackFileIdentity SourceManager::fileIdentityForTrack(QString sourceUuid, int trackId) const
{
    AbstractSource* s = source(sourceUuid);
    return s ? s->db()->fileIdentityForTrack(trackId) : TrackFileIdentity();
}

void SourceManager::notifyFailedToOpenTrack(QString sourceUuid, int trackId) const
{
    AbstractSource* s = source(sourceUuid);
    // The request's refusal was logged when its path was asked for.
    if (!s)
        return;
    s->db()->notifyFailedToOpenTrack(trackId);
}

void SourceManager::trackFileChanged(QString sourceUuid, int trackId) const
{
    if (AbstractSource* s = source(sourceUuid))
        s->trackFileChanged(trackId);
}

QString SourceManager::libraryFolder(QString sourceUuid) const
{
    AbstractSource* s = source(sourceUuid);
    if (!s)
        return QString();
    const QString path = s->db()->libraryPath();
    // isDir() is also false for a path that no longer exists, so a missing folder gives the same
    // empty answer as a location that is a file.
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return QString();
    return path;
}

QByteArray SourceManager::dataForImage(int masterSourceId, int imageId, int size) const
{
    AbstractSource* s = findSourceByMasterSourceId(masterSourceId);
    if (!s) {
        qWarning() << "dataForImage: unknown source:" << masterSourceId;
        return QByteArray();
    }
    return s->dataForImage(imageId, size);
}

// The map is keyed by uuid, while this id is the one the master gave, so the sources are searched
// one by one.
AbstractSource* SourceManager::findSourceByMasterSourceId(int masterSourceId) const
{
    if (!m_master) {
        qWarning() << "SourceManager::findSourceByMasterId: not connected!";
        return nullptr;
    }
    // The master numbers its sources from 1; an unconnected library holds
    // -1, so a lower id would find one that the master never named.
    if (masterSourceId <= 0)
        return nullptr;
    for (AbstractSource* s : m_sources) {
        if (s->masterSourceId() == masterSourceId)
            return s;
    }
    return nullptr;
}

// Returns a new, unregistered source that the caller must register or delete, or null for an
// unsupported type.
AbstractSource* SourceManager::createByType(QString type)
{
    Factory factory;
    {
        TypeTable& table = typeTable();
        QMutexLocker locker(&table.mutex);
        // The factory is copied out and run after the lock is released; one that used the type
        // table itself would otherwise block on the mutex, which is not recursive.
        factory = table.factories.value(type);
    }
    AbstractSource* s = factory ? factory() : nullptr;
    if (!s)
        qWarning() << "SourceManager::createByType: unsupported:" << LogQuote::bounded(type);
    return s;
}

// Takes ownership only when it registers the source; a duplicate uuid leaves the object with the
// caller. No master is set here: that is left to connectToMaster or a later checkSourcesOnline.
void SourceManager::addSource(AbstractSource* source)
{
    if (!source)
        return;
    const QString uuid = source->uuid().toString();
    if (m_sources.contains(uuid)) {
        qWarning() << "source already registered:" << LogQuote::bounded(source->name());
        return;
    }
    connectDb(source->db(), false);
    m_sources.insert(uuid, source);
    LibraryGeneration::advance();
}

QVariantList SourceManager::sources() const
{
    QVariantList list;
    for (const QString& uuid : m_sources.keys())
        list << uuid;
    return list;
}

QString SourceManager::findSource(QVariantMap query) const
{
    // When several libraries match, the first in uuid order wins, since QMap iterates by key.
    for (auto it = m_sources.constBegin(); it != m_sources.constEnd(); ++it) {
        if (it.value()->matchesQuery(query))
            return it.key();
    }
    qWarning() << "findSource: didn't match:" << LogQuote::of(query);
    return EMPTY;
}

QString SourceManager::addSource(QVariantMap data)
{
    // A library shares this computer's folders: only this computer's own
    // client adds one. Renaming, syncing and removing are asked from anywhere.
    const QHostAddress caller = JSONRPCServer::callerAddress();
    if (!caller.isNull() && !isAddressOfThisComputer(caller)) {
        qWarning() << "SourceManager::addSource: refused for a caller on another computer:"
                   << caller.toString();
        return EMPTY;
    }
    // A client repeating its call after a lost answer gets the library the
    // first call made, not a second one of the same folder.
    for (auto it = m_sources.constBegin(); it != m_sources.constEnd(); ++it) {
        if (it.value()->holdsLibraryOf(data)) {
            qWarning() << "SourceManager::addSource: library already added:" << it.key();
            return it.key();
        }
    }
    const QString type = data.value("type").toString();
    AbstractSource* s = createByType(type);
    if (!s) {
        qWarning() << "SourceManager::addSource: failed to create source for type:"
                   << LogQuote::bounded(type);
        return EMPTY;
    }
    // Checked before createWithData, so that a refusal here has no database file to clean up.
    if (!m_master) {
        qWarning() << "SourceManager::addSource: not online with master, abandoning";
        delete s;
        return EMPTY;
    }
    qDebug() << "SourceManager::addSource:" << LogQuote::of(withoutPassword(data));
    // The user has accepted the library by adding it: the mark, and the
    // properties the client gave with it (a share's credentials), are
    // stored in the transaction that writes the new library, so that a
    // stop right after leaves it whole.
    s->db()->setAlreadyAccepted();
    if (!s->db()->createWithData(data)) {
        qWarning() << "SourceManager::addSource: createWithData failed";
        // A file it began is under a name that was free: no other library's.
        const QString file = s->db()->fileName();
        // The file name is read before this because the database can't be reached through the
        // source afterwards; the file is removed once the object is gone.
        delete s;
        if (!file.isEmpty())
            removeDbFile(file);
        return EMPTY;
    }
    const QString uuid = s->uuid().toString();
    if (s->uuid().isNull() || m_sources.contains(uuid)) {
        // A new file always has a uuid of its own; anything else would
        // replace a registered library.
        qWarning() << "SourceManager::addSource: created source has no new uuid:" << uuid;
        const QString file = s->db()->fileName();
        delete s;
        if (!file.isEmpty())
            removeDbFile(file);
        return EMPTY;
    }
    connectDb(s->db(), false);
    m_sources.insert(uuid, s);
    LibraryGeneration::advance();
    // Comes after the insert: setMaster may start a resync, and its syncStatusChanged reaches
    // clients only if uuidOfDb finds the library in the map.
    s->db()->setMaster(m_master);
    return uuid;
}

void SourceManager::deleteSource(QString uuid)
{
    AbstractSource* s = source(uuid);
    if (!s) {
        qWarning() << "non-existant source to delete";
        return;
    }
    // Taken off the master first: without one the database's emptySyncList discards its queue, so
    // no queued change follows the deletion call below.
    s->db()->setMaster(QSharedPointer<Node>());
    if (m_master)
        m_master->call("deleteSourceByUUID", QVariantList {uuid});
    s->postDeleteSource();
    const QString file = s->db()->fileName();
    // Out of the map before the delete, so that signals raised by the destructor no longer lead to
    // this source.
    m_sources.remove(uuid);
    LibraryGeneration::advance();
    delete s;
    if (!file.isEmpty())
        removeDbFile(file);
}

void SourceManager::deleteAllSources()
{
    // The keys are copied because deleteSource removes entries from the map during the loop.
    const QStringList uuids = m_sources.keys();
    for (const QString& uuid : uuids)
        deleteSource(uuid);
}

void SourceManager::renameSource(QString uuid, QString name)
{
    if (AbstractSource* s = source(uuid))
        s->rename(name);
}

QVariant SourceManager::sourceInfo(QString uuid) const
{
    AbstractSource* s = source(uuid);
    return s ? QVariant(s->info()) : QVariant();
}

// Answers with state, first number and second number. In state 2 these are the items still queued
// and the total: 30 left of 100 gives [2, 30, 100]. An idle library gives [0, -1, -1], an unknown
// one an invalid QVariant.
QVariant SourceManager::sourceSyncStatus(QString uuid) const
{
    AbstractSource* s = source(uuid);
    if (!s)
        return QVariant();
    const SourceDb* db = s->db();
    const int state = db->progressState();
    QPair<int, int> progress(-1, -1);
    if (state == 1)
        progress = db->importProgress();
    else if (state == 2)
        progress = db->resyncProgess();
    return QVariantList {state, progress.first, progress.second};
}

QVariant SourceManager::sourceImportReport(QString uuid)
{
    AbstractSource* s = source(uuid);
    return s ? s->importReportData() : QVariant();
}

void SourceManager::sourceManualSync(QString uuid)
{
    AbstractSource* s = source(uuid);
    if (!s) {
        qWarning() << "SourceManager::sourceManualSync: failed to find source for uuid:"
                   << LogQuote::bounded(uuid);
        return;
    }
    s->triggerManualSync();
}

void SourceManager::sourceSetManualSync(QString uuid, bool manual)
{
    AbstractSource* s = source(uuid);
    if (!s) {
        qWarning() << "SourceManager::sourceSetManualSync: unknown source"
                   << LogQuote::bounded(uuid);
        return;
    }
    // The client speaks of manual syncing and the source of automatic, hence the negation: manual
    // true turns automatic syncing off.
    s->setAutomaticSync(!manual);
}

bool SourceManager::willSourceSyncAutomatically(QString uuid) const
{
    AbstractSource* s = source(uuid);
    if (!s) {
        qWarning() << "SourceManager::willSourceSyncAutomatically: unknown source"
                   << LogQuote::bounded(uuid);
        return false;
    }
    return s->willSyncAutomatically();
}

void SourceManager::sourceSetProperties(QString uuid, QVariantMap properties)
{
    QList<AbstractSource*> targets;
    // An empty uuid addresses every registered library, whereas an unknown one changes nothing.
    if (uuid.isEmpty()) {
        targets = m_sources.values();
    } else if (AbstractSource* s = source(uuid)) {
        targets << s;
    } else {
        qWarning() << "sourceSetProperties: unknown source" << LogQuote::bounded(uuid);
        return;
    }
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it) {
        for (AbstractSource* s : qAsConst(targets))
            s->setProperty(it.key(), it.value());
    }
}

QVariant SourceManager::statusReport() const
{
    QVariantMap map;
    map["label"] = "SourceManager";
    // One entry per library, uuid to name, beside the fixed label.
    for (auto it = m_sources.constBegin(); it != m_sources.constEnd(); ++it)
        map[it.key()] = it.value()->name();
    return map;
}

// Runs from both init() and setMaster, since either may come first; without a master it does
// nothing.
void SourceManager::connectToMaster()
{
    if (!m_master)
        return;
    for (AbstractSource* s : qAsConst(m_sources))
        s->db()->setMaster(m_master);
    m_master->addSubscriber(this);
}

void SourceManager::onMasterDisconnected()
{
    // Drops only the manager's own reference. Until setMaster brings another, addSource and
    // lookups by master id refuse.
    m_master.reset();
}

void SourceManager::onSourceSyncStatusChanged()
{
    const QString uuid = uuidOfDb(sender());
    // Covers a database that is not registered yet or no longer, and signals that arrive before
    // init() has fetched the notification center.
    if (uuid.isEmpty() || !m_notifications)
        return;
    // Carries only the uuid; the state and the numbers come from sourceSyncStatus.
    m_notifications->notify("sourceSyncStatus", QVariantList {uuid});
}

void SourceManager::onSourceShouldBeDeleted()
{
    const QString uuid = uuidOfDb(sender());
    if (!uuid.isEmpty())
        deleteSource(uuid);
}

void SourceManager::checkSourcesOnline()
{
    // A check may reconnect a library, which can delete another (queued):
    // walk a copy.
    const QList<AbstractSource*> sources = m_sources.values();
    for (AbstractSource* s : sources) {
        SourceDb* db = s->db();
        // A library that went offline (its folder gone) let go of the
        // master; once available again it gets it back, or it would stay
        // offline until a master was found anew.
        if (m_master && db->isAvailable() && !db->master()) {
            db->setMaster(m_master);
            // A library that was just handed the master isn't asked to confirm it in the same
            // pass; that waits for the next one.
            continue;
        }
        db->confirmOnlineWithMaster();
    }
}

void SourceManager::sourceStateChanged(QString uuid)
{
    AbstractSource* s = source(uuid);
    if (!s)
        return;
    // Null first, then the current master, so the library goes through letting go and connecting
    // anew. If the manager has no master, it ends up with none.
    s->db()->setMaster(QSharedPointer<Node>());
    s->db()->setMaster(m_master);
}
