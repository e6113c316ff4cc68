#pragma once

class QGraphicsView;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QWidget;

// The form of the users dialog: a stack of two pages, the users with the
// libraries each one sees, and the avatar preview with its buttons.
class Ui_ManageUsers
{
public:
    QStackedWidget* stackedWidget = nullptr;

    QWidget* managePage = nullptr;
    QListView* userView = nullptr;
    QListView* sourcesView = nullptr;
    QToolButton* addButton = nullptr;
    QToolButton* removeButton = nullptr;
    QToolButton* avatarButton = nullptr;
    QToolButton* selectAllButton = nullptr;
    QToolButton* selectNoneButton = nullptr;
    QPushButton* closeButton = nullptr;

    QWidget* imagePage = nullptr;
    QGraphicsView* imagePreviewView = nullptr;
    QPushButton* addImageButton = nullptr;
    QPushButton* clearImageButton = nullptr;
    QPushButton* applyAvatarButton = nullptr;
    QPushButton* avatarCancel = nullptr;

    void setupUi(QWidget* content);
};
