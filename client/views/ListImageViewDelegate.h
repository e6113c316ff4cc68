#pragma once

#include <QModelIndex>
#include <QStyledItemDelegate>

class ListView;

// Paints a list's rows grouped under one cover per album. Stands in for the
// full delegate until it is built: rows paint as plain rows.
class ListImageViewDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    ListImageViewDelegate(ListView* view, QObject* parent = nullptr);

    // Rebuilds the groups for the view's new model.
    void modelChanged();
    // Only the first row of each group shows.
    void setFirstOnly(bool firstOnly);
    bool firstOnly() const { return m_firstOnly; }

signals:
    void coverDetails(QModelIndex index);
    void contextMenuClick(QPoint pos, QModelIndex index);

private:
    bool m_firstOnly = false;
};
