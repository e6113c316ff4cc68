#include "GreedyQueryModel.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlRecord>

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
    const int size = m_sourceQuery.size();
    beginResetModel();
    m_columnTotal = m_sourceQuery.record().count();
    m_cells.clear();
    if (size >= 0)
        m_cells.reserve(size * m_columnTotal);
    int rows = 0;
    while (m_sourceQuery.next()) {
        for (int i = 0; i < m_columnTotal; ++i)
            m_cells.append(m_sourceQuery.value(i));
        ++rows;
    }
    // The rows are in memory; a statement left open would keep the file's
    // read lock.
    m_sourceQuery.finish();
    m_rowTotal = rows;
    endResetModel();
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
    return m_cells.at(row * m_columnTotal + column);
}
