// The users dialog: three users on a master in this process, the first one's
// libraries (one hidden); and its avatar page with a picture being cropped.

#include "ScreenCatalogue.h"

#include "ClientResources.h"
#include "DCController.h"
#include "ImageCropScene.h"
#include "ManageUserDialog.h"
#include "ScreenUsersMaster.h"

#include <QGraphicsView>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

namespace {

const bool manageUsersScreenResources = (initClientResources(), true);

// The dialog's master: three users, three libraries, the second hidden.
struct ManageUsersScreenMaster
{
    ManageUsersScreenMaster()
    {
        RecordingNode* node = users.node.data();
        node->answer(QStringLiteral("listSources"),
                     QVariantList {QVariantMap {{"id", 1}, {"name", QStringLiteral("Family Music")}},
                                   QVariantMap {{"id", 2}, {"name", QStringLiteral("Ben's Laptop")}},
                                   QVariantMap {{"id", 3}, {"name", QStringLiteral("Office iTunes")}}});
        node->answer(QStringLiteral("hiddenSourcesForUser"), QVariantList {2});
        node->answer(QStringLiteral("getAvatarData"), users.avatarPng);
        controller.setMaster(users.node);
    }

    DCController controller;
    ScreenUsersMaster users {QColor(0xa8, 0x5b, 0x3f),
                             {QStringLiteral("Alice"), QStringLiteral("Ben"), QStringLiteral("Chloe")}};
};

ManageUserDialog* manageUsersDialog()
{
    // Made once the application is, and kept to its end: the controller's
    // widgets must not outlive it.
    static auto* master = new ManageUsersScreenMaster;
    auto* dialog = new ManageUserDialog(&master->controller, nullptr);
    auto* sources = dialog->findChild<QListView*>(QStringLiteral("sourcesView"));
    settleScreenUsers([sources] { return sources->model() != nullptr; });
    return dialog;
}

QWidget* manageUsersPage()
{
    return manageUsersDialog();
}

QWidget* manageUsersAvatarPage()
{
    ManageUserDialog* dialog = manageUsersDialog();
    dialog->findChild<QToolButton*>(QStringLiteral("avatarButton"))->click();
    auto* stack = dialog->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    settleScreenUsers([stack] { return stack->currentIndex() == 1; });
    auto* scene = qobject_cast<ImageCropScene*>(
        dialog->findChild<QGraphicsView*>(QStringLiteral("imagePreviewView"))->scene());
    // A sun over the sea.
    scene->setImage(screenUsersLandscape(QColor(0xe8, 0xd8, 0x9c),
                                         {{QColor(0xd0, 0x5a, 0x3a), QRectF(80, 40, 80, 80)},
                                          {QColor(0x3a, 0x6b, 0x8c), QRectF(60, 150, 360, 200)}}));
    scene->enableCrop(true);
    dialog->findChild<QPushButton*>(QStringLiteral("applyAvatarButton"))->setEnabled(true);
    return dialog;
}

const ScreenCatalogue::Registration manageUsersScreen(QStringLiteral("setup-manage-users"),
                                                      QSize(480, 500), manageUsersPage);
const ScreenCatalogue::Registration manageUsersAvatarScreen(QStringLiteral("setup-manage-users-avatar"),
                                                            QSize(480, 500), manageUsersAvatarPage);

}
