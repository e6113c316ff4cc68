/*
 * Keeps the rows under a playlists heading in step with the client's replica and acts on what the
 * user does to them. onPlaylistsChanged is the centre: it reads the listing, adds, renames,
 * removes and orders rows, then selects one where the library area calls for it. Signals of the
 * rows come back to slots here, which show or play a playlist through the controller or ask the
 * master for a change. Such a request alters no row; a later refresh does.
 */
#include "SideBarPlayListMenuPrivate.h"

#include "ClientDb.h"
#include "DCController.h"
#include "Node.h"
#include "PlaylistController.h"
#include "Room.h"
#include "ShellPieces.h"
#include "SideBar.h"
#include "SideBarPlaylistEntry.h"
#include "SideBarPlaylistMenu.h"
#include "TitleId.h"

#include <QDebug>
#include <QSet>
#include <QStackedWidget>

#include <algorithm>

SideBarPlayListMenuPrivate::SideBarPlayListMenuPrivate(
    SideBarPlaylistMenu* heading, AutoScrollArea* area, DCController* controller)
    : QObject(heading)
    , controller(controller)
    , heading(heading)
    , scrollArea(area)
{
}

// Makes the add row at the first call only; a later call just refreshes. The row is kept out of
// rows, so lookups by playlist id and removals pass it by.
void SideBarPlayListMenuPrivate::makeAddEntry()
{
    if (!addRow) {
        addRow = new SideBarEntry(heading->sideBar(), scrollArea, SideBarPlaylistMenu::tr("Add playlist"));
        addRow->setHasAdd();
        addRow->setSelectable(false);
        connect(addRow, QOverload<>::of(&SideBarEntry::clicked), heading, &SideBarPlaylistMenu::createPlaylist);
        heading->addChild(addRow);
        heading->setChildIndex(addRow, 0);
    }
    onPlaylistsChanged();
}

void SideBarPlayListMenuPrivate::setCreatedPlaylist(int id)
{
    createdPlaylistId = id;
    // The replica may have heard of the new playlist before the answer came, in which case its row
    // is already here and no further refresh need follow. Otherwise onPlaylistsChanged finds the
    // id later. An id of -1 ends the waiting.
    if (id > 0 && hasList(id))
        sawCreatedPlaylist();
}

void SideBarPlayListMenuPrivate::sawCreatedPlaylist()
{
    if (SideBarPlaylistEntry* row = entryForId(createdPlaylistId); row && heading->sideBar())
        heading->sideBar()->select(row);
    createdPlaylistId = -1;
}

void SideBarPlayListMenuPrivate::addPlayList(int playlistId, QString name)
{
    // A listed id is never given a second row, which lets the refresh call this for each listed
    // playlist, old or new.
    if (hasList(playlistId))
        return;
    auto* row = new SideBarPlaylistEntry(heading->sideBar(), scrollArea, playlistId, controller, name, playlistType);
    heading->addChild(row, -1);
    connect(row, &SideBarPlaylistEntry::pleaseDeleteMe, this, &SideBarPlayListMenuPrivate::deletePlaylist);
    connect(row, &SideBarPlaylistEntry::pleaseRenameMe, this, &SideBarPlayListMenuPrivate::renamePlaylist);
    connect(row, &SideBarEntry::doubleClicked, this, &SideBarPlayListMenuPrivate::launchPlaylist);
    connect(row, QOverload<>::of(&SideBarEntry::clicked), this, &SideBarPlayListMenuPrivate::showPlaylist);
    connect(row, &SideBarPlaylistEntry::addTracksToPlayList, controller, &DCController::addTracksToPlayList);
    rows.append(row);
}

void SideBarPlayListMenuPrivate::removePlaylist(int listid)
{
    SideBarPlaylistEntry* row = entryForId(listid);
    if (!row) {
        qDebug() << "removePlaylist: no playlist ID:" << listid;
        return;
    }
    // Taken out of the heading and of rows before it is deleted, so that no pointer to a dead row
    // stays behind.
    heading->removeChild(row);
    rows.removeOne(row);
    delete row;
}

bool SideBarPlayListMenuPrivate::hasList(int listid)
{
    return entryForId(listid) != nullptr;
}

SideBarPlaylistEntry* SideBarPlayListMenuPrivate::entryForId(int playlistId)
{
    for (SideBarPlaylistEntry* row : qAsConst(rows)) {
        if (row->playlistId() == playlistId)
            return row;
    }
    return nullptr;
}

void SideBarPlayListMenuPrivate::updateNameForList(int listid, QString name)
{
    if (SideBarPlaylistEntry* row = entryForId(listid))
        row->setText(name);
}

void SideBarPlayListMenuPrivate::onCurrentUserChanged(int)
{
    onPlaylistsChanged();
}

void SideBarPlayListMenuPrivate::setSelected(int i)
{
    if (rows.isEmpty()) {
        controller->showDCMainWindowMessage(QStringLiteral("Create a playlist and start dragging music into it."));
        const QStackedWidget* stack = controller->widget();
        // Noted after the message is put up, so libraryAreaWantsSelection can tell this page from
        // another notice and let a first playlist replace it.
        ownMessage = stack ? stack->widget(DCController::OtherPageMode) : nullptr;
        return;
    }
    // Only the first row is ever asked for; other indexes select nothing.
    if (i < 0 || i >= rows.size())
        return;
    SideBarPlaylistEntry* row = rows.at(i);
    if (heading->sideBar())
        heading->sideBar()->select(row);
    controller->showPlaylist(row->playlistId(), row->text());
}

bool SideBarPlayListMenuPrivate::libraryAreaWantsSelection() const
{
    if (controller->currentViewController())
        return controller->getViewStateId() == QLatin1String("PlaylistController");
    // Without a view controller the area may show a page of its own (the
    // sync notice, a message): it stays, unless it is this section's own
    // message, which a playlist replaces.
    const QStackedWidget* stack = controller->widget();
    const QWidget* shown = stack ? stack->currentWidget() : nullptr;
    // Any page but the OtherPageMode one may give way. shown is not null past this test, so an
    // ownMessage cleared by its page's deletion cannot match below.
    if (!stack || stack->currentIndex() != DCController::OtherPageMode || !shown)
        return true;
    return shown == ownMessage;
}

bool SideBarPlayListMenuPrivate::showsSelectedRow() const
{
    auto* shown = qobject_cast<PlaylistController*>(controller->currentViewController());
    if (!shown)
        return false;
    return std::any_of(rows.cbegin(), rows.cend(), [shown](SideBarPlaylistEntry* row) {
        return row->isSelected() && row->playlistId() == shown->playlistId();
    });
}

void SideBarPlayListMenuPrivate::onPlaylistsChanged()
{
    ClientDb* db = ClientDb::instance();
    // While the replica is not open (a clone replaces it) its listing is
    // empty: the rows stay as they are until it is back.
    if (!controller->master() || !db || !db->inited())
        return;
    const int user = controller->currentUser();
    QList<DBase::TitleId> listing;
    if (playlistType == QLatin1String("itunes"))
        listing = db->getPlaylistsOfTypeBySource(playlistType);
    else if (!playlistType.isEmpty())
        listing = db->getPlaylistsOfType(user, playlistType);
    else
        listing = db->getPlaylists(user, 0, -1);
    // Stable, so titles equal but for case, such as "Jazz" and "jazz", keep the order the database
    // gave them.
    std::stable_sort(listing.begin(), listing.end(), [](const DBase::TitleId& a, const DBase::TitleId& b) {
        return QString::compare(a.title, b.title, Qt::CaseInsensitive) < 0;
    });

    QSet<int> listed;
    for (const DBase::TitleId& playlist : qAsConst(listing)) {
        listed.insert(playlist.id);
        // addPlayList does nothing for a row already there, and the next call then brings a
        // changed title to it.
        addPlayList(playlist.id, playlist.title);
        updateNameForList(playlist.id, playlist.title);
    }
    // A copy, because removePlaylist takes rows out of the list being walked.
    const QList<SideBarPlaylistEntry*> present = rows;
    for (SideBarPlaylistEntry* row : present) {
        if (!listed.contains(row->playlistId()))
            removePlaylist(row->playlistId());
    }
    // The add row holds index 0 when present: three playlists then go to 1, 2 and 3, otherwise to
    // 0, 1 and 2. Every listed id has a row by now, so entryForId finds one.
    const int offset = addRow ? 1 : 0;
    for (int i = 0; i < listing.size(); ++i)
        heading->setChildIndex(entryForId(listing.at(i).id), i + offset);

    if (createdPlaylistId > 0 && listed.contains(createdPlaylistId))
        sawCreatedPlaylist();
    // A playlist the user is looking at stays shown whatever changed.
    if (playlistType != QLatin1String("itunes") && libraryAreaWantsSelection() && !showsSelectedRow())
        setSelected(0);
}

void SideBarPlayListMenuPrivate::deletePlaylist(int id, QString name)
{
    // This copy of the shared pointer keeps the node alive while the question box is open.
    const QSharedPointer<Node> master = controller->master();
    if (!master)
        return;
    const QMessageBox::StandardButton answer = ShellPieces::instance()->plainTextBox(QMessageBox::Question,
        nullptr, SideBarPlaylistMenu::tr("Delete playlist?"),
        SideBarPlaylistMenu::tr("Are you sure you wish to delete the playlist\n'%1'?").arg(name),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes)
        master->call(QStringLiteral("deletePlaylist"), {id});
}

void SideBarPlayListMenuPrivate::renamePlaylist(int id, QString newname)
{
    if (const QSharedPointer<Node> master = controller->master())
        master->call(QStringLiteral("renamePlaylist"), {id, newname});
}

// sender() names the clicked row, so this works only when reached by a row's signal; without one
// the cast gives null and nothing is shown.
void SideBarPlayListMenuPrivate::showPlaylist()
{
    if (auto* row = qobject_cast<SideBarPlaylistEntry*>(sender()))
        controller->showPlaylist(row->playlistId(), row->text());
}

void SideBarPlayListMenuPrivate::launchPlaylist()
{
    auto* row = qobject_cast<SideBarPlaylistEntry*>(sender());
    if (row && controller->room())
        controller->room()->playPlaylist(row->playlistId());
}
