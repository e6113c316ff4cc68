// What the Deezer page does with its items besides browsing: playing them
// in the current room, the favourites, the user's playlists, the named
// actions of the track lists and the grids' context menus.

#include "DeezerWidgetPrivate.h"

#include "ActionManager.h"
#include "DCController.h"
#include "DeezerAlbum.h"
#include "DeezerArtist.h"
#include "DeezerController.h"
#include "DeezerPlaylist.h"
#include "DeezerPlaylistDialog.h"
#include "DeezerStream.h"
#include "DeezerUser.h"
#include "Node.h"
#include "Room.h"
#include "ShellPieces.h"
#include "client/model/ItemRoles.h"

#include <QAction>
#include <QDebug>
#include <QMenu>

namespace DeezerAction {
const QString CHARTS_ADDTOPLAYLIST = QStringLiteral("chartsAddToPlayList");
const QString ALBUM_ADDTOPLAYLIST = QStringLiteral("albumAddToPlaylist");
const QString ARTIST_ADDTOPLAYLIST = QStringLiteral("artistsAddToPlaylist");
const QString USERS_ADDTOPLAYLIST = QStringLiteral("usersAddToPlaylist");
const QString PLAYLIST_ADDTOPLAYLIST = QStringLiteral("playlistAddToPlaylist");
const QString MYTOPTRACKS_ADDTOPLAYLIST = QStringLiteral("myTopTracksAddToPlaylist");
const QString PLAYLIST_DELETETRACK = QStringLiteral("playlistDeleteTrack");
const QString DELETEPLAYLIST = QStringLiteral("deletePlaylist");
const QString DEEZER_REFRESH = QStringLiteral("deezerDataRefresh");
}

namespace {

// Players before this software revision can't play an artist's radio.
constexpr int DEEZER_LAST_RADIO_LESS_REVISION = 18251;

// An invalid index or an id that is not a number gives 0, which the callers below treat as
// "nothing chosen".
int deezerRowId(const QModelIndex& index)
{
    return index.data(ItemRoles::IdRole).toInt();
}

}

using Actions = DeezerWidget::DeezerWidgetPrivate;

// --- Actions

void Actions::createDeezerActions()
{
    ActionManager* registry = ActionManager::instance();
    const QString addText = tr("Add to an existing Playlist..");
    // Pairs each action name with the list whose current row it adds. An entry with nullptr still
    // creates and registers its action, but puts it on no list.
    const struct {
        const QString& name;
        QAbstractItemView* list;
    } adds[] = {{DeezerAction::CHARTS_ADDTOPLAYLIST, nullptr},
                {DeezerAction::ALBUM_ADDTOPLAYLIST, form.albumTrackList},
                {DeezerAction::ARTIST_ADDTOPLAYLIST, form.artistTopTracksList_2},
                {DeezerAction::USERS_ADDTOPLAYLIST, nullptr},
                {DeezerAction::PLAYLIST_ADDTOPLAYLIST, form.playlistTracksList},
                {DeezerAction::MYTOPTRACKS_ADDTOPLAYLIST, nullptr}};
    for (const auto& add : adds) {
        QAction* action = registry->create(add.name, addText);
        connect(action, &QAction::triggered, this, &DeezerWidgetPrivate::onAddToPlaylist);
        addToPlaylistActions << action;
        // onAddToPlaylist() serves all these actions and uses this map to get from the triggered
        // action back to its list.
        addToPlaylistLists.insert(action, add.list);
        if (add.list)
            add.list->addAction(action);
    }
    removeTrackAction = registry->create(DeezerAction::PLAYLIST_DELETETRACK, tr("Remove Track"));
    connect(removeTrackAction, &QAction::triggered, this, &DeezerWidgetPrivate::removeTrackFromPlaylist);
    form.playlistTracksList->addAction(removeTrackAction);
    // The casts give the braced list a single element type, whatever view classes the form uses.
    for (QWidget* list : {static_cast<QWidget*>(form.albumTrackList),
                          static_cast<QWidget*>(form.artistTopTracksList_2),
                          static_cast<QWidget*>(form.playlistTracksList)})
        list->setCursor(Qt::PointingHandCursor);
}

// --- Playing

bool Actions::singleUserToPlay()
{
    // Checked before a stream is started, since the access token sent along belongs to one user's
    // account. The message is shown here, so callers just return on false.
    if (!allUsersSelected())
        return true;
    ShellPieces::instance()->information(nullptr, tr("Deezer"), tr("To play Deezer please select a Orvane user"));
    return false;
}

void Actions::playInRoom(const QVariantMap& description)
{
    // Without a controller or a current room the request is dropped silently.
    if (controller && controller->room())
        controller->room()->playStream(description);
}

void Actions::onRowSelected(QModelIndex index)
{
    const QString kind = index.data(ItemRoles::DeezerKindRole).toString();
    // Only tracks are tested for being playable; albums, artists, playlists and radio channels go
    // straight on.
    if (kind == QLatin1String("track") && !index.data(ItemRoles::PlayableRole).toBool()) {
        qWarning() << "DeezerWidget::onRowSelected : Track "
                   << qUtf8Printable(index.data(ItemRoles::IdRole).toString()) << " is not available to play";
        return;
    }
    if (!singleUserToPlay())
        return;
    // Being signed out is only logged. The description still goes to the room, with an empty token
    // in it.
    if (!deezer()->loggedIn())
        qWarning() << "DeezerWidget::onRowSelected: not logged in";
    playInRoom(DeezerStream::forRow(index, deezer()->accessToken()));
}

void Actions::itemPlay(QModelIndex index)
{
    onRowSelected(index);
}

void Actions::onSearchItemSelected(QModelIndex index)
{
    // In the mixed search results albums and artists are opened for browsing, while a track or any
    // other kind is played.
    const QString kind = index.data(ItemRoles::DeezerKindRole).toString();
    if (kind == QLatin1String("album"))
        onAlbumSelected(index);
    else if (kind == QLatin1String("artist"))
        onArtistSelected(index);
    else
        onRowSelected(index);
}

void Actions::onPlayRadio()
{
    // A room without a player has no software to ask: it counts as too old.
    QSharedPointer<Node> node;
    if (controller && controller->room())
        node = controller->room()->node();
    const int revision = node ? node->softwareRevision() : 0;
    // The limit itself is refused: 18251 stops here and 18252 is the first revision to pass. This
    // comes before the user check, so an outdated player brings up no message about choosing a
    // user.
    if (revision <= DEEZER_LAST_RADIO_LESS_REVISION) {
        qWarning() << "pellor firmware" << revision << "is too old to play Deezer!";
        return;
    }
    if (!singleUserToPlay())
        return;
    const QVariantMap description = DeezerStream::forArtistRadio(artist->getId(), deezer()->accessToken());
    // The user's access token stays out of the log.
    qDebug() << "final play data is" << DeezerStream::withoutToken(description);
    playInRoom(description);
}

// --- Favourites

void Actions::addAlbumToMyMusic()
{
    deezer()->setFavouriteAlbum(album->getId());
}

void Actions::addArtistsToMyMusic()
{
    deezer()->setFavouriteArtist(artist->getId());
}

void Actions::onFavouriteAlbumSet(bool set)
{
    // The sign-in state is looked at first, so a signed-out user gets the dialog instead of a
    // failure text. refresh() then runs whatever the outcome, unlike in the artist and track
    // handlers, which refresh only after a success.
    if (deezer()->loggedIn())
        form.addAlbumButton->setText(set ? QStringLiteral("Added!") : QStringLiteral("Failed to Add"));
    else
        showSignIn();
    refresh();
}

void Actions::onFavouriteArtistSet(bool set)
{
    if (!deezer()->loggedIn()) {
        showSignIn();
        return;
    }
    form.addArtistButton_2->setText(set ? QStringLiteral("Added!") : QStringLiteral("Already Added"));
    if (set)
        refresh();
}

void Actions::onFavouriteTrackSet(bool set)
{
    if (!deezer()->loggedIn())
        showSignIn();
    else if (set)
        refresh();
}

// --- Playlists

void Actions::onNewPlaylist()
{
    const QString name = form.playlistName->text();
    if (name.isEmpty())
        return;
    playlist->newPlaylist(name);
    // Cleared as soon as the request is made, without waiting for Deezer to confirm the new
    // playlist.
    form.playlistName->clear();
}

void Actions::onDeletePlaylist()
{
    // Works only as the slot of an action. Called directly, sender() is null and nothing is
    // deleted.
    if (!qobject_cast<QAction*>(sender()))
        return;
    // Without a current playlist there is nothing to delete; Deezer has no
    // playlist 0.
    const int id = deezerRowId(form.playlistsListView->currentIndex());
    if (id == 0) {
        qWarning() << "DeezerWidget::onDeletePlaylist: no playlist chosen";
        return;
    }
    deezer()->deletePlaylist(id);
}

void Actions::removeTrackFromPlaylist()
{
    if (!qobject_cast<QAction*>(sender()))
        return;
    // The track comes from the current row, the playlist from the object that playlist points to,
    // so both must belong to the list on display.
    const int id = deezerRowId(form.playlistTracksList->currentIndex());
    if (id == 0) {
        qWarning() << "DeezerWidget::removeTrackFromPlaylist: no track chosen";
        return;
    }
    playlist->removeTrackFromPlaylist(id);
}

void Actions::onAddToPlaylist()
{
    // Taken before the sign-in dialog can run, because the action is needed afterwards to find its
    // list.
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    if (!deezer()->loggedIn()) {
        qWarning() << "DeezerWidget::onRowSelected: not logged in";
        // A confirmed sign-in lets the action carry on, so the user need not trigger it again. The
        // current row is read after this, as it stands once the dialog has closed.
        if (!showSignIn())
            return;
    }
    // value() gives nullptr for an action that is not in the map, just as for one tied to no list.
    // Both lead to an invalid index and so to track id 0.
    const QAbstractItemView* list = addToPlaylistLists.value(action);
    const QModelIndex current = list ? list->currentIndex() : QModelIndex();
    const int trackId = deezerRowId(current);
    // The actions tied to no list have no track to add.
    if (trackId == 0) {
        qWarning() << "DeezerWidget::onAddToPlaylist: no track chosen";
        return;
    }
    openPlaylistDialog(trackId, current.data(ItemRoles::FirstLineRole).toString());
}

void Actions::openPlaylistDialog(int trackId, const QString& title)
{
    auto* dialog = new DeezerPlaylistDialog(trackId, title, nullptr);
    // The dialog deletes itself on closing; its list goes with it.
    VariantTableModel* playlists = createPlaylistsModel(myUser->playlists());
    // The playlists offered are those stored in myUser at this moment; a list that arrives later
    // does not change an open dialog.
    playlists->setParent(dialog);
    dialog->setModel(playlists);
    // show() returns at once, so the dialog must outlive this method and cannot be a local object.
    dialog->show();
    dialog->raise();
}

// --- Context menus of the grids

void Actions::showRowMenu(QMenu*& menu, const QList<MenuEntry>& entries, QPoint pos, const QModelIndex& index)
{
    // menu is a reference to the caller's field, so the menu made on the first click is kept there
    // and reused.
    if (!menu)
        menu = new QMenu;
    // Entries are added only to an empty menu. On later clicks the passed entries are ignored,
    // which keeps them from piling up; a caller whose entries vary has to clear the menu first.
    if (menu->actions().isEmpty()) {
        for (const MenuEntry& entry : entries) {
            QAction* action = menu->addAction(entry.text);
            connect(action, &QAction::triggered, this, entry.act);
        }
    }
    // popup() does not wait for a choice, so the row's id and title are kept for the action that
    // runs later. All the grids share these two fields, which hold the row of the menu opened
    // last, and they must be set before the menu appears.
    menuRowId = deezerRowId(index);
    menuRowTitle = index.data(ItemRoles::FirstLineRole).toString();
    menu->popup(pos);
}

void Actions::unsetFavouriteMenuAlbum()
{
    // Uses the id saved by showRowMenu(), as the menu actions below do, so it makes sense only
    // after a menu was opened on a row.
    deezer()->unsetFavouriteAlbum(menuRowId);
}

void Actions::unsetFavouriteMenuArtist()
{
    deezer()->unsetFavouriteArtist(menuRowId);
}

void Actions::setFavouriteMenuAlbum()
{
    deezer()->setFavouriteAlbum(menuRowId);
}

void Actions::setFavouriteMenuArtist()
{
    deezer()->setFavouriteArtist(menuRowId);
}

void Actions::addMenuTrackToFavourites()
{
    deezer()->addTrackToFavourites(menuRowId);
}

void Actions::addMenuTrackToPlaylist()
{
    // The title was saved together with the id, so the row need not be looked up again, even if
    // the grid's model has changed meanwhile.
    openPlaylistDialog(menuRowId, menuRowTitle);
}

namespace {

using DeezerMenuEntry = DeezerWidget::DeezerWidgetPrivate::MenuEntry;

// Each entry pairs a text with the method it triggers. The tracks chart and the search grid share
// this list, so a change here shows in both menus.
QList<DeezerMenuEntry> deezerTrackMenu()
{
    return {{QStringLiteral("Add track to favourites"), &Actions::addMenuTrackToFavourites},
            {QStringLiteral("Add track to a playlist..."), &Actions::addMenuTrackToPlaylist}};
}

QList<DeezerMenuEntry> deezerAlbumMenu()
{
    return {{QStringLiteral("Add album to favourites"), &Actions::setFavouriteMenuAlbum}};
}

QList<DeezerMenuEntry> deezerArtistMenu()
{
    return {{QStringLiteral("Add artist to favourites"), &Actions::setFavouriteMenuArtist}};
}

}

void Actions::onMyAlbumsContextClick(QPoint pos, QModelIndex index)
{
    // This grid has one fixed set of entries, so its menu is filled on the first click and only
    // the saved row changes afterwards.
    showRowMenu(myAlbumsMenu, {{QStringLiteral("Remove from my albums"), &Actions::unsetFavouriteMenuAlbum}}, pos,
                index);
}

void Actions::onMyArtistsContextClick(QPoint pos, QModelIndex index)
{
    showRowMenu(myArtistsMenu, {{QStringLiteral("Remove from my artists"), &Actions::unsetFavouriteMenuArtist}},
                pos, index);
}

void Actions::onAlbumsChartGridContextClick(QPoint pos, QModelIndex index)
{
    showRowMenu(albumsChartMenu, deezerAlbumMenu(), pos, index);
}

void Actions::onArtistsChartGridContextClick(QPoint pos, QModelIndex index)
{
    showRowMenu(artistsChartMenu, deezerArtistMenu(), pos, index);
}

void Actions::onTracksChartGridContextClick(QPoint pos, QModelIndex index)
{
    showRowMenu(tracksChartMenu, deezerTrackMenu(), pos, index);
}

void Actions::onSearchGridContextClick(QPoint pos, QModelIndex index)
{
    const QString kind = index.data(ItemRoles::DeezerKindRole).toString();
    QList<MenuEntry> entries;
    if (kind == QLatin1String("track"))
        entries = deezerTrackMenu();
    else if (kind == QLatin1String("artist"))
        entries = deezerArtistMenu();
    else if (kind == QLatin1String("album"))
        entries = deezerAlbumMenu();
    // Search results mix kinds, so the menu is emptied to make showRowMenu() fill it anew. Without
    // this, an album clicked after a track would still show the track entries.
    if (searchMenu)
        searchMenu->clear();
    // Playlists, radio channels and other kinds have no entries and open no menu; the saved row
    // then stays that of the previous menu.
    if (entries.isEmpty())
        return;
    showRowMenu(searchMenu, entries, pos, index);
}
