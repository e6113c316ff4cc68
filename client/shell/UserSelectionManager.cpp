/*
 * Passes calls on to d, which holds the widgets, the user model and the selection.
 */
#include "UserSelectionManager.h"

#include "UserSelectionManagerPrivate.h"

#include "ListViewComboBox.h"

#include <QMenu>
#include <QStandardItemModel>

UserSelectionManager::UserSelectionManager()
    : d(new UserSelectionManagerPrivate(this))
{
}

UserSelectionManager::~UserSelectionManager()
{
    delete d;
}

ListViewComboBox* UserSelectionManager::comboBox() const
{
    return d->comboBox;
}

QMenu* UserSelectionManager::menu() const
{
    return d->menu;
}

int UserSelectionManager::selectedUser() const
{
    return d->selectedUser;
}

void UserSelectionManager::setDatabase(ClientDb* db)
{
    d->setDatabase(db);
}

void UserSelectionManager::selectFirstAvaliableUser()
{
    // Called directly, since a combo box already standing at row 0 would emit no change; no rows
    // means no selection.
    if (d->model->rowCount() > 0)
        d->comboIndexChanged(0);
}
