/*
 * Edits the master's users and their avatars, with the list held by a UserModel and the picture by
 * a crop scene. Making a row current sets currentUserId and asks the master for that user's
 * avatar, which arrives later in gotAvatarData. A newly chosen picture just raises avatarChanged;
 * saveAvatar does the upload under currentUserId. Adding is a two-step affair: onAdd opens an
 * editor on a provisional row, and onUserAdded takes over the real id once the model reports it.
 */
#include "AddUserDialog.h"

#include "ImageCropScene.h"
#include "ItemRoles.h"
#include "LibraryPeers.h"
#include "Node.h"
#include "Ui_AddUser.h"
#include "UserForms.h"
#include "UserModel.h"

#include <QAbstractItemDelegate>
#include <QGraphicsView>
#include <QImage>
#include <QItemSelectionModel>
#include <QListView>
#include <QToolButton>

namespace {

const QString ADD_USER_PLACEHOLDER = QStringLiteral(":/avatar/placeholder");
const int ADD_USER_SCENE_SIDE = 220;

}

AddUserDialog::AddUserDialog(Discovery* discovery, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_AddUser)
    , discovery(discovery)
    , users(new UserModel(this))
{
    ui->setupUi(this);
    connect(ui->addButton, &QToolButton::clicked, this, &AddUserDialog::onAdd);
    connect(ui->removeButton, &QToolButton::clicked, this, &AddUserDialog::onRemove);
    users->setRemovalQuestion(UserForms::removalQuestion());
    users->setMaster(master());

    ui->userView->setModel(users);
    ui->userView->setIconSize(QSize(32, 32));
    ui->userView->setSelectionMode(QAbstractItemView::SingleSelection);

    connect(users, &QAbstractItemModel::modelReset, this, &AddUserDialog::onModelReset);
    connect(users, &UserModel::userAdded, this, &AddUserDialog::onUserAdded);
    // Must come after setModel, which gives the view a new selection model; a connection to an
    // earlier one would be lost.
    connect(ui->userView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &AddUserDialog::onSelectionChanged);
    connect(ui->avatarButton, &QToolButton::clicked, this, &AddUserDialog::onChangeAvatar);
    connect(ui->removeAvatarButton, &QToolButton::clicked, this, &AddUserDialog::onClearAvatar);

    scene = new ImageCropScene(this, ADD_USER_SCENE_SIDE);
    ui->addUserImagePreviewView->setScene(scene);
    avatarChanged = false;

    // Adding waits for the first list: onModelReset turns the button on.
    ui->addButton->setEnabled(false);
    enableUserButtons(false);
}

AddUserDialog::~AddUserDialog()
{
    // A name editor still open would commit as its view goes, calling the
    // master and this half-destroyed page: an uncommitted name is dropped.
    ui->userView->itemDelegate()->blockSignals(true);
    disconnect(users, nullptr, this, nullptr);
    delete ui;
}

QSharedPointer<Node> AddUserDialog::master() const
{
    return LibraryPeers::instance()->master(discovery);
}

bool AddUserDialog::canApply() const
{
    return users->rowCount() > 0;
}

void AddUserDialog::enableUserButtons(bool on)
{
    ui->removeButton->setEnabled(on);
    ui->avatarButton->setEnabled(on);
    ui->removeAvatarButton->setEnabled(on);
}

void AddUserDialog::clearPreview()
{
    scene->setImage(QPixmap());
    scene->enableCrop(false);
}

void AddUserDialog::onModelReset()
{
    // The reset dropped the current row, so it is found again by user id, or the first row is
    // taken while no user is known. Setting it runs onSelectionChanged, which loads an avatar only
    // if the id differs, so refreshing the list does not fetch the same picture again.
    const QModelIndex row
        = currentUserId < 1 ? users->index(0, 0) : users->indexForUser(currentUserId);
    ui->userView->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    ui->addButton->setEnabled(true);
    if (users->rowCount() > 0)
        enableUserButtons(true);
    else
        clearPreview();
    emit canApplyChanged();
}

void AddUserDialog::onSelectionChanged(QModelIndex current, QModelIndex)
{
    // The picture belongs to the user being left, so it has to be stored before currentUserId
    // changes.
    if (avatarChanged)
        saveAvatar();
    const int id = current.isValid() ? current.data(ItemRoles::IdRole).toInt() : 0;
    if (id != currentUserId) {
        currentUserId = id;
        loadAvatar();
    }
}

void AddUserDialog::loadAvatar()
{
    const QSharedPointer<Node> node = master();
    // Only users the master knows have avatars: not "no user", not the
    // uncommitted new-user row.
    if (!node || currentUserId < 1)
        return;
    // The reply method is given by name, so renaming gotAvatarData means changing this string too.
    node->callWithCallback(QStringLiteral("getAvatarData"), QVariantList {currentUserId}, this,
                           "gotAvatarData");
}

void AddUserDialog::gotAvatarData(QVariant v)
{
    // The reply may come after the last user was removed; the empty preview then stays empty.
    if (users->rowCount() > 0)
        scene->setImage(UserModel::decodeAvatar(v.toByteArray()));
    scene->enableCrop(false);
}

void AddUserDialog::saveAvatar(bool refreshList)
{
    const QByteArray png = UserForms::encodePng(scene->getCropedAndScaledImage());
    const QSharedPointer<Node> node = master();
    if (node && currentUserId >= 1) {
        node->call(QStringLiteral("setAvatarData"), QVariantList {currentUserId, png});
        if (refreshList)
            users->refresh();
    }
    // Cleared even if nothing could be sent, so that the picture is not stored later for another
    // user.
    avatarChanged = false;
}

void AddUserDialog::onChangeAvatar()
{
    const QImage picture = UserForms::choosePicture(this);
    if (picture.isNull())
        return;
    scene->setImage(QPixmap::fromImage(picture));
    scene->enableCrop(true);
    // The crop is taken in saveAvatar, so the box can still be moved after the picture is chosen.
    avatarChanged = true;
}

void AddUserDialog::onClearAvatar()
{
    scene->setImage(QPixmap(ADD_USER_PLACEHOLDER));
    scene->enableCrop(false);
    avatarChanged = true;
    // Removing an avatar means uploading the placeholder in its place, and it is done at once.
    saveAvatar();
}

void AddUserDialog::onAdd()
{
    // The list that a refresh brings would drop the new-user row before its
    // name is committed; committing it refreshes the list anyway.
    if (avatarChanged)
        saveAvatar(false);
    const QModelIndex row = users->addNewUser();
    // select() marks the row without making it current, so onSelectionChanged does not run for it
    // and currentUserId keeps its old value until onUserAdded.
    ui->userView->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect);
    ui->userView->edit(row);
    ui->userView->scrollTo(row);
    ui->avatarButton->setEnabled(true);
    ui->addButton->setEnabled(false);
    ui->removeButton->setEnabled(false);
    ui->removeAvatarButton->setEnabled(false);
    scene->setImage(QPixmap(ADD_USER_PLACEHOLDER));
    scene->enableCrop(false);
    ui->userView->viewport()->update();
}

void AddUserDialog::onUserAdded(int id)
{
    // From here on onModelReset reselects the new user and saveAvatar uploads under the new id.
    currentUserId = id;
    ui->addButton->setEnabled(true);
    ui->removeButton->setEnabled(true);
    ui->removeAvatarButton->setEnabled(true);
    emit canApplyChanged();
}

void AddUserDialog::onRemove()
{
    users->removeUser(ui->userView->currentIndex());
    if (users->rowCount() == 0) {
        clearPreview();
        enableUserButtons(false);
    }
    emit canApplyChanged();
}

void AddUserDialog::apply()
{
    saveAvatar();
}
