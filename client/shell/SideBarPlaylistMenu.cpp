/*
 * Sets up a playlists heading and carries out the creation of a playlist; the other calls go
 * straight to d, which holds the rows and their state. The database and the controller drive the
 * refreshes by signals wired in the constructor. Creating asks the master and waits for the
 * answer, then leaves the new id with d, which selects the row once there is one.
 */
#include "SideBarPlaylistMenu.h"

#include "ClientDb.h"
#include "DCController.h"
#include "Node.h"
#include "ShellPieces.h"
#include "SideBarPlayListMenuPrivate.h"

#include <QDebug>

SideBarPlaylistMenu::SideBarPlaylistMenu(SideBar* bar, AutoScrollArea* area, DCController* controller)
    : SideBarEntry(bar, area, tr("Playlists"))
    , d(new SideBarPlayListMenuPrivate(this, area, controller))
{
    connect(controller, &DCController::userChanged, d, &SideBarPlayListMenuPrivate::onCurrentUserChanged);
    connect(controller, &DCController::sourceMaskChanged, d, &SideBarPlayListMenuPrivate::onPlaylistsChanged);
    if (ClientDb* db = ClientDb::instance()) {
        connect(db, &ClientDb::playlistsChanged, d, &SideBarPlayListMenuPrivate::onPlaylistsChanged);
        // Refreshes asked for while the replica is closed do nothing, so its opening must start
        // one.
        connect(db, &ClientDb::didInit, d, &SideBarPlayListMenuPrivate::onPlaylistsChanged);
    }
}

// d is a QObject child of the heading and is deleted with it.
SideBarPlaylistMenu::~SideBarPlaylistMenu() = default;

void SideBarPlaylistMenu::setPlaylistType(QString type)
{
    d->playlistType = std::move(type);
    // Rows of the former type that the new listing lacks go in this refresh.
    d->onPlaylistsChanged();
}

void SideBarPlaylistMenu::showAddItem()
{
    d->makeAddEntry();
}

void SideBarPlaylistMenu::setSelected(int index)
{
    d->setSelected(index);
}

void SideBarPlaylistMenu::createPlaylist()
{
    DCController* controller = d->controller;
    const QSharedPointer<Node> master = controller->master();
    if (!master)
        return;
    if (controller->allUsersSelected()) {
        ShellPieces::instance()->plainTextBox(QMessageBox::NoIcon, nullptr, QString(),
            QStringLiteral("To create a playlist please select a Orvane User"), QMessageBox::Ok,
            QMessageBox::Ok);
        return;
    }
    bool accepted = false;
    const QString name = ShellPieces::instance()->textInput(
        this, tr("New Playlist"), tr("Please give your playlist a name:"), QString(), tr("Create"), &accepted);
    if (!accepted || name.isEmpty())
        return;
    const QVariant answer
        = master->synchronousCall(QStringLiteral("createPlaylist"), {controller->currentUser(), name});
    bool isNumber = false;
    const int id = answer.toInt(&isNumber);
    if (!isNumber || id <= 0) {
        // A time-out or an error answer names no playlist: waiting for
        // playlist 0 would select nothing ever.
        qWarning() << "SideBarPlaylistMenu: the master did not create the playlist" << name << "answer:" << answer;
        // Drops an id still waited for from an earlier creation.
        d->setCreatedPlaylist(-1);
        return;
    }
    d->setCreatedPlaylist(id);
}
