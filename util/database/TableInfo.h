#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include "SqliteBinding.h"

#include <functional>

struct sqlite3_stmt;

// One table of the open database, addressed by rowid: its columns as SQLite
// lists them and six statements prepared once (select, insert, update,
// delete, count, the rowids of a range). A row travels as the list of its value columns; the rowid
// travels beside it.
class TableInfo
{
public:
    // Called with the error of every failed write, for the engine's
    // locked-database check.
    using WriteFailureCheck = std::function<void(const QSqlError&)>;

    TableInfo(const QString& name, QSqlDatabase db, WriteFailureCheck check = WriteFailureCheck());
    ~TableInfo();

    void createQueries(QSqlDatabase db);

    QList<QVariant> doSelect(qint64 rowid);
    // The values are those of the list from `firstValue` on: a row as a
    // row answer gives it (its id first) is written without copying them.
    qint64 doInsert(qint64 rowid, const QList<QVariant>& values, int firstValue = 0);
    bool doUpdate(qint64 rowid, const QList<QVariant>& values, int firstValue = 0);
    bool doDelete(qint64 rowid);
    bool isRow(qint64 rowid);
    // Which of the rowids (ascending) have a row: one statement for many
    // rows, where isRow is one per row. Returns false when a query fails.
    bool existingRows(const QVector<qint64>& rowids, QVector<qint64>& found);

    QString name() const { return m_name; }
    QStringList columns() const { return m_columns; }
    bool idIsRowid() const { return m_idIsRowid; }
    int valueCount() const { return m_valueCount; }
    QString selectSql() const { return m_selectSql; }
    QString updateSql() const { return m_updateSql; }
    QString insertSql() const { return m_insertSql; }

    // An identifier quoted for SQL text, embedded quotes doubled: table and
    // column names come from the file, which may be a master's.
    static QString quoted(const QString& identifier);

private:
    // existingRows looks ids up as one range when the range holds fewer
    // than this many rowids for each id asked.
    static constexpr int EXISTING_RANGE_FACTOR = 4;

    void writeFailed(const QSqlQuery& query);
    void writeFailed(const QSqlError& error);
    // Binds the rowid and the values (those of the list from `firstValue`
    // on) to the prepared insert or update and runs it once, through
    // SQLite's own calls where the driver's binding and result bookkeeping
    // would cost a third of a row's write.
    bool writeRow(QSqlQuery& query, int rowidPosition, qint64 rowid, const QList<QVariant>& values,
                  int firstValue, int firstValuePosition, QSqlError& error);
    static qint64 lastInsertId(QSqlQuery& query);
    static sqlite3_stmt* statementOf(const QSqlQuery& query);
    bool existingRowsInRange(const QVector<qint64>& rowids, QVector<qint64>& found);

    QString m_name;
    QStringList m_columns;
    bool m_idIsRowid = false;
    int m_valueCount = 0;
    QString m_selectSql;
    QString m_updateSql;
    QString m_insertSql;
    QSqlQuery m_selectQuery;
    QSqlQuery m_insertQuery;
    QSqlQuery m_updateQuery;
    QSqlQuery m_deleteQuery;
    QSqlQuery m_countQuery;
    QSqlQuery m_rangeQuery;
    WriteFailureCheck m_check;
    // writeRow's UTF-8 copies of text values, one per value column, kept
    // from row to row so that a row's texts cost no allocation.
    SqliteBinding::TextBuffers m_textBuffers;
};
