/*
 * Keeps a list of libraries with a check box each and keeps the boxes in step with the master for
 * one user at a time. setUser() asks for the hidden ids, gotHiddenSources() writes them into the
 * rows when the answer comes, and setData() sends each change back. The "hidden" flag in the rows
 * is the opposite of the box.
 */
#include "UserSourceModel.h"

#include "ItemRoles.h"
#include "Node.h"

#include <QSet>

namespace {

const QString USER_SOURCE_HIDDEN = QStringLiteral("hidden");
const QString USER_SOURCE_ID = QStringLiteral("id");
const QString USER_SOURCE_NAME = QStringLiteral("name");

}

UserSourceModel::UserSourceModel(QSharedPointer<Node> master, const QList<QVariant>& libraries,
                                 QObject* parent)
    : QAbstractListModel(parent)
    , m_master(master)
    , m_libraries(libraries)
{
}

void UserSourceModel::setUser(int userId)
{
    if (userId == m_userId)
        return;
    // Stored before the call goes out, since gotHiddenSources() compares the answer with it. The
    // slot is named by a string, so renaming it means changing that string too.
    m_userId = userId;
    if (m_master && userId >= 1) {
        m_master->callWithCallback(QStringLiteral("hiddenSourcesForUser"), QVariantList {userId},
                                   this, "gotHiddenSources", userId);
    }
}

void UserSourceModel::gotHiddenSources(QVariant user, QVariant hiddenList)
{
    // A late answer for the user shown before would show, and on the next
    // click store, that user's choices as this one's.
    if (user.toInt() != m_userId)
        return;
    QSet<int> hidden;
    for (const QVariant& id : hiddenList.toList())
        hidden.insert(id.toInt());
    for (int row = 0; row < m_libraries.size(); ++row) {
        QVariantMap library = m_libraries.at(row).toMap();
        // Written to every row, so flags of the user before are cleared too: with hidden ids {3},
        // library 1 gets false and library 3 gets true.
        library.insert(USER_SOURCE_HIDDEN, hidden.contains(library.value(USER_SOURCE_ID).toInt()));
        // toMap() returned a copy, so the changed map has to be put back.
        m_libraries[row] = library;
        const QModelIndex changed = index(row, 0);
        emit dataChanged(changed, changed);
    }
}

int UserSourceModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_libraries.size();
}

QVariant UserSourceModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_libraries.size())
        return QVariant();
    const QVariantMap library = m_libraries.at(index.row()).toMap();
    switch (role) {
    case Qt::DisplayRole:
        return library.value(USER_SOURCE_NAME);
    case Qt::CheckStateRole:
        // A row without the flag reads as false and shows as checked, as before the first answer.
        return library.value(USER_SOURCE_HIDDEN).toBool() ? Qt::Unchecked : Qt::Checked;
    case ItemRoles::IdRole:
        return library.value(USER_SOURCE_ID);
    default:
        return QVariant();
    }
}

bool UserSourceModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= m_libraries.size())
        return false;
    // Qt::Unchecked is 0, so 0 hides the library and 2 (checked) shows it.
    const bool hidden = value.toInt() == Qt::Unchecked;
    QVariantMap library = m_libraries.at(index.row()).toMap();
    // Only a user the master knows has libraries to hide.
    if (m_master && m_userId >= 1) {
        m_master->call(QStringLiteral("setSourceHiddenForUser"),
                       QVariantList {library.value(USER_SOURCE_ID), m_userId, hidden});
    }
    // The row changes at once, without waiting for a reply from the master.
    library.insert(USER_SOURCE_HIDDEN, hidden);
    m_libraries[index.row()] = library;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

QVariant UserSourceModel::headerData(int, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return tr("Source");
    return QVariant();
}

Qt::ItemFlags UserSourceModel::flags(const QModelIndex& index) const
{
    // The root is no item (Qt's item model contract).
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
}
