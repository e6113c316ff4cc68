#include "GreedyQueryModel.h"

#include "SqliteBinding.h"
#include "SqliteRows.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>

#include <sqlite3.h>

GreedyQueryModel::GreedyQueryModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void GreedyQueryModel::setQuery(QSqlQuery query)
{
    if (!query.isForwardOnly())
        qWarning() << "query is not forwards only, maybe fix this?";
    m_sourceQuery = query;
    fetch();
}

void GreedyQueryModel::fetch()
{
    if (!m_sourceQuery.exec()) {
        qWarning() << this << "fetch::exec failed:" << m_sourceQuery.lastError().text();
        return;
    }
    beginResetModel();
    m_columnTotal = m_sourceQuery.record().count();
    // SQLite tells no row count ahead: the cells grow block by block.
    m_cells.clear();
    const auto appendDriverRow = [this] {
        for (int i = 0; i < m_columnTotal; ++i)
            appendCell(m_sourceQuery.value(i));
    };
    sqlite3_stmt* statement = SqliteBinding::statement(m_sourceQuery.result()->handle());
    int rows = 0;
    // The driver has read the first row when it ran the statement and gives
    // it from its own copy: that row is taken from the driver, the rest read
    // with SQLite's own calls (through the driver too when the query has no
    // SQLite statement behind it).
    if (m_sourceQuery.next()) {
        appendDriverRow();
        rows = 1;
        if (statement) {
            rows += readRemainingRows(statement);
        } else {
            while (m_sourceQuery.next()) {
                appendDriverRow();
                ++rows;
            }
        }
    }
    // The rows are in memory; a statement left open would keep the file's
    // read lock.
    m_sourceQuery.finish();
    m_rowTotal = rows;
    endResetModel();
}

int GreedyQueryModel::readRemainingRows(sqlite3_stmt* statement)
{
    const QSql::NumericalPrecisionPolicy policy = m_sourceQuery.numericalPrecisionPolicy();
    int rows = 0;
    int result;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int i = 0; i < m_columnTotal; ++i)
            appendCell(SqliteRows::value(statement, i, policy));
        ++rows;
    }
    // An error ends the reading as it ends the driver's, which says nothing
    // of it; the rows read so far are kept.
    if (result != SQLITE_DONE)
        qWarning() << this << "fetch: reading stopped after" << rows + 1 << "rows:"
                   << sqlite3_errstr(result);
    return rows;
}

void GreedyQueryModel::appendCell(const QVariant& cell)
{
    m_cells.push_back(m_cellFilter ? m_cellFilter(cell) : cell);
}

QModelIndex GreedyQueryModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= m_rowTotal || column >= m_columnTotal)
        return QModelIndex();
    return createIndex(row, column);
}

// A table's cells have no children: counting rows under a cell would make
// views and proxies see a tree of endless depth.
int GreedyQueryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rowTotal;
}

int GreedyQueryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columnTotal;
}

QVariant GreedyQueryModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    const int row = index.row();
    const int column = index.column();
    if (row < 0 || row >= m_rowTotal || column < 0 || column >= m_columnTotal)
        return QVariant();
    return m_cells[size_t(row) * size_t(m_columnTotal) + size_t(column)];
}
