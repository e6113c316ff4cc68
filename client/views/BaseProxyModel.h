#pragma once

#include "ColumnSortKeys.h"
#include "ColumnSortTexts.h"

#include <QHash>
#include <QSortFilterProxyModel>
#include <QString>
#include <QVariantList>

#include <functional>

// The common base of the library lists' sort and filter proxies: a search
// term for the subclasses' filters, the column layout of the proxy's class
// (ColumnLayoutStore) answered through the header roles, and the row id
// role (column 0 of the row, whatever column is asked). The proxy follows
// changes of its source (dynamic sort and filter).
class BaseProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit BaseProxyModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void setSourceModel(QAbstractItemModel* sourceModel) override;
    // The layout of a fresh settings store: a width per column, -1 hidden.
    virtual QVariantList defaultColumnSizes() const = 0;

    QString searchTerm() const { return m_searchTerm; }

public slots:
    void setSearchTerm(QString searchTerm);

signals:
    void filterChanged();

protected:
    // A drag of library tracks (OV_MIME_TRACKLIST): each distinct row gives
    // the ids tracksOfRow finds for its row id, in the order of the list.
    QMimeData* trackListMimeData(const QModelIndexList& indexes,
                                 const std::function<QStringList(const QVariant& rowId)>& tracksOfRow) const;
    // The flags of a row that can be dragged.
    Qt::ItemFlags draggableFlags(const QModelIndex& index) const;
    // The source's own header, none without a source.
    QVariant sourceHeader(int section, Qt::Orientation orientation, int role) const;
    // The display value of a column of the proxy index's row.
    QVariant cell(const QModelIndex& index, int column) const;
    // The display text of a source cell.
    QString sourceText(int sourceRow, int column) const;
    // Whether the source cell's display text contains the search term,
    // ignoring case.
    bool sourceContainsTerm(int sourceRow, int column) const;
    // The comparison keys of a source column, made on first use and kept
    // until the source changes.
    const ColumnSortKeys& sortKeys(int column) const;
    // The standard proxy's comparison of two source cells of one column
    // (QSortFilterProxyModel::lessThan under the proxy's sort role, case
    // sensitivity and locale awareness), with the column's texts read once
    // until the source changes rather than twice per comparison.
    bool standardLessThan(const QModelIndex& left, const QModelIndex& right) const;
    // The source changed (rows, data or layout): what the proxy keeps about
    // its rows is stale. Subclasses drop their own caches and call this.
    virtual void sourceChanged();

private:
    const QVariantList& columns() const;
    // Whether two indexes are of one column of the flat source whose texts
    // are kept.
    bool sameSourceColumn(const QAbstractItemModel* source, const QModelIndex& left,
                          const QModelIndex& right) const;

    QString m_searchTerm;
    QList<QMetaObject::Connection> m_sourceConnections;
    mutable QHash<int, ColumnSortKeys> m_sortKeys;
    mutable QHash<int, ColumnSortTexts> m_sortTexts;
    // The texts of the column last compared: a sort asks for one column
    // about n log n times.
    mutable const ColumnSortTexts* m_lastSortTexts = nullptr;
    mutable int m_lastSortColumn = -1;
    // The source of those texts, asked of the proxy once per sort.
    mutable const QAbstractItemModel* m_lastSortSource = nullptr;
    // The comparison of the texts last compared, as the proxy was set then.
    mutable bool m_sortLocaleAware = false;
    mutable Qt::CaseSensitivity m_sortCase = Qt::CaseSensitive;
    // The source is a table: its indexes have no parent to check.
    bool m_flatSource = false;
};
