#pragma once

#include "ClientMessage.h"
#include "DCMainWindow.h"
#include "IdList.h"
#include "SignalRateLimiter.h"

#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>

class ClientDb;
class DbReplicationClient;
class ReplicationBackoff;
class DropDownMenuScene;
class DropDownMenuView;
class PlaybackStatus;
class QHBoxLayout;
class QLabel;
class QSplitter;
class QVBoxLayout;
class SearchBarLineEdit;
class SideBar;
class MessageInbox;
class NetworkConfigurationProbe;
class PlaybackControls;
class QActionGroup;
class QMenu;
class QMenuBar;
class RoomSelectionManager;
class NavBarDlnaMenu;
class SSDPListener;
class SideBarPlaylistMenu;

// The main window's state and behaviour; the window's central widget.
class DCMainWindow::DCMainWindowPrivate : public QWidget
{
    Q_OBJECT
public:
    explicit DCMainWindowPrivate(DCMainWindow* window);
    ~DCMainWindowPrivate() override;

    // The node of the controller's room, null without one.
    QSharedPointer<Node> roomNode() const;
    void onRoomChanged();
    void initClientDb();
    // Takes the master into use: the artwork cache, the replica, the library
    // controller and the inbox; then the last room.
    void initWithMaster(QSharedPointer<Node> master);
    // Selects the room of the first enabled entry of the room selection.
    void selectDefaultRoom();
    // Creates the client's named actions and connects them to their
    // handlers; then the menu bar from them.
    void initActions();
    void initMenus();

    Discovery* discovery = nullptr;
    RoomSelectionManager* roomSelection = nullptr;
    // The window's layout (initWidgets): the top bar, the strip with the
    // navigation bar and the search field, and the splitter of the library
    // area and the side bar.
    PlaybackControls* playbackControls = nullptr;
    PlaybackStatus* playbackStatus = nullptr;
    QSplitter* splitter = nullptr;
    SearchBarLineEdit* searchInput = nullptr;
    SignalRateLimiter searchLimiter;
    QWidget* controllerWrapper = nullptr;
    // Over the library while the replica cannot be written to this
    // computer's disk; hidden otherwise.
    QLabel* replicaNotice = nullptr;
    QHBoxLayout* searchBarLayout = nullptr;
    // The current view's extra search widget, left of the search field.
    QPointer<QWidget> viewSearchWidget;
    // A child of the window: it floats over the central widget.
    DropDownMenuView* navigationView = nullptr;
    DropDownMenuScene* navigationScene = nullptr;
    SideBar* sideBar = nullptr;
    QWidget* gradientSpacer = nullptr;
    // The side bar's delayed collapse; showing the side bar stops it.
    QTimer sideBarHideTimer;
    SSDPListener* ssdpListener = nullptr;
    // The media servers' heads; made without a parent, gone with the window.
    NavBarDlnaMenu* dlnaMenu = nullptr;
    // The shutdown list deletes the database when the application quits.
    QPointer<ClientDb> clientDb;
    DCMainWindow* window;
    DCController* controller = nullptr;
    MessageInbox* messageInbox = nullptr;
    // Present while a master is in use.
    DbReplicationClient* replicationClient = nullptr;
    // The replication's setbacks with the master, handed to each replication
    // client made for it: they outlast a master lost and found again.
    QSharedPointer<ReplicationBackoff> replicationBackoff;
    // Repeats the no-network and no-master checks while no master is in use.
    QTimer* noMasterTimer = nullptr;
    NetworkConfigurationProbe* networkProbe = nullptr;
    bool quitWhenCloned = false;
    bool cloneDone = false;
    // The inbox was told of a failed clone of the current master.
    bool cloneFailureNoticed = false;
    // The System, Playback, room and Help menus; a child of the window.
    QMenuBar* menuBar = nullptr;
    // "No Repeat", "Repeat All" and "Repeat Track": one checked at a time.
    QActionGroup* repeatGroup = nullptr;
    SideBarPlaylistMenu* userPlaylistsMenu = nullptr;
    SideBarPlaylistMenu* itunesPlaylistsMenu = nullptr;
    // Set while the room's reported state is copied into the actions: play
    // and mute send nothing back then.
    bool updatingActions = false;
    // Set while shuffle and repeat show a state the room did not report
    // (its track can neither shuffle nor repeat): the players are not told.
    bool showingUnreported = false;

signals:
    void roomChanged(const QUuid& id);
    void roomChanged(const IdList& ids);

public slots:
    void selectRoom(const QUuid& id);
    void selectRooms(const IdList& ids);
    void doStartSourceIfRequired();
    // Selects a room when the last one did not come back.
    void onNoLastRoomNode();
    void onHousekeepingOnQuit();

    // Master tracking and the alerts shown without one.
    void onFoundMaster();
    void onLostMaster();
    void onUpdateNetworkConfigurations();
    void onLostMasterNetworkRefresh();
    void showNoNetworkUi();
    void showNoMasterUi();
    void onFoundDuplicateMaster(QUuid id);
    void showMultipleMasterUi();
    void showNetworkChangeUi();
    // The replica on this computer's disk: the notice over the library
    // while it cannot be written, gone once it is written again.
    void watchReplicaWrites();
    void onLocalWriteFailed(QString error, bool diskFull);
    void onReplicaWritten();
    void onCloneDone();
    void onDbReplicationFailure(QString text);
    void onMasterUnreadable();
    // The master's messages.
    void onNewMessage(ClientMessagePtr message);
    void onMessageClicked(ClientMessagePtr message);
    void onMessageDeleted(ClientMessagePtr message);
    void onTracerChanged();
    // Compares this client's version with the local desktop source's.
    void checkVersionsMatch();

    // The actions' handlers.
    void onNewPlaylist();
    void onManageUser();
    void onShareMusic();
    // Copies the room's last report into the actions' checked and enabled
    // states.
    void onPlaybackInfoChanged();
    void onMuteToggled(bool muted);
    void onPlayToggled(bool play);
    void onManageRooms();
    void onSelectMaster();
    void onAbout();
    void onMacUninstall();
    void onConfigNetwork();
    void onShowAdmin();
    // Opens the web page in the data of the action that sent the signal.
    void openUrl();
    void onEditPreferences();
    void launchWe7();
    void launchDeezer();
    void launchRadioStationWidgetAndBrowse();
    void showRadioStations();
    void showUpdateProgress();
    // Offers "&Add radio stations" unless all users are selected.
    void onRadioContextMenu(QMenu* menu);

    // The navigation bar, the search field, the side bar and the current
    // view's footer.
    void processMenu(QString button);
    void onSearchTyping();
    void clearSearch(bool hasFocus);
    void resetSearch();
    void showPlaylists();
    void showPlaylistTriggered();
    void showPlaylistSidebar(bool dragging);
    void onHideSideBar();
    void onViewControllerChanged();
    void onShowInputSelection();
    void onInputSourceAvailable(QVariant reply);
    // The answer to the check onShowInputSelection made of the node: one
    // for another node than the room's, or after "Input Sources" was left,
    // is dropped.
    void onInputSourceAvailable(QVariant nodeId, QVariant reply);
    void onPlaylistsContextMenu(QMenu* menu);
    void onPlaybackArtworkClicked();
    void onDisableTuneinPresets(int user);

public:
    // Shows the side bar at once, or collapses it 200 ms later.
    void toggleSidebarVisibility(bool visible);

protected:
    bool event(QEvent* event) override;

private:
    void restoreGeometry();
    void initWidgets();
    void buildTopBar(QVBoxLayout* layout);
    void buildNavigationBar();
    void buildSearchBar();
    void buildSplitter(QVBoxLayout* layout);
    void initMasterTracking();
    // Unbinds the artwork cache, the controller and the replica from the
    // master.
    void releaseMaster();
    // Whether the message comes from the node of the current room.
    bool isFromCurrentRoom(const ClientMessagePtr& message) const;
};
