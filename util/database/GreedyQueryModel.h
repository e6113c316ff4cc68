#pragma once

#include <QAbstractTableModel>
#include <QVector>
#include <QSqlQuery>
#include <QVariant>

struct sqlite3_stmt;

// A read-only table over one query whose whole result is read into memory
// at once; every setQuery replaces the content in one reset.
class GreedyQueryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit GreedyQueryModel(QObject* parent = nullptr);

    void setQuery(QSqlQuery query);
    void fetch();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    // Reads the rows after the first with SQLite's own calls; their number.
    int readRemainingRows(sqlite3_stmt* statement);

    QSqlQuery m_sourceQuery;
    int m_rowTotal = 0;
    int m_columnTotal = 0;
    // Row after row, m_columnTotal cells each: a cell is read without
    // copying its row, which sorting and painting do for every row.
    QVector<QVariant> m_cells;
};
