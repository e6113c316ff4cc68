/*
 * Puts a check column behind the base table and keeps its state in the is_preset member of the
 * row's own entry, so no second list has to follow the rows. A tick passes the station's guide id
 * to RadioTimeController and marks the row at once, without waiting for an answer. Roles, columns
 * and flags other than those of the check column come from the base class.
 */
#include "RadioTimeModel.h"

#include "ItemRoles.h"
#include "RadioTimeController.h"
#include "RadioTimeResponse.h"
#include "TuneInRoles.h"

RadioTimeModel::RadioTimeModel(RadioTimeResponse* response, BrowseMode mode, QObject* parent)
    : TuneInBrowseModel(mode, parent)
{
    // A null response leaves the list empty.
    if (response)
        appendResults(response->body());
}

RadioTimeModel::RadioTimeModel(QVariantList items, BrowseMode mode, QObject* parent)
    : TuneInBrowseModel(mode, parent)
{
    appendResults(items);
}

void RadioTimeModel::setShowPresetColumn(bool show)
{
    if (show == m_showPresetColumn)
        return;
    // The column count changes with the flag, so the change must lie between begin and end for
    // views to ask for it again.
    beginResetModel();
    m_showPresetColumn = show;
    endResetModel();
}

bool RadioTimeModel::isPresetColumn(const QModelIndex& index) const
{
    return m_showPresetColumn && index.column() == m_presetColumn;
}

int RadioTimeModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return TuneInBrowseModel::columnCount(parent) + (m_showPresetColumn ? 1 : 0);
}

QVariant RadioTimeModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::CheckStateRole)
        return TuneInBrowseModel::data(index, role);
    if (!index.isValid() || !isPresetColumn(index))
        return QVariant();
    const QVariantMap entry = rowData(index.row());
    // Entries other than stations get an invalid value, which draws no check box at all instead of
    // an empty one.
    if (entry.value(QStringLiteral("item")) != QVariant(QStringLiteral("station")))
        return QVariant();
    return entry.value(QStringLiteral("is_preset")).toBool() ? Qt::Checked : Qt::Unchecked;
}

bool RadioTimeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || !isPresetColumn(index)
        || index.row() >= rowCount())
        return false;
    const bool checked = value.toInt() == Qt::Checked;
    // The base class answers this role from the row alone, so the index of the check column gives
    // the id too.
    const QString id = index.data(TuneInRoles::GuideIdRole).toString();
    if (checked)
        RadioTimeController::instance()->addPreset(id);
    else
        RadioTimeController::instance()->removePreset(id);
    // rowData hands out a copy: without setRowData the new mark would be lost.
    QVariantMap entry = rowData(index.row());
    entry.insert(QStringLiteral("is_preset"), checked);
    setRowData(index.row(), entry);
    emit dataChanged(index, index);
    return true;
}

QVariant RadioTimeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && m_showPresetColumn && section == m_presetColumn) {
        if (role == Qt::DisplayRole)
            return tr("Save");
        if (role == ItemRoles::HeaderWidthRole)
            return 70;
    }
    return TuneInBrowseModel::headerData(section, orientation, role);
}

Qt::ItemFlags RadioTimeModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = TuneInBrowseModel::flags(index);
    if (index.isValid() && index.column() == m_presetColumn)
        result |= Qt::ItemIsUserCheckable;
    return result;
}
