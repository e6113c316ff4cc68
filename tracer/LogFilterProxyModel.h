#pragma once

#include <QSortFilterProxyModel>
#include <QStringList>

// Hides log rows by sender address, application name or message substring.
// Every list only hides; the lists may hold the same value twice.
class LogFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    LogFilterProxyModel();

    void setFilteredMessages(const QStringList& messages);
    void setFilteredProcesses(const QStringList& processes);
    void setFilteredHosts(const QStringList& hosts);
    QStringList filteredMessages() const;
    QStringList filteredProcesses() const;
    QStringList filteredHosts() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QStringList m_filteredMessages;
    QStringList m_filteredProcesses;
    QStringList m_filteredHosts;
};
