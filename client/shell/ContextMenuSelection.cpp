/*
 * Collects the rows a context menu is to act on and keeps the view's highlight in step with them.
 * The rows come from the view's selection on construction, then from add or addWholeList, and
 * sorted hands them out in list order. A set of plain indexes answers whether a row is held
 * already, while the list of persistent ones follows changes of the model. Once a whole list is
 * taken, sorted reads the model itself and ignores the single rows.
 */
#include "ContextMenuSelection.h"

#include <QItemSelection>
#include <QItemSelectionModel>

#include <algorithm>

ContextMenuSelection::ContextMenuSelection(QItemSelectionModel* selectionModel)
    : m_selectionModel(selectionModel)
{
    if (!selectionModel)
        return;
    const QModelIndexList selected = selectionModel->selectedRows(0);
    m_rows.reserve(selected.size());
    for (const QModelIndex& index : selected) {
        if (!m_held.contains(index)) {
            m_held.insert(index);
            m_rows << QPersistentModelIndex(index);
        }
    }
}

void ContextMenuSelection::clear()
{
    if (m_selectionModel)
        m_selectionModel->clear();
    m_rows.clear();
    m_held.clear();
    m_wholeList = nullptr;
    m_tookWholeList = false;
}

void ContextMenuSelection::addWholeList(QAbstractItemModel* model)
{
    m_wholeList = model;
    // The flag outlasts the guarded pointer: it tells a model deleted since from no whole list
    // taken, where the single rows would count.
    m_tookWholeList = true;
    if (!model || model->rowCount() == 0)
        return;
    if (m_selectionModel && m_selectionModel->model() == model)
        m_selectionModel->select(
            QItemSelection(model->index(0, 0), model->index(model->rowCount() - 1, 0)),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void ContextMenuSelection::add(const QVector<QModelIndex>& rows)
{
    QItemSelection selection;
    QModelIndex first, last;
    const auto closeRange = [&] {
        if (first.isValid())
            selection.append(QItemSelectionRange(first, last));
    };
    for (const QModelIndex& index : rows) {
        if (!index.isValid() || m_held.contains(index))
            continue;
        m_held.insert(index);
        m_rows << QPersistentModelIndex(index);
        // A range grows only while the next row directly follows: rows 3, 4, 5, 8 give 3-5 and 8,
        // but 5, 4 give two ranges.
        if (first.isValid() && index.model() == last.model() && index.parent() == last.parent()
            && index.column() == last.column() && index.row() == last.row() + 1) {
            last = index;
            continue;
        }
        closeRange();
        first = last = index;
    }
    // The last range has no following row to close it.
    closeRange();
    // Rows of a model the view does not show stay held but are not highlighted.
    if (m_selectionModel && !selection.isEmpty()
        && m_selectionModel->model() == selection.first().model())
        m_selectionModel->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QList<QModelIndex> ContextMenuSelection::sorted() const
{
    QList<QModelIndex> rows;
    if (m_tookWholeList) {
        // Gone with its model, the list holds nothing any more.
        if (!m_wholeList)
            return rows;
        const int count = m_wholeList->rowCount();
        rows.reserve(count);
        for (int row = 0; row < count; ++row)
            rows << m_wholeList->index(row, 0);
        return rows;
    }
    rows.reserve(m_rows.size());
    for (const QPersistentModelIndex& row : m_rows) {
        if (row.isValid())
            rows << row;
    }
    std::stable_sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) {
        return a.row() != b.row() ? a.row() < b.row() : a.column() < b.column();
    });
    return rows;
}
