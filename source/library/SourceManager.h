#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>

#include <functional>

#include "BoundedMemo.h"
#include "TrackFileIdentity.h"

class AbstractSource;
class Node;
class NotificationCenter;
class SourceDb;

// The desktop source's registry of music library sources: one source per
// "*.sourcedb" file of the database directory, registered under its uuid
// text. Its invokable methods are what the client's library dialogs call
// over JSON-RPC; the HTTP providers look up track files and images through
// it. It keeps the master and connects every source to it. Main thread only.
class SourceManager : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<AbstractSource*()>;

    explicit SourceManager(QObject* parent = nullptr);
    ~SourceManager() override;

    // The kinds of library this program knows, by the "type" text of a
    // database or of the add-source data. A type without a factory is
    // unsupported. Registering a factory again replaces it; an empty one
    // removes the type.
    static void registerType(const QString& type, Factory factory);
    static QStringList registeredTypes();

    void init();
    void shutdown();
    void setMaster(QSharedPointer<Node> master);
    QSharedPointer<Node> master() const { return m_master; }

    bool hasSource(QString sourceUuid) const { return m_sources.contains(sourceUuid); }
    QByteArray localPathForTrack(QString sourceUuid, int trackId) const;
    // The file the track's import read (folder libraries), else invalid.
    TrackFileIdentity fileIdentityForTrack(QString sourceUuid, int trackId) const;
    void notifyFailedToOpenTrack(QString sourceUuid, int trackId) const;
    // The track was served from a file other than the one its scan read.
    void trackFileChanged(QString sourceUuid, int trackId) const;
    // The folder a library's tracks must lie in: its location when that is
    // a folder; empty when it is not (or the source is not registered).
    QString libraryFolder(QString sourceUuid) const;
    QByteArray dataForImage(int masterSourceId, int imageId, int size) const;
    AbstractSource* findSourceByMasterSourceId(int masterSourceId) const;
    AbstractSource* createByType(QString type);
    void addSource(AbstractSource* source);

    // A list of texts (a QStringList would travel as an opaque stream).
    Q_INVOKABLE QVariantList sources() const;
    Q_INVOKABLE QString findSource(QVariantMap query) const;
    Q_INVOKABLE QString addSource(QVariantMap data);
    Q_INVOKABLE void deleteSource(QString uuid);
    Q_INVOKABLE void deleteAllSources();
    Q_INVOKABLE void renameSource(QString uuid, QString name);
    Q_INVOKABLE QVariant sourceInfo(QString uuid) const;
    Q_INVOKABLE QVariant sourceSyncStatus(QString uuid) const;
    Q_INVOKABLE QVariant sourceImportReport(QString uuid);
    Q_INVOKABLE void sourceManualSync(QString uuid);
    Q_INVOKABLE void sourceSetManualSync(QString uuid, bool manual);
    Q_INVOKABLE bool willSourceSyncAutomatically(QString uuid) const;
    Q_INVOKABLE void sourceSetProperties(QString uuid, QVariantMap properties);
    Q_INVOKABLE QVariant statusReport() const;

private slots:
    void connectToMaster();
    void onMasterDisconnected();
    void onSourceSyncStatusChanged();
    void onSourceShouldBeDeleted();
    void checkSourcesOnline();
    void sourceStateChanged(QString uuid);
    void retryLockedFiles();

private:
    enum LibraryFileResult
    {
        LibraryFileLoaded,
        LibraryFileIgnored,
        LibraryFileLocked
    };
    // Opens and registers the library of one database file.
    LibraryFileResult loadLibraryFile(const QString& file);

    AbstractSource* source(const QString& uuid) const;
    // Whether a request naming this uuid that no library has is the first
    // since it was last asked for: a peer may ask for it again and again.
    bool isNewUnknownSource(const QString& uuid) const;
    // The registered uuid whose database is that object, compared by
    // address only (the object may be gone); empty when there is none.
    QString uuidOfDb(const QObject* db) const;
    void connectDb(SourceDb* db, bool withDeletion);

    QMap<QString, AbstractSource*> m_sources;
    QSharedPointer<Node> m_master;
    NotificationCenter* m_notifications = nullptr;
    QTimer m_onlineTimer;
    // Library files another process held locked at the start: opened in
    // the background once free, so that they hold up nothing else.
    QStringList m_lockedFiles;
    QTimer m_lockedRetry;
    // The uuids no library has that requests were refused for lately.
    mutable BoundedMemo<QString, bool> m_unknownSourcesLogged {1024};
};
