#pragma once

#include "DeezerWidget.h"
#include "ui_Deezer.h"
#include "VariantTableModel.h"

#include <QColor>
#include <QHash>
#include <QMap>
#include <QModelIndex>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QVariant>

class DeezerAlbum;
class DeezerArtist;
class DeezerController;
class DeezerPlaylist;
class DeezerTracksDelegate;
class DeezerUser;
class GridView;
class InternetCheck;
class QAbstractItemView;
class QAction;
class QLabel;
class QMenu;
class SideBar;
class SideBarEntry;
class Spinner;
class WhatsHotCategoryWidget;

// The names of the Deezer page's actions in the shell's action registry.
namespace DeezerAction {
extern const QString CHARTS_ADDTOPLAYLIST;
extern const QString ALBUM_ADDTOPLAYLIST;
extern const QString ARTIST_ADDTOPLAYLIST;
extern const QString USERS_ADDTOPLAYLIST;
extern const QString PLAYLIST_ADDTOPLAYLIST;
extern const QString MYTOPTRACKS_ADDTOPLAYLIST;
extern const QString PLAYLIST_DELETETRACK;
extern const QString DELETEPLAYLIST;
extern const QString DEEZER_REFRESH;
}

// The Deezer page's state: its form, grids, side bar and entities, and the
// slots its widgets and the Deezer client are connected to. Owned and
// deleted by the page; the entities and the internet check are its
// children, so they go with it.
class DeezerWidget::DeezerWidgetPrivate : public QObject
{
    Q_OBJECT
public:
    DeezerWidgetPrivate(DCController* controller, DeezerWidget* page, QString* landingAlbumId);
    ~DeezerWidgetPrivate() override;
    // Builds the page and makes its first requests; run once the page holds
    // its private part.
    void build();
    // The album id of a landing page's text; 0 when it is not a positive
    // number.
    static int albumNumber(const QString& text);

    // Starts a login with the current user's stored account; false when
    // none was started (all users, or no account stored).
    bool tryLogin();

    // An entry of a grid's context menu: its text and what it does with the
    // row of the click.
    struct MenuEntry {
        QString text;
        void (DeezerWidgetPrivate::*act)();
    };
    // Shows the menu (made with the entries on first use) at pos for the
    // row of index.
    void showRowMenu(QMenu*& menu, const QList<MenuEntry>& entries, QPoint pos, const QModelIndex& index);
    void unsetFavouriteMenuAlbum();
    void unsetFavouriteMenuArtist();
    void setFavouriteMenuAlbum();
    void setFavouriteMenuArtist();
    void addMenuTrackToFavourites();
    void addMenuTrackToPlaylist();
    // Opens the dialog that adds the track to one of the user's playlists.
    void openPlaylistDialog(int trackId, const QString& title);
    // Whether a single user is selected; tells the user otherwise.
    bool singleUserToPlay();
    void playInRoom(const QVariantMap& description);

    DCController* controller;
    DeezerWidget* page;
    Ui_Deezer form;
    WhatsHotCategoryWidget* chartsCategories = nullptr;
    WhatsHotCategoryWidget* picksCategories = nullptr;
    QTimer refreshTimer;
    QPointer<Spinner> spinner;
    InternetCheck* internetCheck = nullptr;
    DeezerArtist* artist = nullptr;
    DeezerAlbum* album = nullptr;
    DeezerUser* myUser = nullptr;
    DeezerPlaylist* playlist = nullptr;
    QString* landingAlbumId;

    GridView* searchGrid = nullptr;
    GridView* radioGrid = nullptr;
    GridView* chartsTracksGrid = nullptr;
    GridView* chartsAlbumsGrid = nullptr;
    GridView* chartsArtistsGrid = nullptr;
    GridView* picksGrid = nullptr;
    GridView* favouriteTracksGrid = nullptr;
    GridView* favouriteAlbumsGrid = nullptr;
    GridView* favouriteArtistsGrid = nullptr;
    GridView* artistAlbumsGrid = nullptr;
    GridView* relatedArtistsGrid = nullptr;
    GridView* moreAlbumsGrid = nullptr;
    DeezerTracksDelegate* playlistTracksDelegate = nullptr;

    SideBar* sideBar = nullptr;
    SideBarEntry* chartsEntry = nullptr;
    SideBarEntry* myLibraryEntry = nullptr;
    SideBarEntry* loginEntry = nullptr;

    // What of the album and artist pages has arrived, and whether each
    // page was laid out once.
    quint8 albumLoadState = 0;
    quint8 artistLoadState = 0;
    bool albumPageLaidOut = false;
    bool artistPageLaidOut = false;

    // The context menus and the actions they offer, made on first use.
    QMenu* myAlbumsMenu = nullptr;
    QMenu* myArtistsMenu = nullptr;
    QMenu* albumsChartMenu = nullptr;
    QMenu* artistsChartMenu = nullptr;
    QMenu* tracksChartMenu = nullptr;
    QMenu* searchMenu = nullptr;
    QMenu* tracksMenu = nullptr;
    QList<QAction*> addToPlaylistActions;
    QAction* removeTrackAction = nullptr;
    // The track list each add-to-playlist action takes its track from;
    // none for the actions tied to no list.
    QHash<QAction*, QAbstractItemView*> addToPlaylistLists;
    // The row of the grid's context click the menu shown acts on.
    int menuRowId = 0;
    QString menuRowTitle;

    // The text under the user's name for each Deezer account type.
    QMap<int, QString> accountTypeTexts;

    // The frame labels drawRect made, kept by this page alone; a label
    // its parent took along is simply gone from here.
    QList<QPointer<QLabel>> frameLabels;
    // What the two category choosers show.
    QPointer<VariantTableModel> chartsCategoryModel;
    QPointer<VariantTableModel> picksCategoryModel;

public slots:
    void showRadio();
    void showMyMusic();
    void showSearch();
    void showSignInDialog();
    void onDeletePlaylist();
    void onMyArtistsContextClick(QPoint pos, QModelIndex index);
    void onMyAlbumsContextClick(QPoint pos, QModelIndex index);
    void onAlbumsChartGridContextClick(QPoint pos, QModelIndex index);
    void onArtistsChartGridContextClick(QPoint pos, QModelIndex index);
    void onTracksChartGridContextClick(QPoint pos, QModelIndex index);
    void onSearchGridContextClick(QPoint pos, QModelIndex index);
    void hideWhatsHotCategoriesWidget(int tab);
    void showSpinner();
    void hideSpinner();
    void loginComplete(bool success);
    void refresh();
    void onCategoriesChanged();
    void onTopRadioStationsChanged(QVariantList stations);
    void showSearchResults();
    bool showSignIn();
    void signout();
    void createSearchModel(QVariant data, QString category, bool fetchMore);
    void extendSearchModel(QVariant data);
    void createWhatsHotModels(QVariantList tracks, QVariantList albums, QVariantList artists);
    void setAlbumAsLandingPage(QString* albumId);
    void onShowRecommended();
    void onRecommendedChanged(QVariantList recommends);
    void showCharts();
    void removeTrackFromPlaylist();
    void onAddToPlaylist();
    void checkInternetConnection();
    void myUserLoaded();
    void onNewPlaylist();
    void playlistLoaded();
    void playlistTracksLoaded();
    void userPlaylistsLoaded(bool fetchMore);
    void extendMyPlaylists(QVariant data);
    void userTracksLoaded(bool fetchMore);
    void extendTracksModel(QVariant data);
    void userAlbumsLoaded(bool fetchMore);
    void extendMyAlbumsModel(QVariant data);
    void userArtistsLoaded(bool fetchMore);
    void extendMyArtistsModel(QVariant data);
    void addAlbumToMyMusic();
    void onFavouriteAlbumSet(bool done);
    void addArtistsToMyMusic();
    void onFavouriteArtistSet(bool done);
    void onFavouriteTrackSet(bool done);
    void onDeleteFavouriteAlbum(bool done);
    void onDeleteFavouriteArtist(bool done);
    void albumLoaded();
    void albumTrackListLoaded();
    void albumDiscogyLoaded();
    void artistLoaded();
    void artistTopTracksLoaded();
    void artistRelatedLoaded();
    void artistAlbumsLoaded();
    void artistTabChanged(int tab);
    void showTicks(int index);
    void itemPlay(QModelIndex index);
    void resetTabs(int index);
    void onInternetRestored();
    void onInternetLost();
    void resetLogin();
    void onPlaylistSelected(QModelIndex index);
    void onAlbumSelected(QModelIndex index);
    void onArtistSelected(QModelIndex index);
    void onSearchItemSelected(QModelIndex index);
    void onRowSelected(QModelIndex index);
    void onPlayRadio();
    void loggedin(bool loginState);
    void imageLoaded(QString url);
    void userImageLoad(QString url);
    void imageArtistLoaded(QString url);
    void imagePlaylistLoaded(QString url);

    // The model builders: one-column models of Deezer rows, children of
    // this part.
    VariantTableModel* createCommonModel(QString nameKey, QList<VariantModelRoleInfo> roles);
    VariantTableModel* createEditorialTracksModel(QVariantList data);
    VariantTableModel* createAlbumTracksModel(QVariantList data);
    VariantTableModel* createTracksModel(QVariantList data);
    VariantTableModel* createAlbumsModel(QVariantList data);
    VariantTableModel* createArtistAlbumModel(QVariantList data);
    VariantTableModel* createArtistsModel(QVariantList data);
    VariantTableModel* createRadioStationsModel(QVariantList data);
    VariantTableModel* createPlaylistsModel(QVariantList data);
    VariantTableModel* createCommentsModel(QVariantList data);
    VariantTableModel* createCategoriesModel(bool withGeneral);

    void onMorePlaylists();
    void onMoreTracks();
    void onMoreAlbums();
    void onMoreArtists();
    void updateAlbumDetails();
    void updateArtistDetails();
    void drawRect(QWidget* parent, QSize size, QColor colour, bool reset);
    void drawRect(QWidget* parent, QSize size, QColor colour);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DeezerController* deezer() const;
    bool allUsersSelected() const;
    // Shows the charts and selects their side-bar entry when My Library is
    // shown.
    void leaveMyMusic();
    // Sets the label to the cached picture of url and stops listening for
    // pictures with the slot, when url is the one the label waits for.
    void takeLoadedPicture(const QString& url, const QString& wanted, QSize size, QLabel* label,
                           void (DeezerWidgetPrivate::*slot)(QString));
    void makeGrids();
    void makeDetailGrids();
    void setUpLists();
    void connectGrids();
    void connectDeezer();
    void makeEntities();
    void makeSideBar();
    void createDeezerActions();

    // Puts model on the view or grid; the model and selection model it
    // showed before go.
    void showModel(QAbstractItemView* view, VariantTableModel* model);
    void showModel(GridView* grid, VariantTableModel* model);
    // A library list's model: paged by slot, shown on view or grid.
    void pageModel(VariantTableModel* model, bool fetchMore, void (DeezerWidgetPrivate::*more)());
    void albumDetailsPass(bool fixTrackListMaximum);
    void artistDetailsPass(bool toggleTabs);
    // The album and artist pages' content sized to their scroll areas.
    void fixAlbumContent(int height);
    void fixArtistContent();
    // Each grid as large as its laid-out scene.
    void fitGridToScene(GridView* grid);
};
