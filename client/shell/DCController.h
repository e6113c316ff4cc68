#pragma once

#include "ArtistRole.h"
#include "TrackId.h"

#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSharedPointer>
#include <QStringList>
#include <QVariant>

#include <functional>

class ClientDb;
class QAbstractItemModel;
class DCViewController;
class Discovery;
class GridView;
class ListImageViewDelegate;
class ListView;
class Node;
class QAction;
class QItemSelectionModel;
class QMenu;
class QueuePopUp;
class QStackedWidget;
class QWidget;
class Room;
class UPnPDevice;
class UserSelectionManager;

// The controller of the library area: one stacked widget whose pages are
// three list views and the cover grid, which every view controller shares,
// and a fifth page for any other widget (a service page, a media server, a
// message, the database sync notice). It holds the master, the replica and
// the selected user, shows one view controller at a time and owns the
// client's one room object, which lives as long as the client runs:
// choosing a room changes the room's players, never the object.
class DCController : public QObject
{
    Q_OBJECT
public:
    // The view modes, each also the index of its page.
    enum ViewMode {
        ListMode = 0,
        ImageColumnMode = 1,
        ImageListMode = 2,
        GridMode = 3,
        OtherPageMode = 4,
    };
    Q_ENUM(ViewMode)

    explicit DCController(QObject* parent = nullptr);
    ~DCController() override;

    void setDiscovery(Discovery* discovery);
    Discovery* discovery() const;
    Room* room() const;
    // Parentless until the main window lays it out.
    QStackedWidget* widget() const;
    UserSelectionManager* userSelectionManager() const;

    QSharedPointer<Node> master() const;
    bool isConnected() const;
    bool haveValidDb() const;
    // The replica given by setDatabase; null before.
    ClientDb* database() const;
    int currentUser() const;
    bool allUsersSelected() const;
    QString currentUserName() const;

    DCViewController* currentViewController() const;
    QPointer<QWidget> footerWidget() const;
    QWidget* searchWidget() const;
    int enableViewSelection() const;
    QString getViewStateId() const;

    // The pages; the views also reached by the main window and the tests.
    ListView* listView() const { return m_listView; }
    ListView* imageColumnView() const { return m_imageColumnView; }
    ListView* imageListView() const { return m_imageListView; }
    ListImageViewDelegate* imageListDelegate() const { return m_imageListDelegate; }
    GridView* gridView() const { return m_gridView; }
    int viewMode() const { return m_viewMode; }

    // Replaces the view controller (null allowed) and takes it over.
    void setController(DCViewController* controller);
    void setView(DCController::ViewMode mode);
    // Shows the widget as the fifth page; the stack takes it over and the
    // page it replaces is deleted later.
    void setOtherWidget(QWidget* page);

    void setDatabase(ClientDb* db);
    void setMaster(QSharedPointer<Node> node);

    void signInTuneIn(const QString& user, const QString& password);
    void signOutTuneIn();
    void refreshSourceMask();
    void refreshTuneInCredentials();

    void showAlbum(int albumId);
    void populateDLNABrowser(UPnPDevice* device);
    void innerShowArtists(ArtistRole role);

    // Select, and make current, the rows of the item in the page-0 list: a
    // track id matches a row whose id (ItemRoles::IdRole) is its library
    // number or its text form; an invalid id selects nothing.
    void selectById(TrackId id);
    void selectById(int id);
    // The index the last queue pop-up was opened for.
    QModelIndex popUpIndex() const { return m_popUpIndex; }

public slots:
    void showDbSyncUi();
    void showDCMainWindowMessage(QString text);
    void switchUser(int user);
    void search(QString text);

    void showAlbums();
    void showTracks();
    void showArtists();
    void showComposers();
    void showConductors();
    void showRadioStations();
    void showQueue();
    void showInputs();
    void showPlaylist(int id, QString text);
    void showPlaylist(int id);
    void launchWe7();
    void launchDeezer(QString albumId);
    void launchRadioStationWidget();
    void launchRadioStationWidgetAndBrowse();
    void launchDLNABrowser(UPnPDevice* mediaServer);

    // The library context menu and the queue pop-ups.
    void onViewContextMenu(QPoint pos, QModelIndex index);
    void onViewContextMenuListViewImage(QPoint pos, QModelIndex index);
    void onCoverPlay(QModelIndex index);
    void onComboCoverPlay(QModelIndex index);
    void onPlaylistCoverPlay(QModelIndex index, Qt::MouseButton button, QPoint pos);
    void viewSingleTrackMenu(QModelIndex index);
    void viewSingleTrackMenu(QModelIndex index, Qt::MouseButton button, QPoint pos);
    // Adds the tracks (their id texts), in order, to the playlist.
    void addTracksToPlayList(int playlist, QStringList tracks);
    // Plays input 1 of the room's first player.
    void playIPodInput();

signals:
    void connected();
    void disconnected();
    void userChanged(int user);
    void sourceMaskChanged();
    void viewControllerChanged();
    void draggingCover(bool dragging);
    void tuneInSignInCompleted(bool success);
    void tuneInSignOutCompleted(bool success);
    void showPlaylistTriggered();
    void showPlaylists();

private slots:
    void onViewClicked(QModelIndex index);
    void drillIntoGridView(QModelIndex index);
    // Answer of the request numbered request for the selected user's mask.
    void gotUserSourceMask(QVariant request, QVariant mask);
    // The master's notification that its music sources changed.
    void sourcesChanged();
    void onUserChanged(int id);
    void onControllerDestroyed(QObject* controller);
    void onDbInit();
    void onTuneInSignInCompleted(bool success);
    void onTuneInSignOutCompleted(bool success);

private:
    ListView* addListView(int page, QObject* focusFilter);
    void applyViewFlags(int flags);
    void setModels(QAbstractItemModel* model);
    void saveViewState();
    void restoreViewState();
    // Removes the widget from the stack and deletes it later.
    void dropPage(QWidget* page);
    // Forgets the footer, deleting it (now or later) when nobody took it over.
    void dropFooter(bool now);
    // The page's widget at index 4, null without one.
    QWidget* otherPage() const;
    void launchRadioStationPage(bool browse);
    // The library context menu for the clicked index at the screen
    // position; with the whole-group flag for a cover's group.
    void displayContextMenu(QPoint globalPos, const QModelIndex& index, bool wholeGroup);
    // Refills the menu with the entries the answers allow.
    void fillContextMenu(bool canQueue, int queued, bool canDelete, bool canEditQueue);
    // The selection model of the view of a mode; null for the grid and the
    // other page.
    QItemSelectionModel* selectionModelOf(int mode) const;
    void showQueuePopUp(const QModelIndex& index, bool playAll, const QString& title);
    // Selects the page-0 list's rows whose id (ItemRoles::IdRole) matches,
    // the first of them current; the selection before is let go.
    void selectRowsOf(const std::function<bool(const QVariant&)>& matches);

    QSharedPointer<Node> m_master;
    Room* m_room;
    Discovery* m_discovery = nullptr;
    QPointer<QStackedWidget> m_stack;
    ListView* m_listView = nullptr;
    ListView* m_imageListView = nullptr;
    ListView* m_imageColumnView = nullptr;
    ListImageViewDelegate* m_imageListDelegate = nullptr;
    GridView* m_gridView = nullptr;
    int m_viewMode = ListMode;
    int m_preferredViewMode = ListMode;
    int m_userId = 0;
    QString m_selectedUserName;
    QPointer<ClientDb> m_database;
    DCViewController* m_viewController = nullptr;
    QString m_searchTerm;
    UserSelectionManager* m_userSelection = nullptr;
    QPointer<QWidget> m_footer;
    // The context menu, made on first use, and its entries while shown.
    QMenu* m_contextMenu = nullptr;
    QAction* m_playNowAction = nullptr;
    QAction* m_playNextAction = nullptr;
    QAction* m_addToQueueAction = nullptr;
    QAction* m_replaceQueueAction = nullptr;
    QAction* m_deleteAction = nullptr;
    QAction* m_removeFromQueueAction = nullptr;
    // The six entries, in menu order, owned by the menu.
    QList<QAction*> m_menuEntries;
    QModelIndex m_popUpIndex;
    // The pop-up open now; a second trigger while it is up only raises it.
    QPointer<QueuePopUp> m_popUp;
    // Each mask request is numbered: only the answer to the latest counts.
    int m_maskRequest = 0;
    // Serials made for users whose replica data has none yet, by master and
    // user, so that a refresh before replication sends the same one again.
    QHash<QString, QString> m_madeSerials;
};
