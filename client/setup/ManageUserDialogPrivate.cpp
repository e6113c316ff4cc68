/*
 * Runs the users page and the avatar page of the dialog. setMaster fills the user list and asks
 * the master for its libraries; receivedSources then builds the library list for the selected
 * user. selectedUser ties the parts together: selectUser sets it from the current row, and the
 * library list and avatar calls work on it, with values below 1 standing for no stored user.
 * Creating a user runs from addUser through onUserAdded to the resets counted in awaitedResets,
 * and during that count changes of the current row are ignored. Avatar edits stay in the crop
 * scene until onApplyAvatar sends them.
 */
#include "ManageUserDialogPrivate.h"

#include "ImageCropScene.h"
#include "ItemRoles.h"
#include "Node.h"
#include "UserForms.h"
#include "UserModel.h"
#include "UserSourceModel.h"

#include <QGraphicsView>
#include <QImage>
#include <QItemSelectionModel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include <algorithm>

namespace {

const int MANAGE_USER_SCENE_SIDE = 256;
const QString MANAGE_USER_PLACEHOLDER = QStringLiteral(":/avatar/placeholder");

}

ManageUserDialog::ManageUserDialogPrivate::ManageUserDialogPrivate(ManageUserDialog* dialog)
    : QWidget(dialog)
    , dialog(dialog)
{
    // Only a holder of state: never drawn over the dialog.
    hide();
    auto* content = new QWidget;
    ui.setupUi(content);
    dialog->setCentralWidget(content);

    connect(ui.selectNoneButton, &QToolButton::clicked, this, &ManageUserDialogPrivate::onSelectNone);
    connect(ui.selectAllButton, &QToolButton::clicked, this, &ManageUserDialogPrivate::onSelectAll);
    connect(ui.avatarButton, &QToolButton::clicked, this, &ManageUserDialogPrivate::onChangeAvatar);
    connect(ui.applyAvatarButton, &QPushButton::clicked, this, &ManageUserDialogPrivate::onApplyAvatar);
    connect(ui.addImageButton, &QPushButton::clicked, this, &ManageUserDialogPrivate::onAddImage);
    connect(ui.clearImageButton, &QPushButton::clicked, this, &ManageUserDialogPrivate::onClearImage);
    connect(ui.avatarCancel, &QPushButton::clicked, this, &ManageUserDialogPrivate::onCancel);
    connect(ui.closeButton, &QPushButton::clicked, content, &QWidget::close);

    ui.applyAvatarButton->setEnabled(false);
    ui.stackedWidget->setCurrentWidget(ui.managePage);
    ui.userView->setSelectionMode(QAbstractItemView::SingleSelection);
    ui.sourcesView->setSelectionMode(QAbstractItemView::NoSelection);

    scene = new ImageCropScene(this, MANAGE_USER_SCENE_SIDE);
    ui.imagePreviewView->setScene(scene);
}

ManageUserDialog::ManageUserDialogPrivate::~ManageUserDialogPrivate()
{
    // A name editor still open would commit as its view goes, calling the
    // master and this half-destroyed dialog: an uncommitted name is dropped.
    ui.userView->itemDelegate()->blockSignals(true);
    ui.userView->setModel(nullptr);
    ui.sourcesView->setModel(nullptr);
    delete libraries;
    delete users;
}

// Starts over with the given master, which may be null: the library request is then skipped. The
// library view is emptied here and filled again by receivedSources or by a reset of the user
// model.
void ManageUserDialog::ManageUserDialogPrivate::setMaster(QSharedPointer<Node> node)
{
    master = node;
    if (master) {
        master->callWithCallback(QStringLiteral("listSources"), QVariantList {0}, this,
                                 "receivedSources");
    }
    delete users;
    users = new UserModel;
    users->setRemovalQuestion(UserForms::removalQuestion());
    users->setMaster(master);

    ui.userView->setModel(users);
    ui.userView->setIconSize(QSize(32, 32));
    ui.sourcesView->setModel(nullptr);
    if (users->rowCount() == 0) {
        enableLibraryButtons(false);
        ui.avatarButton->setEnabled(false);
        ui.removeButton->setEnabled(false);
    }

    awaitedResets = 0;
    // Connected after users->setMaster, so a reset inside that call doesn't reach
    // onUserModelReset; the check above deals with the list as it stands then.
    connect(users, &QAbstractItemModel::modelReset, this, &ManageUserDialogPrivate::onUserModelReset);
    connect(users, &UserModel::userAdded, this, &ManageUserDialogPrivate::onUserAdded);
    // setModel gives the view a new selection model, so this connection has to follow it; made
    // earlier, it would listen to the old one.
    connect(ui.userView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ManageUserDialogPrivate::onCurrentUserChanged);
}

void ManageUserDialog::ManageUserDialogPrivate::enableLibraryButtons(bool on)
{
    ui.selectNoneButton->setEnabled(on);
    ui.selectAllButton->setEnabled(on);
}

void ManageUserDialog::ManageUserDialogPrivate::receivedSources(QVariant sources)
{
    QList<QVariant> list = sources.toList();
    // By name and case-sensitive, as QString compares: "Zoo" comes before "attic".
    std::sort(list.begin(), list.end(), [](const QVariant& a, const QVariant& b) {
        return a.toMap().value(QStringLiteral("name")).toString()
            < b.toMap().value(QStringLiteral("name")).toString();
    });
    auto* previous = libraries;
    libraries = new UserSourceModel(master, list);
    // The view must drop the old model before the delete below. If the user list is empty the new
    // one isn't shown yet; onUserModelReset sets it once there are users.
    if (ui.sourcesView->model() == previous)
        ui.sourcesView->setModel(nullptr);
    delete previous;
    libraries->setUser(selectedUser);
    if (users->rowCount() > 0)
        ui.sourcesView->setModel(libraries);
}

// For an invalid index the library model keeps its last user, so the view is disabled to keep
// clicks from changing that user's libraries.
void ManageUserDialog::ManageUserDialogPrivate::selectUser(const QModelIndex& index)
{
    if (index.isValid()) {
        selectedUser = index.data(ItemRoles::IdRole).toInt();
        if (libraries)
            libraries->setUser(selectedUser);
    } else {
        selectedUser = 0;
    }
    ui.sourcesView->setEnabled(index.isValid());
}

// A reset clears the view's selection and current row, so both are set again from selectedUser, or
// from the first row when it is below 1.
void ManageUserDialog::ManageUserDialogPrivate::onUserModelReset()
{
    const QModelIndex row
        = selectedUser < 1 ? users->index(0, 0) : users->indexForUser(selectedUser);
    // Counts a creation down: from 2, the first reset leaves 1 and takes the branch below, which
    // leaves the add button disabled; the second reaches 0 and enables it. With no creation under
    // way the count stays at 0.
    if (awaitedResets > 0 && --awaitedResets == 0) {
        // The created user is listed by the master: its creation is over.
        ui.sourcesView->setModel(libraries);
        enableLibraryButtons(true);
        ui.addButton->setEnabled(true);
        ui.removeButton->setEnabled(true);
    } else if (users->rowCount() > 0) {
        ui.sourcesView->setModel(libraries);
        ui.avatarButton->setEnabled(true);
        ui.removeButton->setEnabled(true);
        enableLibraryButtons(true);
    }
    selectUser(row);
    ui.userView->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect);
    ui.userView->selectionModel()->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
}

void ManageUserDialog::ManageUserDialogPrivate::onCurrentUserChanged(QModelIndex current, QModelIndex)
{
    // While a creation is counted down, row changes caused by the resets must not replace the
    // created user in selectedUser.
    if (awaitedResets == 0)
        selectUser(current);
}

void ManageUserDialog::ManageUserDialogPrivate::onUserAdded(int userId)
{
    selectedUser = userId;
    awaitedResets = RESETS_AFTER_CREATION;
}

// Opens the name editor on a new row. The add button stays off until onUserModelReset has counted
// the creation down, so no second one can be started from it in between.
void ManageUserDialog::ManageUserDialogPrivate::addUser()
{
    ui.addButton->setEnabled(false);
    ui.removeButton->setEnabled(false);
    enableLibraryButtons(false);
    const QModelIndex row = users->addNewUser();
    ui.userView->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect);
    selectUser(row);
    ui.userView->edit(row);
    ui.userView->scrollTo(row);
    ui.sourcesView->setModel(nullptr);
    ui.userView->viewport()->update();
}

void ManageUserDialog::ManageUserDialogPrivate::removeUser()
{
    users->removeUser(ui.userView->currentIndex());
    if (users->rowCount() == 0) {
        ui.sourcesView->setModel(nullptr);
        enableLibraryButtons(false);
        ui.avatarButton->setEnabled(false);
        ui.removeButton->setEnabled(false);
    }
}

void ManageUserDialog::ManageUserDialogPrivate::checkAll(Qt::CheckState state)
{
    QAbstractItemModel* shown = ui.sourcesView->model();
    if (!shown)
        return;
    for (int row = 0; row < shown->rowCount(); ++row)
        shown->setData(shown->index(row, 0), state, Qt::CheckStateRole);
    ui.sourcesView->viewport()->update();
}

void ManageUserDialog::ManageUserDialogPrivate::onSelectNone()
{
    checkAll(Qt::Unchecked);
}

void ManageUserDialog::ManageUserDialogPrivate::onSelectAll()
{
    checkAll(Qt::Checked);
}

void ManageUserDialog::ManageUserDialogPrivate::onChangeAvatar()
{
    // Neither "no user" nor the uncommitted new user has an avatar.
    if (!master || selectedUser < 1)
        return;
    // The avatar page opens in gotAvatarData, when the reply is there.
    master->callWithCallback(QStringLiteral("getAvatarData"), QVariantList {selectedUser}, this,
                             "gotAvatarData");
}

void ManageUserDialog::ManageUserDialogPrivate::gotAvatarData(QVariant data)
{
    QPixmap picture = UserModel::decodeAvatar(data.toByteArray());
    if (!picture.isNull()) {
        // Fits the picture into the square without distortion: 512 by 256 becomes 256 by 128.
        picture = picture.scaled(MANAGE_USER_SCENE_SIDE, MANAGE_USER_SCENE_SIDE,
                                 Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    scene->setImage(picture);
    scene->enableCrop(false);
    // This is the picture the master already has, so there is nothing to apply until it is
    // replaced or cleared.
    ui.applyAvatarButton->setEnabled(false);
    ui.clearImageButton->setEnabled(true);
    ui.stackedWidget->setCurrentWidget(ui.imagePage);
}

void ManageUserDialog::ManageUserDialogPrivate::onAddImage()
{
    // Cancelled, or no picture (the user was told): nothing changes.
    const QImage picture = UserForms::choosePicture(this);
    if (picture.isNull())
        return;
    scene->setImage(QPixmap::fromImage(picture));
    scene->enableCrop(true);
    ui.applyAvatarButton->setEnabled(true);
    ui.clearImageButton->setEnabled(true);
}

void ManageUserDialog::ManageUserDialogPrivate::onClearImage()
{
    // Clearing sends no removal: the placeholder becomes the picture, and applying stores it like
    // any other.
    scene->setImage(QPixmap(MANAGE_USER_PLACEHOLDER));
    scene->enableCrop(false);
    ui.applyAvatarButton->setEnabled(true);
}

void ManageUserDialog::ManageUserDialogPrivate::onApplyAvatar()
{
    if (master && selectedUser >= 1) {
        master->call(QStringLiteral("setAvatarData"),
                     QVariantList {selectedUser, UserForms::encodePng(scene->getCropedAndScaledImage())});
    }
    showUserPage();
    users->refresh();
}

void ManageUserDialog::ManageUserDialogPrivate::onCancel()
{
    showUserPage();
}

void ManageUserDialog::ManageUserDialogPrivate::showUserPage()
{
    ui.stackedWidget->setCurrentWidget(ui.managePage);
    ui.applyAvatarButton->setEnabled(false);
}
