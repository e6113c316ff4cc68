#pragma once

#include <QList>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QVector>

class QItemSelectionModel;

// The rows a library context menu acts on: the view's selection with the
// clicked row or group added, each row once. Held as persistent indexes, so
// that rows removed while the menu is open drop out instead of pointing
// elsewhere. Rows added are selected in the view too, gathered into
// contiguous ranges and selected at once: one select per row would redraw
// and merge the selection row by row. A whole list is held as its model.
class ContextMenuSelection
{
public:
    // Starts from the selection model's selected rows; without one, empty.
    explicit ContextMenuSelection(QItemSelectionModel* selectionModel);

    // Clears the view's selection and this list.
    void clear();
    // Appends the rows (column-0 indexes) not held yet and selects them.
    void add(const QVector<QModelIndex>& rows);
    // Takes every row of the model, those it has when the rows are asked
    // for, and selects them as one range.
    void addWholeList(QAbstractItemModel* model);

    // The rows still in their model, by row then column.
    QList<QModelIndex> sorted() const;

private:
    QPointer<QItemSelectionModel> m_selectionModel;
    QList<QPersistentModelIndex> m_rows;
    QSet<QModelIndex> m_held;
    // Set when every row of the list is taken: it holds all the others.
    QPointer<QAbstractItemModel> m_wholeList;
    bool m_tookWholeList = false;
};
