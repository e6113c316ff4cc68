#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlError>
#include <QVariant>
#include <QVector>

struct sqlite3_stmt;

// SQLite's own calls for statements prepared through Qt's SQLite driver,
// where a write run for every row of a change set cannot afford the
// driver's bookkeeping. The values are bound and errors read as the driver
// binds and reports them, so a row stored either way is the same row.
namespace SqliteBinding {

// Buffers for texts bound as UTF-8, one per position, kept by the caller
// from one row to the next; each must stay untouched until the statement's
// step is done.
using TextBuffers = QVector<QByteArray>;

// The statement behind a prepared query's handle; null when it is none.
sqlite3_stmt* statement(const QVariant& handle);
// Binds the value at the 1-based position as the driver would (a null value
// as NULL, a byte array as a blob, text as UTF-16, numbers as numbers,
// anything else as its text); SQLite's result code.
int bind(sqlite3_stmt* statement, int position, const QVariant& value);
// The same, but a text of ASCII characters alone goes as its UTF-8 bytes,
// copied into the buffer: the same text once stored (a UTF-8 database
// would otherwise convert it, into memory of its own, at the step).
int bind(sqlite3_stmt* statement, int position, const QVariant& value, QByteArray& textBuffer);
// The driver's error for a statement that failed with the code.
QSqlError error(sqlite3_stmt* statement, int code);
// The error SQLite holds for the connection now, its (extended) code as
// the native error code; no error when it holds none. The driver's own
// errors of a transaction's end carry no code.
QSqlError connectionError(const QSqlDatabase& db);
// Whether a transaction is open on the connection. SQLite ends one itself
// on some errors (a full disk, an I/O error): there is nothing left to roll
// back then. True when the connection is no SQLite one (it cannot be told).
bool inTransaction(const QSqlDatabase& db);

}
