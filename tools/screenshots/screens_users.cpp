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
#include <QPainter>

namespace {

const bool usersScreenResources = (initClientResources(), true);

// The page's master: it lists two users and leaves avatars unanswered.
class UsersScreenPeers : public LibraryPeers
{
public:
    QSharedPointer<Node> master(Discovery*) override { return users.node; }

    ScreenUsersMaster users {QColor(0x3f, 0x6e, 0xa8), {QStringLiteral("Alice"), QStringLiteral("bob")}};
};

// A landscape of hills, to crop from.
QPixmap usersScreenPicture()
{
    QPixmap picture(400, 260);
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), QColor(0x9c, 0xc8, 0xe8));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf2, 0xc1, 0x4e));
    painter.drawEllipse(QPointF(300, 70), 36, 36);
    painter.setBrush(QColor(0x5b, 0x8c, 0x3a));
    painter.drawEllipse(QRectF(-80, 150, 330, 220));
    painter.setBrush(QColor(0x3e, 0x6b, 0x2a));
    painter.drawEllipse(QRectF(160, 170, 360, 200));
    return picture;
}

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
    scene->setImage(usersScreenPicture());
    scene->enableCrop(true);
    return page;
}

const ScreenCatalogue::Registration addUserScreen(QStringLiteral("setup-add-user"), QSize(520, 420),
                                                  addUserPage);

}
