#pragma once

#include <QByteArray>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSharedPointer>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>
#include <QVariant>
#include <QVariantMap>

#include "PreparedImage.h"
#include "TrackFileIdentity.h"

#include <functional>

class AbstractSource;
class ImageStoreBase;
class Node;
class SyncItem;
class QDir;
class QSqlError;
class QSqlQuery;

// The base of a music library's own database file ("*.sourcedb" in the
// database directory): two connections to the file (one read-write, one
// read-only), the tables every library has, the library's properties, its
// import as one batch update, and its artwork through an image store.
// Subclasses add their columns and tables and build the maps sent to the
// master. Everything runs on the main thread. The definition is split by
// concern across SourceDb*.cpp (files, properties, queries, changes, images,
// the master link and the delivery to it).
class SourceDb : public QObject
{
    Q_OBJECT
public:
    // One change waiting to be sent to the master.
    using SyncItem = ::SyncItem;

    explicit SourceDb(AbstractSource* source);
    ~SourceDb() override;

    virtual bool createWithData(QVariantMap data) = 0;
    virtual bool init(QString fileName);
    virtual void setAlreadyAccepted();
    virtual int numTracks() const;
    virtual QByteArray filePathForTrack(int trackId) const = 0;
    // The file a track's import read, where the kind keeps it (invalid
    // otherwise).
    virtual TrackFileIdentity fileIdentityForTrack(int trackId) const;
    virtual void notifyFailedToOpenTrack(int trackId) const;
    virtual QString humanName() const;
    virtual void rename(QString name);
    virtual int progressState() const;
    virtual QPair<int, int> importProgress() const;
    virtual void createTables();
    virtual QString extraTrackColumnsSQL();
    virtual QString extraPlaylistColumnsSQL();
    virtual QString extraImageColumnsSQL();
    virtual QVariantMap buildTrackAsMap(int trackId) = 0;
    virtual QVariantMap buildPlaylistAsMap(int playlistId);
    virtual void buildResyncItems();
    virtual QVariantMap proposalData() = 0;

    void postInit();
    void setImageStore(ImageStoreBase* store);
    ImageStoreBase* getImageStore() const { return imageStore; }

    // The database directory (setting database/path; the program's folder
    // when that names no folder) and a file's absolute path in it.
    static QDir databaseDir();
    static QString databasePath(QString const& fileName);
    static bool checkCandidateDbName(QString fileName);
    // The properties of a file, read without opening it for writing and
    // without waiting for another process's lock: a locked file gives an
    // empty map and sets `locked`.
    static QVariantMap peekProperties(QString fileName, QStringList keys,
                                      bool* locked = nullptr);
    // True for a database file whose creation never ended: no properties
    // table, or neither a type nor a name and no tracks. False when it
    // can't be read.
    static bool isUnfinishedFile(QString fileName);

    QVariant getDbProperty(QString key) const;
    void setDbProperty(QString key, QVariant value);
    QString libraryPath() const;
    void setLibraryPath(QString const& path);
    QString NASusername() const;
    QString NASpassword() const;
    bool isManualSync() const;
    void setManualSync(bool on);

    bool runQuery(QString sql);
    // Runs the writes as one transaction: false, with nothing of them kept,
    // when it could not begin or commit.
    bool writeInOneTransaction(std::function<void()> const& writes);
    bool evalQuery(QSqlQuery& query) const;
    bool evalSelect1(QSqlQuery& query) const;
    bool evalSelectN(QSqlQuery& query) const;
    QVariantMap readTrackColumns(int trackId, QStringList columns);

    // False when no batch could be begun (one is open, or the transaction
    // did not begin): the caller must not write as if it had one.
    bool beginBatchUpdate();
    // False when there was no batch or it did not commit; a failed commit
    // is rolled back, so the file keeps what it had before the batch.
    bool endBatchUpdate();
    void abortBatchUpdate();
    bool isInBatch() const { return inBatch; }
    // False once a statement of the open batch update failed (a full disk,
    // any error): SQLite may already have rolled the batch's transaction
    // back, so nothing more is written on the read-write connection until
    // the batch ends, and then it is rolled back, never committed.
    bool batchIntact() const;
    // What made the last batch update fail: its first failed statement's
    // error, and how many statements failed or were not run; empty and 0
    // once a batch commits.
    QString lastBatchError() const { return lastFailure.error; }
    int lastBatchFailures() const { return lastFailure.count; }
    // The same failure as the import report tells it: SQLite's own words,
    // and whether the disk was full.
    QString lastBatchCause() const { return lastFailure.cause; }
    bool lastBatchDiskFull() const { return lastFailure.diskFull; }

    void deleteTrack(int trackId);
    void deletePlaylist(int playlistId);
    void changedTrack(int trackId);
    void changedPlaylist(int playlistId);

    void setAvailable(bool on);
    bool isAvailable() const { return available; }
    bool isSyncing() const;
    bool inSync() const;
    QPair<int, int> resyncProgess() const;

    int addImage(PreparedImage const& image);
    QByteArray imageData(int imageId, int size);
    QString makeMasterImageId(int imageId) const;

    // The master's copy of the library.
    void setMaster(QSharedPointer<Node> node);
    QSharedPointer<Node> master() const { return masterNode; }
    void proposeToMaster();
    void endResync();
    void abortResync();
    QVariantMap trackDataToSync(int trackId);

    QUuid const& getUuid() const { return uuid; }
    int getStamp() const { return stamp; }
    int getMasterSourceId() const { return masterSourceId; }
    QString fileName() const { return name; }
    AbstractSource* getSource() const { return source; }
    QSqlDatabase& database() { return db; }
    QSqlDatabase& readOnlyDatabase() { return roDb; }

public slots:
    void confirmOnlineWithMaster();

protected slots:
    void connectToMaster();
    void disconnectFromMaster();

private slots:
    void emptySyncList();
    void delayedEmptySyncList();
    void onMasterDisconnect();
    void beginResync();
    void gotOnlineCheck(QVariant answer);
    void onItemTimeout();

signals:
    void changed();
    void syncStatusChanged();
    void shouldBeDeleted();

protected:
    void dataChanged();

    // Stores the accepted mark set by setAlreadyAccepted(), in the write
    // that is open; the mark goes once the master has answered a proposal.
    void storeAlreadyAccepted();
    void forgetAlreadyAccepted();

    // The first free "<stem><n>.sourcedb" in the database directory, n from
    // 0 to 999; empty when all are taken.
    static QString freeDbName(QString const& stem);
    // init() of a library kind whose tracks have a bitrate (added to files
    // made before it had one) and whose artwork is kept in the database.
    bool initWithDbImages(QString const& fileName);
    // Opens an image store of the type ("DB", "FS", ...) for the library's
    // artwork; false, with none set, when it does not open.
    bool attachImageStore(QString const& type);
    // The URL the players fetch the track from: the host's id, the track
    // server's port, the library's uuid, the track id and the extension of
    // the track's file.
    QString trackUrl(int trackId, QString const& filePath) const;

    QSqlDatabase roDb;
    QSqlDatabase db;
    QUuid uuid;
    bool alreadyAccepted = false;
    AbstractSource* source;
    bool initialised = false;
    bool resyncing = false;
    // A count: changes queued before any resync add up from 0, not from -1.
    int syncTotal = 0;
    int stamp = -1;
    QString name;
    bool available = false;
    bool online = false;
    bool inBatch = false;
    bool changedInBatch = false;
    bool resyncPending = false;
    bool manualSync = false;
    QList<SyncItem*> syncList;
    bool itemInFlight = false;
    bool inSyncFlag = false;
    QSharedPointer<Node> masterNode;
    int masterSourceId = -1;
    ImageStoreBase* imageStore = nullptr;

private:
    bool readProperty(QString const& key, QVariant& value, bool& found) const;
    bool writeProperty(QString const& key, QVariant const& value);
    bool exec(QSqlDatabase& connection, QString const& sql);
    void closeConnections();

    void syncBatchEnded(bool committed);
    void advanceStamp();
    void goOffline();
    void queue(SyncItem* item);
    void emitShouldBeDeleted();

    // The item sent and not yet answered, the items an open batch queued,
    // the 5 ms pause between items and the wait for an item's answer.
    QPointer<SyncItem> currentItem;
    QList<QPointer<SyncItem>> batchItems;
    QTimer paceTimer;
    QTimer itemTimer;
    // The master gave no usable answer (a proposal or an item): the next
    // online check connects again rather than asking.
    bool reconnectOnCheck = false;

    // The open batch update's failed and refused statements, and those of
    // the last batch that failed.
    struct BatchFailure
    {
        int count = 0;
        QString error;
        QString statement;
        QString cause;
        bool diskFull = false;
    };
    void noteBatchFailure(QSqlError const& error, QString const& statement) const;
    void noteBatchFailure(QString const& error, QString const& statement, QString const& cause,
                          bool diskFull) const;
    // The image store's statements failed since `before` (its count then).
    void noteImageStoreFailures(int before) const;
    void rollBackBatch();
    void reportBatchFailure();
    mutable BatchFailure batchFailure;
    BatchFailure lastFailure;

    bool tablesFailed = false;
    bool acceptedStored = false;
    mutable bool libraryPathCached = false;
    mutable QString cachedLibraryPath;
    QString roConnectionName;
    QString rwConnectionName;
};
