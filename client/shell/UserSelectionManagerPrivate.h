#pragma once

#include "UserSelectionManager.h"

#include <QIcon>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

class QAction;
class QActionGroup;
class QByteArray;
class QStandardItemModel;

// The manager's state: the combo box and the menu (without parents: a window
// may take them), the model behind the combo box, one checkable action per
// user in an exclusive group, and the selected id.
class UserSelectionManager::UserSelectionManagerPrivate : public QObject
{
    Q_OBJECT
public:
    explicit UserSelectionManagerPrivate(UserSelectionManager* manager);
    ~UserSelectionManagerPrivate() override;

    // Selects the listed user with the id in the combo box and the menu;
    // announces and stores it when asked. An id not listed changes nothing
    // shown, stored or announced.
    void selectUser(int id, bool announce);
    void setDatabase(ClientDb* db);

    QPointer<ListViewComboBox> comboBox;
    QPointer<QMenu> menu;
    QActionGroup* group = nullptr;
    QStandardItemModel* model = nullptr;
    QList<QAction*> actions;
    int selectedUser = -1;
    UserSelectionManager* manager;
    QMap<int, QString> users;
    QPointer<ClientDb> db;

public slots:
    void actionTriggered(bool enabled);
    void comboIndexChanged(int idx);

private slots:
    void updateModel();

private:
    void addUser(int id, const QString& name, const QByteArray& avatar);
    void rebuildMenu();
    // The compiled-in pictures, read once: an icon made from a file decodes
    // the whole image each time, and most users have no avatar of their own.
    const QIcon& fileIcon(QIcon& icon, const QString& path);

    QIcon allUsersIcon;
    QIcon placeholderIcon;
};
