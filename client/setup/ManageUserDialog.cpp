/*
 * Sets up the users dialog around its private object, hands that object the controller's current
 * user and master, and passes the add and remove buttons on to it.
 */
#include "ManageUserDialog.h"

#include "DCController.h"
#include "ManageUserDialogPrivate.h"

#include <QToolButton>

namespace {

const int MANAGE_USER_WIDTH = 480;
const int MANAGE_USER_HEIGHT = 500;

}

ManageUserDialog::ManageUserDialog(DCController* controller, QWidget* parent)
    : ToplevelDialog(parent)
    , d(new ManageUserDialogPrivate(this))
{
    connect(d->ui.removeButton, &QToolButton::clicked, this, &ManageUserDialog::onRemove);
    connect(d->ui.addButton, &QToolButton::clicked, this, &ManageUserDialog::onAdd);
    d->controller = controller;
    // Has to come before setMaster: the handlers it connects look up this user's row.
    d->selectedUser = controller->currentUser();
    d->setMaster(controller->master());
    setShowFooter(false);
    setFixedSize(MANAGE_USER_WIDTH, MANAGE_USER_HEIGHT);
}

ManageUserDialog::~ManageUserDialog() = default;

void ManageUserDialog::onAdd()
{
    d->addUser();
}

void ManageUserDialog::onRemove()
{
    d->removeUser();
}
