/*
 * Decides row by row what a view of the log shows. Each setter replaces one list and then
 * invalidates the filter, so that the base class asks filterAcceptsRow() again; without that, rows
 * already judged would keep their old state. One match in one list is enough to hide a row.
 */
#include "LogFilterProxyModel.h"

namespace {

// These must follow the column order that LogModel::data() uses.
const int HOST_COLUMN = 1;
const int APP_COLUMN = 2;
const int MESSAGE_COLUMN = 3;

}

LogFilterProxyModel::LogFilterProxyModel() = default;

void LogFilterProxyModel::setFilteredMessages(const QStringList& messages)
{
    m_filteredMessages = messages;
    invalidateFilter();
}

void LogFilterProxyModel::setFilteredProcesses(const QStringList& processes)
{
    m_filteredProcesses = processes;
    invalidateFilter();
}

void LogFilterProxyModel::setFilteredHosts(const QStringList& hosts)
{
    m_filteredHosts = hosts;
    invalidateFilter();
}

QStringList LogFilterProxyModel::filteredMessages() const
{
    return m_filteredMessages;
}

QStringList LogFilterProxyModel::filteredProcesses() const
{
    return m_filteredProcesses;
}

QStringList LogFilterProxyModel::filteredHosts() const
{
    return m_filteredHosts;
}

bool LogFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    // Without filters every row shows: a busy log need not be looked at.
    if (m_filteredHosts.isEmpty() && m_filteredProcesses.isEmpty() && m_filteredMessages.isEmpty())
        return true;
    const QAbstractItemModel* source = sourceModel();
    // The bare sender address, whatever host name the row states.
    const QString address
        = source->index(sourceRow, HOST_COLUMN, sourceParent).data(Qt::UserRole).toString();
    if (m_filteredHosts.contains(address))
        return false;
    const QString app = source->index(sourceRow, APP_COLUMN, sourceParent).data().toString();
    if (m_filteredProcesses.contains(app))
        return false;
    const QString message
        = source->index(sourceRow, MESSAGE_COLUMN, sourceParent).data().toString();
    // Here a part of the text is enough, but case counts: "fail" hides "login failed", not
    // "Failed".
    for (const QString& part : m_filteredMessages) {
        if (message.contains(part))
            return false;
    }
    return true;
}
