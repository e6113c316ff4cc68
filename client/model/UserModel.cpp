#include "UserModel.h"

#include "ItemRoles.h"
#include "Node.h"

#include <algorithm>

UserModel::UserModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void UserModel::setMaster(QSharedPointer<Node> master)
{
    m_master = master;
    ++m_request;
    if (master)
        master->callWithCallback(QStringLiteral("getUsers"), QVariantList(), this, "gotUsers",
                                 m_request);
}

void UserModel::gotUsers(QVariant request, QVariant users)
{
    if (request.toInt() != m_request)
        return;
    QList<QPair<int, QString>> rows;
    const QVariantList list = users.toList();
    for (const QVariant& user : list) {
        const QVariantList fields = user.toList();
        if (fields.size() >= 2)
            rows.append({fields.at(0).toInt(), fields.at(1).toString()});
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const QPair<int, QString>& a, const QPair<int, QString>& b) {
                         return a.second < b.second;
                     });
    beginResetModel();
    m_users = rows;
    endResetModel();
}

QString UserModel::nameForUser(int userId) const
{
    for (const auto& user : m_users) {
        if (user.first == userId)
            return user.second;
    }
    return QString();
}

int UserModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_users.size();
}

QVariant UserModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_users.size())
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_users.at(index.row()).second;
    if (role == ItemRoles::IdRole)
        return m_users.at(index.row()).first;
    return QVariant();
}
