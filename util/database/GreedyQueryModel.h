#pragma once

#include <QAbstractTableModel>
#include <QSqlQuery>
#include <QVariant>

#include <deque>

struct sqlite3_stmt;

// A read-only table over one query whose whole result is read into memory
// at once; every setQuery replaces the content in one reset.
class GreedyQueryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // What a cell read from the query becomes in the table.
    using CellFilter = QVariant (*)(const QVariant& cell);

    explicit GreedyQueryModel(QObject* parent = nullptr);

    // Applied to every cell of the reads that follow; none by default.
    void setCellFilter(CellFilter filter) { m_cellFilter = filter; }
    void setQuery(QSqlQuery query);
    void fetch();

    // A cell of the table, without asking rowCount and columnCount through
    // their virtual calls: a sort asks for two indexes per comparison.
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    // Reads the rows after the first with SQLite's own calls; their number.
    int readRemainingRows(sqlite3_stmt* statement);
    void appendCell(const QVariant& cell);

    QSqlQuery m_sourceQuery;
    int m_rowTotal = 0;
    int m_columnTotal = 0;
    CellFilter m_cellFilter = nullptr;
    // Row after row, m_columnTotal cells each: a cell is read without
    // copying its row, which sorting and painting do for every row. The
    // cells lie in blocks of a fixed size: a result of unknown length grows
    // by a block at a time, where one array grown by doubling copied the
    // cells read so far again and again and touched twice their memory.
    std::deque<QVariant> m_cells;
};
