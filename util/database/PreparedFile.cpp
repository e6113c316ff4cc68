/*
 * Checks a database file on a read-only connection of its own and keeps the results with the
 * identity the file had. of() does the work, and holdsFor() later tells whether the results still
 * apply to the file at a path.
 */
#include "PreparedFile.h"

#include "FileChecks.h"

#include <QAtomicInteger>
#include <QDebug>
#include <QSqlDatabase>

namespace {

// Gives each preparation its own connection name, also when several threads prepare files at once.
QAtomicInteger<quint64> preparations;

// Separate from of() so that the connection's handle is gone before removeDatabase() is called
// there.
void check(PreparedFile& prepared, const QString& connectionName, int pageCache, bool listNames,
           const std::function<QStringList(const QSqlDatabase&)>& fileCheck)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(prepared.path);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open()) {
        qWarning() << "Database: failed to open database for its check:" << prepared.path;
        return;
    }
    // The order matters: the connection is hardened before the check reads any table, and the
    // later steps run only on an intact file.
    prepared.intact = FileChecks::harden(db) && FileChecks::intact(db, pageCache);
    if (prepared.intact && fileCheck)
        prepared.lacking = fileCheck(db);
    if (prepared.intact && listNames)
        prepared.namesListed = LongNames::scan(db, prepared.longNames);
    db.close();
}

}

bool PreparedFile::holdsFor(const QString& filePath) const
{
    return intact && !identity.isNull() && filePath == path && FileIdentity::of(filePath) == identity;
}

void PreparedFile::movedTo(const QString& newPath)
{
    path = newPath;
    // A rename can alter the status change time, so the identity taken at the old path might no
    // longer match.
    identity = FileIdentity::of(newPath);
}

PreparedFile PreparedFile::of(const QString& path, int pageCache, bool listNames,
                              const std::function<QStringList(const QSqlDatabase&)>& fileCheck)
{
    PreparedFile prepared;
    prepared.path = path;
    prepared.identity = FileIdentity::of(path);
    if (prepared.identity.isNull())
        return prepared;
    const QString connectionName = QStringLiteral("prepare-%1").arg(preparations.fetchAndAddRelaxed(1));
    check(prepared, connectionName, pageCache, listNames, fileCheck);
    QSqlDatabase::removeDatabase(connectionName);
    // Written while it was read: what was read may not be the file now.
    if (FileIdentity::of(path) != prepared.identity)
        prepared = PreparedFile();
    return prepared;
}
