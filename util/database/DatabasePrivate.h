#pragma once

#include "ArtistRole.h"
#include "DBase.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTimer>
#include <QVariant>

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

    bool insertIntoTable(int tableId, qint64 rowid, const QList<QVariant>& values);
    bool updateTable(int tableId, qint64 rowid, const QList<QVariant>& values);
    bool deleteFromTable(int tableId, qint64 rowid);
    QList<QVariant> selectFromTable(int tableId, qint64 rowid);
    bool isRow(int tableId, qint64 rowid) const;

    static QString roleAsString(ArtistRole role);

    // The playlist of a source for its tag, added when there is none
    // (DBasePlaylists.cpp).
    int addPlaylist(const Database::Playlist& playlist);
    int playlistForTag(int source, QString tag);

    // The locked-database check of every failed statement: runs the fatal
    // hook once, after which the engine executes nothing more.
    void checkDatabaseLockedFailure(const QSqlError& error) const;
    bool halted() const { return m_halted; }

    QString connectionName;
    bool readOnly = false;
    bool inited = false;
    QSqlDatabase db;
    Transaction* batch = nullptr;
    QList<TableInfo*> tables;
    QMap<QString, int> tableIds;
    QTimer expiryTimer;
    QMap<QString, CachedArtist> artistCache;
    QMap<QByteArray, QSqlQuery*> queryCache;
    DBase::FatalErrorHook fatalErrorHook;

private:
    bool openConnection(const QString& path);
    bool hardenConnection();
    bool checkVersion(const QString& stored);
    bool refuseHalted(const char* operation, const QString& what) const;
    TableInfo* checkedTable(const char* operation, int tableId) const;

    mutable bool m_halted = false;
};
