/*
 * Serves a list of variant rows to Qt views, finding each cell by the key path that its column or
 * role names. Setting columns, roles or rows resets the whole model, while appendMoreData()
 * inserts a page at the end. When a view calls fetchMore(), requestMore() goes out once; further
 * calls are ignored until appendMoreData() or setCanFetchMore() clears fetchPending.
 */
#include "VariantTableModel.h"

#include "VariantTableModelPrivate.h"
#include "util/VariantPath.h"

VariantTableModel::VariantTableModelPrivate::VariantTableModelPrivate(VariantTableModel* model)
    : QObject(model)
    , model(model)
{
}

VariantTableModel::VariantTableModel(QObject* parent)
    : QAbstractTableModel(parent)
    , d(new VariantTableModelPrivate(this))
{
}

// d needs no delete here: it is a child QObject of the model and goes with it.
VariantTableModel::~VariantTableModel() = default;

void VariantTableModel::setColumnInfo(const QList<VariantModelColumnInfo>& columns)
{
    beginResetModel();
    d->columns = columns;
    endResetModel();
}

void VariantTableModel::setRoleInfo(const QList<VariantModelRoleInfo>& roles)
{
    beginResetModel();
    d->roles = roles;
    endResetModel();
}

void VariantTableModel::setCanFetchMore(bool more)
{
    d->canFetchMore = more;
    d->fetchPending = false;
}

void VariantTableModel::setColumnData(const QVariant& data)
{
    beginResetModel();
    d->rows = data.toList();
    endResetModel();
}

void VariantTableModel::appendMoreData(const QVariant& data)
{
    // Cleared for an empty page too, so that the view may ask again.
    d->fetchPending = false;
    const QVariantList page = data.toList();
    if (page.isEmpty())
        return;
    const int first = d->rows.size();
    // The last row is inclusive: with 50 rows and a page of 25, rows 50 to 74 are announced. Qt
    // requires this call before the rows change.
    beginInsertRows(QModelIndex(), first, first + page.size() - 1);
    d->rows.append(page);
    endInsertRows();
}

int VariantTableModel::rowCount(const QModelIndex& parent) const
{
    // Cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : d->rows.size();
}

int VariantTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : d->columns.size();
}

bool VariantTableModel::canFetchMore(const QModelIndex&) const
{
    return d->canFetchMore;
}

void VariantTableModel::fetchMore(const QModelIndex&)
{
    if (d->fetchPending)
        return;
    d->fetchPending = true;
    emit requestMore();
}

QVariant VariantTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= d->columns.size())
        return QVariant();
    return d->columns.at(section).header;
}

QVariant VariantTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) {
        qWarning() << "VariantTableModel::data: index is NULL";
        return QVariant();
    }
    if (index.row() >= d->rows.size()) {
        qWarning() << "VariantTableModel::data: index out of range";
        return QVariant();
    }
    const QVariant& row = d->rows.at(index.row());
    // Roles come before columns, so an entry for Qt::DisplayRole overrides the key of every
    // column. The first matching entry decides.
    for (const VariantModelRoleInfo& info : d->roles) {
        if (info.role != role)
            continue;
        if (!info.uniformValue.isNull())
            return info.uniformValue;
        return getData(info.key, row);
    }
    if (index.column() >= d->columns.size()) {
        qWarning() << "VariantTableModel::data: index out of range";
        return QVariant();
    }
    if (role == Qt::DisplayRole)
        return getData(d->columns.at(index.column()).key, row);
    return QVariant();
}
