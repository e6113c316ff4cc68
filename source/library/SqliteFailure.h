#pragma once

#include <QString>

class QSqlError;

// Why SQLite failed a statement, as a library's import report tells it: in
// SQLite's own words ("database or disk is full"), and whether the disk (or
// the file's own size limit) was full, which freeing space mends.
struct SqliteFailure
{
    QString cause;
    bool diskFull = false;

    static SqliteFailure of(const QSqlError& error);
};
