/*
 * Reads a table's column list, builds the SQL from it once, and then reads, writes and looks up
 * rows by rowid through statements kept prepared. Inserts and updates meet in one routine that
 * drives SQLite directly and falls back to the Qt driver when it gets no fitting statement. Failed
 * writes are logged and handed to the check callback; failed reads are only logged. The prepared
 * queries and text buffers are shared by all calls on an object, so each operation resets or
 * finishes its statement before the next one uses it.
 */
#include "TableInfo.h"

#include "SqliteBinding.h"

#include <QDebug>
#include <QSqlDriver>
#include <QSqlResult>

#include <algorithm>

#include <sqlite3.h>

// Doubling the inner quotes keeps the name one identifier: a"b becomes "a""b".
QString TableInfo::quoted(const QString& identifier)
{
    QString text = identifier;
    text.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

TableInfo::TableInfo(const QString& name, QSqlDatabase db, WriteFailureCheck check)
    : m_name(name)
    , m_check(std::move(check))
{
    // The table name goes into the SQL already quoted, because identifiers cannot be bound as
    // parameters.
    const QString table = quoted(name);
    {
        QSqlQuery info(db);
        info.setForwardOnly(true);
        if (!info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            qWarning() << "TableInfo: reading the columns of" << name << "failed" << info.lastError().text();
        while (info.next())
            m_columns.append(info.value(1).toString());
    }

    m_valueCount = m_columns.size();
    // A leading "id" column is taken as the rowid and leaves the value list: for id, title, year
    // the value count is 2. The table "source" is excepted, so its id remains an ordinary value
    // beside the rowid.
    if (!m_columns.isEmpty() && m_columns.first() == QLatin1String("id") && name != QLatin1String("source")) {
        m_idIsRowid = true;
        --m_valueCount;
    }

    QStringList valueColumns;
    for (int i = m_idIsRowid ? 1 : 0; i < m_columns.size(); ++i)
        valueColumns.append(quoted(m_columns.at(i)));

    QStringList insertColumns;
    QStringList placeholders;
    // Both layouts put the rowid first in the insert. With id as rowid the columns are
    // "id","title","year"; otherwise an explicit rowid precedes the full list. That is why
    // doInsert can use position 0 for the rowid and 1 for the first value in either case.
    if (!m_idIsRowid) {
        insertColumns.append(QStringLiteral("rowid"));
        placeholders.append(QStringLiteral("?"));
    }
    for (const QString& column : qAsConst(m_columns)) {
        insertColumns.append(quoted(column));
        placeholders.append(QStringLiteral("?"));
    }

    m_selectSql = QStringLiteral("SELECT %2 FROM %1").arg(table, valueColumns.join(QLatin1String(", ")));
    QStringList assignments;
    for (const QString& column : qAsConst(valueColumns))
        assignments.append(column + QLatin1String("=?"));
    m_updateSql = QStringLiteral("UPDATE %1 SET %2").arg(table, assignments.join(QLatin1String(", ")));
    m_insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES(%3)")
                      .arg(table, insertColumns.join(QLatin1Char(',')), placeholders.join(QLatin1Char(',')));

    createQueries(db);
}

TableInfo::~TableInfo() = default;

// Calling this again replaces all six queries with ones on the given connection, using the SQL
// texts built by the constructor. A statement that fails to prepare is logged here, and the object
// remains usable for the others.
void TableInfo::createQueries(QSqlDatabase db)
{
    const QString table = quoted(m_name);
    const struct
    {
        QSqlQuery* query;
        QString sql;
    } statements[] = {
        {&m_selectQuery, m_selectSql + QLatin1String(" WHERE rowid=?")},
        {&m_insertQuery, m_insertSql},
        {&m_updateQuery, m_updateSql + QLatin1String(" WHERE rowid=?")},
        {&m_deleteQuery, QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(table)},
        {&m_countQuery, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE rowid=?").arg(table)},
        {&m_rangeQuery, QStringLiteral("SELECT rowid FROM %1 WHERE rowid BETWEEN ? AND ? ORDER BY rowid").arg(table)},
    };
    for (const auto& statement : statements) {
        *statement.query = QSqlQuery(db);
        statement.query->setForwardOnly(true);
        if (!statement.query->prepare(statement.sql))
            qWarning() << "TableInfo: failed to prepare" << statement.sql << statement.query->lastError().text();
    }
}

void TableInfo::writeFailed(const QSqlQuery& query)
{
    writeFailed(query.lastError());
}

// Insert and update come here with an error of their own, since a write made through SQLite
// directly leaves nothing in the query's lastError().
void TableInfo::writeFailed(const QSqlError& error)
{
    qWarning() << error.text();
    if (m_check)
        m_check(error);
}

// The values come in table order without the rowid. An empty list stands for a failed query as
// well as for a missing row.
QList<QVariant> TableInfo::doSelect(qint64 rowid)
{
    QList<QVariant> values;
    m_selectQuery.bindValue(0, rowid);
    if (!m_selectQuery.exec()) {
        qWarning() << "select from" << m_name << "failed";
        qWarning() << m_selectQuery.lastError().text();
        return values;
    }
    if (m_selectQuery.next()) {
        values.reserve(m_valueCount);
        for (int i = 0; i < m_valueCount; ++i)
            values.append(m_selectQuery.value(i));
    } else {
        qWarning() << "select from " << m_name << ", no row" << rowid;
    }
    // A statement left on a row keeps the file's read lock.
    m_selectQuery.finish();
    return values;
}

qint64 TableInfo::doInsert(qint64 rowid, const QList<QVariant>& values, int firstValue)
{
    // With firstValue 1 and three value columns the list must hold four entries. A wrong count
    // returns before anything is bound and without calling the check.
    if (values.size() - firstValue != m_valueCount) {
        qWarning() << "invalid column count for insert into " << m_name << values.size() - firstValue;
        return -1;
    }
    QSqlError error;
    if (!writeRow(m_insertQuery, 0, rowid, values, firstValue, 1, error)) {
        qWarning() << "insert into " << m_name << "failed";
        writeFailed(error);
        return -1;
    }
    const qint64 id = lastInsertId(m_insertQuery);
    if (id != rowid)
        qWarning() << "inserted row ID does not match requested" << rowid << id;
    return id;
}

bool TableInfo::doUpdate(qint64 rowid, const QList<QVariant>& values, int firstValue)
{
    if (values.size() - firstValue != m_valueCount) {
        qWarning() << "incorrect number of values to update" << m_name << values.size() - firstValue;
        return false;
    }
    QSqlError error;
    // In the update the SET values come first and the rowid last: with three values they take
    // positions 0 to 2 and the rowid 3.
    if (!writeRow(m_updateQuery, m_valueCount, rowid, values, firstValue, 0, error)) {
        qWarning() << "update of " << m_name << "failed";
        writeFailed(error);
        return false;
    }
    return true;
}

bool TableInfo::writeRow(QSqlQuery& query, int rowidPosition, qint64 rowid,
                         const QList<QVariant>& values, int firstValue, int firstValuePosition,
                         QSqlError& error)
{
    const int count = values.size() - firstValue;
    sqlite3_stmt* statement = statementOf(query);
    if (!statement || sqlite3_bind_parameter_count(statement) != count + 1) {
        // Not a statement of SQLite's (or not prepared): through the driver,
        // which reports what is wrong.
        query.bindValue(rowidPosition, rowid);
        for (int i = 0; i < count; ++i)
            query.bindValue(firstValuePosition + i, values.at(firstValue + i));
        const bool written = query.exec();
        error = query.lastError();
        query.finish();
        return written;
    }
    // SQLite counts positions from 1.
    int result = sqlite3_bind_int64(statement, rowidPosition + 1, rowid);
    // The buffers only grow, and each value has its own, because all the bindings must stay valid
    // together until the step.
    if (m_textBuffers.size() < count)
        m_textBuffers.resize(count);
    // The first failed bind ends the loop and also skips the step, but the reset and the clearing
    // below still run, so the statement is ready for the next row.
    for (int i = 0; i < count && result == SQLITE_OK; ++i)
        result = SqliteBinding::bind(statement, firstValuePosition + i + 1,
                                     values.at(firstValue + i), m_textBuffers[i]);
    if (result == SQLITE_OK)
        result = sqlite3_step(statement);
    // The reset gives the step's error; the statement lets go of the values
    // it was bound to, which it does not own.
    const int reset = sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (result == SQLITE_DONE || result == SQLITE_ROW)
        return true;
    // After a failed bind there was no step for the reset to report on, so the bind's own code is
    // used.
    error = SqliteBinding::error(statement, reset != SQLITE_OK ? reset : result);
    return false;
}

qint64 TableInfo::lastInsertId(QSqlQuery& query)
{
    sqlite3_stmt* statement = statementOf(query);
    if (!statement)
        return query.lastInsertId().toLongLong();
    // SQLite keeps this id per connection, not per statement, so it has to be read before another
    // insert runs there.
    return sqlite3_last_insert_rowid(sqlite3_db_handle(statement));
}

sqlite3_stmt* TableInfo::statementOf(const QSqlQuery& query)
{
    return query.result() ? SqliteBinding::statement(query.result()->handle()) : nullptr;
}

// Deleting a rowid that has no row is a success too.
bool TableInfo::doDelete(qint64 rowid)
{
    m_deleteQuery.bindValue(0, rowid);
    if (!m_deleteQuery.exec()) {
        qWarning() << "delete in " << m_name << "failed";
        writeFailed(m_deleteQuery);
        return false;
    }
    m_deleteQuery.finish();
    return true;
}

// On success the found ids are in ascending order by either route. After a failure the list may
// hold the ids of earlier chunks.
bool TableInfo::existingRows(const QVector<qint64>& rowids, QVector<qint64>& found)
{
    found.clear();
    if (rowids.isEmpty())
        return true;
    // Ids lying close together (a change set's new rows mostly do) are
    // looked up as one range, with a statement prepared once, and kept when
    // asked for; a list of ids in the SQL text costs its parse, quadratic
    // in the ids, on every call.
    const quint64 span = quint64(rowids.last()) - quint64(rowids.first());
    if (rowids.first() <= rowids.last() && span < quint64(EXISTING_RANGE_FACTOR) * quint64(rowids.size())
        && std::is_sorted(rowids.cbegin(), rowids.cend()))
        return existingRowsInRange(rowids, found);
    // Within SQLite's smallest limit on bound parameters.
    const int chunk = 500;
    // For 1200 ids the chunks hold 500, 500 and 200, each with as many placeholders as ids.
    for (int start = 0; start < rowids.size(); start += chunk) {
        const int count = std::min(chunk, rowids.size() - start);
        QStringList marks;
        marks.reserve(count);
        for (int i = 0; i < count; ++i)
            marks.append(QStringLiteral("?"));
        // No database object is kept, so the new query gets its connection from the driver of a
        // prepared one.
        QSqlQuery query(m_countQuery.driver()->createResult());
        query.setForwardOnly(true);
        if (!query.prepare(QStringLiteral("SELECT rowid FROM %1 WHERE rowid IN (%2)")
                               .arg(quoted(m_name), marks.join(QLatin1Char(','))))) {
            qWarning() << "check rows exist in" << m_name << "failed" << query.lastError().text();
            return false;
        }
        for (int i = 0; i < count; ++i)
            query.bindValue(i, rowids.at(start + i));
        if (!query.exec()) {
            qWarning() << "check rows exist in" << m_name << "failed" << query.lastError().text();
            return false;
        }
        while (query.next())
            found.append(query.value(0).toLongLong());
    }
    std::sort(found.begin(), found.end());
    return true;
}

bool TableInfo::existingRowsInRange(const QVector<qint64>& rowids, QVector<qint64>& found)
{
    m_rangeQuery.bindValue(0, rowids.first());
    m_rangeQuery.bindValue(1, rowids.last());
    if (!m_rangeQuery.exec()) {
        qWarning() << "check rows exist in" << m_name << "failed" << m_rangeQuery.lastError().text();
        return false;
    }
    // The range also returns rows nobody asked for. Asked for 10, 12, 13 in a table holding 10,
    // 11, 13, it yields all three rows and the search drops 11. The search relies on the ascending
    // order checked by the caller.
    while (m_rangeQuery.next()) {
        const qint64 rowid = m_rangeQuery.value(0).toLongLong();
        if (std::binary_search(rowids.cbegin(), rowids.cend(), rowid))
            found.append(rowid);
    }
    // A statement left on a row keeps the file's read lock.
    m_rangeQuery.finish();
    return true;
}

// A failed query also answers false, so the caller cannot tell it from a missing row; existingRows
// reports the two apart.
bool TableInfo::isRow(qint64 rowid)
{
    m_countQuery.bindValue(0, rowid);
    bool found = false;
    if (m_countQuery.exec() && m_countQuery.next()) {
        found = m_countQuery.value(0).toLongLong() > 0;
    } else {
        qWarning() << "check row exists from" << m_name << "failed";
        found = false;
    }
    m_countQuery.finish();
    return found;
}
