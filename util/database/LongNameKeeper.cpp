/*
 * Follows each row write with the least work on `long_name`. setUp() notes where each table has
 * its name and which rowids are listed; written() and deleted() then drop a row's old entry
 * through forget(), and written() lists the row anew if its name is still long. The `listed` sets
 * mirror the temporary table, so that rows without an entry need no statement.
 */
#include "LongNameKeeper.h"

#include "TableInfo.h"

#include <QDebug>
#include <QSqlError>

namespace {

// Whether a written name may be longer than its shown start. A text of more
// units than that many characters may still be short (pairs count as one
// character): the statement that lists it reads the length SQLite counts.
bool mayBeLong(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::QString:
        return value.toString().size() > LongNames::SHOWN_CHARACTERS;
    case QMetaType::QByteArray:
        return value.toByteArray().size() > LongNames::SHOWN_CHARACTERS;
    default:
        return false;
    }
}

bool exec(QSqlQuery& query)
{
    if (query.exec())
        return true;
    qWarning().noquote() << "LongNameKeeper:" << query.lastError().text();
    return false;
}

}

bool LongNameKeeper::setUp(const QSqlDatabase& db, const QList<TableInfo*>& tables,
                           const LongNames::List& listed)
{
    clear();
    m_db = db;
    QHash<QString, int> ids;
    for (int id = 0; id < tables.size(); ++id) {
        const TableInfo* info = tables.at(id);
        const QString column = info ? LongNames::nameColumnOf(info->name()) : QString();
        if (column.isEmpty())
            continue;
        // When the id is the rowid it is not among the value columns, so later columns move down
        // by one: position 3 becomes 2. A column that is not found gives -1 or -2, and the table
        // is left out.
        const int index = info->columns().indexOf(column) - (info->idIsRowid() ? 1 : 0);
        if (index < 0)
            continue;
        m_tables.insert(id, Table {info->name(), index, {}});
        ids.insert(info->name(), id);
    }
    for (const LongNames::Entry& entry : listed) {
        auto id = ids.constFind(entry.table);
        if (id != ids.constEnd())
            m_tables[*id].listed.insert(entry.rowid);
    }
    return true;
}

void LongNameKeeper::clear()
{
    m_tables.clear();
    // A handle kept here would still count as a use of the connection when it is removed.
    m_db = QSqlDatabase();
}

bool LongNameKeeper::written(int tableId, qint64 rowid, const QList<QVariant>& values, int firstValue)
{
    auto found = m_tables.find(tableId);
    if (found == m_tables.end())
        return true;
    Table& table = *found;
    // The old entry goes first, whatever the new name is: a long name made short must not leave
    // its former start behind.
    if (!forget(table, rowid))
        return false;
    if (!mayBeLong(values.value(firstValue + table.valueIndex)))
        return true;
    const QString column = LongNames::nameColumnOf(table.name);
    QSqlQuery list(m_db);
    // Reads the name back from the file, so the row has to be written before this call. 300
    // surrogate pairs are 600 units and pass mayBeLong(), but length() counts 300 characters and
    // nothing is inserted.
    list.prepare(QStringLiteral("INSERT OR REPLACE INTO temp.long_name (tbl, id, start) SELECT ?, rowid, "
                                "substr(%1, 1, %3) FROM main.%2 WHERE rowid=? AND length(%1) > %3")
                     .arg(column, table.name)
                     .arg(LongNames::SHOWN_CHARACTERS));
    list.bindValue(0, table.name);
    list.bindValue(1, rowid);
    if (!exec(list))
        return false;
    if (list.numRowsAffected() > 0)
        table.listed.insert(rowid);
    return true;
}

bool LongNameKeeper::deleted(int tableId, qint64 rowid)
{
    auto found = m_tables.find(tableId);
    return found == m_tables.end() || forget(*found, rowid);
}

bool LongNameKeeper::forget(Table& table, qint64 rowid)
{
    if (!table.listed.remove(rowid))
        return true;
    QSqlQuery forget(m_db);
    forget.prepare(QStringLiteral("DELETE FROM temp.long_name WHERE tbl=? AND id=?"));
    forget.bindValue(0, table.name);
    forget.bindValue(1, rowid);
    return exec(forget);
}
