// The main window's actions and menus: the client's named actions, the menu
// bar built from them, their handlers, and the copying of the room's
// reported state into their checked and enabled states.
#include "DCMainWindowPrivate.h"

#include "Action.h"
#include "ActionManager.h"
#include "DCController.h"
#include "Discovery.h"
#include "PlaybackInfo.h"
#include "Platform.h"
#include "Room.h"
#include "RoomSelectionManager.h"
#include "Settings.h"
#include "SectionMenu.h"
#include "ShellPieces.h"
#include "SideBarPlaylistMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QDebug>
#include <QMenu>
#include <QMenuBar>

namespace {

// Looks an action up by name in the shared registry. Callers use the result unchecked, so they
// rely on initActions() having registered every name they ask for, and must run after it.
QAction* mainWindowAction(const QString& name)
{
    return ActionManager::instance()->get(name);
}

}

// Creates the client's named actions in the registry and connects them. It needs the controller
// and its room in place, and has to come before initMenus() and the first onPlaybackInfoChanged(),
// which both fetch these actions by name. The room is read once here: next, previous, shuffle and
// repeat stay bound to that Room object, while play and mute ask the controller for its room on
// each click.
void DCMainWindow::DCMainWindowPrivate::initActions()
{
    using namespace Settings;
    ActionManager* registry = ActionManager::instance();
    Room* room = controller->room();
    // A window built later in the same process finds the actions of an
    // earlier one: it starts them from a fresh state, before connecting.
    auto make = [registry](const QString& name, const QString& text,
                    const QKeySequence& shortcut = QKeySequence(), bool checkable = false) {
        QAction* action = registry->create(name, text);
        action->setShortcut(shortcut);
        action->setCheckable(checkable);
        action->setChecked(false);
        action->setEnabled(true);
        return action;
    };
    // An action that opens a web page. The address is read from the settings once, here, and kept
    // as the action's data, where openUrl() finds it through the sender. A setting changed
    // afterwards therefore has no effect until the actions are set up again.
    auto makeWebPage = [&](const QString& name, const QString& text, const Key& page,
                           const QKeySequence& shortcut = QKeySequence()) {
        QAction* action = make(name, text, shortcut);
        action->setData(getValue<QString>(SECTION_GENERAL + page));
        connect(action, &QAction::triggered, this, &DCMainWindowPrivate::openUrl);
        return action;
    };
    auto checkForUpdates = [] { ShellPieces::instance()->checkForUpdates(); };

    // Checked means playing. toggled() fires for a click and also for a setChecked() in code, so
    // the updates made by onPlaybackInfoChanged() reach onPlayToggled() as well; the
    // updatingActions flag tells the two apart there. Mute works the same way.
    connect(make(Action::PLAY, tr("Play"), QKeySequence(), true), &QAction::toggled, this,
            &DCMainWindowPrivate::onPlayToggled);
    connect(make(Action::NEXTTRACK, tr("Next"), QKeySequence(Qt::CTRL | Qt::Key_Right)),
            &QAction::triggered, room, &Room::next);
    connect(make(Action::PREVIOUSTRACK, tr("Previous"), QKeySequence(Qt::CTRL | Qt::Key_Left)),
            &QAction::triggered, room, &Room::previous);
    connect(make(Action::MUTE, tr("Mute"), QKeySequence(), true), &QAction::toggled, this,
            &DCMainWindowPrivate::onMuteToggled);

    // Shuffle and repeat tell the players every change, the room's own
    // reports included (so that the players of a room follow its first);
    // a state the room did not report stays in the client.
    auto toRoom = [this, room](QAction* action, void (Room::*request)(bool)) {
        // The test is of showingUnreported, not of updatingActions, since changes the room did
        // report are meant to pass. The members of the repeat group pass their unchecking too:
        // going from Repeat All to Repeat Track calls setRepeat(false) as well as
        // setRepeatOnce(true). With this as the context, the connection ends with the window's
        // private part even if the registry keeps the action for longer.
        connect(action, &QAction::toggled, this, [this, room, request](bool on) {
            if (!showingUnreported)
                (room->*request)(on);
        });
        return action;
    };
    toRoom(make(Action::SHUFFLE, tr("Shuffle"), QKeySequence(), true), &Room::setShuffle);
    QAction* cancelRepeat
        = toRoom(make(Action::CANCELREPEAT, tr("No Repeat"), QKeySequence(), true), &Room::cancelRepeat);
    QAction* repeat = toRoom(make(Action::REPEAT, tr("Repeat All"), QKeySequence(), true), &Room::setRepeat);
    QAction* repeatOnce
        = toRoom(make(Action::REPEATONCE, tr("Repeat Track"), QKeySequence(), true), &Room::setRepeatOnce);
    // Checking one of the three unchecks the other two, so the menu shows a single repeat mode.
    // All three start unchecked from make(); the first mark comes with a click or with a report
    // handled by onPlaybackInfoChanged().
    repeatGroup = new QActionGroup(this);
    repeatGroup->setExclusive(true);
    for (QAction* action : {cancelRepeat, repeat, repeatOnce})
        repeatGroup->addAction(action);

    QAction* newPlaylist = make(Action::NEWPLAYLIST, tr("New Playlist"), QKeySequence(Qt::CTRL | Qt::Key_N));
    // There is no single user to own a new playlist while all users are selected. This has to
    // follow make(), which enables every action it hands out.
    newPlaylist->setEnabled(!controller->allUsersSelected());
    connect(newPlaylist, &QAction::triggered, this, &DCMainWindowPrivate::onNewPlaylist);
    // The user selection registered it first, as "Manage User...": that
    // text stays.
    connect(make(Action::MANAGEUSER, tr("Manage Users...")), &QAction::triggered, this,
            &DCMainWindowPrivate::onManageUser);
    connect(make(Action::SHAREMUSIC, tr("Music Libraries..."), QKeySequence(Qt::CTRL | Qt::Key_M)),
            &QAction::triggered, this, &DCMainWindowPrivate::onShareMusic);

    connect(make(Action::TRACKS, tr("Music")), &QAction::triggered, controller, &DCController::showTracks);
    connect(make(Action::ALBUMS, tr("Albums")), &QAction::triggered, controller, &DCController::showAlbums);
    connect(make(Action::ARTISTS, tr("Artists")), &QAction::triggered, controller, &DCController::showArtists);
    connect(make(Action::COMPOSERS, tr("Composers")), &QAction::triggered, controller,
            &DCController::showComposers);
    connect(make(Action::CONDUCTORS, tr("Conductors")), &QAction::triggered, controller,
            &DCController::showConductors);
    connect(make(Action::RADIO, tr("Radio")), &QAction::triggered, controller,
            &DCController::launchRadioStationWidget);
    connect(make(Action::ADDFAVSTATION, tr("Browse")), &QAction::triggered, this,
            &DCMainWindowPrivate::launchRadioStationWidgetAndBrowse);
    connect(make(Action::FAVSTATION, tr("Favourites")), &QAction::triggered, this,
            &DCMainWindowPrivate::showRadioStations);
    connect(make(Action::WE7, tr("we7")), &QAction::triggered, this, &DCMainWindowPrivate::launchWe7);
    connect(make(Action::DEEZER, tr("deezer")), &QAction::triggered, this, &DCMainWindowPrivate::launchDeezer);
    connect(make(Action::QUEUE, tr("Queue")), &QAction::triggered, controller, &DCController::showQueue);

    connect(make(Action::EDITPREFS, tr("Preferences...")), &QAction::triggered, this,
            &DCMainWindowPrivate::onEditPreferences);
    connect(make(Action::MANAGEROOMS, tr("Pellor Setup...")), &QAction::triggered, this,
            &DCMainWindowPrivate::onManageRooms);
    connect(make(Action::SELECTMASTER, tr("Choose Master...")), &QAction::triggered, this,
            &DCMainWindowPrivate::onSelectMaster);
    connect(make(Action::ABOUT, tr("About Orvane")), &QAction::triggered, this, &DCMainWindowPrivate::onAbout);

    // In no menu: the window carries them, so that their shortcuts work.
    QAction* networkConfig = make(Action::NETWORKCONFIG, tr("Configure networking"),
                                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    connect(networkConfig, &QAction::triggered, this, &DCMainWindowPrivate::onConfigNetwork);
    QAction* admin = make(Action::ADMIN, tr("Administrative tools"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    connect(admin, &QAction::triggered, this, &DCMainWindowPrivate::onShowAdmin);
    QAction* help = makeWebPage(Action::HELP, tr("User Guide (online)"), HELP_URL, QKeySequence(Qt::Key_F1));
    window->addActions({networkConfig, admin, help});

    makeWebPage(Action::HELP_FAQ, tr("Orvane Support Centre"), SUPPORT_URL);
    makeWebPage(Action::CHECKSOFTWAREUPDATES, tr("Check for Desktop Updates"), DESKTOP_UPDATES_URL);
    // Unlike the web pages around it, this entry carries no address: it starts the check through
    // ShellPieces.
    connect(make(Action::CHECKUPDATES, tr("Check for Pellor Updates")), &QAction::triggered, this,
            checkForUpdates);
    makeWebPage(Action::CHECKBETASOFTWAREUPDATES, tr("Check for Desktop Early Access Updates"),
                EARLY_ACCESS_URL);
    connect(make(Action::CHECKBETAUPDATES, tr("Check for Pellor Early Access Updates")),
            &QAction::triggered, this, checkForUpdates);
}

// Builds the menu bar out of the actions of initActions(), so it has to run after it, and before
// initWidgets(), which puts the finished bar into the window's layout. The menus share the
// registry's action objects, so a state set by onPlaybackInfoChanged() shows in them without
// further work.
void DCMainWindow::DCMainWindowPrivate::initMenus()
{
    menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("menubar"));

    QMenu* system = menuBar->addMenu(tr("System"));
    system->setObjectName(QStringLiteral("systemMenu"));
    for (const QString& name : {Action::NEWPLAYLIST, Action::MANAGEUSER, Action::SHAREMUSIC,
             Action::MANAGEROOMS, Action::SELECTMASTER, Action::EDITPREFS})
        system->addAction(mainWindowAction(name));

    // Its "repeat" section is a separator with a text, which the style sheet
    // alone would draw as a bare line.
    QMenu* playback = new SectionMenu(tr("Playback"), menuBar);
    menuBar->addMenu(playback);
    playback->setObjectName(QStringLiteral("playbackMenu"));
    for (const QString& name : {Action::PLAY, Action::NEXTTRACK, Action::PREVIOUSTRACK, Action::SHUFFLE})
        playback->addAction(mainWindowAction(name));
    playback->addSeparator()->setText(tr("repeat"));
    for (const QString& name : {Action::CANCELREPEAT, Action::REPEAT, Action::REPEATONCE})
        playback->addAction(mainWindowAction(name));
    playback->addSeparator();
    playback->addAction(mainWindowAction(Action::MUTE));

    // The room menu comes ready from the room selection; it is not put together from named actions
    // like the others.
    menuBar->addMenu(roomSelection->roomMenu());

    QMenu* help = menuBar->addMenu(tr("Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    // The online user guide is not listed here: the window itself carries that action, and F1
    // triggers it.
    help->addAction(mainWindowAction(Action::HELP_FAQ));
    help->addSeparator();
    help->addAction(mainWindowAction(Action::CHECKSOFTWAREUPDATES));
    help->addAction(mainWindowAction(Action::CHECKUPDATES));
    help->addSeparator();
    help->addAction(mainWindowAction(Action::ABOUT));
    help->addSeparator();
    // This action is made by the menu and not by the registry, so it cannot be looked up by name
    // as the others can.
    connect(help->addAction(tr("Uninstall Orvane")), &QAction::triggered, this,
            &DCMainWindowPrivate::onMacUninstall);
}

// --- handlers

void DCMainWindow::DCMainWindowPrivate::onPlayToggled(bool play)
{
    // Without the guard, a state reported by the room would be sent back to it as a command: the
    // room starts playing, onPlaybackInfoChanged() checks the action, and toggled(true) would ask
    // the room to play once more. The value is inverted because the action stands for playing and
    // the room takes paused: a click that checks it calls setPaused(false).
    if (!updatingActions)
        controller->room()->setPaused(!play);
}

void DCMainWindow::DCMainWindowPrivate::onMuteToggled(bool muted)
{
    // Guarded like play, so that a mute reported by the room is shown without being requested
    // again.
    if (!updatingActions)
        controller->room()->setMute(muted);
}

void DCMainWindow::DCMainWindowPrivate::onNewPlaylist()
{
    // The section is made by buildSplitter(), whereas the action and its shortcut exist from
    // initActions() on, so the pointer has to be tested before use.
    if (!userPlaylistsMenu) {
        qWarning() << "onNewPlaylist: no playlists section to create the playlist in";
        return;
    }
    userPlaylistsMenu->createPlaylist();
    showPlaylists();
}

void DCMainWindow::DCMainWindowPrivate::onManageUser()
{
    // The dialog is opened only while there is a master; otherwise the click leaves a line in the
    // log and nothing else happens.
    if (!discovery->master()) {
        qWarning() << "onManageUser: not connected";
        return;
    }
    ShellPieces::instance()->runManageUserDialog(controller);
}

void DCMainWindow::DCMainWindowPrivate::onShareMusic()
{
    if (discovery->master())
        ShellPieces::instance()->runShareMusicDialog(discovery, controller);
}

void DCMainWindow::DCMainWindowPrivate::onManageRooms()
{
    // The refresh comes after the dialog call, so that the title and whatever follows the room
    // pick up changes made to the current room during setup.
    ShellPieces::instance()->runManageRoomsDialog(discovery);
    onRoomChanged();
}

void DCMainWindow::DCMainWindowPrivate::onSelectMaster()
{
    ShellPieces::instance()->runSelectMasterDialog(discovery);
}

void DCMainWindow::DCMainWindowPrivate::onAbout()
{
    ShellPieces::instance()->runAboutBox(window);
}

void DCMainWindow::DCMainWindowPrivate::onConfigNetwork()
{
    ShellPieces::instance()->runNetworkConfigDialog();
}

void DCMainWindow::DCMainWindowPrivate::onShowAdmin()
{
    ShellPieces::instance()->runAdminDialog(discovery);
}

void DCMainWindow::DCMainWindowPrivate::onEditPreferences()
{
    ShellPieces::instance()->showPreferencesDialog(window);
}

void DCMainWindow::DCMainWindowPrivate::showUpdateProgress()
{
    ShellPieces::instance()->showUpdateProgressDialog(discovery);
}

void DCMainWindow::DCMainWindowPrivate::onMacUninstall()
{
    triggerUninstall();
}

void DCMainWindow::DCMainWindowPrivate::openUrl()
{
    // The address travels in the data of the action that sent the signal. Called directly, without
    // a signal, there is no sender and nothing opens. The global function needs its leading
    // colons, because this member has the same name and hides it.
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    ::openUrl(action->data().toString());
}

void DCMainWindow::DCMainWindowPrivate::launchWe7()
{
    controller->launchWe7();
}

void DCMainWindow::DCMainWindowPrivate::launchDeezer()
{
    controller->launchDeezer(QString());
}

void DCMainWindow::DCMainWindowPrivate::launchRadioStationWidgetAndBrowse()
{
    controller->launchRadioStationWidgetAndBrowse();
}

void DCMainWindow::DCMainWindowPrivate::showRadioStations()
{
    controller->showRadioStations();
}

void DCMainWindow::DCMainWindowPrivate::onRadioContextMenu(QMenu* menu)
{
    // Adds one entry to a menu the caller has built. With all users selected the menu is left as
    // it came, the same condition that disables New Playlist in initActions().
    if (controller->allUsersSelected())
        return;
    connect(menu->addAction(tr("&Add radio stations")), &QAction::triggered, controller,
            &DCController::launchRadioStationWidgetAndBrowse);
}

// --- the room's state

void DCMainWindow::DCMainWindowPrivate::onPlaybackInfoChanged()
{
    // Copies the room's reported state into the actions. Two flags govern what the resulting
    // toggled() signals do: updatingActions silences play and mute for the whole copy, and
    // showingUnreported silences shuffle or repeat while a value is shown that the room did not
    // report.
    Room* room = controller->room();
    const PlaybackInfo* info = room->currentPlayback();
    // With no current playback both abilities are false, so shuffle and the repeat modes are
    // disabled and displayed as off.
    const bool canShuffle = info && info->canShuffle();
    const bool canRepeat = info && info->canRepeat();

    // Set before the first setChecked() and cleared at the end. A return added in between would
    // leave it set, and later clicks on Play and Mute would then be ignored.
    updatingActions = true;
    mainWindowAction(Action::PREVIOUSTRACK)->setEnabled(room->hasPrevious());
    mainWindowAction(Action::NEXTTRACK)->setEnabled(room->hasNext());
    mainWindowAction(Action::MUTE)->setChecked(room->isMuted());
    mainWindowAction(Action::PLAY)->setChecked(room->isPlaying());

    QAction* repeat = mainWindowAction(Action::REPEAT);
    QAction* repeatOnce = mainWindowAction(Action::REPEATONCE);
    QAction* cancelRepeat = mainWindowAction(Action::CANCELREPEAT);
    for (QAction* action : {repeat, repeatOnce, cancelRepeat})
        action->setEnabled(canRepeat);
    // A track that cannot repeat (a radio stream) shows "No Repeat" without
    // cancelling the repeat the user chose at the players; likewise shuffle.
    showingUnreported = !canRepeat;
    if (canRepeat) {
        // These changes are passed on to the room on purpose. When the report goes from repeat all
        // to repeat one, the first line unchecks Repeat All and sends setRepeat(false), the second
        // checks Repeat Track and sends setRepeatOnce(true), and the third finds No Repeat already
        // unchecked. toggled() fires on a change only, so the same report a second time sends
        // nothing.
        repeat->setChecked(room->isRepeating());
        repeatOnce->setChecked(room->isRepeatingOnce());
        // No Repeat is derived, not reported: it is checked when the room is neither repeating
        // everything nor repeating one track.
        cancelRepeat->setChecked(!room->isRepeating() && !room->isRepeatingOnce());
    } else {
        // The group unchecks whichever repeat mode was marked. That toggle is silent as well,
        // since showingUnreported is already set.
        cancelRepeat->setChecked(true);
    }
    QAction* shuffle = mainWindowAction(Action::SHUFFLE);
    // Worked out anew, because the two abilities are independent. For a track that can repeat but
    // not shuffle the flag goes from false to true here, and Shuffle is then unchecked without a
    // request to the room.
    showingUnreported = !canShuffle;
    shuffle->setEnabled(canShuffle);
    shuffle->setChecked(canShuffle && room->isShuffling());
    // Has to be cleared before control returns to the user: left set, it would swallow the next
    // click on Shuffle or on a repeat mode.
    showingUnreported = false;
    updatingActions = false;
}
