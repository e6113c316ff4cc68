/*
 * Builds the Deezer page, signs the user in and out, and switches between its views. Choosing an
 * item sets an id on the one artist, album or playlist object that the page reuses, and that
 * object's signals later fill the labels and lists. Most news ends in refresh(), which asks the
 * controller for the public lists again and, for a signed-in user, the library. build() depends on
 * its order: the grids exist before they are connected, and the user object and side bar before
 * the first login and refresh. An event filter keeps the album and artist content as wide as the
 * window allows.
 */
#include "DeezerWidgetPrivate.h"

#include "ActionManager.h"
#include "ClientImageCache.h"
#include "DCController.h"
#include "DeezerAlbum.h"
#include "DeezerArtist.h"
#include "DeezerController.h"
#include "DeezerDelegate.h"
#include "DeezerPlaylist.h"
#include "DeezerTracksDelegate.h"
#include "DeezerUser.h"
#include "GridView.h"
#include "InternetCheck.h"
#include "ShellPieces.h"
#include "SideBar.h"
#include "SideBarEntry.h"
#include "Spinner.h"
#include "WhatsHotCategoryWidget.h"

#include <QAction>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Ten minutes between automatic refreshes: 600000 / 1000 / 60 = 10.
constexpr int DEEZER_REFRESH_MS = 600000;
const QString DISCOVERY_MODE_STRING
    = QStringLiteral("Discovery Mode: Individual tracks are limited to 30-sec clips");
const QSize artworkSize(160, 160);
const QSize DEEZER_USER_PICTURE_SIZE(64, 64);

// A cover grid of the album and artist pages: as wide as its page's
// column, scrolled by the page rather than by itself.
void fixDeezerDetailGrid(GridView* grid)
{
    // A starting size only: fitGridToScene() replaces both limits once the grid has covers.
    grid->setMinimumSize(800, 100);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    grid->setEdgeSpace(false);
}

// Gives the content its size for good (minimum and maximum alike).
void fixDeezerContentSize(QWidget* content, const QSize& size)
{
    content->setMinimumSize(size);
    content->setMaximumSize(size);
}

}

// The landing album's text is kept as a pointer and read in build(), so the string must still
// exist then. It is not deleted here.
DeezerWidget::DeezerWidgetPrivate::DeezerWidgetPrivate(DCController* controller, DeezerWidget* page,
                                                       QString* landingAlbumId)
    : controller(controller)
    , page(page)
    , landingAlbumId(landingAlbumId)
{
    // Account types 0 and 1 show the discovery text, and type 2 maps to a null string, which
    // myUserLoaded() turns into an empty label.
    accountTypeTexts.insert(0, DISCOVERY_MODE_STRING);
    accountTypeTexts.insert(1, DISCOVERY_MODE_STRING);
    accountTypeTexts.insert(2, QString());
}

// The artist, album, user and playlist objects are children of this one, so Qt deletes them and
// they do not appear here.
DeezerWidget::DeezerWidgetPrivate::~DeezerWidgetPrivate()
{
    delete spinner;
    // The context menus have no parent.
    for (QMenu* menu : {myAlbumsMenu, myArtistsMenu, albumsChartMenu, artistsChartMenu, tracksChartMenu, searchMenu,
                        tracksMenu})
        delete menu;
}

DeezerController* DeezerWidget::DeezerWidgetPrivate::deezer() const
{
    return DeezerController::instance();
}

// A missing controller counts as all users. A false answer therefore also promises that controller
// is not null, and tryLogin() relies on that.
bool DeezerWidget::DeezerWidgetPrivate::allUsersSelected() const
{
    return !controller || controller->allUsersSelected();
}

// Zero means "no album". " 302127 " gives 302127, while "12a", "-5" and a number too large for an
// int all give 0.
int DeezerWidget::DeezerWidgetPrivate::albumNumber(const QString& text)
{
    bool numeric = false;
    const int id = text.trimmed().toInt(&numeric);
    return numeric && id > 0 ? id : 0;
}

void DeezerWidget::DeezerWidgetPrivate::build()
{
    form.setupUi(page);
    form.deezerLogo->setPixmap(QPixmap(QStringLiteral(":/deezer/colour-logo")));
    form.username->clear();
    form.accountType->setText(DISCOVERY_MODE_STRING);
    form.stackedWidgetContent->setCurrentWidget(form.charts);
    // The artist's tabs are sized to their content in passes: room left over
    // goes below the lists, not above "Top Tracks".
    for (QLabel* heading : {form.mostPlayedLabel, form.albumsLabel})
        heading->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    form.verticalLayout_2->addStretch(1);
    form.verticalLayout_38->setAlignment(form.verticalLayout_2, Qt::AlignTop);
    // No playlist is chosen yet: its header is empty, not the form's marks.
    form.playlistPicture->clear();
    form.playlistNameLabel->clear();
    form.playlistSubtext->clear();

    // The three calls that create grids come before connectGrids() and connectDeezer(), which use
    // the pointers. setUpLists() itself connects the charts and search grids, so it must follow
    // makeGrids().
    makeGrids();
    makeDetailGrids();
    // The album and artist pages size their content themselves.
    form.scrollArea->installEventFilter(this);
    form.artistScrollArea->installEventFilter(this);
    setUpLists();
    connectGrids();
    connectDeezer();

    // Created after connectDeezer() has tied the controller's errors to it, which works as long as
    // no error is sent before this line is reached.
    internetCheck = new InternetCheck(QStringLiteral("DeezerWidget"), this);
    connect(internetCheck, &InternetCheck::failed, this, &DeezerWidgetPrivate::onInternetLost);
    connect(internetCheck, &InternetCheck::connected, this, &DeezerWidgetPrivate::onInternetRestored);
    connect(&refreshTimer, &QTimer::timeout, this, &DeezerWidgetPrivate::refresh);
    refreshTimer.start(DEEZER_REFRESH_MS);
    chartsCategories->show();

    // Both must precede the login: its answers write to the side bar's entries, and refresh() uses
    // the user object.
    makeEntities();
    makeSideBar();
    createDeezerActions();
    loginEntry->setVisible(!allUsersSelected());

    // The login is only requested here. refresh() still runs at once to get the lists that need no
    // account, and loginComplete() refreshes again when the answer is in.
    tryLogin();
    refresh();
    // A text that is not a positive number falls through to the charts, so a bad landing album
    // does not leave the page without a selected entry.
    if (landingAlbumId && albumNumber(*landingAlbumId) > 0)
        setAlbumAsLandingPage(landingAlbumId);
    else
        sideBar->select(chartsEntry);
}

// The grids start without a parent, and adding them to a layout of the form gives them one, which
// then owns them.
void DeezerWidget::DeezerWidgetPrivate::makeGrids()
{
    searchGrid = new GridView(nullptr, false, false);
    searchGrid->setObjectName(QStringLiteral("searchGridView"));
    form.searchView->addWidget(searchGrid);
    radioGrid = new GridView(nullptr, false, false);
    form.gridViewLayout->addWidget(radioGrid);
    chartsTracksGrid = new GridView(nullptr, true, false);
    form.tracksGridLayout->addWidget(chartsTracksGrid);
    chartsAlbumsGrid = new GridView(nullptr, true, true);
    form.albumsGridLayout->addWidget(chartsAlbumsGrid);
    chartsArtistsGrid = new GridView(nullptr, true, true);
    form.artistsGridLayout->addWidget(chartsArtistsGrid);

    picksGrid = new GridView(nullptr, false, true);
    picksCategories = new WhatsHotCategoryWidget(nullptr);
    picksCategories->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    // The stretch before the chooser takes the spare width and pushes it to the right edge.
    auto* picksBar = new QHBoxLayout;
    picksBar->addStretch();
    picksBar->addWidget(picksCategories);
    form.recommendedGridLayout->addLayout(picksBar);
    form.recommendedGridLayout->addWidget(picksGrid);
    // A new category goes directly to the controller. Its answer comes back as recommendsChanged,
    // and onRecommendedChanged() fills the picks grid.
    connect(picksCategories, &WhatsHotCategoryWidget::categoryChanged, deezer(),
            &DeezerController::getRecommends);
}

// The form has layouts named like some of these grids: form.artistAlbumsGrid is the layout,
// artistAlbumsGrid the grid put into it. Take care which one a line means.
void DeezerWidget::DeezerWidgetPrivate::makeDetailGrids()
{
    artistAlbumsGrid = new GridView(nullptr, false, true);
    fixDeezerDetailGrid(artistAlbumsGrid);
    form.artistAlbumsGrid->addWidget(artistAlbumsGrid);
    relatedArtistsGrid = new GridView(nullptr, false, true);
    fixDeezerDetailGrid(relatedArtistsGrid);
    form.artistRelatedGrid_2->addWidget(relatedArtistsGrid);
    // The headings keep their own height: the tabs are sized from it.
    for (QLabel* heading : {form.mostPlayedLabel, form.albumsLabel})
        heading->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The pages are later fixed to the sum of their widgets' heights plus a small allowance.
    // Layout margins are not in that sum and would squeeze the lists.
    for (QWidget* tab : {form.tab_4, form.tab_5}) {
        if (QLayout* layout = tab->layout())
            layout->setContentsMargins(0, 0, 0, 0);
    }
    moreAlbumsGrid = new GridView(nullptr, false, true);
    fixDeezerDetailGrid(moreAlbumsGrid);
    form.moreAlbumsGrid->addWidget(moreAlbumsGrid);
}

void DeezerWidget::DeezerWidgetPrivate::setUpLists()
{
    favouriteAlbumsGrid = new GridView(nullptr, false, true);
    form.myAlbumsLayout->addWidget(favouriteAlbumsGrid);
    favouriteArtistsGrid = new GridView(nullptr, false, true);
    form.myArtistsLayout->addWidget(favouriteArtistsGrid);
    favouriteTracksGrid = new GridView(nullptr, false, false);
    form.myTracksLayout->addWidget(favouriteTracksGrid);

    ActionManager* actions = ActionManager::instance();
    // With this policy Qt builds the context menu from the actions added to the widget, so the two
    // addAction() calls are all the menu needs.
    form.playlistsListView->setContextMenuPolicy(Qt::ActionsContextMenu);
    QAction* deletePlaylist = actions->create(DeezerAction::DELETEPLAYLIST, tr("Delete playlist"));
    connect(deletePlaylist, &QAction::triggered, this, &DeezerWidgetPrivate::onDeletePlaylist);
    form.playlistsListView->addAction(deletePlaylist);
    QAction* refreshAction = actions->create(DeezerAction::DEEZER_REFRESH, tr("Deezer Refresh"));
    // The platform's own refresh key. The action has to belong to a widget for its shortcut to
    // work, and adding it to the playlists list sees to that.
    refreshAction->setShortcut(QKeySequence::Refresh);
    connect(refreshAction, &QAction::triggered, this, &DeezerWidgetPrivate::refresh);
    form.playlistsListView->addAction(refreshAction);

    // Shown once each page has been laid out for the first time.
    form.horizontalWidget->hide();
    form.horizontalWidget1->hide();

    connect(favouriteAlbumsGrid, &GridView::contextMenuClick, this, &DeezerWidgetPrivate::onMyAlbumsContextClick);
    connect(favouriteArtistsGrid, &GridView::contextMenuClick, this,
            &DeezerWidgetPrivate::onMyArtistsContextClick);
    connect(chartsAlbumsGrid, &GridView::contextMenuClick, this,
            &DeezerWidgetPrivate::onAlbumsChartGridContextClick);
    connect(chartsArtistsGrid, &GridView::contextMenuClick, this,
            &DeezerWidgetPrivate::onArtistsChartGridContextClick);
    connect(chartsTracksGrid, &GridView::contextMenuClick, this,
            &DeezerWidgetPrivate::onTracksChartGridContextClick);
    connect(searchGrid, &GridView::contextMenuClick, this, &DeezerWidgetPrivate::onSearchGridContextClick);

    // A view does not own its delegate, so each is made a child of its view and goes with it. The
    // playlist's delegate is also kept in a field, because connectGrids() needs its playItem
    // signal.
    form.playlistsListView->setItemDelegate(new DeezerDelegate(form.playlistsListView));
    playlistTracksDelegate = new DeezerTracksDelegate(form.playlistTracksList);
    form.playlistTracksList->setItemDelegate(playlistTracksDelegate);
    form.albumTrackList->setItemDelegate(new DeezerTracksDelegate(form.albumTrackList));
    form.artistTopTracksList_2->setItemDelegate(new DeezerTracksDelegate(form.artistTopTracksList_2));

    chartsCategories = new WhatsHotCategoryWidget(nullptr);
    connect(chartsCategories, &WhatsHotCategoryWidget::categoryChanged, deezer(), &DeezerController::getWhatsHot);
    form.deezerChartsTab->setCornerWidget(chartsCategories, Qt::TopRightCorner);
    // build() shows it again after everything is connected. From then on its visibility follows
    // the charts tab through hideWhatsHotCategoriesWidget().
    chartsCategories->hide();
}

void DeezerWidget::DeezerWidgetPrivate::connectGrids()
{
    // The picks grid and the grids of the album and artist pages are connected to itemPlay() where
    // the rest of their signals are. Naming one here as well would make a single click play it
    // twice.
    for (GridView* grid : {searchGrid, radioGrid, chartsTracksGrid, chartsAlbumsGrid, chartsArtistsGrid,
                           favouriteTracksGrid, favouriteAlbumsGrid, favouriteArtistsGrid})
        connect(grid, &GridView::play, this, &DeezerWidgetPrivate::itemPlay);
    connect(playlistTracksDelegate, &DeezerTracksDelegate::playItem, this, &DeezerWidgetPrivate::itemPlay);
}

void DeezerWidget::DeezerWidgetPrivate::connectDeezer()
{
    DeezerController* c = deezer();
    connect(c, &DeezerController::loginRequestComplete, this, &DeezerWidgetPrivate::loginComplete);
    connect(c, &DeezerController::loggedin, this, &DeezerWidgetPrivate::loggedin);
    connect(c, &DeezerController::whatsHotChanged, this, &DeezerWidgetPrivate::createWhatsHotModels);
    // One error runs two slots: the spinner goes, and the connection is checked to find out
    // whether the network is the cause.
    connect(c, &DeezerController::error, this, &DeezerWidgetPrivate::hideSpinner);
    connect(c, &DeezerController::error, this, &DeezerWidgetPrivate::checkInternetConnection);
    // Without a controller there is no current user whose change could be followed.
    if (controller)
        connect(controller, &DCController::userChanged, this, &DeezerWidgetPrivate::resetLogin);
    // Has to stay ahead of the other connection to the same signal, since Qt calls the slots in
    // the order they were connected. Otherwise the search page would appear with the previous
    // results.
    connect(c, &DeezerController::search, this, &DeezerWidgetPrivate::createSearchModel);
    connect(c, &DeezerController::moreSearch, this, &DeezerWidgetPrivate::extendSearchModel);
    connect(c, &DeezerController::categoriesChanged, this, &DeezerWidgetPrivate::onCategoriesChanged);
    connect(c, &DeezerController::recommendsChanged, this, &DeezerWidgetPrivate::onRecommendedChanged);
    connect(c, &DeezerController::topRadioStationsChanged, this, &DeezerWidgetPrivate::onTopRadioStationsChanged);

    connect(chartsTracksGrid, &GridView::doubleClicked, this, &DeezerWidgetPrivate::onRowSelected);
    connect(chartsAlbumsGrid, &GridView::doubleClicked, this, &DeezerWidgetPrivate::onAlbumSelected);
    connect(chartsArtistsGrid, &GridView::doubleClicked, this, &DeezerWidgetPrivate::onArtistSelected);
    connect(picksGrid, &GridView::doubleClicked, this, &DeezerWidgetPrivate::onAlbumSelected);
    connect(picksGrid, &GridView::play, this, &DeezerWidgetPrivate::itemPlay);
    // After the model is built, the page switches to it.
    connect(c, &DeezerController::search, this, &DeezerWidgetPrivate::showSearchResults);
    connect(searchGrid, &GridView::doubleClicked, this, &DeezerWidgetPrivate::onSearchItemSelected);
    connect(radioGrid, &GridView::doubleClicked, this, &DeezerWidgetPrivate::onRowSelected);
}

// One object of each sort serves the whole life of the page, and opening another item gives it a
// new id. The signals are therefore connected once, here, and the slots read whatever the object
// holds at that moment.
void DeezerWidget::DeezerWidgetPrivate::makeEntities()
{
    DeezerController* c = deezer();

    artist = new DeezerArtist;
    artist->setParent(this);
    // isLoaded brings the header's values. The other three signals bring the lists, and each sets
    // its own bit in artistLoadState.
    connect(artist, &DeezerArtist::isLoaded, this, &DeezerWidgetPrivate::artistLoaded);
    connect(artist, &DeezerArtist::newTopTracks, this, &DeezerWidgetPrivate::artistTopTracksLoaded);
    connect(artist, &DeezerArtist::newRelatedArtists, this, &DeezerWidgetPrivate::artistRelatedLoaded);
    connect(artist, &DeezerArtist::newAlbums, this, &DeezerWidgetPrivate::artistAlbumsLoaded);
    connect(form.artistTopTracksList_2, &QAbstractItemView::doubleClicked, this, &DeezerWidgetPrivate::onRowSelected);
    // An album opened from the artist page and an artist opened from a related artist use the same
    // slots as the charts, so the pages can lead on to one another.
    connect(artistAlbumsGrid, &GridView::doubleClicked, this, &DeezerWidgetPrivate::onAlbumSelected);
    connect(relatedArtistsGrid, &GridView::doubleClicked, this, &DeezerWidgetPrivate::onArtistSelected);
    connect(form.addArtistButton_2, &QPushButton::clicked, this, &DeezerWidgetPrivate::addArtistsToMyMusic);
    connect(c, &DeezerController::favouriteArtistSet, this, &DeezerWidgetPrivate::onFavouriteArtistSet);
    connect(c, &DeezerController::favouriteTrackSet, this, &DeezerWidgetPrivate::onFavouriteTrackSet);
    connect(form.artistRadioButton_2, &QPushButton::clicked, this, &DeezerWidgetPrivate::onPlayRadio);
    connect(artistAlbumsGrid, &GridView::play, this, &DeezerWidgetPrivate::itemPlay);
    connect(relatedArtistsGrid, &GridView::play, this, &DeezerWidgetPrivate::itemPlay);
    connect(form.artistTabs, &QTabWidget::currentChanged, this, &DeezerWidgetPrivate::artistTabChanged);

    album = new DeezerAlbum;
    album->setParent(this);
    connect(album, &DeezerAlbum::isLoaded, this, &DeezerWidgetPrivate::albumLoaded);
    connect(album, &DeezerAlbum::newTrackList, this, &DeezerWidgetPrivate::albumTrackListLoaded);
    connect(album, &DeezerAlbum::newAlbums, this, &DeezerWidgetPrivate::albumDiscogyLoaded);
    connect(form.albumTrackList, &QAbstractItemView::doubleClicked, this, &DeezerWidgetPrivate::onRowSelected);
    connect(moreAlbumsGrid, &GridView::doubleClicked, this, &DeezerWidgetPrivate::onAlbumSelected);
    connect(form.addAlbumButton, &QPushButton::clicked, this, &DeezerWidgetPrivate::addAlbumToMyMusic);
    connect(c, &DeezerController::favouriteAlbumSet, this, &DeezerWidgetPrivate::onFavouriteAlbumSet);
    // After a deletion the lists are fetched again rather than having one row removed, so they
    // show what the service now holds.
    connect(c, &DeezerController::favouriteAlbumDeleted, this, &DeezerWidgetPrivate::refresh);
    connect(c, &DeezerController::favouriteArtistDeleted, this, &DeezerWidgetPrivate::refresh);
    connect(c, &DeezerController::playlistDeleted, this, &DeezerWidgetPrivate::refresh);
    connect(moreAlbumsGrid, &GridView::play, this, &DeezerWidgetPrivate::itemPlay);

    myUser = new DeezerUser;
    myUser->setParent(this);
    myUser->setObjectName(QStringLiteral("myUser"));
    connect(myUser, &DeezerUser::isLoaded, this, &DeezerWidgetPrivate::myUserLoaded);
    connect(myUser, &DeezerUser::newPlaylists, this, &DeezerWidgetPrivate::userPlaylistsLoaded);
    connect(myUser, &DeezerUser::newAlbums, this, &DeezerWidgetPrivate::userAlbumsLoaded);
    connect(myUser, &DeezerUser::newArtists, this, &DeezerWidgetPrivate::userArtistsLoaded);
    connect(myUser, &DeezerUser::newTracks, this, &DeezerWidgetPrivate::userTracksLoaded);
    connect(form.playlistsListView, &QAbstractItemView::doubleClicked, this, &DeezerWidgetPrivate::onRowSelected);
    // A single click loads the playlist's header and tracks, while a double click is passed to
    // onRowSelected().
    connect(form.playlistsListView, &QAbstractItemView::clicked, this, &DeezerWidgetPrivate::onPlaylistSelected);
    connect(favouriteAlbumsGrid, &GridView::doubleClicked, this, &DeezerWidgetPrivate::onAlbumSelected);
    connect(favouriteArtistsGrid, &GridView::doubleClicked, this, &DeezerWidgetPrivate::onArtistSelected);
    connect(favouriteTracksGrid, &GridView::doubleClicked, this, &DeezerWidgetPrivate::onRowSelected);
    connect(myUser, &DeezerUser::moreUserAlbums, this, &DeezerWidgetPrivate::extendMyAlbumsModel);
    connect(myUser, &DeezerUser::moreUserArtists, this, &DeezerWidgetPrivate::extendMyArtistsModel);
    // The name is overloaded: without arguments it asks for the next page, as onMorePlaylists()
    // does, and with a QVariant it is the signal carrying that page. The compiler needs to be told
    // which is meant.
    connect(myUser, QOverload<QVariant>::of(&DeezerUser::moreUserPlaylists), this, &DeezerWidgetPrivate::extendMyPlaylists);
    connect(myUser, &DeezerUser::moreUserTracks, this, &DeezerWidgetPrivate::extendTracksModel);

    playlist = new DeezerPlaylist;
    playlist->setParent(this);
    connect(playlist, &DeezerPlaylist::isLoaded, this, &DeezerWidgetPrivate::playlistLoaded);
    connect(playlist, &DeezerPlaylist::newTrackList, this, &DeezerWidgetPrivate::playlistTracksLoaded);
    connect(playlist, &DeezerPlaylist::myMusicChanged, this, &DeezerWidgetPrivate::refresh);
    connect(form.playlistTracksList, &QAbstractItemView::doubleClicked, this, &DeezerWidgetPrivate::onRowSelected);
    connect(form.commitNewPlaylist, &QToolButton::clicked, this, &DeezerWidgetPrivate::onNewPlaylist);
}

void DeezerWidget::DeezerWidgetPrivate::makeSideBar()
{
    sideBar = new SideBar(nullptr);
    sideBar->setObjectName(QStringLiteral("deezerSideBar"));
    sideBar->setMinimumWidth(200);
    sideBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    form.sidebarLayout->addWidget(sideBar);

    // Makes an entry, names it and ties its click to a slot. QOverload picks the clicked signal
    // without arguments, which fits the slots' signature.
    const auto addEntry = [this](const QString& text, const char* name, void (DeezerWidgetPrivate::*slot)()) {
        SideBarEntry* entry = sideBar->addTopLevelLabel(text, -1);
        entry->setObjectName(QString::fromLatin1(name));
        connect(entry, QOverload<>::of(&SideBarEntry::clicked), this, slot);
        return entry;
    };
    // Three of the entries are kept in fields because their selection, text or visibility changes
    // later. The others need nothing after this.
    chartsEntry = addEntry(tr("Charts"), "chartsEntry", &DeezerWidgetPrivate::showCharts);
    addEntry(tr("Deezer Picks"), "recommendedEntry", &DeezerWidgetPrivate::onShowRecommended);
    addEntry(tr("Radio Channels"), "Radio", &DeezerWidgetPrivate::showRadio);
    myLibraryEntry = addEntry(tr("My Library"), "MyMusic", &DeezerWidgetPrivate::showMyMusic);
    loginEntry = addEntry(tr("Login"), "Login", &DeezerWidgetPrivate::showSignInDialog);
}

// --- Sign-in

bool DeezerWidget::DeezerWidgetPrivate::tryLogin()
{
    if (allUsersSelected()) {
        qDebug() << "DeezerWidgetPrivate::tryLogin: can't login with all users";
        return false;
    }
    // Reached only after the check above, which also rules out a null controller.
    const UserData data = page->getDeezerUserData(controller->currentUser());
    if (data.username.isEmpty())
        return false;
    deezer()->login(data.username, data.password);
    return true;
}

// Safe to call at any time as the common answer to a change: the public lists are requested signed
// in or not, the library just when one user is chosen and signed in.
void DeezerWidget::DeezerWidgetPrivate::refresh()
{
    const bool loggedIn = deezer()->loggedIn();
    const bool allUsers = allUsersSelected();
    deezer()->getCategories();
    deezer()->getTopRadioStations();
    if (loggedIn && !allUsers) {
        // Deezer's own word for the account that is signed in, so no user number has to be known
        // here.
        myUser->id(QStringLiteral("me"));
        deezer()->getMyMusicPlaylists();
    }
}

// The dialog comes from a function set on DeezerWidget. Without one nothing is shown and the
// result is false, otherwise the result is the function's own.
bool DeezerWidget::DeezerWidgetPrivate::showSignIn()
{
    const SignInRunner runner = DeezerWidget::signInRunner();
    if (!runner) {
        qDebug() << "DeezerWidgetPrivate::showSignIn: no sign-in dialog";
        return false;
    }
    return runner(page);
}

void DeezerWidget::DeezerWidgetPrivate::showSignInDialog()
{
    // The same side bar entry serves both ways: it offers the dialog while signed out and asks
    // about leaving while signed in.
    if (!deezer()->loggedIn()) {
        showSignIn();
        return;
    }
    const QMessageBox::StandardButton answer = ShellPieces::instance()->question(
        nullptr, tr("Logout?"), tr("Are you sure you want to logout of Deezer?\n"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // Any answer other than No signs the user out. No is also the default button.
    if (answer != QMessageBox::No)
        signout();
}

void DeezerWidget::DeezerWidgetPrivate::loggedin(bool loginState)
{
    const bool allUsers = allUsersSelected();
    loginEntry->setText(loginState ? tr("Logout") : tr("Login"));
    // Depends on the chosen user, not on the login: a signed-out user keeps the entry, and
    // clicking it leads to the sign-in dialog through showMyMusic().
    myLibraryEntry->setVisible(!allUsers);
    form.myPicture->setVisible(!allUsers && loginState);
    form.addArtistButton_2->setVisible(loginState);
    form.addAlbumButton->setVisible(loginState);
    // Adding to and removing from playlists is offered to a signed-in user
    // only.
    const Qt::ContextMenuPolicy policy = loginState ? Qt::ActionsContextMenu : Qt::NoContextMenu;
    for (QWidget* list : {static_cast<QWidget*>(form.albumTrackList),
                          static_cast<QWidget*>(form.artistTopTracksList_2),
                          static_cast<QWidget*>(form.playlistTracksList)})
        list->setContextMenuPolicy(policy);
}

// The result is not looked at, because refresh() asks the controller itself whether the user is
// signed in.
void DeezerWidget::DeezerWidgetPrivate::loginComplete(bool)
{
    refresh();
}

// Acts only while My Library is on show, so somebody reading an album or a search is not taken
// away from it. The side bar is changed along with the view to keep the two in step.
void DeezerWidget::DeezerWidgetPrivate::leaveMyMusic()
{
    if (form.stackedWidgetContent->currentWidget() != form.myMusic)
        return;
    form.stackedWidgetContent->setCurrentWidget(form.charts);
    sideBar->select(chartsEntry);
}

void DeezerWidget::DeezerWidgetPrivate::signout()
{
    form.username->clear();
    form.accountType->setText(DISCOVERY_MODE_STRING);
    // Must come before refresh(), which would otherwise still find a signed-in user and ask for
    // the library again.
    deezer()->logout();
    // Storing empty data wipes the saved name. tryLogin() then stops at the empty name and does
    // not sign the user back in the next time.
    if (!controller || !page->setDeezerUserData(controller->currentUser(), UserData()))
        qDebug() << "DeezerWidget::signout: failed to write deezer data";
    leaveMyMusic();
    refresh();
}

// Runs when another user is chosen. The old session ends first, then the new user's stored details
// are tried. If a request went out, the account texts stay blank until myUserLoaded() fills them;
// if not, the page returns to discovery mode and leaves the library.
void DeezerWidget::DeezerWidgetPrivate::resetLogin()
{
    const bool allUsers = allUsersSelected();
    deezer()->logout();
    form.username->clear();
    form.accountType->clear();
    loginEntry->setVisible(!allUsers);
    if (tryLogin())
        return;
    form.accountType->setText(DISCOVERY_MODE_STRING);
    leaveMyMusic();
}

void DeezerWidget::DeezerWidgetPrivate::myUserLoaded()
{
    form.username->setText(myUser->username());
    const int type = myUser->accountType();
    // A type missing from the table and one with a null text both give an empty label. Type 1
    // shows the discovery text, types 2 and 7 show nothing.
    if (accountTypeTexts.contains(type) && !accountTypeTexts.value(type).isNull())
        form.accountType->setText(tr("%1").arg(accountTypeTexts.value(type)));
    else
        form.accountType->setText(QString());

    const QString picture = myUser->picture();
    if (picture.isEmpty())
        return;
    ClientImageCache* cache = ClientImageCache::instance();
    const QPixmap pixmap = cache->recieveImage(picture, DEEZER_USER_PICTURE_SIZE);
    // Once: a user loaded again before the picture came waits for it still
    // with one connection.
    if (pixmap.isNull())
        connect(cache, &ClientImageCache::imageLoaded, this, &DeezerWidgetPrivate::userImageLoad,
                Qt::UniqueConnection);
    // While the picture is still being fetched this is a null pixmap, so the label is blank
    // instead of showing the previous user's picture. userImageLoad() sets the real one.
    form.myPicture->setPixmap(pixmap);
}

// --- Navigation

void DeezerWidget::DeezerWidgetPrivate::showRadio()
{
    form.stackedWidgetContent->setCurrentWidget(form.radio);
}

// Does nothing with all users chosen, opens the library for a signed-in user and offers the dialog
// to others. Signing in there does not switch to the library from here.
void DeezerWidget::DeezerWidgetPrivate::showMyMusic()
{
    if (allUsersSelected())
        return;
    if (deezer()->loggedIn())
        form.stackedWidgetContent->setCurrentWidget(form.myMusic);
    else
        showSignIn();
}

void DeezerWidget::DeezerWidgetPrivate::showSearch()
{
    form.stackedWidgetContent->setCurrentWidget(form.search);
}

void DeezerWidget::DeezerWidgetPrivate::showCharts()
{
    form.stackedWidgetContent->setCurrentWidget(form.charts);
}

void DeezerWidget::DeezerWidgetPrivate::onShowRecommended()
{
    form.stackedWidgetContent->setCurrentWidget(form.recommended);
}

void DeezerWidget::DeezerWidgetPrivate::setAlbumAsLandingPage(QString* albumId)
{
    // A null pointer is treated like a text without a number. In both cases the current view
    // stays.
    const int id = albumId ? albumNumber(*albumId) : 0;
    if (id <= 0) {
        qDebug() << "DeezerWidgetPrivate::setAlbumAsLandingPage: not an album id";
        return;
    }
    album->id(id);
    form.stackedWidgetContent->setCurrentWidget(form.albumPage);
}

void DeezerWidget::DeezerWidgetPrivate::hideWhatsHotCategoriesWidget(int tab)
{
    // Shows as well as hides: the chooser belongs to the first charts tab and is out of sight on
    // the others.
    chartsCategories->setVisible(tab == 0);
}

void DeezerWidget::DeezerWidgetPrivate::showSpinner()
{
}

void DeezerWidget::DeezerWidgetPrivate::hideSpinner()
{
    delete spinner;
}

void DeezerWidget::DeezerWidgetPrivate::showSearchResults()
{
    delete spinner;
    form.stackedWidgetContent->setCurrentWidget(form.search);
}

void DeezerWidget::DeezerWidgetPrivate::showTicks(int)
{
}

void DeezerWidget::DeezerWidgetPrivate::resetTabs(int)
{
}

// The flag is not used: the lists are fetched again whatever it says, so they match the service
// either way.
void DeezerWidget::DeezerWidgetPrivate::onDeleteFavouriteAlbum(bool)
{
    refresh();
}

void DeezerWidget::DeezerWidgetPrivate::onDeleteFavouriteArtist(bool)
{
    refresh();
}

// --- Internet check

void DeezerWidget::DeezerWidgetPrivate::checkInternetConnection()
{
    // One loop per page: an error while a check runs or waits starts none.
    internetCheck->start();
}

void DeezerWidget::DeezerWidgetPrivate::onInternetLost()
{
    // This is the outer stack. The view chosen in stackedWidgetContent is untouched beneath the
    // error page, so the user finds it again when the connection returns.
    form.deezerStackedViews->setCurrentWidget(form.errorPage);
}

void DeezerWidget::DeezerWidgetPrivate::onInternetRestored()
{
    form.deezerStackedViews->setCurrentWidget(form.mainPage);
    // Requests made while offline may have failed, so the lists are asked for again instead of
    // waiting for the next turn of the timer.
    refresh();
}

// --- Pictures arriving later

void DeezerWidget::DeezerWidgetPrivate::takeLoadedPicture(const QString& url, const QString& wanted, QSize size,
                                                          QLabel* label, void (DeezerWidgetPrivate::*slot)(QString))
{
    // The cache announces pictures for everyone. If a second artist is opened before the first
    // one's picture arrives, that picture no longer matches and is ignored, and the connection
    // stays for the right one.
    if (url != wanted)
        return;
    ClientImageCache* cache = ClientImageCache::instance();
    // The wait is over, so later announcements need not come here. Disconnecting goes by slot,
    // which is why each label has a slot of its own: with a shared one, the first picture to
    // arrive would end the wait of the others.
    disconnect(cache, &ClientImageCache::imageLoaded, this, slot);
    // Asked for again because the signal carries just the url. This time the cache has the
    // picture.
    label->setPixmap(cache->recieveImage(url, size));
}

void DeezerWidget::DeezerWidgetPrivate::imageLoaded(QString url)
{
    takeLoadedPicture(url, album->artwork(), artworkSize, form.albumArt, &DeezerWidgetPrivate::imageLoaded);
}

void DeezerWidget::DeezerWidgetPrivate::userImageLoad(QString url)
{
    takeLoadedPicture(url, myUser->picture(), DEEZER_USER_PICTURE_SIZE, form.myPicture,
                      &DeezerWidgetPrivate::userImageLoad);
}

void DeezerWidget::DeezerWidgetPrivate::imageArtistLoaded(QString url)
{
    takeLoadedPicture(url, artist->picture(), artworkSize, form.artistPicture_2,
                      &DeezerWidgetPrivate::imageArtistLoaded);
}

void DeezerWidget::DeezerWidgetPrivate::imagePlaylistLoaded(QString url)
{
    takeLoadedPicture(url, playlist->picture(), artworkSize, form.playlistPicture,
                      &DeezerWidgetPrivate::imagePlaylistLoaded);
}

// --- Album and artist pages on resize

bool DeezerWidget::DeezerWidgetPrivate::eventFilter(QObject* watched, QEvent* event)
{
    // Anything else goes on to the object as usual: handling it here as
    // well would deliver it twice.
    if (event->type() != QEvent::Resize || (watched != form.scrollArea && watched != form.artistScrollArea))
        return false;
    // The comparison above has already shown that the object is one of the two scroll areas, so no
    // checked cast is needed.
    auto* area = static_cast<QScrollArea*>(watched);
    event->ignore();
    // Delivered before measuring, so that the viewport already has its new width below. Calling
    // event() directly does not pass through event filters, so this method is not entered again.
    watched->event(event);
    const int width = area->viewport()->width() - area->verticalScrollBar()->width();
    if (area == form.scrollArea) {
        // The heights were settled by the last layout pass and are only added up again, in the
        // same way as in albumDetailsPass(). What a resize really changes is the width.
        const int height = form.albumTrackList->minimumHeight() + form.headerWidget->height()
            + moreAlbumsGrid->height() + form.moreAlbumsLabel->height() + 55;
        fixDeezerContentSize(form.horizontalWidget1, QSize(width, height));
        fixDeezerContentSize(form.scrollAreaContents, form.horizontalWidget1->size());
    } else {
        const int height = form.artistHeaderWidget->height() + form.artistTabs->height() + 35;
        // The inner widget first, then the area's content from its size. The content has equal
        // limits, so without this step it would keep its old width when the window changes.
        fixDeezerContentSize(form.horizontalWidget, QSize(width, height));
        fixDeezerContentSize(form.scrollAreaWidgetContents, form.horizontalWidget->size());
    }
    // Delivered once, here.
    return true;
}
