/*
 * Builds the combo box and the menu from the database's users and keeps both on the same
 * selection. Each connected signal of the database leads to updateModel, which rebuilds rows and
 * actions from nothing and then selects the stored user again. A choice in either widget ends in
 * selectUser, which updates both widgets, announces the id through the manager and stores it. The
 * combo box's signals are blocked while code changes it, or one choice would be announced more
 * than once.
 */
#include "UserSelectionManagerPrivate.h"

#include "ActionManager.h"
#include "ArtworkDownload.h"
#include "ClientDb.h"
#include "ListViewComboBox.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "SignalBlocker.h"
#include "TitleId.h"
#include "client/model/ItemRoles.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDebug>
#include <QIcon>
#include <QMenu>
#include <QStandardItemModel>

#include <algorithm>

namespace {

const QString MANAGE_USER = QStringLiteral("manageUser");
const QSize ICON_SIZE(32, 32);

// Avatars come from the replica, outside input: decoded as downloaded
// artwork is, so a header declaring an image of gigabytes is refused.
QIcon avatarIcon(const QByteArray& bytes)
{
    const QPixmap avatar = ArtworkDownload::decode(bytes);
    if (avatar.isNull())
        return QIcon();
    // Fits the picture into 32 by 32 and keeps its shape: 64 by 48 becomes 32 by 24.
    return QIcon(avatar.scaled(ICON_SIZE, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

int actionId(const QAction* action)
{
    return action->data().toInt();
}

// "All Users" first, then the names in code-unit order (case counts).
bool compareActions(QAction* a, QAction* b)
{
    if (actionId(a) == 0)
        return actionId(b) != 0;
    if (actionId(b) == 0)
        return false;
    // "Zoe" comes before "adam", since capital letters have the lower codes.
    return a->text() < b->text();
}

}

UserSelectionManager::UserSelectionManagerPrivate::UserSelectionManagerPrivate(UserSelectionManager* manager)
    : comboBox(new ListViewComboBox)
    , menu(new QMenu)
    , manager(manager)
{
    menu->setObjectName(QStringLiteral("usermenu"));
    menu->setTitle(tr("Users"));
    menu->addAction(ActionManager::instance()->create(MANAGE_USER, tr("Manage User...")));
    menu->addSeparator();
    group = new QActionGroup(this);
    group->setExclusive(true);
    model = new QStandardItemModel(0, 1, this);
    model->setSortRole(ItemRoles::SortKeyRole);
    comboBox->setObjectName(QStringLiteral("userChooser"));
    comboBox->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    // Stays disabled until updateModel has put rows in.
    comboBox->setEnabled(false);
    comboBox->setModel(model);
    connect(comboBox.data(), QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &UserSelectionManagerPrivate::comboIndexChanged);
}

UserSelectionManager::UserSelectionManagerPrivate::~UserSelectionManagerPrivate()
{
    // The combo box and the menu have no parent until a window takes them;
    // those no window holds go with the manager.
    if (comboBox && !comboBox->parent())
        delete comboBox.data();
    if (menu && !menu->parent())
        delete menu.data();
}

void UserSelectionManager::UserSelectionManagerPrivate::setDatabase(ClientDb* newDb)
{
    // Without this, signals of the former database would go on causing rebuilds.
    if (db)
        db->disconnect(this);
    db = newDb;
    if (db) {
        connect(db.data(), &ClientDb::didInit, this, &UserSelectionManagerPrivate::updateModel);
        connect(db.data(), &ClientDb::userChanged, this, &UserSelectionManagerPrivate::updateModel);
        connect(db.data(), &ClientDb::userDataChanged, this, &UserSelectionManagerPrivate::updateModel);
    }
    // With a null database this leaves "All Users" alone in the list.
    updateModel();
}

void UserSelectionManager::UserSelectionManagerPrivate::updateModel()
{
    // A replica being cloned is closed: its users are read once it opens
    // again (didInit). Read now, they would be none, and the stored user
    // would give way to "All Users".
    if (db && !db->inited())
        return;
    // The rebuild itself chooses nothing.
    SignalBlocker comboBlocker(comboBox);
    SignalBlocker menuBlocker(menu);

    const int stored = Settings::getValue<int>(Settings::SECTION_DESKTOP + Settings::LAST_SELECTED_USER);

    for (QAction* action : qAsConst(actions)) {
        if (menu)
            menu->removeAction(action);
        delete action;
    }
    actions.clear();
    model->clear();
    // Must be emptied too: addUser skips ids it finds here, so users already known would not be
    // listed again.
    users.clear();

    QList<DBase::TitleId> listed;
    if (db)
        listed = db->listUsers();
    // Goes in last, yet its sort key moves it up; it also means the model has at least one row
    // afterwards.
    listed.append(DBase::TitleId(db ? db->getUserName(0) : QCoreApplication::translate("ClientDb", "All Users"), 0));

    bool found = false;
    for (const DBase::TitleId& user : qAsConst(listed)) {
        addUser(user.id, user.title, user.image);
        if (user.id == stored)
            found = true;
    }

    rebuildMenu();
    if (comboBox) {
        comboBox->setEnabled(model->rowCount() > 0);
        comboBox->setIconSize(ICON_SIZE);
    }

    int id = stored;
    if (!found) {
        qDebug() << "updateModel" << "USM: previously selected not found, switching to first user";
        // Rows are sorted by now, so row 0 is as a rule "All Users" with its key of one space. If
        // user 7 was stored but has gone, id becomes 0, and selectUser stores that in place of 7.
        id = model->item(0, 1)->text().toInt();
    }
    selectUser(id, true);
}

void UserSelectionManager::UserSelectionManagerPrivate::addUser(int id, const QString& name,
                                                               const QByteArray& avatar)
{
    if (users.contains(id))
        return;
    users.insert(id, name);

    auto* item = new QStandardItem(name);
    if (id == 0) {
        item->setData(QStringLiteral(" "), ItemRoles::SortKeyRole);
        item->setIcon(fileIcon(allUsersIcon, QStringLiteral(":/avatar/all-users")));
    } else {
        item->setData(name, ItemRoles::SortKeyRole);
        item->setIcon(avatar.isNull() ? fileIcon(placeholderIcon, QStringLiteral(":/avatar/placeholder"))
                                      : avatarIcon(avatar));
    }
    // Column 0 holds the name and icon, column 1 the id as text; the id is read back from there,
    // as a user's row number can change with a sort.
    model->appendRow({item, new QStandardItem(QString::number(id))});
    model->sort(0, Qt::AscendingOrder);

    auto* action = new QAction(name, this);
    action->setData(id);
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, &UserSelectionManagerPrivate::actionTriggered);
    group->addAction(action);
    actions.append(action);
}

// Loads the icon on first use into the caller's variable and reuses it afterwards, whatever path
// is given.
const QIcon& UserSelectionManager::UserSelectionManagerPrivate::fileIcon(QIcon& icon, const QString& path)
{
    if (icon.isNull())
        icon = QIcon(path);
    return icon;
}

void UserSelectionManager::UserSelectionManagerPrivate::rebuildMenu()
{
    if (!menu)
        return;
    for (QAction* action : qAsConst(actions))
        menu->removeAction(action);
    std::sort(actions.begin(), actions.end(), compareActions);
    // Added again in order at the end, so the manage action and the separator stay above the
    // users.
    menu->addActions(actions);
}

void UserSelectionManager::UserSelectionManagerPrivate::selectUser(int id, bool announce)
{
    // Set before the announcement, so a receiver that asks for selectedUser gets the new id.
    selectedUser = id;
    int row = -1;
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->item(r, 1)->text().toInt() == id) {
            row = r;
            break;
        }
    }
    if (row >= 0 && comboBox) {
        // The box follows the choice; its own signal would announce the
        // choice a second time.
        SignalBlocker blocker(comboBox);
        comboBox->setCurrentIndex(row);
    }
    // The exclusive group unchecks the former action. setChecked emits no triggered(), so this
    // does not lead back to actionTriggered.
    for (QAction* action : qAsConst(actions)) {
        if (actionId(action) == id)
            action->setChecked(true);
    }
    // An id with no row is neither announced nor stored.
    if (row < 0)
        return;
    if (announce)
        emit manager->userSelected(id);
    Settings::setValue<int>(Settings::SECTION_DESKTOP + Settings::LAST_SELECTED_USER, id);
}

void UserSelectionManager::UserSelectionManagerPrivate::actionTriggered(bool enabled)
{
    if (!enabled)
        return;
    if (auto* action = qobject_cast<QAction*>(sender()))
        selectUser(actionId(action), true);
}

void UserSelectionManager::UserSelectionManagerPrivate::comboIndexChanged(int idx)
{
    // An index of -1, a box with no current row, finds no item and chooses nothing.
    const QStandardItem* item = model->item(idx, 1);
    if (!item)
        return;
    selectUser(item->text().toInt(), true);
}
