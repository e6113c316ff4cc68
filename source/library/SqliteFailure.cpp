#include "SqliteFailure.h"

#include <QSqlError>

#include <sqlite3.h>

SqliteFailure SqliteFailure::of(const QSqlError& error)
{
    SqliteFailure failure;
    failure.cause = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    bool numeric = false;
    // Extended result codes keep the primary code in their low byte.
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
    failure.diskFull = numeric && code == SQLITE_FULL;
    return failure;
}
