#pragma once

#include <QSqlDatabase>

// What the engine does to a connection before it trusts the file's tables.
namespace FileChecks {

// The file may be a master's, so it is outside input: no schema object of it
// may run functions with side effects, and no SQL may write to the file in
// ways that corrupt it (defensive mode), before anything reads its tables.
bool harden(const QSqlDatabase& db);

// Whether SQLite finds the file intact. The check reads the whole file;
// it runs with `pageCache` pages of cache.
bool intact(const QSqlDatabase& db, int pageCache);

}
