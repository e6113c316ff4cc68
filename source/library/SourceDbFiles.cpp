// SourceDb: the database directory, free file names, and peeks into files not open.
#include "SourceDb.h"

#include "Application.h"
#include "Settings.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace {

const int MAX_NAME_NUMBER = 999;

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
