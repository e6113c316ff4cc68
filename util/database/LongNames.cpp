/*
 * Finds the long names of a file and carries them between connections. scan() reads them from the
 * main database into a list, install() puts a list into a connection's temporary table, and
 * current() reads that table back into a list that install() accepts again. The fixed table of
 * name columns decides which tables take part, and its entries are what the statements here are
 * built from.
 */
#include "LongNames.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// The name column of each table whose names the views show.
struct NameColumn
{
    const char* table;
    const char* column;
};
const NameColumn NAME_COLUMNS[] = {
    {"track", "title"},  {"album", "title"},   {"artist", "name"}, {"genre", "name"},
    {"playlist", "name"}, {"source", "name"}, {"user", "name"},   {"streamed", "title"},
};

bool run(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    qWarning().noquote() << "LongNames:" << query.lastError().text();
    return false;
}

// Whether the file has that column: one it lacks has no names to list.
bool hasColumn(const QSqlDatabase& db, const NameColumn& name)
{
    // Preparing compiles the statement without running it, which fails if the table or the column
    // does not exist; no row is read.
    QSqlQuery probe(db);
    return probe.prepare(QStringLiteral("SELECT %1 FROM main.%2 LIMIT 0")
                             .arg(QLatin1String(name.column), QLatin1String(name.table)));
}

}

namespace LongNames {

QString nameColumnOf(const QString& table)
{
    // The match is exact, case included, so a caller that gets a column back knows the table's
    // name is one of the fixed ones and can put it into SQL text.
    for (const NameColumn& name : NAME_COLUMNS) {
        if (table == QLatin1String(name.table))
            return QLatin1String(name.column);
    }
    return QString();
}

bool scan(const QSqlDatabase& db, List& found)
{
    found.clear();
    for (const NameColumn& name : NAME_COLUMNS) {
        if (!hasColumn(db, name))
            continue;
        QSqlQuery query(db);
        query.setForwardOnly(true);
        // A name of 512 characters is not listed, one of 513 is. For a blob length() counts bytes,
        // and a NULL name gives NULL, which the condition does not accept.
        if (!query.exec(QStringLiteral("SELECT rowid, substr(%1, 1, %3) FROM main.%2 WHERE length(%1) > %3")
                            .arg(QLatin1String(name.column), QLatin1String(name.table))
                            .arg(SHOWN_CHARACTERS))) {
            qWarning().noquote() << "LongNames: reading" << name.table << "failed:" << query.lastError().text();
            return false;
        }
        while (query.next())
            found.append({QLatin1String(name.table), query.value(0).toLongLong(), query.value(1)});
    }
    return true;
}

bool createTable(const QSqlDatabase& db)
{
    // The start has no type: a name stored as a blob stays one, as substr
    // gives it.
    return run(db, QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS long_name (tbl TEXT NOT NULL, "
                                  "id INTEGER NOT NULL, start, PRIMARY KEY (tbl, id)) WITHOUT ROWID"));
}

bool install(const QSqlDatabase& db, const List& names)
{
    // The table may exist already with the entries of an earlier list; they are removed so that
    // only the new list counts.
    if (!createTable(db) || !run(db, QStringLiteral("DELETE FROM temp.long_name")))
        return false;
    QSqlQuery insert(db);
    // Should the list name a row twice, the later entry wins instead of breaking the primary key.
    if (!insert.prepare(QStringLiteral("INSERT OR REPLACE INTO temp.long_name (tbl, id, start) VALUES (?, ?, ?)"))) {
        qWarning().noquote() << "LongNames:" << insert.lastError().text();
        return false;
    }
    for (const Entry& entry : names) {
        insert.bindValue(0, entry.table);
        insert.bindValue(1, entry.rowid);
        insert.bindValue(2, entry.start);
        if (!insert.exec()) {
            qWarning().noquote() << "LongNames:" << insert.lastError().text();
            return false;
        }
    }
    return true;
}

List current(const QSqlDatabase& db)
{
    List names;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // A failed read, as when the table was never made, gives an empty list, the same as no long
    // names.
    if (!query.exec(QStringLiteral("SELECT tbl, id, start FROM temp.long_name")))
        return names;
    while (query.next())
        names.append({query.value(0).toString(), query.value(1).toLongLong(), query.value(2)});
    return names;
}

}
