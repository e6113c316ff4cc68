#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVector>

// SQLite reads a text value whole whenever a statement touches it, even for
// substr: a 50 MB title costs a second for every statement that shows it.
// The names of a replica longer than what is ever shown are therefore found
// once, off the GUI thread where the replica is opened after a clone, and
// their shown start is kept in a table of the connection's own temporary
// database, `long_name`. The statements that show names (REPLICA_NAME_SQL in
// ReplicaText.h) take a name from there when it is listed, so that they never
// read the long value. LongNameKeeper keeps the table in step with the rows
// the replica's change sets write. The replica file itself is not changed.
namespace LongNames {

// A name longer than the shown start: its table, its row and that start
// (the column's first SHOWN_CHARACTERS characters, as substr gives them).
struct Entry
{
    QString table;
    qint64 rowid = 0;
    QVariant start;
};
using List = QVector<Entry>;

// As many characters as REPLICA_NAME_SQL selects.
constexpr int SHOWN_CHARACTERS = 512;

// The column of a table's shown name; empty for a table without one.
QString nameColumnOf(const QString& table);

// The names in the file on that connection that are longer than their
// shown start. Reads every name; meant for a thread of its own. False when a
// statement failed (tables the file lacks are skipped).
bool scan(const QSqlDatabase& db, List& found);

// Makes the connection's `long_name` table (empty), which every statement
// with REPLICA_NAME_SQL reads. Any database the engine opens has it.
bool createTable(const QSqlDatabase& db);

// Fills `long_name` with the list.
bool install(const QSqlDatabase& db, const List& names);

// What `long_name` holds now, to be installed again on the same file.
List current(const QSqlDatabase& db);

}
