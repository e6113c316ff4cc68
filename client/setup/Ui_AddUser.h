#pragma once

class QGraphicsView;
class QListView;
class QToolButton;
class QWidget;

// The form of the wizard's users page: the user list with its add and
// remove buttons beside the avatar preview with its load and clear buttons.
class Ui_AddUser
{
public:
    QListView* userView = nullptr;
    QGraphicsView* addUserImagePreviewView = nullptr;
    QToolButton* addButton = nullptr;
    QToolButton* removeButton = nullptr;
    QToolButton* avatarButton = nullptr;
    QToolButton* removeAvatarButton = nullptr;

    void setupUi(QWidget* page);
};
