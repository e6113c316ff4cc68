#pragma once

#include <QSql>
#include <QVariant>

struct sqlite3_stmt;

// Reading the rows of a statement run through Qt's SQLite driver with
// SQLite's own calls, for results read whole into memory: the driver turns
// every text into UTF-16 inside SQLite, one code unit at a time, which for a
// library of 100,000 tracks costs as much as running the query. Every value
// comes out as the driver gives it, type and all.
namespace SqliteRows {

// The value of the statement's current row at the 0-based column, as the
// driver reads it under the query's numerical precision policy.
QVariant value(sqlite3_stmt* statement, int column, QSql::NumericalPrecisionPolicy policy);

}
