#pragma once

#include "ClientDb.h"
#include "DatabasePaths.h"
#include "Platform.h"

#include <QDir>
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
