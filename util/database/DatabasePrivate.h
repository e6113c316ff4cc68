#pragma once

#include "ArtistRole.h"
#include "DBase.h"
#include "LongNameKeeper.h"
#include "PreparedFile.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QVector>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class TableInfo;
class Transaction;

// The engine under DBase: the connection, the table list with its row
// access by table id, the prepared-query cache and the artist cache.
class DBase::DatabasePrivate
{
public:
    struct CachedArtist
    {
        int id = 0;
        bool used = false;
        bool performer = false;
        bool composer = false;
        bool conductor = false;
    };

    explicit DatabasePrivate(const QString& connectionName);
    ~DatabasePrivate();

    bool init();
    bool shutdown();
    void internalShutdown();

    QString initVersionTable();
    void initTables();

    bool runQuery(const QString& sql);
    bool evalQuery(QSqlQuery& q) const;
    bool evalSelect1(QSqlQuery& q) const;
    QSqlQuery* getQuery(const QByteArray& key, const QString& sql);

    QVariant getDbProperty(const QString& key) const;
    void setDbProperty(const QString& key, const QVariant& value);
    bool haveDbProperty(const QString& key) const;

    void expireCaches();

    int idForTable(const char* name) const;
    int idForTable(const QString& name) const;
    int tableCount() const;
    TableInfo* tableInfo(int tableId) const;

    // The values are those of the list from `firstValue` on (TableInfo).
    bool insertIntoTable(int tableId, qint64 rowid, const QList<QVariant>& values,
                         int firstValue = 0);
    bool updateTable(int tableId, qint64 rowid, const QList<QVariant>& values,
                     int firstValue = 0);
    bool deleteFromTable(int tableId, qint64 rowid);
    QList<QVariant> selectFromTable(int tableId, qint64 rowid);
    bool isRow(int tableId, qint64 rowid) const;
    bool existingRows(int tableId, const QVector<qint64>& rowids, QVector<qint64>& found) const;

    static QString roleAsString(ArtistRole role);

    // Tracks, artists, genres and albums (DBaseTracks.cpp).
    int addTrack(const Database::Track& track);
    int addTrackFromMap(QVariantMap values);
    bool updateTrack(int track, QVariantMap values);
    int trackForSourceId(int source, int sourceId);
    void setTrackAlbum(int track, int album);
    int addAlbum(const Database::Album& album);
    void updateAlbum(const Database::Album& album, int id);
    int addGenre(const QString& name);
    int artistForName(const QString& name, ArtistRole role);
    void translateTrackData(QVariantMap& values);
    void translateArtist(QVariantMap& values, const QString& key, ArtistRole role);
    void validateArtistRole(CachedArtist& artist, ArtistRole role);
    void doMarkArtistAsRole(int id, ArtistRole role);
    // Whether every key is a value column of the track table; warns for the
    // first one that is not.
    static bool checkTrackColumns(const char* operation, const QVariantMap& values);

    // Per-user track data (DBaseUserTracks.cpp).
    void createUserTrack(int user, int track);

    // The playlist of a source for its tag, added when there is none
    // (DBasePlaylists.cpp).
    int addPlaylist(const Database::Playlist& playlist);
    int playlistForTag(int source, QString tag);

    // The locked-database check of every failed statement: runs the fatal
    // hook once, after which the engine executes nothing more.
    void checkDatabaseLockedFailure(const QSqlError& error) const;
    // Keeps the error of a failed statement as the last failure, then runs
    // the locked-database check.
    void noteFailure(const QSqlError& error) const;
    bool halted() const { return m_halted; }

    QString connectionName;
    bool readOnly = false;
    bool inited = false;
    // The file the open connection was opened on.
    QString openedPath;
    QSqlDatabase db;
    Transaction* batch = nullptr;
    QList<TableInfo*> tables;
    QMap<QString, int> tableIds;
    QTimer expiryTimer;
    QMap<QString, CachedArtist> artistCache;
    QMap<QByteArray, QSqlQuery*> queryCache;
    DBase::FatalErrorHook fatalErrorHook;
    // The error of the last statement (or commit) that failed, for the
    // replication to tell this computer's disk from the master's data.
    mutable QSqlError lastFailure;
    // What a file that was there before the opening must hold: it names
    // what the open file lacks (nothing: it may be used). Run after the
    // integrity check, before the opening writes anything to the file; a
    // file that lacks something is refused like a corrupt one.
    std::function<QStringList(const QSqlDatabase&)> fileCheck;
    // Whether the connection lists the file's long names (LongNames.h): a
    // replica's. Any other has the list's table, empty.
    bool listsLongNames = false;
    LongNameKeeper longNameKeeper;

    // The check of the file the next init opens, made ahead: used if the
    // file is still as it was then.
    void adoptPrepared(const PreparedFile& prepared);
    // After a batch was rolled back.
    void rolledBack();

private:
    bool openConnection(const QString& path);
    bool installLongNames(const PreparedFile& prepared);
    bool checkVersion(const QString& stored);
    bool refuseHalted(const char* operation, const QString& what) const;
    TableInfo* checkedTable(const char* operation, int tableId) const;

    mutable bool m_halted = false;
    // The file the last opening checked, as it was when this engine closed
    // it, or as adoptPrepared was given it; empty while a connection is open
    // or after a failed opening.
    PreparedFile m_prepared;
};
