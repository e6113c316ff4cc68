/*
 * Runs the we7 page: start() builds the tabs and connects the lists and the shared We7Controller,
 * and the rest happens in slots. Requests and answers are apart: a double click or the timer sends
 * a request, and the answer returns as a controller signal whose handler builds a model and puts
 * it on its list. Model roles carry a row's id and kind, from which onRowSelected() decides
 * whether to open or to play it. Playing hands track ids to the room, at once or when a station's
 * tracks arrive. A controller error starts the internet check, which refreshes the page once
 * connected.
 */
#include "We7WidgetPrivate.h"

#include "DCController.h"
#include "InternetCheck.h"
#include "ItemRoles.h"
#include "Room.h"
#include "ShellPieces.h"
#include "Spinner.h"
#include "StreamingCredentials.h"
#include "ServiceModels.h"
#include "VariantPath.h"
#include "VariantTableModel.h"
#include "We7Controller.h"
#include "We7Delegate.h"
#include "We7SignInDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDebug>
#include <QItemSelectionModel>
#include <QStyle>
#include <QTabBar>

namespace {

// Ten minutes between two reloads of the charts and radio lists.
constexpr int WE7_REFRESH_MS = 600000;
const QString WE7_CATEGORY_TRACKS = QStringLiteral("tracks");
const QString WE7_CATEGORY_ALBUMS = QStringLiteral("albums");
const QString WE7_CATEGORY_ARTISTS = QStringLiteral("artists");
// Both the text column of the track lists and the key filterJunkTracks() reads, so the two have to
// name the same field.
const QString WE7_TRACK_TITLE = QStringLiteral("trackTitle");
const QString WE7_ARTWORK = QStringLiteral("images/64");

// Gives an empty string for an invalid index or a row without an id, as a null variant converts to
// one.
QString we7RowId(const QModelIndex& index)
{
    return index.data(ItemRoles::IdRole).toString();
}

// A station or playlist for the players: its id and its tracks as "we7:<n>"
// (a track id that is not a number gives 0), as a string list the codec
// writes in its data-stream form.
QVariantMap makeJSONForPlayout(const QString& uuid, const QVariantList& trackIds)
{
    QStringList ids;
    for (const QVariant& id : trackIds)
        ids << QStringLiteral("we7:%1").arg(id.toString().toInt());
    return {{QStringLiteral("type"), QStringLiteral("we7")},
            {QStringLiteral("uuid"), uuid},
            {QStringLiteral("streamData"), QVariantMap {{QStringLiteral("ids"), ids}}}};
}

// The roles of a row with its id under idKey and its picture.
QList<VariantModelRoleInfo> idAndArtworkRoles(const QString& idKey)
{
    return {VariantModelRoleInfo(idKey, ItemRoles::IdRole),
            VariantModelRoleInfo(WE7_ARTWORK, ItemRoles::ArtworkIdRole)};
}

// The roles every track row starts with: whether it plays, its artist and
// its picture.
QList<VariantModelRoleInfo> trackRoles()
{
    return {VariantModelRoleInfo(QStringLiteral("streamable"), ItemRoles::PlayableRole),
            VariantModelRoleInfo(QStringLiteral("artistName"), ItemRoles::SecondLineRole),
            VariantModelRoleInfo(WE7_ARTWORK, ItemRoles::ArtworkIdRole)};
}

// The kind of every row of a model: "track", "album", "artist" or "radio".
VariantModelRoleInfo kindRole(const QString& kind)
{
    return VariantModelRoleInfo::uniform(ItemRoles::We7KindRole, kind);
}

}

We7Widget::We7WidgetPrivate::We7WidgetPrivate(We7Widget* page, DCController* controller)
    : controller(controller)
    , page(page)
    , internetCheck(new InternetCheck(QStringLiteral("We7Widget"), this))
{
    internetCheck->setRetryLogLine(QStringLiteral("We7Widget::onFinished: Request timeout, check again then..."));
}

We7Widget::We7WidgetPrivate::~We7WidgetPrivate()
{
    // The spinner was made with the tabs, which outlive this object: the page deletes its private
    // part before its child widgets. If it is gone already, the QPointer is null and the delete
    // does nothing.
    delete spinner;
}

We7Controller* We7Widget::We7WidgetPrivate::we7() const
{
    return We7Controller::instance();
}

void We7Widget::We7WidgetPrivate::start()
{
    we7()->setHandshakeRequired(false);
    ui.setupUi(page);
    ui.logo->setMargin(0);
    ui.logo->setPixmap(QPixmap(QStringLiteral(":/we7/icon")));
    ui.username->clear();

    // The user's own stations and playlists and the themed stations are not
    // offered.
    ui.tabs->removeTab(ui.tabs->indexOf(ui.playlists));
    // The index is looked up anew for each tab because a removal shifts the ones behind it.
    // removeTab() does not delete the tab's widget, so the lists on these pages stay valid for the
    // delegates, connections and models they get later.
    ui.tabs->removeTab(ui.tabs->indexOf(ui.userPlaylists));
    ui.tabs->removeTab(ui.tabs->indexOf(ui.themedstations));
    ui.tabs->setTabsClosable(true);

    ui.signin->setProperty("color", QStringLiteral("light"));
    ui.signout->setProperty("color", QStringLiteral("dark"));
    // A style sheet evaluates its property selectors when a widget is polished, so a property set
    // afterwards shows only once the button is polished again.
    for (QWidget* button : {static_cast<QWidget*>(ui.signin), static_cast<QWidget*>(ui.signout)}) {
        button->style()->unpolish(button);
        button->style()->polish(button);
    }

    ui.we7StackedViews->setCurrentWidget(ui.we7MainPage);
    ui.tabs->setCurrentWidget(ui.topMusic);

    const QList<We7Delegate*> delegates = makeDelegates();

    ui.upgrade->hide();
    updateSignInUi();
    // This is the object name Qt gives the bar inside a QTabWidget. The search can come back null,
    // so each use of tabBar is guarded.
    tabBar = ui.tabs->findChild<QTabBar*>(QStringLiteral("qt_tabwidget_tabbar"));

    // The playlists list is left out because its rows are built without a kind, and
    // onRowSelected() would find no branch for them. A double click there goes to
    // onStationSelected() instead.
    for (We7Delegate* delegate : delegates) {
        if (delegate != ui.playlistsView->itemDelegate())
            connect(delegate, &We7Delegate::playItem, this, &We7WidgetPrivate::itemPlay);
    }
    connect(ui.signin, &QPushButton::clicked, this, &We7WidgetPrivate::showSignIn);
    connect(ui.signout, &QPushButton::clicked, this, &We7WidgetPrivate::signout);
    connect(we7(), &We7Controller::loggedin, this, &We7WidgetPrivate::updateSignInUi);
    connect(we7(), &We7Controller::loginRequestComplete, this, &We7WidgetPrivate::loginComplete);
    // Slots run in the order they were connected: the search tab comes to the front first, then
    // its list gets the new model.
    connect(we7(), &We7Controller::search, this, &We7WidgetPrivate::showSearchResults);
    connect(we7(), &We7Controller::search, this, &We7WidgetPrivate::createSearchModel);
    connect(we7(), &We7Controller::error, this, &We7WidgetPrivate::hideSpinner);
    // A controller error both ends the spinner and starts the connection check, so a search that
    // fails does not leave the spinner standing.
    connect(we7(), &We7Controller::error, this, &We7WidgetPrivate::checkInternetConnection);
    if (controller) {
        connect(controller, &DCController::userChanged, this, &We7WidgetPrivate::resetLogin);
        // Sets the account on the room again when its node changes, without waiting for another
        // login.
        connect(controller->room(), &Room::nodeChanged, this, &We7WidgetPrivate::signInPellor);
    }
    // Comes after the sign-in connections, so that loginComplete() gets the answer even if it is
    // given at once.
    tryLogin();
    connectWe7();
    connectLists();
    // Leaving a tab drops its drill-down. The connection is made after the first tab was chosen
    // above, so that choice does not set it off.
    connect(ui.tabs, &QTabWidget::currentChanged, this, &We7WidgetPrivate::resetTabs);
    // QTabBar just reports the click on a close button and leaves the tab in place; resetTabs()
    // turns the click into a way back.
    if (tabBar)
        connect(tabBar, &QTabBar::tabCloseRequested, this, &We7WidgetPrivate::resetTabs);
    connect(internetCheck, &InternetCheck::answered, this, &We7WidgetPrivate::onCheckAnswered);
    connect(internetCheck, &InternetCheck::failed, this, &We7WidgetPrivate::onCheckFailed);
    connect(internetCheck, &InternetCheck::connected, this, &We7WidgetPrivate::onCheckConnected);

    // The close button of a tab leads back to the tab's first page: it shows
    // only while the tab is drilled into.
    if (tabBar) {
        // setTabsClosable() has made the buttons by now. A style that puts them on the left gives
        // null for the right side, hence the check.
        for (int i = 0; i < tabBar->count(); ++i) {
            if (QWidget* button = tabBar->tabButton(i, QTabBar::RightSide))
                button->hide();
        }
        // Qt's close button class is private to the library, so it can be recognised only by its
        // class name.
        for (QAbstractButton* button : tabBar->findChildren<QAbstractButton*>()) {
            if (button->inherits("CloseButton"))
                button->setToolTip(tr("Home"));
        }
    }

    connect(&refreshTimer, &QTimer::timeout, this, &We7WidgetPrivate::refresh);
    refreshTimer.start(WE7_REFRESH_MS);
    // The timer first fires after a full interval, so the lists are requested once right away.
    refresh();
}

QList<We7Delegate*> We7Widget::We7WidgetPrivate::makeDelegates()
{
    QList<We7Delegate*> delegates;
    // The order counts: the first three delegates are picked out by position below, so new lists
    // belong after them.
    const QList<QAbstractItemView*> views {
        ui.topTracksView,          ui.topAlbumsView,        ui.topArtistView,
        ui.topMusicAlbumTracksView, ui.topMusicArtistAlbumsView, ui.recentReleasesView,
        ui.recentAlbumTracksView,  ui.featuredStationsView, ui.decadesView,
        ui.searchAlbumTracksView,  ui.searchView,           ui.searchArtistAlbumsView,
        ui.playlistsView};
    for (QAbstractItemView* view : views) {
        auto* delegate = new We7Delegate(view);
        view->setItemDelegate(delegate);
        delegates << delegate;
    }
    topTracksDelegate = delegates.at(0);
    topAlbumsDelegate = delegates.at(1);
    topArtistsDelegate = delegates.at(2);
    return delegates;
}

void We7Widget::We7WidgetPrivate::connectWe7()
{
    We7Controller* c = we7();
    connect(c, &We7Controller::userRadioStations, this, &We7WidgetPrivate::createUserRadioStationModel);
    connect(c, &We7Controller::chartInformation, this, &We7WidgetPrivate::createChartModel);
    connect(c, &We7Controller::myTopTracksChanged, this, &We7WidgetPrivate::createTopMusicModels);
    connect(c, &We7Controller::myTopAlbumsChanged, this, &We7WidgetPrivate::createTopAlbumsModel);
    connect(c, &We7Controller::myTopArtistsChanged, this, &We7WidgetPrivate::createTopArtistsModel);
    connect(c, &We7Controller::recentReleasesChanged, this, &We7WidgetPrivate::createRecentReleasesModel);
    connect(c, &We7Controller::moreSearch, this, &We7WidgetPrivate::extendSearchModel);
    connect(c, &We7Controller::userPlaylists, this, &We7WidgetPrivate::createUserPlaylistsModel);
    connect(c, &We7Controller::station, this, &We7WidgetPrivate::getTracksForStation);
    connect(c, &We7Controller::playlist, this, &We7WidgetPrivate::getTracksForPlaylist);
    // The answer is not tied to the tab that asked, so one album fills the track lists of three
    // tabs. Which of them is seen depends on the page the drill-down opened.
    connect(c, &We7Controller::albumChanged, this, &We7WidgetPrivate::createAnAlbumModel);
    connect(c, &We7Controller::albumChanged, this, &We7WidgetPrivate::createSearchAlbumModel);
    connect(c, &We7Controller::albumChanged, this, &We7WidgetPrivate::createRecentAlbumTracksModel);
    connect(c, &We7Controller::searchCategoryChanged, this, &We7WidgetPrivate::onSearchCategoryChanged);
    // As with albums, one answer fills the artist's album list in both the charts tab and the
    // search tab.
    connect(c, &We7Controller::artistChanged, this, &We7WidgetPrivate::createTopArtistAlbumsModel);
    connect(c, &We7Controller::artistChanged, this, &We7WidgetPrivate::createSearchArtistAlbumsModel);
    connect(c, &We7Controller::featuredRadioChanged, this, &We7WidgetPrivate::createRadioStationsModels);
    connect(c, &We7Controller::decadeRadioChanged, this, &We7WidgetPrivate::createDecadeRadioStationModels);
}

void We7Widget::We7WidgetPrivate::connectLists()
{
    const auto onDoubleClick = [this](QAbstractItemView* view, void (We7WidgetPrivate::*slot)(QModelIndex)) {
        connect(view, &QAbstractItemView::doubleClicked, this, slot);
    };
    // The chart's albums and an artist's albums lie in the same tab and open the same track page,
    // so they share a slot.
    onDoubleClick(ui.topAlbumsView, &We7WidgetPrivate::onTopMusicAlbumSelected);
    onDoubleClick(ui.topMusicArtistAlbumsView, &We7WidgetPrivate::onTopMusicAlbumSelected);
    onDoubleClick(ui.topArtistView, &We7WidgetPrivate::onArtistAlbumList);
    onDoubleClick(ui.recentReleasesView, &We7WidgetPrivate::onRecentMusicAlbumSelected);
    // These lists share one slot, which tells them apart by the row's kind and, for the search
    // lists, by the object name of the sender.
    for (QAbstractItemView* view : {ui.topTracksView, ui.topMusicAlbumTracksView, ui.recentAlbumTracksView,
                                    ui.featuredStationsView, ui.decadesView, ui.searchView,
                                    ui.searchAlbumTracksView, ui.searchArtistAlbumsView})
        onDoubleClick(view, &We7WidgetPrivate::onRowSelected);
    // These rows have no kind. The popular list asks for a station by the row's id, the other two
    // for a playlist.
    onDoubleClick(ui.playlistsView, &We7WidgetPrivate::onStationSelected);
    onDoubleClick(ui.themedStationsView, &We7WidgetPrivate::onPlaylistSelected);
    onDoubleClick(ui.userPlaylistsView, &We7WidgetPrivate::onPlaylistSelected);
}

// --- Spinner and tabs

void We7Widget::We7WidgetPrivate::showSpinner()
{
    // A second search may start before the first is answered; the old spinner goes first so that
    // no two lie over the tabs.
    delete spinner;
    spinner = new Spinner(ui.tabs);
}

void We7Widget::We7WidgetPrivate::hideSpinner()
{
    delete spinner;
}

void We7Widget::We7WidgetPrivate::showSearchResults()
{
    hideSpinner();
    // If another tab was in front, this also runs resetTabs() through currentChanged. If the
    // search tab was in front already, no signal comes, and going back to the result list is left
    // to onSearchCategoryChanged().
    ui.tabs->setCurrentWidget(ui.search);
}

// Shows the close button of the tab at index and leaves buttons already shown as they are. With
// three tabs and all buttons hidden, index 1 shows the second button alone.
void We7Widget::We7WidgetPrivate::showTicks(int index)
{
    if (!tabBar)
        return;
    for (int i = 0; i < tabBar->count(); ++i) {
        QWidget* button = tabBar->tabButton(i, QTabBar::RightSide);
        // isHidden() tells whether the button itself was hidden. isVisible() would also be false
        // while the whole page is off screen.
        if (button && button->isHidden())
            button->setVisible(i == index);
    }
}

// Keeps at most one of the three top lists selected. Clearing a list makes its own selection model
// call this slot again, but that one has no selection left and returns at the check, so the new
// selection survives and the calls end.
void We7Widget::We7WidgetPrivate::clearTopMusicSelections()
{
    auto* selection = qobject_cast<QItemSelectionModel*>(sender());
    if (!selection || !selection->hasSelection())
        return;
    for (QAbstractItemView* view : {ui.topTracksView, ui.topAlbumsView, ui.topArtistView}) {
        // A list has no selection model until it gets its first model.
        QItemSelectionModel* other = view->selectionModel();
        if (other && other != selection)
            other->clearSelection();
    }
}

// The results of the new category would otherwise stay behind an open album or artist page.
void We7Widget::We7WidgetPrivate::onSearchCategoryChanged(QString)
{
    ui.searchStackedWidget->setCurrentWidget(ui.searchPage);
}

// Takes the three tabs that can be drilled into back to their first pages, whichever tab is meant.
// The index is ignored, so the slot serves a tab change, a close click and the return of the
// connection alike.
void We7Widget::We7WidgetPrivate::resetTabs(int)
{
    ui.topMusicStackedWidget->setCurrentWidget(ui.topMusicChartPage);
    ui.recentReleasesStackedWidget->setCurrentWidget(ui.recentPage1);
    ui.searchStackedWidget->setCurrentWidget(ui.searchPage);
    if (!tabBar)
        return;
    for (int i = 0; i < tabBar->count(); ++i) {
        if (QWidget* button = tabBar->tabButton(i, QTabBar::RightSide))
            button->hide();
    }
}

// --- Sign-in

void We7Widget::We7WidgetPrivate::tryLogin()
{
    // An account belongs to one user, so there is none to log in with while all users are
    // selected.
    if (!controller || controller->allUsersSelected())
        return;
    // An empty name stands for no account, which is also how signout() leaves the record. The
    // outcome of a login arrives in loginComplete().
    const UserData data = page->getWe7UserData(controller->currentUser());
    if (!data.username.isEmpty())
        we7()->login(data.username, data.password);
}

void We7Widget::We7WidgetPrivate::updateSignInUi()
{
    // With all users selected, or without a controller, both buttons are hidden; otherwise exactly
    // one shows.
    const bool single = controller && !controller->allUsersSelected();
    const bool loggedIn = we7()->loggedIn();
    ui.signin->setVisible(single && !loggedIn);
    ui.signout->setVisible(single && loggedIn);
}

void We7Widget::We7WidgetPrivate::loginComplete(bool success)
{
    // Just after a sign-in the stored record may not be readable yet, so the name last handed to
    // setWe7UserData() stands in.
    QString name = controller ? page->getWe7UserData(controller->currentUser()).username : QString();
    if (name.isEmpty())
        name = lastStoredUsername;
    if (success)
        ui.username->setText(tr("Welcome, %1").arg(name));
    else
        ui.username->clear();
    signInPellor();
    // The lists are requested again after a failed login too.
    refresh();
}

bool We7Widget::We7WidgetPrivate::showSignIn()
{
    // The dialog starts the login and stores what was typed itself.
    We7SignInDialog dialog(page);
    dialog.setFixedSize(800, 500);
    dialog.setWindowTitle(tr("we7 Sign-in"));
    // 1 is QDialog::Accepted. The result tells how the dialog was closed; loggedIn() is not asked
    // again here.
    return dialog.exec() == 1;
}

void We7Widget::We7WidgetPrivate::signout()
{
    ui.username->clear();
    we7()->logout();
    // Storing an empty record keeps tryLogin() from logging the user in again later. On a client
    // with a master it also empties lastStoredUsername, so the old name can't return in the
    // welcome text. Without a controller nothing is stored and the failure is just logged.
    if (!controller || !page->setWe7UserData(controller->currentUser(), UserData()))
        qDebug() << "We7Widget::signout: failed to write we7 data";
    // Has to follow the logout, because it reads loggedIn() to choose the button.
    updateSignInUi();
}

void We7Widget::We7WidgetPrivate::resetLogin()
{
    updateSignInUi();
    ui.username->clear();
    // The previous user's session ends before the new user's login. Otherwise a user without an
    // account, for whom tryLogin() does nothing, would go on in the session of the one before.
    we7()->logout();
    tryLogin();
}

// Runs after each login answer and when the room's node changes, and reads the stored record anew
// each time.
void We7Widget::We7WidgetPrivate::signInPellor()
{
    Room* room = controller ? controller->room() : nullptr;
    if (!room) {
        qDebug() << "We7Widget::signInPellor: no room present";
        return;
    }
    // The players get the stored account even after a failed login: they
    // may reach we7 when this client can't. A user without an account has
    // nothing to hand them: no null name and password.
    const UserData data = page->getWe7UserData(controller->currentUser());
    if (data.username.isEmpty())
        return;
    room->setData({{QStringLiteral("type"), QStringLiteral("we7")},
                   {QStringLiteral("data"), QVariantMap {{QStringLiteral("username"), data.username},
                                                         {QStringLiteral("password"), data.password}}}});
}

bool We7Widget::We7WidgetPrivate::singleUserSelected(const QString& allUsersText)
{
    if (controller && !controller->allUsersSelected())
        return true;
    ShellPieces::instance()->information(nullptr, tr("we7"), allUsersText);
    return false;
}

bool We7Widget::We7WidgetPrivate::signedIn()
{
    // The dialog opens only when there is no session yet, and cancelling it stops the action that
    // asked.
    return we7()->loggedIn() || showSignIn();
}

bool We7Widget::We7WidgetPrivate::canPlay()
{
    // The user check comes first: with all users selected the message box appears and the sign-in
    // dialog does not, as there is no single user to store an account for.
    return singleUserSelected(tr("To play we7 please select a Orvane user")) && signedIn();
}

void We7Widget::We7WidgetPrivate::playInRoom(const QVariantMap& description)
{
    // Without a room the stream is dropped silently.
    if (controller && controller->room())
        controller->room()->playStream(description);
}

// --- Charts

void We7Widget::We7WidgetPrivate::refresh()
{
    // These calls only send requests. The answers come one by one through the signals connected in
    // connectWe7(), and each replaces the model of its list.
    we7()->getTopTracks(QStringLiteral("top-streaming-tracks"));
    we7()->getTopAlbums(QStringLiteral("top-streaming-albums"));
    we7()->getTopArtists(QStringLiteral("top-streaming-artists"));
    we7()->getRecentReleases(QStringLiteral("new-content-top-albums"));
    we7()->getFeaturedRadio(QStringLiteral("int-featured"));
    we7()->getDecadeRadio(QStringLiteral("int-decades"));
}

// --- Internet check

void We7Widget::We7WidgetPrivate::checkInternetConnection()
{
    // One loop per page: an error while a check runs or waits starts none.
    internetCheck->start();
}

void We7Widget::We7WidgetPrivate::onCheckAnswered(const QString& errorText)
{
    qDebug() << "We7Widget::onFinished: Finished checking internet connection" << errorText;
}

void We7Widget::We7WidgetPrivate::onCheckFailed()
{
    qDebug() << "We7Widget: show no internet ui";
    // The tabs stay as they are behind the error page until onCheckConnected() brings them back.
    ui.we7StackedViews->setCurrentWidget(ui.errorPage);
}

void We7Widget::We7WidgetPrivate::onCheckConnected()
{
    ui.we7StackedViews->setCurrentWidget(ui.we7MainPage);
    // A drill-down opened during the failure may never have received its rows, so the tabs start
    // again from their first pages, and the lists are reloaded now instead of at the next timer
    // tick.
    resetTabs(0);
    refresh();
}

// --- Selection and drill-downs

void We7Widget::We7WidgetPrivate::drillDown(QWidget* target)
{
    // The pages of a QStackedWidget are its direct children, so the target's parent is the stack
    // to switch. The target has to lie in the current tab, since that is the tab whose close
    // button showTicks() brings up as the way back.
    if (auto* stack = qobject_cast<QStackedWidget*>(target->parentWidget()))
        stack->setCurrentWidget(target);
    showTicks(ui.tabs->currentIndex());
}

void We7Widget::We7WidgetPrivate::onTopMusicAlbumSelected(QModelIndex index)
{
    // The page opens without waiting for the answer; until albumChanged arrives, its list keeps
    // the model it had.
    we7()->getAlbumList(we7RowId(index));
    drillDown(ui.topMusicAlbumTracksPage);
}

void We7Widget::We7WidgetPrivate::onRecentMusicAlbumSelected(QModelIndex index)
{
    we7()->getAlbumList(we7RowId(index));
    drillDown(ui.recentPage2);
}

void We7Widget::We7WidgetPrivate::onSearchAlbumSelected(QModelIndex index)
{
    we7()->getAlbumList(we7RowId(index));
    drillDown(ui.searchAlbumTracksPage);
}

void We7Widget::We7WidgetPrivate::onSearchArtistSelected(QModelIndex index)
{
    we7()->getArtistAlbumList(we7RowId(index));
    drillDown(ui.searchArtistAlbumsPage);
}

void We7Widget::We7WidgetPrivate::onArtistAlbumList(QModelIndex index)
{
    we7()->getArtistAlbumList(we7RowId(index));
    drillDown(ui.topMusicArtistAlbumsPage);
}

void We7Widget::We7WidgetPrivate::onRowSelected(QModelIndex index)
{
    const QString kind = index.data(ItemRoles::We7KindRole).toString();
    // For a double click the sender is the list. When itemPlay() calls, it is the delegate.
    const QString from = sender() ? sender()->objectName() : QString();
    // Opening an album or artist comes before canPlay(), so browsing the results needs neither a
    // single user nor a sign-in.
    if (from == QLatin1String("searchView") && kind == QLatin1String("album"))
        return onSearchAlbumSelected(index);
    if (from == QLatin1String("searchView") && kind == QLatin1String("artist"))
        return onSearchArtistSelected(index);
    if (from == QLatin1String("searchArtistAlbumsView") && kind == QLatin1String("album"))
        return onSearchAlbumSelected(index);
    if (!canPlay())
        return;
    const QString id = we7RowId(index);
    if (kind == QLatin1String("track")) {
        // The row and every streamable row after it.
        QVariantList ids;
        // An invalid index has no model, and the loop then does not run.
        const QAbstractItemModel* model = index.model();
        // The row itself is tested like the ones after it. Starting at row 3 of 10 with row 5 not
        // streamable, the ids are those of rows 3, 4, 6, 7, 8 and 9.
        for (int row = index.row(); model && row < model->rowCount(index.parent()); ++row) {
            const QModelIndex next = model->index(row, index.column(), index.parent());
            if (next.data(ItemRoles::PlayableRole).toBool())
                ids << QString(QStringLiteral("we7:") + we7RowId(next));
        }
        // Tracks go to the room at once, as their ids are already in the list. The other kinds ask
        // for a station first, and getTracksForStation() plays it when it arrives.
        playInRoom({{QStringLiteral("type"), QStringLiteral("we7")},
                    {QStringLiteral("streamData"), QVariantMap {{QStringLiteral("ids"), ids}}}});
    } else if (kind == QLatin1String("artist")) {
        // The prefix tells the kinds of station apart: artist 42 asks for "a42" and album 42 for
        // "fb42", while a radio row's id is sent as it is.
        we7()->getStation(QStringLiteral("a") + id);
    } else if (kind == QLatin1String("radio")) {
        we7()->getStation(id);
    } else if (kind == QLatin1String("album")) {
        we7()->getStation(QStringLiteral("fb") + id);
    }
}

void We7Widget::We7WidgetPrivate::itemPlay(QModelIndex index)
{
    // Plays where a double click would open: the sender is the delegate, so the tests for the
    // search lists' object names do not apply, and an album or artist in the results goes on to
    // its station.
    onRowSelected(index);
}

void We7Widget::We7WidgetPrivate::onStationSelected(QModelIndex index)
{
    if (canPlay())
        we7()->getStation(we7RowId(index));
}

void We7Widget::We7WidgetPrivate::onSearchSelected(QModelIndex index)
{
    if (!singleUserSelected(tr("To search we7 please select a Orvane user")))
        return;
    qDebug() << "We7Widget::onSearchSelected:" << index.data(ItemRoles::IdRole);
    if (!signedIn())
        return;
    QString id = we7RowId(index);
    if (id.startsWith(QLatin1Char('b')) || id.startsWith(QLatin1Char('t')))
        id.prepend(QLatin1Char('f'));
    we7()->getStation(id);
}

void We7Widget::We7WidgetPrivate::onPlaylistSelected(QModelIndex index)
{
    if (!singleUserSelected(tr("To play we7 please select a Orvane user")))
        return;
    qDebug() << "We7Widget::onPlaylistSelected:" << index.data(ItemRoles::IdRole);
    if (signedIn())
        we7()->getPlaylist(we7RowId(index));
}

void We7Widget::We7WidgetPrivate::getTracksForStation(QString id, QVariantMap data)
{
    // The path takes the trackId of the tracks whose streamable is true. With tracks 11, 12 and
    // 13, where 12 is not streamable, the room gets "we7:11" and "we7:13" together with the
    // station's id.
    playInRoom(makeJSONForPlayout(id, getData(QStringLiteral("tracks[*]/trackId(?streamable=true)"), data).toList()));
}

void We7Widget::We7WidgetPrivate::getTracksForPlaylist(QString id, QVariantMap data)
{
    // A playlist answer is read by the same path as a station, from its "tracks" list.
    getTracksForStation(id, data);
}

// --- Reply handlers

void We7Widget::We7WidgetPrivate::setViewModel(QAbstractItemView* view, VariantTableModel* model)
{
    ServiceModels::replaceModel(view, model);
}

void We7Widget::We7WidgetPrivate::setTopMusicModel(QAbstractItemView* view, VariantTableModel* model)
{
    setViewModel(view, model);
    // Setting a model gives the view a new selection model, so the connection is made after the
    // model is set and again for each new one. Made earlier, it would hang on the selection model
    // being replaced.
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &We7WidgetPrivate::clearTopMusicSelections);
}

void We7Widget::We7WidgetPrivate::createTopMusicModels(QVariantList tracks)
{
    setTopMusicModel(ui.topTracksView, createTracksModel(tracks));
}

void We7Widget::We7WidgetPrivate::createTopAlbumsModel(QVariantList albums)
{
    setTopMusicModel(ui.topAlbumsView, createAlbumsModel(albums));
}

void We7Widget::We7WidgetPrivate::createTopArtistsModel(QVariantList artists)
{
    setTopMusicModel(ui.topArtistView, createArtistsModel(artists));
}

void We7Widget::We7WidgetPrivate::createRecentReleasesModel(QVariantList albums)
{
    // A selection here clears the three top lists, but this list is not among those
    // clearTopMusicSelections() clears.
    setTopMusicModel(ui.recentReleasesView, createAlbumsModel(albums));
}

void We7Widget::We7WidgetPrivate::createRadioStationsModels(QVariantList radioStations)
{
    setViewModel(ui.featuredStationsView, createRadioModel(radioStations));
}

void We7Widget::We7WidgetPrivate::createDecadeRadioStationModels(QVariantList radioStations)
{
    setViewModel(ui.decadesView, createRadioModel(radioStations));
}

void We7Widget::We7WidgetPrivate::createAnAlbumModel(QVariantList albumList)
{
    setViewModel(ui.topMusicAlbumTracksView, createAlbumTracksModel(albumList));
}

void We7Widget::We7WidgetPrivate::createRecentAlbumTracksModel(QVariantList albumList)
{
    setViewModel(ui.recentAlbumTracksView, createAlbumTracksModel(albumList));
}

void We7Widget::We7WidgetPrivate::createSearchAlbumModel(QVariantList albumList)
{
    setViewModel(ui.searchAlbumTracksView, createAlbumTracksModel(albumList));
}

void We7Widget::We7WidgetPrivate::createTopArtistAlbumsModel(QVariantList albumList)
{
    setViewModel(ui.topMusicArtistAlbumsView, createArtistAlbumModel(albumList));
}

void We7Widget::We7WidgetPrivate::createSearchArtistAlbumsModel(QVariantList albumList)
{
    setViewModel(ui.searchArtistAlbumsView, createArtistAlbumModel(albumList));
}

void We7Widget::We7WidgetPrivate::createSearchModel(QVariant data, QString category)
{
    const QVariantMap answer = data.toMap();
    QVariantList tracks = answer.value(WE7_CATEGORY_TRACKS).toList();
    VariantTableModel* model = nullptr;
    // The category picks the part of the answer to show and the roles its rows get. The junk
    // filter works on a copy of the track list, so the answer itself is unchanged.
    if (category == WE7_CATEGORY_TRACKS) {
        filterJunkTracks(tracks);
        model = createTracksModel(tracks);
    } else if (category == WE7_CATEGORY_ALBUMS) {
        model = createAlbumsModel(answer.value(WE7_CATEGORY_ALBUMS).toList());
    } else if (category == WE7_CATEGORY_ARTISTS) {
        model = createArtistsModel(answer.value(WE7_CATEGORY_ARTISTS).toList());
    } else {
        // Owned by the page like every other model, so that it goes with it.
        model = new VariantTableModel(this);
    }
    model->setCanFetchMore(true);
    // When the list wants more rows, the model's request goes to the client, whose moreSearch
    // answer reaches extendSearchModel(). Each search makes a new model, so the connection ends
    // with the old one.
    connect(model, &VariantTableModel::requestMore, we7(), &We7Controller::searchMore);
    setViewModel(ui.searchView, model);
}

void We7Widget::We7WidgetPrivate::extendSearchModel(QVariant data)
{
    // Null as long as no search has put a model on the list; there is nothing to extend then.
    auto* model = qobject_cast<VariantTableModel*>(ui.searchView->model());
    if (!model)
        return;
    const QVariantMap answer = data.toMap();
    QVariantList tracks = answer.value(WE7_CATEGORY_TRACKS).toList();
    const QVariantList artists = answer.value(WE7_CATEGORY_ARTISTS).toList();
    const QVariantList albums = answer.value(WE7_CATEGORY_ALBUMS).toList();
    // The answer comes without its category, so the first part that has rows is taken. Emptiness
    // is tested before the filter: an answer of nothing but junk tracks still counts as tracks and
    // adds no rows. The new rows use the roles createSearchModel() gave the model.
    if (!tracks.isEmpty()) {
        filterJunkTracks(tracks);
        model->appendMoreData(tracks);
    } else if (!artists.isEmpty()) {
        model->appendMoreData(artists);
    } else if (!albums.isEmpty()) {
        model->appendMoreData(albums);
    }
}

void We7Widget::We7WidgetPrivate::createChartModel(QString chartid, QVariantList data)
{
    VariantTableModel* model = createModel(
        QStringLiteral("playlistName"),
        idAndArtworkRoles(QStringLiteral("playlistId"))
            << VariantModelRoleInfo(QStringLiteral("playlistDescription"), ItemRoles::SecondLineRole)
            << VariantModelRoleInfo::uniform(ItemRoles::We7ChartRole, 450),
        data);
    // The genre and decade charts go to lists that the radio handlers fill as well, so the answer
    // that came last is the one shown.
    QAbstractItemView* view = nullptr;
    if (chartid == QLatin1String("genre-playlists"))
        view = ui.featuredStationsView;
    else if (chartid == QLatin1String("popular-playlists"))
        view = ui.playlistsView;
    else if (chartid == QLatin1String("themed-playlists"))
        view = ui.themedStationsView;
    else if (chartid == QLatin1String("decade-playlists"))
        view = ui.decadesView;
    // A model for an unknown chart would otherwise stay until the page goes, as it already has an
    // owner.
    if (view)
        setViewModel(view, model);
    else
        model->deleteLater();
}

void We7Widget::We7WidgetPrivate::createUserRadioStationModel(QVariant data)
{
    setViewModel(ui.playlistsView,
                 createModel(QStringLiteral("name"), idAndArtworkRoles(QStringLiteral("id")), data));
}

void We7Widget::We7WidgetPrivate::createUserPlaylistsModel(QVariant data)
{
    setViewModel(ui.userPlaylistsView,
                 createModel(QStringLiteral("playlistName"),
                             idAndArtworkRoles(QStringLiteral("playlistId")), data));
}

// --- Model builders

VariantTableModel* We7Widget::We7WidgetPrivate::createModel(const QString& nameKey,
                                                             const QList<VariantModelRoleInfo>& roles,
                                                             const QVariant& rows)
{
    // This object owns the model and the list merely shows it. nameKey is the field of a row that
    // gives its text.
    auto* model = new VariantTableModel(this);
    model->setColumnInfo({VariantModelColumnInfo(nameKey, tr("name"))});
    model->setRoleInfo(roles);
    model->setColumnData(rows);
    return model;
}

VariantTableModel* We7Widget::We7WidgetPrivate::createCommonModel(const QString& nameKey,
                                                                   QList<VariantModelRoleInfo> roles,
                                                                   const QVariantList& rows)
{
    // Plain track lists get their id from this entry alone. Album, artist and radio lists bring
    // their own id field, which stands ahead of it. The list is a copy, so the caller's roles are
    // not changed.
    roles << VariantModelRoleInfo(QStringLiteral("trackId"), ItemRoles::IdRole);
    return createModel(nameKey, roles, rows);
}

VariantTableModel* We7Widget::We7WidgetPrivate::createTracksModel(QVariantList data)
{
    return createCommonModel(WE7_TRACK_TITLE, trackRoles() << kindRole(QStringLiteral("track")),
                             data);
}

VariantTableModel* We7Widget::We7WidgetPrivate::createAlbumsModel(QVariantList data)
{
    // The kind set here is what lets the same album row open its tracks on a double click in the
    // search lists and play from the delegate.
    return createCommonModel(
        QStringLiteral("albumTitle"),
        {VariantModelRoleInfo(QStringLiteral("albumId"), ItemRoles::IdRole),
         VariantModelRoleInfo(QStringLiteral("artistName"), ItemRoles::SecondLineRole),
         VariantModelRoleInfo(WE7_ARTWORK, ItemRoles::ArtworkIdRole), kindRole(QStringLiteral("album"))},
        data);
}

VariantTableModel* We7Widget::We7WidgetPrivate::createArtistsModel(QVariantList data)
{
    return createCommonModel(
        QStringLiteral("artistName"),
        idAndArtworkRoles(QStringLiteral("artistId")) << kindRole(QStringLiteral("artist")), data);
}

VariantTableModel* We7Widget::We7WidgetPrivate::createAlbumTracksModel(QVariantList data)
{
    return createCommonModel(
        WE7_TRACK_TITLE,
        trackRoles() << VariantModelRoleInfo(QStringLiteral("trackId"), ItemRoles::IdRole)
                     << kindRole(QStringLiteral("track")),
        data);
}

VariantTableModel* We7Widget::We7WidgetPrivate::createRadioModel(QVariantList data)
{
    return createCommonModel(
        QStringLiteral("name"), {VariantModelRoleInfo(QStringLiteral("artists"), ItemRoles::SecondLineRole),
                                 VariantModelRoleInfo(WE7_ARTWORK, ItemRoles::ArtworkIdRole),
                                 VariantModelRoleInfo(QStringLiteral("id"), ItemRoles::IdRole),
                                 kindRole(QStringLiteral("radio"))},
        data);
}

VariantTableModel* We7Widget::We7WidgetPrivate::createArtistAlbumModel(QVariantList data)
{
    // An artist's albums get the same roles and kind as other albums, so onRowSelected() treats
    // both alike.
    return createAlbumsModel(data);
}

// --- Junk tracks

bool We7Widget::We7WidgetPrivate::isTrackJunk(const QString& title)
{
    static const QStringList junk {QStringLiteral("in the style of"), QStringLiteral("karaoke"),
                                   QStringLiteral("made famous"),     QStringLiteral("originally performed"),
                                   QStringLiteral("tribute to"),      QStringLiteral("inspired by")};
    // Any of the phrases anywhere in the title is enough, in any case: "My Song (Karaoke Version)"
    // is junk. An empty title matches none, so a track without a title is kept.
    for (const QString& phrase : junk) {
        if (title.contains(phrase, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void We7Widget::We7WidgetPrivate::filterJunkTracks(QVariantList& tracks)
{
    for (auto it = tracks.begin(); it != tracks.end();) {
        if (isTrackJunk(it->toMap().value(WE7_TRACK_TITLE).toString()))
            it = tracks.erase(it);
        else
            ++it;
    }
}
