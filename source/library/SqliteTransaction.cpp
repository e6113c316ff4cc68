/*
 * Reads the transaction state from SQLite's own handle, borrowed from the Qt driver.
 */
#include "SqliteTransaction.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

bool sqliteTransactionOpen(const QSqlDatabase& connection)
{
    const QVariant handle = connection.driver() ? connection.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return true;
    sqlite3* sqlite = *static_cast<sqlite3* const*>(handle.data());
    // Autocommit reads 0 while a transaction is open; a null handle counts as open.
    return !sqlite || sqlite3_get_autocommit(sqlite) == 0;
}
