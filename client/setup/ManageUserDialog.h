#pragma once

#include "ToplevelDialog.h"

class DCController;

// The users dialog: add, remove and rename the system's users, change a
// user's avatar and choose for each user which of the master's music
// libraries that user sees. Everything is stored on the master the
// controller holds when the dialog is made; without one the dialog asks
// nothing. Its Close button ends the dialog.
class ManageUserDialog : public ToplevelDialog
{
    Q_OBJECT
public:
    class ManageUserDialogPrivate;

    ManageUserDialog(DCController* controller, QWidget* parent);
    ~ManageUserDialog() override;

private slots:
    void onAdd();
    void onRemove();

private:
    ManageUserDialogPrivate* d;
};
