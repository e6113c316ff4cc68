#pragma once

#include "ClientDb.h"
#include "DatabasePaths.h"
#include "DatabasePrivate.h"
#include "TableInfo.h"
#include "Platform.h"

#include <QDir>
#include <QVariantMap>
#include <QObject>

// The client's replica when a screen made one; else one of the screen's own
// in the folder of that name below the program's private cache folder,
// deleted with the owner. Open either way.
inline ClientDb* screenReplica(QObject* owner, const QString& folderName)
{
    ClientDb* db = ClientDb::instance();
    if (!db) {
        const QString folder = userCachedDataPath() + QLatin1Char('/') + folderName;
        QDir().mkpath(folder);
        setDatabaseDir(folder);
        db = new ClientDb;
        QObject::connect(owner, &QObject::destroyed, db, [db] { delete db; });
    }
    if (!db->inited())
        db->init();
    return db;
}

// Writes a row of the table by its columns' names unless the row is there.
inline void insertScreenRow(ClientDb* db, const char* table, qint64 rowid, const QVariantMap& values)
{
    DBase::DatabasePrivate* data = db->databasePrivate();
    const int tableId = data->idForTable(table);
    if (!data->selectFromTable(tableId, rowid).isEmpty())
        return;
    QStringList columns = data->tableInfo(tableId)->columns();
    if (data->tableInfo(tableId)->idIsRowid())
        columns.removeFirst();
    QList<QVariant> row;
    for (const QString& column : columns)
        row << values.value(column);
    db->insertTableRow(tableId, rowid, row);
}
