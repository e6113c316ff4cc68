#pragma once

#include "ManageUserDialog.h"
#include "Ui_ManageUsers.h"

#include <QModelIndex>
#include <QSharedPointer>
#include <QVariant>
#include <QWidget>

class ImageCropScene;
class Node;
class UserModel;
class UserSourceModel;

// The users dialog's state and handlers: the master, the users, the master's
// libraries as the selected user sees them, and the avatar crop scene.
class ManageUserDialog::ManageUserDialogPrivate : public QWidget
{
    Q_OBJECT
public:
    // The user model resets twice after it created a user: once sorted, once
    // with the master's refreshed list.
    static const int RESETS_AFTER_CREATION = 2;

    explicit ManageUserDialogPrivate(ManageUserDialog* dialog);
    ~ManageUserDialogPrivate() override;

    void setMaster(QSharedPointer<Node> master);
    // Works on the row's user from now on; an invalid index means no user.
    void selectUser(const QModelIndex& index);

    // The dialog's add and remove.
    void addUser();
    void removeUser();

    ManageUserDialog* dialog;
    Ui_ManageUsers ui;
    ImageCropScene* scene = nullptr;
    QSharedPointer<Node> master;
    DCController* controller = nullptr;
    UserModel* users = nullptr;
    UserSourceModel* libraries = nullptr;
    int selectedUser = 0;
    // Resets of the user list still to come after a creation before the
    // current row is followed again.
    int awaitedResets = 0;

private slots:
    void onUserModelReset();
    void onUserAdded(int userId);
    void receivedSources(QVariant sources);
    void onCurrentUserChanged(QModelIndex current, QModelIndex previous);
    void onSelectNone();
    void onSelectAll();
    void onChangeAvatar();
    void gotAvatarData(QVariant data);
    void onApplyAvatar();
    void onCancel();
    void onAddImage();
    void onClearImage();

private:
    void enableLibraryButtons(bool on);
    // Every shown library checked or unchecked, each stored on the master.
    void checkAll(Qt::CheckState state);
    void showUserPage();
};
