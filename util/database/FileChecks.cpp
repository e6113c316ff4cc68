#include "FileChecks.h"

#include <QDebug>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace FileChecks {

bool harden(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    sqlite3* connection = nullptr;
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        connection = *static_cast<sqlite3* const*>(handle.data());
    int defensive = 0;
    if (!connection || sqlite3_db_config(connection, SQLITE_DBCONFIG_DEFENSIVE, 1, &defensive) != SQLITE_OK
        || defensive != 1) {
        qWarning() << "Database: could not switch the connection to defensive mode";
        return false;
    }
    QSqlQuery pragma(db);
    if (!pragma.exec(QStringLiteral("PRAGMA trusted_schema=OFF"))) {
        qWarning() << "Database: could not distrust the file's schema:" << pragma.lastError().text();
        return false;
    }
    return true;
}

bool intact(const QSqlDatabase& db, int pageCache)
{
    // The check looks each row up in every index of its table, pages all
    // over the file: with a cache smaller than the one the connection keeps
    // afterwards it reads the same pages from the file again and again (a
    // 100,000-track replica: 0.84 s with 100 pages, 0.30 s with 1,000).
    QSqlQuery check(db);
    check.exec(QStringLiteral("PRAGMA cache_size=%1").arg(pageCache));
    check.setForwardOnly(true);
    return check.exec(QStringLiteral("PRAGMA integrity_check(1);")) && check.next()
        && check.value(0).toString() == QLatin1String("ok");
}

}
