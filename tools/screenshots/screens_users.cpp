// The first-run wizard's users page: two users on a master in this process,
// a picture loaded with its crop box shown.

#include "ScreenCatalogue.h"

#include "AddUserDialog.h"
#include "ClientResources.h"
#include "ImageCropScene.h"
#include "LibraryPeers.h"
#include "ScreenUsersMaster.h"

#include <QGraphicsView>
#include <QListView>

namespace {

const bool usersScreenResources = (initClientResources(), true);

// The page's master: it lists two users and leaves avatars unanswered.
class UsersScreenPeers : public LibraryPeers
{
public:
    QSharedPointer<Node> master(Discovery*) override { return users.node; }

    ScreenUsersMaster users {QColor(0x3f, 0x6e, 0xa8), {QStringLiteral("Alice"), QStringLiteral("bob")}};
};

QWidget* addUserPage()
{
    static UsersScreenPeers peers;
    LibraryPeers::setInstance(&peers);
    auto* page = new AddUserDialog(nullptr);
    QObject::connect(page, &QObject::destroyed, [] { LibraryPeers::setInstance(nullptr); });
    auto* view = page->findChild<QListView*>(QStringLiteral("userView"));
    settleScreenUsers([view] { return view->model()->rowCount() >= 2; });
    auto* scene = qobject_cast<ImageCropScene*>(
        page->findChild<QGraphicsView*>(QStringLiteral("addUserImagePreviewView"))->scene());
    // A sun over two hills.
    scene->setImage(screenUsersLandscape(QColor(0x9c, 0xc8, 0xe8),
                                         {{QColor(0xf2, 0xc1, 0x4e), QRectF(264, 34, 72, 72)},
                                          {QColor(0x5b, 0x8c, 0x3a), QRectF(-80, 150, 330, 220)},
                                          {QColor(0x3e, 0x6b, 0x2a), QRectF(160, 170, 360, 200)}}));
    scene->enableCrop(true);
    return page;
}

const ScreenCatalogue::Registration addUserScreen(QStringLiteral("setup-add-user"), QSize(520, 420),
                                                  addUserPage);

}
