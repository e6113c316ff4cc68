#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPair>
#include <QSharedPointer>

class Node;

// The system's users as the master lists them ("getUsers"), sorted by
// name: the display role is the name, ItemRoles::IdRole the user id.
class UserModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit UserModel(QObject* parent = nullptr);

    // Keeps the master and asks it for the users; the answer replaces the
    // rows in one model reset.
    void setMaster(QSharedPointer<Node> master);
    // The user's name, empty when no row has that id.
    QString nameForUser(int userId) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private slots:
    void gotUsers(QVariant request, QVariant users);

private:
    QSharedPointer<Node> m_master;
    // Only the answer to the latest request counts.
    int m_request = 0;
    QList<QPair<int, QString>> m_users;
};
