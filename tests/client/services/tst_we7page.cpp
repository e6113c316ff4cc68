#include "TestMain.h"

#include "We7PageFixture.h"

#include "ClientDb.h"
#include "DCController.h"
#include "DatabasePaths.h"
#include "InternetCheck.h"
#include "ItemRoles.h"
#include "Room.h"
#include "ScalingPixmapLabel.h"
#include "Spinner.h"
#include "We7Controller.h"
#include "We7ViewController.h"
#include "We7Widget.h"
#include "util/SettingsKeys.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <memory>

using We7Test::json;
using We7Test::track;

namespace {

const int WE7_WAIT_MS = 30000;
const QStringList WE7_CHARTS {"top-streaming-tracks", "top-streaming-albums", "top-streaming-artists",
                              "new-content-top-albums", "int-featured", "int-decades"};
const QString WE7_PASSWORD = QStringLiteral("Pw-Secret-77");
const QString WE7_OTHER_PASSWORD = QStringLiteral("Pw-Other-55");

QVariantMap we7Album(const QString& id, const QString& title)
{
    // A "trackId" too: the album id is the first description of the id role.
    return {{"albumId", id},
            {"albumTitle", title},
            {"artistName", "By " + id},
            {"trackId", "t-of-" + id},
            {"images", QVariantMap {{"64", "http://127.0.0.1:1/" + id + ".jpg"}}}};
}

// Titles that mark a cover version, in mixed case.
const QStringList WE7_JUNK_TITLES {"Hit (In The Style Of Someone)", "KARAOKE Classics", "Made Famous By Them",
                                   "Song (originally PERFORMED by X)", "A Tribute To Y", "Inspired by Z"};

QVariantList we7SearchTracks(const QString& prefix)
{
    QVariantList tracks;
    tracks << track(prefix + "1", "Good " + prefix);
    int i = 0;
    for (const QString& title : WE7_JUNK_TITLES)
        tracks << track(prefix + "j" + QString::number(i++), title);
    tracks << track(prefix + "2", "Fine " + prefix);
    return tracks;
}

QStringList we7Titles(QAbstractItemView* view)
{
    QStringList result;
    QAbstractItemModel* model = view->model();
    for (int row = 0; model && row < model->rowCount(); ++row)
        result << model->index(row, 0).data().toString();
    return result;
}

int we7Rows(QAbstractItemView* view)
{
    return view->model() ? view->model()->rowCount() : -1;
}

QVariant we7Role(QAbstractItemView* view, int row, int role)
{
    return view->model()->index(row, 0).data(role);
}

}

// The we7 page through the shell controller: the we7 API and the internet
// check's address as web stand-ins, a master stand-in and a replica written
// by python3's sqlite3, on the one-host test network.
class TestWe7Page : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void opening();
    void builders();
    void drillDowns();
    void searching();
    void networkLoss();
    void errorsKeepOneLoop();
    void noSecretsLogged();

private:
    QListView* list(const char* name) { return m_page.named<QListView>(name); }
    void setCharts();
    void waitForCharts();

    We7Test::PageFixture m_page;
};

void TestWe7Page::initTestCase()
{
    if (!OrvaneTest::havePrograms({"python3", "openssl"}))
        QSKIP("python3 and openssl are needed");
    QVERIFY(m_page.initSettings());
    // Verbose JSON-RPC logs: what they show is checked below.
    Settings::setValue<bool>(Settings::SECTION_DEBUG + Settings::RPC_VERBOSE, true);
    const QString failed = m_page.start(WE7_OTHER_PASSWORD);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
}

void TestWe7Page::init()
{
    m_page.we7.reset();
    setCharts();
    m_page.shell.masterStandIn->clear();
}

void TestWe7Page::cleanup()
{
    // The shell re-applies a stored search to the next controller.
    m_page.shell.controller->search(QString());
    m_page.close();
}

void TestWe7Page::cleanupTestCase()
{
    m_page.shell.stop();
}

void TestWe7Page::setCharts()
{
    m_page.we7.setChart("top-streaming-tracks",
                   json(QVariantMap {{"tracks", QVariantList {track("t1", "Song One"),
                                                              track("t2", "Karaoke Hits"),
                                                              track("t3", "Locked", false)}}}));
    m_page.we7.setChart("top-streaming-albums",
                   json(QVariantMap {{"albums", QVariantList {we7Album("a1", "Album One"),
                                                              we7Album("a2", "Album Two")}}}));
    QVariantMap artist {{"artistId", "r1"}, {"artistName", "Artist R"}, {"trackId", "t-of-r1"},
                        {"images", QVariantMap {{"64", "http://127.0.0.1:1/r1.jpg"}}}};
    m_page.we7.setChart("top-streaming-artists", json(QVariantMap {{"artists", QVariantList {artist}}}));
    m_page.we7.setChart("new-content-top-albums",
                   json(QVariantMap {{"albums", QVariantList {we7Album("a7", "New One")}}}));
    QVariantMap radio {{"id", "s1"}, {"name", "Radio One"}, {"artists", "A, B"}, {"trackId", "t-of-s1"},
                       {"images", QVariantMap {{"64", "http://127.0.0.1:1/s1.jpg"}}}};
    m_page.we7.setChart("int-featured", json(QVariantMap {{"radioStations", QVariantList {radio}}}));
    radio["id"] = "s2";
    radio["name"] = "Sixties";
    m_page.we7.setChart("int-decades", json(QVariantMap {{"radioStations", QVariantList {radio}}}));
    m_page.we7.api->set("/api/0.1/albumsInfo",
                   json(QVariantList {QVariantMap {{"tracks", QVariantList {track("t5", "Album Track"),
                                                                            track("t6", "Karaoke Version")}}}}));
    m_page.we7.api->set("/api/0.1/artistsInfo",
                   json(QVariantList {QVariantMap {{"albums", QVariantList {we7Album("a9", "Disc")}}}}));
    m_page.we7.api->set("/api/0.1/search?limit=0,25",
                   json(QVariantMap {{"tracks", we7SearchTracks("p")},
                                     {"albums", QVariantList {we7Album("a3", "Found Album")}},
                                     {"artists", QVariantList {QVariantMap {{"artistId", "r4"},
                                                                            {"artistName", "Found Artist"}}}}}));
    m_page.we7.api->set("/api/0.1/search?limit=25,50", json(QVariantMap {{"tracks", we7SearchTracks("q")}}));
    m_page.we7.check->set("/check", "fine");
}

void TestWe7Page::waitForCharts()
{
    QTRY_VERIFY_WITH_TIMEOUT(we7Rows(list("decadesView")) == 1 && we7Rows(list("topTracksView")) == 3
                                 && we7Rows(list("topAlbumsView")) == 2 && we7Rows(list("topArtistView")) == 1
                                 && we7Rows(list("recentReleasesView")) == 1
                                 && we7Rows(list("featuredStationsView")) == 1,
                             WE7_WAIT_MS);
}

// The page as it opens: five tabs in order with "Top Music" shown, their
// close buttons hidden with the tool tip "Home", the logo, the buttons'
// colours, and the six chart requests.
void TestWe7Page::opening()
{
    We7Widget* page = m_page.open();
    QVERIFY(page);
    QCOMPARE(page->controller(), m_page.shell.controller.get());
    auto* viewController = qobject_cast<We7ViewController*>(m_page.shell.controller->currentViewController());
    QVERIFY(viewController);
    auto* tabs = m_page.named<QTabWidget>("tabs");
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    QCOMPARE(texts, QStringList({"Top Music", "New Releases", "Featured Radio", "Decades Radio", "Search Results"}));
    QCOMPARE(tabs->currentWidget(), m_page.named<QWidget>("topMusic"));
    QCOMPARE(m_page.named<QStackedWidget>("we7StackedViews")->currentWidget(), m_page.named<QWidget>("we7MainPage"));
    QTabBar* bar = tabs->findChild<QTabBar*>("qt_tabwidget_tabbar");
    QVERIFY(bar);
    QVERIFY(bar->tabsClosable());
    int closeButtons = 0;
    for (int i = 0; i < bar->count(); ++i) {
        QWidget* button = bar->tabButton(i, QTabBar::RightSide);
        QVERIFY(button);
        QVERIFY(button->isHidden());
        QCOMPARE(button->toolTip(), QStringLiteral("Home"));
        ++closeButtons;
    }
    QCOMPARE(closeButtons, 5);
    QVERIFY(!m_page.named<ScalingPixmapLabel>("logo")->pixmap().isNull());
    QCOMPARE(m_page.named<ScalingPixmapLabel>("logo")->pixmap().size(), QSize(78, 26));
    QCOMPARE(m_page.named<QLabel>("username")->text(), QString());
    QCOMPARE(m_page.named<QPushButton>("signin")->property("color").toString(), QStringLiteral("light"));
    QCOMPARE(m_page.named<QPushButton>("signout")->property("color").toString(), QStringLiteral("dark"));
    QVERIFY(m_page.named<QPushButton>("upgrade")->isHidden());
    // All users: neither sign-in button.
    QVERIFY(m_page.named<QPushButton>("signin")->isHidden());
    QVERIFY(m_page.named<QPushButton>("signout")->isHidden());

    waitForCharts();
    // Sent together, the six may arrive in any order, each once.
    QStringList charts = m_page.we7.charts();
    QCOMPARE(charts.size(), 6);
    charts.sort();
    QStringList expected = WE7_CHARTS;
    expected.sort();
    QCOMPARE(charts, expected);
}

// Each list's model from canned rows: its title, the id role (the first
// description of a role wins), artwork, subtitle, kind and streamable
// flag. Junk titles stay in the charts and on album pages.
void TestWe7Page::builders()
{
    m_page.open();
    waitForCharts();
    QListView* tracks = list("topTracksView");
    QCOMPARE(we7Titles(tracks), QStringList({"Song One", "Karaoke Hits", "Locked"}));
    QCOMPARE(we7Role(tracks, 0, ItemRoles::IdRole).toString(), QStringLiteral("t1"));
    QCOMPARE(we7Role(tracks, 0, ItemRoles::ArtworkIdRole).toString(), QStringLiteral("http://127.0.0.1:1/t1.jpg"));
    QCOMPARE(we7Role(tracks, 0, ItemRoles::SecondLineRole).toString(), QStringLiteral("Artist t1"));
    QCOMPARE(we7Role(tracks, 0, ItemRoles::We7KindRole).toString(), QStringLiteral("track"));
    QCOMPARE(we7Role(tracks, 0, ItemRoles::PlayableRole).toBool(), true);
    QCOMPARE(we7Role(tracks, 2, ItemRoles::PlayableRole).toBool(), false);
    QCOMPARE(tracks->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("name"));

    QListView* albums = list("topAlbumsView");
    QCOMPARE(we7Titles(albums), QStringList({"Album One", "Album Two"}));
    QCOMPARE(we7Role(albums, 0, ItemRoles::IdRole).toString(), QStringLiteral("a1"));
    QCOMPARE(we7Role(albums, 0, ItemRoles::SecondLineRole).toString(), QStringLiteral("By a1"));
    QCOMPARE(we7Role(albums, 0, ItemRoles::We7KindRole).toString(), QStringLiteral("album"));
    QCOMPARE(we7Role(list("recentReleasesView"), 0, ItemRoles::IdRole).toString(), QStringLiteral("a7"));

    QListView* artists = list("topArtistView");
    QCOMPARE(we7Titles(artists), QStringList({"Artist R"}));
    QCOMPARE(we7Role(artists, 0, ItemRoles::IdRole).toString(), QStringLiteral("r1"));
    QCOMPARE(we7Role(artists, 0, ItemRoles::ArtworkIdRole).toString(), QStringLiteral("http://127.0.0.1:1/r1.jpg"));
    QCOMPARE(we7Role(artists, 0, ItemRoles::We7KindRole).toString(), QStringLiteral("artist"));

    for (const char* name : {"featuredStationsView", "decadesView"}) {
        QListView* radio = list(name);
        QCOMPARE(we7Role(radio, 0, ItemRoles::IdRole).toString(),
                 QString::fromLatin1(name).startsWith("featured") ? QStringLiteral("s1") : QStringLiteral("s2"));
        QCOMPARE(we7Role(radio, 0, ItemRoles::SecondLineRole).toString(), QStringLiteral("A, B"));
        QCOMPARE(we7Role(radio, 0, ItemRoles::We7KindRole).toString(), QStringLiteral("radio"));
        QVERIFY(!we7Role(radio, 0, ItemRoles::We7ChartRole).isValid());
    }
    for (QListView* view : {tracks, albums, artists, list("featuredStationsView")})
        QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    // The replies the page never asks for itself still fill their lists.
    We7Controller* we7 = We7Controller::instance();
    const QVariantList playlists {QVariantMap {{"playlistId", "pl1"}, {"playlistName", "Mix"},
                                               {"playlistDescription", "Fresh"},
                                               {"images", QVariantMap {{"64", "art"}}}}};
    emit we7->chartInformation("genre-playlists", playlists);
    QListView* featured = list("featuredStationsView");
    QCOMPARE(we7Titles(featured), QStringList({"Mix"}));
    QCOMPARE(we7Role(featured, 0, ItemRoles::IdRole).toString(), QStringLiteral("pl1"));
    QCOMPARE(we7Role(featured, 0, ItemRoles::SecondLineRole).toString(), QStringLiteral("Fresh"));
    QCOMPARE(we7Role(featured, 0, ItemRoles::We7ChartRole).toInt(), 450);
    QCOMPARE(we7Role(featured, 0, ItemRoles::ArtworkIdRole).toString(), QStringLiteral("art"));
    emit we7->chartInformation("themed-playlists", playlists);
    QCOMPARE(we7Titles(list("themedStationsView")), QStringList({"Mix"}));
    emit we7->chartInformation("popular-playlists", playlists);
    QCOMPARE(we7Titles(list("playlistsView")), QStringList({"Mix"}));
    emit we7->chartInformation("decade-playlists", playlists);
    QCOMPARE(we7Titles(list("decadesView")), QStringList({"Mix"}));
    // Another chart fills no list.
    QAbstractItemModel* before = list("userPlaylistsView")->model();
    emit we7->chartInformation("other", playlists);
    QCOMPARE(list("userPlaylistsView")->model(), before);
    emit we7->userRadioStations(QVariantList {QVariantMap {{"id", "u1"}, {"name", "Mine"}}});
    QCOMPARE(we7Titles(list("playlistsView")), QStringList({"Mine"}));
    QCOMPARE(we7Role(list("playlistsView"), 0, ItemRoles::IdRole).toString(), QStringLiteral("u1"));
    emit we7->userPlaylists(QVariantList {QVariantMap {{"playlistId", "up1"}, {"playlistName", "Own"}}});
    QCOMPARE(we7Titles(list("userPlaylistsView")), QStringList({"Own"}));
    QCOMPARE(we7Role(list("userPlaylistsView"), 0, ItemRoles::IdRole).toString(), QStringLiteral("up1"));

    // A new reply replaces the model; the old one goes.
    QPointer<QAbstractItemModel> old = tracks->model();
    emit we7->myTopTracksChanged(QVariantList {track("t9", "Other")});
    QCOMPARE(we7Titles(tracks), QStringList({"Other"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!old);
}

// Each drill-down asks the stand-in and shows its page with the tab's
// "Home" button; an album reply fills all three album lists, an artist
// reply both discographies; a tab change or "Home" goes back.
void TestWe7Page::drillDowns()
{
    m_page.open();
    waitForCharts();
    auto* tabs = m_page.named<QTabWidget>("tabs");
    QTabBar* bar = tabs->findChild<QTabBar*>("qt_tabwidget_tabbar");
    auto* topStack = m_page.named<QStackedWidget>("topMusicStackedWidget");
    auto* recentStack = m_page.named<QStackedWidget>("recentReleasesStackedWidget");
    auto* searchStack = m_page.named<QStackedWidget>("searchStackedWidget");

    emit list("topAlbumsView")->doubleClicked(list("topAlbumsView")->model()->index(1, 0));
    QCOMPARE(topStack->currentWidget(), m_page.named<QWidget>("topMusicAlbumTracksPage"));
    QVERIFY(!bar->tabButton(0, QTabBar::RightSide)->isHidden());
    QVERIFY(bar->tabButton(1, QTabBar::RightSide)->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(m_page.we7.requestsOf("/api/0.1/albumsInfo").size(), 1, WE7_WAIT_MS);
    QCOMPARE(m_page.we7.requestsOf("/api/0.1/albumsInfo").first().queryItemValue("ids"), QStringLiteral("a2"));
    for (const char* name : {"topMusicAlbumTracksView", "recentAlbumTracksView", "searchAlbumTracksView"}) {
        QTRY_COMPARE_WITH_TIMEOUT(we7Titles(list(name)), QStringList({"Album Track", "Karaoke Version"}),
                                  WE7_WAIT_MS);
        QCOMPARE(we7Role(list(name), 0, ItemRoles::IdRole).toString(), QStringLiteral("t5"));
        QCOMPARE(we7Role(list(name), 0, ItemRoles::We7KindRole).toString(), QStringLiteral("track"));
    }

    // A tab change returns every stack to its first page and hides "Home".
    tabs->setCurrentIndex(1);
    QCOMPARE(topStack->currentWidget(), m_page.named<QWidget>("topMusicChartPage"));
    QVERIFY(bar->tabButton(0, QTabBar::RightSide)->isHidden());

    emit list("recentReleasesView")->doubleClicked(list("recentReleasesView")->model()->index(0, 0));
    QCOMPARE(recentStack->currentWidget(), m_page.named<QWidget>("recentPage2"));
    QVERIFY(!bar->tabButton(1, QTabBar::RightSide)->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(m_page.we7.requestsOf("/api/0.1/albumsInfo").size(), 2, WE7_WAIT_MS);
    // "Home" goes back as well.
    emit bar->tabCloseRequested(1);
    QCOMPARE(recentStack->currentWidget(), m_page.named<QWidget>("recentPage1"));
    QVERIFY(bar->tabButton(1, QTabBar::RightSide)->isHidden());

    tabs->setCurrentIndex(0);
    emit list("topArtistView")->doubleClicked(list("topArtistView")->model()->index(0, 0));
    QCOMPARE(topStack->currentWidget(), m_page.named<QWidget>("topMusicArtistAlbumsPage"));
    QTRY_COMPARE_WITH_TIMEOUT(m_page.we7.requestsOf("/api/0.1/artistsInfo").size(), 1, WE7_WAIT_MS);
    QCOMPARE(m_page.we7.requestsOf("/api/0.1/artistsInfo").first().queryItemValue("ids"), QStringLiteral("r1"));
    for (const char* name : {"topMusicArtistAlbumsView", "searchArtistAlbumsView"}) {
        QTRY_COMPARE_WITH_TIMEOUT(we7Titles(list(name)), QStringList({"Disc"}), WE7_WAIT_MS);
        QCOMPARE(we7Role(list(name), 0, ItemRoles::IdRole).toString(), QStringLiteral("a9"));
    }
    // An album of the discography opens its tracks.
    emit list("topMusicArtistAlbumsView")->doubleClicked(list("topMusicArtistAlbumsView")->model()->index(0, 0));
    QCOMPARE(topStack->currentWidget(), m_page.named<QWidget>("topMusicAlbumTracksPage"));
    QTRY_COMPARE_WITH_TIMEOUT(m_page.we7.requestsOf("/api/0.1/albumsInfo").size(), 3, WE7_WAIT_MS);
    QCOMPARE(m_page.we7.requestsOf("/api/0.1/albumsInfo").last().queryItemValue("ids"), QStringLiteral("a9"));

    // The search results: an album opens its tracks, an artist its albums.
    m_page.shell.controller->search("found");
    QTRY_COMPARE_WITH_TIMEOUT(tabs->currentWidget(), m_page.named<QWidget>("search"), WE7_WAIT_MS);
    QCOMPARE(topStack->currentWidget(), m_page.named<QWidget>("topMusicChartPage"));
    emit We7Controller::instance()->search(
        QVariantMap {{"albums", QVariantList {we7Album("a3", "Found Album")}}}, "albums");
    emit list("searchView")->doubleClicked(list("searchView")->model()->index(0, 0));
    QCOMPARE(searchStack->currentWidget(), m_page.named<QWidget>("searchAlbumTracksPage"));
    QVERIFY(!bar->tabButton(4, QTabBar::RightSide)->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(m_page.we7.requestsOf("/api/0.1/albumsInfo").size(), 4, WE7_WAIT_MS);
    QCOMPARE(m_page.we7.requestsOf("/api/0.1/albumsInfo").last().queryItemValue("ids"), QStringLiteral("a3"));
    emit bar->tabCloseRequested(4);
    QCOMPARE(searchStack->currentWidget(), m_page.named<QWidget>("searchPage"));
    emit We7Controller::instance()->search(
        QVariantMap {{"artists", QVariantList {QVariantMap {{"artistId", "r4"}, {"artistName", "Found"}}}}},
        "artists");
    emit list("searchView")->doubleClicked(list("searchView")->model()->index(0, 0));
    QCOMPARE(searchStack->currentWidget(), m_page.named<QWidget>("searchArtistAlbumsPage"));
    QTRY_COMPARE_WITH_TIMEOUT(m_page.we7.requestsOf("/api/0.1/artistsInfo").size(), 2, WE7_WAIT_MS);
    QCOMPARE(m_page.we7.requestsOf("/api/0.1/artistsInfo").last().queryItemValue("ids"), QStringLiteral("r4"));
    emit list("searchArtistAlbumsView")->doubleClicked(list("searchArtistAlbumsView")->model()->index(0, 0));
    QCOMPARE(searchStack->currentWidget(), m_page.named<QWidget>("searchAlbumTracksPage"));
    // A new search category shows the results page.
    emit We7Controller::instance()->searchCategoryChanged("tracks");
    QCOMPARE(searchStack->currentWidget(), m_page.named<QWidget>("searchPage"));
}

// A search shows the spinner exactly over the tabs until the answer; the
// results drop the junk tracks (any case) on the first and further pages;
// another category gives an empty model.
void TestWe7Page::searching()
{
    m_page.open();
    waitForCharts();
    auto* tabs = m_page.named<QTabWidget>("tabs");
    m_page.shell.controller->search("abba");
    QPointer<Spinner> spinner = tabs->findChild<Spinner*>();
    QVERIFY(spinner);
    QCOMPARE(spinner->parentWidget(), tabs);
    QCOMPARE(spinner->geometry(), tabs->rect());
    QTRY_COMPARE_WITH_TIMEOUT(we7Titles(list("searchView")), QStringList({"Good p", "Fine p"}), WE7_WAIT_MS);
    QTRY_VERIFY(!spinner);
    QCOMPARE(tabs->currentWidget(), m_page.named<QWidget>("search"));
    const QList<QUrlQuery> searches = m_page.we7.requestsOf("/api/0.1/search");
    QCOMPARE(searches.size(), 1);
    QCOMPARE(searches.first().queryItemValue("type"), QStringLiteral("tracks"));
    QCOMPARE(searches.first().queryItemValue("query"), QStringLiteral("abba"));
    QAbstractItemModelTester tester(list("searchView")->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);

    // A fetch asks for the next page, which is filtered as well.
    QAbstractItemModel* model = list("searchView")->model();
    QVERIFY(model->canFetchMore(QModelIndex()));
    model->fetchMore(QModelIndex());
    QTRY_COMPARE_WITH_TIMEOUT(we7Titles(list("searchView")), QStringList({"Good p", "Fine p", "Good q", "Fine q"}),
                              WE7_WAIT_MS);
    // The shown list may ask for further pages itself.
    QVERIFY(m_page.we7.requestsOf("/api/0.1/search").size() >= 2);
    QCOMPARE(m_page.we7.requestsOf("/api/0.1/search").at(1).queryItemValue("limit"), QStringLiteral("25,50"));
    QCOMPARE(list("searchView")->model(), model);

    // An empty search starts no spinner.
    m_page.shell.controller->search(QString());
    QVERIFY(!tabs->findChild<Spinner*>());

    // Another category: an empty model that still fetches more.
    emit We7Controller::instance()->search(QVariantMap {{"tracks", we7SearchTracks("x")}}, "playlists");
    QVERIFY(list("searchView")->model());
    QCOMPARE(list("searchView")->model()->rowCount(), 0);
    QVERIFY(list("searchView")->model()->canFetchMore(QModelIndex()));
    // Albums and artists are not filtered.
    QVariantMap junkAlbum = we7Album("a5", "Karaoke Album");
    emit We7Controller::instance()->search(QVariantMap {{"albums", QVariantList {junkAlbum}}}, "albums");
    QCOMPARE(we7Titles(list("searchView")), QStringList({"Karaoke Album"}));
    QCOMPARE(we7Role(list("searchView"), 0, ItemRoles::We7KindRole).toString(), QStringLiteral("album"));
}

// The we7 API fails: the spinner goes, the check starts; it fails once,
// a second later it answers: the main page is back and the charts asked
// again.
void TestWe7Page::networkLoss()
{
    for (const QString& chart : WE7_CHARTS)
        m_page.we7.setChart(chart, "STATUS 500");
    m_page.we7.check->set("/check", "STATUS 500");
    ServiceTest::LogCapture log;
    QElapsedTimer clock;
    clock.start();
    m_page.open();
    auto* stack = m_page.named<QStackedWidget>("we7StackedViews");
    QTRY_COMPARE_WITH_TIMEOUT(stack->currentWidget(), m_page.named<QWidget>("errorPage"), WE7_WAIT_MS);
    QVERIFY(log.contains("We7Widget: show no internet ui"));
    QVERIFY(log.contains("We7Widget::onFinished: Finished checking internet connection"));
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("We7Widget::onFinished: Request timeout, check again then..."),
                             WE7_WAIT_MS);
    // How often a failing chart reached the stand-in depends on the network
    // layer's resends and on timing; what counts is a whole refresh once the
    // network is back. The charts first, then the check's address (last in
    // setCharts).
    const int chartsBefore = m_page.we7.charts().size();
    setCharts();
    QTRY_COMPARE_WITH_TIMEOUT(stack->currentWidget(), m_page.named<QWidget>("we7MainPage"), WE7_WAIT_MS);
    // One request a second.
    const int checks = m_page.we7.check->paths().size();
    QVERIFY(checks >= 2);
    QVERIFY2(clock.elapsed() >= (checks - 1) * 900, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(m_page.we7.check->paths().filter("/check").size(), checks);
    waitForCharts();
    QTRY_VERIFY_WITH_TIMEOUT(m_page.we7.charts().mid(chartsBefore).toSet().size() == WE7_CHARTS.size(), WE7_WAIT_MS);
    QCOMPARE(m_page.named<QTabWidget>("tabs")->currentIndex(), 0);
}

// Errors while a check runs or waits start no second loop: one request a
// second at most; none once the page is gone. A check lasts 10 s at most.
void TestWe7Page::errorsKeepOneLoop()
{
    m_page.we7.check->set("/check", "STATUS 500");
    We7Widget* page = m_page.open();
    waitForCharts();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 3; ++i)
        emit We7Controller::instance()->error();
    QTRY_VERIFY_WITH_TIMEOUT(m_page.we7.check->paths().size() >= 3, WE7_WAIT_MS);
    emit We7Controller::instance()->error();
    const qint64 elapsed = clock.elapsed();
    const int asked = m_page.we7.check->paths().size();
    QVERIFY2(asked <= elapsed / 900 + 1, qPrintable(QStringLiteral("%1 in %2 ms").arg(asked).arg(elapsed)));
    QCOMPARE(m_page.named<QStackedWidget>("we7StackedViews")->currentWidget(), m_page.named<QWidget>("errorPage"));

    m_page.shell.controller->setController(nullptr);
    delete page;
    const int after = m_page.we7.check->paths().size();
    // No event may bring a request now; a few retry periods show none comes.
    QTest::qWait(2500);
    QCOMPARE(m_page.we7.check->paths().size(), after);

    // The services' time-out, 20 s by default, is cut to 10 s for a check.
    const Settings::Key timeout = Settings::SECTION_SERVICES + Settings::TUNEIN_TIMEOUT;
    QCOMPARE(InternetCheck(QStringLiteral("Probe"), nullptr).timeoutMs(), 10000);
    Settings::setValue<int>(timeout, 1500);
    QCOMPARE(InternetCheck(QStringLiteral("Probe"), nullptr).timeoutMs(), 1500);
    Settings::setValue<int>(timeout, 0);
    QCOMPARE(InternetCheck(QStringLiteral("Probe"), nullptr).timeoutMs(), 10000);
    Settings::setValue<int>(timeout, 20000);
}

// Neither a password stored and sent nor a token of a malformed token
// answer reaches a log line, with verbose JSON-RPC logs on.
void TestWe7Page::noSecretsLogged()
{
    ServiceTest::LogCapture log;
    We7Widget* page = m_page.open();
    QVERIFY(page->setWe7UserData(3, We7Widget::UserData {"bob", WE7_PASSWORD, false}));
    const QJsonObject sent = m_page.shell.masterStandIn->waitFor(
        "rpc", [](const QJsonObject& e) { return e.value("method") == "setUserData"; }, WE7_WAIT_MS);
    QVERIFY(!sent.isEmpty());
    QCOMPARE(sent.value("params").toArray().at(2).toObject().value("password").toString(), WE7_PASSWORD);

    // User 5's stored account logs in when the user is selected; the token
    // answer breaks off mid-text.
    m_page.we7.secure->set("/oauth/2/token", R"({"access_token": "tok-LEAK-1", "secret": "mac-LEAK-2", "refresh_token)");
    m_page.shell.controller->switchUser(5);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("We7Controller::onLoginRequestComplete: failed to login"), WE7_WAIT_MS);
    QVERIFY(!We7Controller::instance()->loggedIn());
    const QStringList tokens = m_page.we7.secure->paths().filter("/oauth/2/token");
    QCOMPARE(tokens.size(), 1);
    QVERIFY(!log.all().isEmpty());
    for (const QString& line : log.all()) {
        for (const QString& secret : {WE7_PASSWORD, WE7_OTHER_PASSWORD, QStringLiteral("tok-LEAK-1"),
                                      QStringLiteral("mac-LEAK-2")})
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
    // A single user with no login: the sign-in button shows.
    QVERIFY(!m_page.named<QPushButton>("signin")->isHidden());
    QVERIFY(m_page.named<QPushButton>("signout")->isHidden());
}

ORVANE_GUI_TEST_MAIN(TestWe7Page)
#include "tst_we7page.moc"
