#pragma once

#include <QModelIndex>
#include <QSharedPointer>
#include <QVariant>
#include <QWidget>

class Discovery;
class ImageCropScene;
class Node;
class Ui_AddUser;
class UserModel;

// The users page of the first-run wizard: users are created, renamed and
// removed on the master, and each given an avatar cropped from a picture.
// A picture loaded for a user is stored when another user becomes current,
// when a user is added, or on apply().
class AddUserDialog : public QWidget
{
    Q_OBJECT
public:
    AddUserDialog(Discovery* discovery, QWidget* parent = nullptr);
    ~AddUserDialog() override;

    // The list has a row (an uncommitted new user counts).
    bool canApply() const;

    Q_INVOKABLE void gotAvatarData(QVariant v);

signals:
    void canApplyChanged();

public slots:
    // Stores the shown picture for the current user, changed or not.
    void apply();
    void onAdd();
    void onRemove();
    void onChangeAvatar();

private slots:
    void onUserAdded(int id);
    void onModelReset();
    void onSelectionChanged(QModelIndex current, QModelIndex previous);
    void onClearAvatar();

private:
    QSharedPointer<Node> master() const;
    void loadAvatar();
    // refreshList asks the model for the list again, to show the avatar.
    void saveAvatar(bool refreshList = true);
    // An empty preview without a crop box.
    void clearPreview();
    void enableUserButtons(bool on);

    Ui_AddUser* ui;
    Discovery* discovery;
    UserModel* users;
    int currentUserId = 0;
    ImageCropScene* scene;
    bool avatarChanged = false;
};
