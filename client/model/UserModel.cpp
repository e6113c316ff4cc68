/*
 * Keeps a sorted local copy of the master's users and sends edits back to it. refresh sends a
 * numbered request and gotUsers replaces the rows when the answer carries the latest number. A new
 * user takes two steps: addNewUser appends a row known only here, under NEW_USER_ID, and setData
 * creates the user when the name is committed. Renames and removals change the local rows at once,
 * without waiting for the master's answer.
 */
#include "UserModel.h"

#include "ArtworkDownload.h"
#include "DeviceText.h"
#include "ItemRoles.h"
#include "Node.h"

#include <QBuffer>
#include <QDebug>
#include <QIcon>
#include <QImage>

#include <algorithm>

namespace {

const QString PLACEHOLDER_AVATAR = QStringLiteral(":/avatar/placeholder");
// Avatars come from other people's machines: a few bytes of PNG can declare a
// vast canvas, so larger sides count as undecodable.
const int USER_MODEL_MAX_AVATAR_SIDE = 4096;

QString userName(const QVariant& user)
{
    return user.toList().value(1).toString();
}

int userId(const QVariant& user)
{
    return user.toList().value(0).toInt();
}

}

UserModel::UserModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void UserModel::setMaster(QSharedPointer<Node> master)
{
    m_master = master;
    refresh();
}

void UserModel::refresh()
{
    // Counted even without a master, so that an answer still on its way from the previous one is
    // dropped. The rows shown stay until a new answer arrives.
    ++m_request;
    if (m_master)
        m_master->callWithCallback(QStringLiteral("getUsers"), QVariantList(), this, "gotUsers",
                                   m_request);
}

void UserModel::setRemovalQuestion(RemovalQuestion question)
{
    m_removalQuestion = std::move(question);
}

void UserModel::gotUsers(QVariant request, QVariant users)
{
    if (request.toInt() != m_request)
        return;
    beginResetModel();
    // An answer that is no list empties the model. An uncommitted new-user row goes too, as the
    // master doesn't know it.
    m_users = users.type() == QVariant::List ? users.toList() : QList<QVariant>();
    for (QVariant& user : m_users) {
        QVariantList fields = user.toList();
        // Only a name that really is a string is passed through DeviceText; rows that are too
        // short or hold another type stay as they came.
        if (fields.size() > 1 && fields.at(1).userType() == QMetaType::QString) {
            fields[1] = DeviceText::name(fields.at(1).toString());
            user = fields;
        }
    }
    // Sorted before the reset ends, so views never see the master's order.
    sortUsers();
    endResetModel();
}

void UserModel::sortUsers()
{
    // Plain UTF-16 order: every upper-case ASCII letter before every
    // lower-case one.
    std::sort(m_users.begin(), m_users.end(),
              [](const QVariant& a, const QVariant& b) { return userName(a) < userName(b); });
}

QModelIndex UserModel::indexForUser(int id) const
{
    for (int row = 0; row < m_users.size(); ++row) {
        if (m_users.at(row).toList().value(0) == QVariant(id))
            return index(row, 0);
    }
    return QModelIndex();
}

QString UserModel::nameForUser(int id) const
{
    // An unknown id gives an invalid index, for which data returns an invalid value and so an
    // empty text.
    return data(indexForUser(id), Qt::DisplayRole).toString();
}

QModelIndex UserModel::addNewUser()
{
    const int row = m_users.size();
    beginInsertRows(QModelIndex(), row, row);
    m_users.append(QVariant(QVariantList {NEW_USER_ID, tr("New User"), QByteArray()}));
    endInsertRows();
    return index(row, 0);
}

void UserModel::removeUser(const QModelIndex& index)
{
    // Read before the question is asked, since the index may no longer fit the rows afterwards. An
    // invalid index reads as 0 and the new-user row as -999, so the test for a positive id refuses
    // both.
    const int id = data(index, ItemRoles::IdRole).toInt();
    if (!index.isValid() || id <= 0) {
        qWarning() << "removeUser" << "no valid user selected";
        return;
    }
    if (!m_master || !m_removalQuestion)
        return;
    const QString text = tr("Are you sure you wish to remove the user '%1' from Orvane?")
                             .arg(data(index, Qt::DisplayRole).toString());
    if (!m_removalQuestion(tr("Remove user"), text))
        return;
    m_master->call(QStringLiteral("deleteUser"), QVariantList {id});
    // The question ran an event loop: find the row again.
    const QModelIndex row = indexForUser(id);
    // The user may already be gone from the rows if a refresh was answered during the question;
    // the master has been told either way.
    if (!row.isValid())
        return;
    beginRemoveRows(QModelIndex(), row.row(), row.row());
    m_users.removeAt(row.row());
    endRemoveRows();
}

QByteArray UserModel::placeholderPng()
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(PLACEHOLDER_AVATAR).save(&buffer, "PNG");
    return png;
}

QPixmap UserModel::decodeAvatar(const QByteArray& bytes)
{
    return ArtworkDownload::decode(bytes, USER_MODEL_MAX_AVATAR_SIDE);
}

// Blocks on the master twice. The avatar call needs the id from the first answer, so the order is
// fixed, and the id is returned whatever the avatar call answers.
int UserModel::createUser(const QString& name)
{
    const QVariant answer = m_master->synchronousCall(QStringLiteral("addUser"), QVariantList {name});
    bool isNumber = false;
    const int id = answer.toInt(&isNumber);
    // Without an id from the master there is no user to give an avatar.
    if (!isNumber || id < 1)
        return 0;
    m_master->synchronousCall(QStringLiteral("setAvatarData"), QVariantList {id, placeholderPng()});
    return id;
}

int UserModel::rowCount(const QModelIndex& parent) const
{
    // A list: rows have no children.
    return parent.isValid() ? 0 : m_users.size();
}

QVariant UserModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_users.size())
        return QVariant();
    const QVariantList user = m_users.at(index.row()).toList();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return user.value(1).toString();
    case Qt::DecorationRole: {
        // Missing or null bytes, as in a new-user row, show the placeholder, whereas bytes that
        // are present but don't decode give an empty icon.
        if (user.size() <= 2 || user.at(2).toByteArray().isNull())
            return QIcon(PLACEHOLDER_AVATAR);
        const QPixmap avatar = decodeAvatar(user.at(2).toByteArray());
        return avatar.isNull() ? QIcon() : QIcon(avatar);
    }
    case ItemRoles::IdRole:
        return user.value(0).toInt();
    default:
        return QVariant();
    }
}

// Creates or renames, depending on the row's id, then sorts the local rows and asks the master for
// its own list. The index passed in may name a different user after a successful return, because
// sorting can move the row.
bool UserModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_users.size() || !m_master)
        return false;
    const int row = index.row();
    QVariantList user = m_users.at(row).toList();
    const QString name = value.toString();
    const int id = userId(user);
    if (id == NEW_USER_ID) {
        const int newId = createUser(name);
        if (newId == 0) {
            // The uncommitted row goes with the master's list.
            refresh();
            return false;
        }
        user[0] = newId;
        user[1] = name;
        // The calls waited on the network: the row may have moved meanwhile.
        const QModelIndex current = indexForUser(NEW_USER_ID);
        // If the row vanished while the calls ran, nothing is written here: the user exists on the
        // master, and the refresh below brings the row back.
        if (current.isValid())
            m_users[current.row()] = user;
        emit userAdded(newId);
    } else {
        m_master->call(QStringLiteral("renameUser"), QVariantList {id, name});
        user[1] = name;
        m_users[row] = user;
    }
    // A new name can move its row anywhere in the order, so the whole model is reset instead of a
    // single cell being announced.
    beginResetModel();
    sortUsers();
    endResetModel();
    refresh();
    return true;
}

QVariant UserModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < 3)
        return tr("User");
    return QVariant();
}

Qt::ItemFlags UserModel::flags(const QModelIndex& index) const
{
    // The root is no item (Qt's item model contract).
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
}
