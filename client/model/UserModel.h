#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPixmap>
#include <QSharedPointer>
#include <QVariant>

#include <functional>

class Node;

// The system's users as the master holds them: one row per user, each a list
// [id, name, avatar bytes or null], sorted by name. The display and edit roles
// are the name, the decoration role the avatar, ItemRoles::IdRole the id.
// Edits go to the master: committing the name of the new-user row creates the
// user, committing another row's name renames it, removeUser deletes it.
class UserModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // The id of the row addNewUser appends, until its name is committed.
    static const int NEW_USER_ID = -999;
    // Avatars are stored at this size, a side in pixels.
    static const int AVATAR_SIDE = 256;

    // Asked before a user is removed, with the title and the text of the
    // question (the text holds the user's name as it stands, to be shown as
    // plain text); true removes.
    using RemovalQuestion = std::function<bool(const QString& title, const QString& text)>;

    explicit UserModel(QObject* parent = nullptr);

    // Keeps the master and asks it for the users; the answer replaces the
    // rows in one model reset.
    void setMaster(QSharedPointer<Node> master);
    // Asks the master for the users again (nothing without a master).
    void refresh();
    // The screens that remove users give the question to ask; without one,
    // removeUser removes nothing.
    void setRemovalQuestion(RemovalQuestion question);

    // The first row with that user id; invalid when there is none.
    QModelIndex indexForUser(int userId) const;
    // The user's name, empty when no row has that id.
    QString nameForUser(int userId) const;
    // Appends the new-user row; the master hears of it when its name is
    // committed through setData.
    QModelIndex addNewUser();
    // Deletes the row's user on the master once the question is answered yes.
    void removeUser(const QModelIndex& index);

    // The placeholder avatar encoded as PNG, as it is stored for new users.
    static QByteArray placeholderPng();
    // An avatar from the master's bytes: a null pixmap when they don't decode
    // or declare a side above 4096.
    static QPixmap decodeAvatar(const QByteArray& bytes);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // A user was created on the master through setData.
    void userAdded(int userId);

private slots:
    void gotUsers(QVariant request, QVariant users);

private:
    // Creates the new-user row's user on the master; its id, 0 when the
    // master gave none.
    int createUser(const QString& name);
    void sortUsers();

    QSharedPointer<Node> m_master;
    // Only the answer to the latest request counts.
    int m_request = 0;
    QList<QVariant> m_users;
    RemovalQuestion m_removalQuestion;
};
