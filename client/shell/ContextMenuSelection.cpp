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
        if (first.isValid() && index.model() == last.model() && index.parent() == last.parent()
            && index.column() == last.column() && index.row() == last.row() + 1) {
            last = index;
            continue;
        }
        closeRange();
        first = last = index;
    }
    closeRange();
    if (m_selectionModel && !selection.isEmpty()
        && m_selectionModel->model() == selection.first().model())
        m_selectionModel->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QList<QModelIndex> ContextMenuSelection::sorted() const
{
    QList<QModelIndex> rows;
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
