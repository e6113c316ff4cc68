#include "TestMain.h"

#include "DeezerPageFixture.h"

#include "ActionManager.h"
#include "ClientDb.h"
#include "ClientImageCache.h"
#include "DCController.h"
#include "DatabasePaths.h"
#include "DeezerAlbum.h"
#include "DeezerArtist.h"
#include "DeezerPlaylist.h"
#include "DeezerUser.h"
#include "DeezerViewController.h"
#include "DeezerWidget.h"
#include "DeezerWidgetPrivate.h"
#include "GridView.h"
#include "InternetCheck.h"
#include "ShellPieces.h"
#include "SideBar.h"
#include "SideBarEntry.h"
#include "util/SettingsKeys.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <mutex>
#include <thread>

// Qt's hooks for tools that follow objects (qhooks_p.h): the slots of the
// callbacks run when a QObject is made and when it goes.
extern quintptr Q_CORE_EXPORT qtHookData[];

namespace {

const int DEEZER_HOOK_ADD_OBJECT = 3;
const int DEEZER_HOOK_REMOVE_OBJECT = 4;
const int DEEZER_WAIT_MS = 30000;
const QString DEEZER_PASSWORD = QStringLiteral("Dz-Secret-31");
const QString DISCOVERY = QStringLiteral("Discovery Mode: Individual tracks are limited to 30-sec clips");

// Answers the logout question as told and remembers what was asked.
class DeezerQuestionPieces : public ShellPieces
{
public:
    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override
    {
        asked << title + "|" + text;
        askedParent = parent;
        askedButtons = buttons;
        askedDefault = defaultButton;
        return answer;
    }

    QMessageBox::StandardButton answer = QMessageBox::Yes;
    QStringList asked;
    QWidget* askedParent = reinterpret_cast<QWidget*>(1);
    QMessageBox::StandardButtons askedButtons;
    QMessageBox::StandardButton askedDefault = QMessageBox::NoButton;
};

// The QObjects made on the main thread while the hooks are set and still
// alive, through Qt's object hooks.
QSet<QObject*>& deezerLiveObjects()
{
    static QSet<QObject*> objects;
    return objects;
}
std::thread::id& deezerMainThread()
{
    static std::thread::id id;
    return id;
}
std::mutex& deezerObjectsLock()
{
    static std::mutex lock;
    return lock;
}
void deezerObjectAdded(QObject* object)
{
    if (std::this_thread::get_id() != deezerMainThread())
        return;
    std::lock_guard<std::mutex> guard(deezerObjectsLock());
    deezerLiveObjects().insert(object);
}
void deezerObjectRemoved(QObject* object)
{
    std::lock_guard<std::mutex> guard(deezerObjectsLock());
    deezerLiveObjects().remove(object);
}

// The slots connected to a signal of an object.
struct DeezerReceiverPeek : QObject
{
    using QObject::receivers;
};
int deezerReceivers(QObject* object, const char* signal)
{
    return static_cast<DeezerReceiverPeek*>(object)->receivers(signal);
}

QByteArray deezerPng(const QColor& colour)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}

// The Deezer page through the shell controller: the Deezer API and the
// internet check's address as web stand-ins, a master stand-in and a
// replica written by python3's sqlite3, on the one-host test network.
class TestDeezerPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void landing_data();
    void landing();
    void navigation();
    void stateTable_data();
    void stateTable();
    void storedAccountSignsIn();
    void accountTypes_data();
    void accountTypes();
    void allUsersLogOut();
    void signOut_data();
    void signOut();
    void refreshes();
    void networkLoss();
    void errorsKeepOneLoop();
    void pictures();
    void resizing();
    void eventsPassedOnce();
    void pagesLeaveNothing();

private:
    DeezerWidget* open(const QString& albumId = QString());
    template <typename T> T* named(const char* name)
    {
        QWidget* page = m_shell.controller->widget()->widget(DCController::OtherPageMode);
        return page ? page->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    QWidget* content() { return named<QStackedWidget>("stackedWidgetContent")->currentWidget(); }
    SideBarEntry* entry(const char* name) { return named<SideBarEntry>(name); }
    void setAnswers();
    void setUser(int status, const QString& picture = QString());
    int count(const QString& target) { return m_deezer.targets().count(target); }
    // User 5 signed in through the stand-in.
    DeezerWidget* openSignedIn();

    DeezerTest::PageFixture m_fixture;
    DeezerTest::StandIn& m_deezer = m_fixture.deezer;
    std::unique_ptr<ServiceTest::WebStandIn>& m_check = m_fixture.check;
    StreamingTest::Shell& m_shell = m_fixture.shell;
    DeezerQuestionPieces m_pieces;
};

void TestDeezerPage::initTestCase()
{
    if (!OrvaneTest::havePrograms({"python3"}))
        QSKIP("python3 is needed");
    ShellPieces::setInstance(&m_pieces);
    const QString failed = m_fixture.start(DEEZER_PASSWORD);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
}

void TestDeezerPage::init()
{
    m_deezer.web->reset();
    m_check->reset();
    setAnswers();
    m_shell.masterStandIn->clear();
    m_pieces.asked.clear();
    m_pieces.answer = QMessageBox::Yes;
}

void TestDeezerPage::cleanup()
{
    DeezerWidget::setSignInRunner(nullptr);
    m_fixture.close();
}

void TestDeezerPage::cleanupTestCase()
{
    ShellPieces::setInstance(nullptr);
    m_shell.stop();
}

void TestDeezerPage::setAnswers()
{
    ServiceTest::WebStandIn& web = *m_deezer.web;
    web.set("/2.0/editorial", R"({"data":[{"id":0,"name":"All"},{"id":132,"name":"Pop"}]})");
    web.set("/2.0/radio", R"({"data":[{"id":6,"title":"Radio Six"}]})");
    web.set("/oauth/user_auth.php", R"({"access_token":"tok-31","expires":3600})");
    for (const char* album : {"302127", "77"})
        web.set(QStringLiteral("/2.0/album/%1").arg(album),
                R"({"id":302127,"title":"Landing","artist":{"id":9,"name":"Nine"},"tracks":{"data":[]}})");
    for (const char* artistList : {"albums", "related"})
        web.set(QStringLiteral("/2.0/artist/9/%1").arg(artistList), R"({"data":[]})");
    setUser(0);
    for (const char* list : {"charts", "playlists", "albums", "artists", "tracks"})
        web.set(QStringLiteral("/2.0/user/me/%1").arg(list), R"({"data":[]})");
    m_check->set("/check", "fine");
}

void TestDeezerPage::setUser(int status, const QString& picture)
{
    m_deezer.web->set("/2.0/user/me", QJsonDocument(QJsonObject {{"id", 7}, {"name", "Carol D"},
                                                                  {"status", status}, {"picture", picture}})
                                          .toJson(QJsonDocument::Compact));
}

DeezerWidget* TestDeezerPage::open(const QString& albumId)
{
    return m_fixture.open(albumId);
}

DeezerWidget* TestDeezerPage::openSignedIn()
{
    return m_fixture.openSignedIn(DEEZER_WAIT_MS);
}

// The album the page lands on: none shows the charts with their entry
// selected; a positive number its album, asked at Deezer; anything else
// is ignored.
void TestDeezerPage::landing_data()
{
    QTest::addColumn<QString>("albumId");
    QTest::addColumn<QString>("shown");
    QTest::newRow("none") << QString() << "charts";
    QTest::newRow("album") << "302127" << "albumPage";
    QTest::newRow("letters") << "abc" << "charts";
    QTest::newRow("zero") << "0" << "charts";
    QTest::newRow("negative") << "-4" << "charts";
}

void TestDeezerPage::landing()
{
    QFETCH(QString, albumId);
    QFETCH(QString, shown);
    DeezerWidget* page = open(albumId);
    QVERIFY(page);
    QCOMPARE(page->controller(), m_shell.controller.get());
    QVERIFY(qobject_cast<DeezerViewController*>(m_shell.controller->currentViewController()));
    QCOMPARE(content()->objectName(), shown);
    QCOMPARE(entry("chartsEntry")->isSelected(), shown == "charts");
    QCOMPARE(named<QStackedWidget>("deezerStackedViews")->currentWidget(), named<QWidget>("mainPage"));
    // The side bar's five entries, in order.
    auto* bar = named<SideBar>("deezerSideBar");
    QVERIFY(bar);
    QCOMPARE(bar->parentWidget(), named<QWidget>("deezerSidebarLayout"));
    QStringList texts;
    for (const char* name : {"chartsEntry", "recommendedEntry", "Radio", "MyMusic", "Login"}) {
        QVERIFY2(entry(name), name);
        texts << entry(name)->text();
        QCOMPARE(bar->indexOfEntry(entry(name)), texts.size() - 1);
    }
    QCOMPARE(texts, QStringList({"Charts", "Deezer Picks", "Radio Channels", "My Library", "Login"}));
    QCOMPARE(named<QLabel>("username")->text(), QString());
    // No playlist chosen: its header shows nothing (not the form's "-").
    for (const char* name : {"playlistPicture", "playlistNameLabel", "playlistSubtext"})
        QVERIFY2(named<QLabel>(name)->text().isEmpty(), name);
    QCOMPARE(named<QLabel>("accountType")->text(), DISCOVERY);
    QVERIFY(!named<QLabel>("deezerLogo")->pixmap()->isNull());
    QCOMPARE(page->findChild<GridView*>("searchGridView")->parentWidget(), named<QWidget>("search"));
    if (shown == "albumPage") {
        QTRY_VERIFY_WITH_TIMEOUT(count("GET /2.0/album/302127") >= 1, DEEZER_WAIT_MS);
        QCOMPARE(page->state()->album->getId(), 302127);
    }
    // Landing again on an album of the same page.
    QString again = "77";
    m_shell.controller->launchDeezer(again);
    QCOMPARE(m_shell.controller->widget()->widget(DCController::OtherPageMode), page);
    QCOMPARE(content()->objectName(), QStringLiteral("albumPage"));
    QCOMPARE(page->state()->album->getId(), 77);
}

// The side-bar entries and the slots switch the content area.
void TestDeezerPage::navigation()
{
    DeezerWidget* page = open();
    const QList<QPair<const char*, const char*>> steps {
        {"recommendedEntry", "recommended"}, {"Radio", "radio"}, {"chartsEntry", "charts"}};
    for (const auto& step : steps) {
        emit entry(step.first)->clicked();
        QCOMPARE(content()->objectName(), QString::fromLatin1(step.second));
    }
    // My Library with all users does nothing; signed out it asks for
    // sign-in through the installed dialog.
    emit entry("MyMusic")->clicked();
    QCOMPARE(content()->objectName(), QStringLiteral("charts"));
    m_shell.controller->switchUser(3);
    int dialogs = 0;
    DeezerWidget::setSignInRunner([&dialogs, page](DeezerWidget* asker) {
        dialogs += asker == page;
        return false;
    });
    emit entry("MyMusic")->clicked();
    QCOMPARE(dialogs, 1);
    QCOMPARE(content()->objectName(), QStringLiteral("charts"));
    // The Login entry signed out opens the dialog too.
    emit entry("Login")->clicked();
    QCOMPARE(dialogs, 2);
    QVERIFY(m_pieces.asked.isEmpty());
    QMetaObject::invokeMethod(page->state(), "showSearch");
    QCOMPARE(content()->objectName(), QStringLiteral("search"));
    // A search answer switches to the results.
    QMetaObject::invokeMethod(page->state(), "showCharts");
    emit DeezerController::instance()->search(QVariantMap(), "albums", false);
    QCOMPARE(content()->objectName(), QStringLiteral("search"));
}

// The sign-in state for all users and for one: the Login entry, My
// Library, the picture, the add buttons and the track lists' context menus.
void TestDeezerPage::stateTable_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("allUsers");
    QTest::newRow("signed in, one user") << true << false;
    QTest::newRow("signed out, one user") << false << false;
    QTest::newRow("signed in, all users") << true << true;
    QTest::newRow("signed out, all users") << false << true;
}

void TestDeezerPage::stateTable()
{
    QFETCH(bool, loggedIn);
    QFETCH(bool, allUsers);
    open();
    if (!allUsers)
        m_shell.controller->switchUser(3);
    // Both ways, so that each state is reached from the other.
    emit DeezerController::instance()->loggedin(!loggedIn);
    emit DeezerController::instance()->loggedin(loggedIn);
    QCOMPARE(entry("Login")->text(), loggedIn ? QStringLiteral("Logout") : QStringLiteral("Login"));
    QCOMPARE(entry("Login")->isHidden(), allUsers);
    QCOMPARE(entry("MyMusic")->isHidden(), allUsers);
    QCOMPARE(named<QLabel>("myPicture")->isHidden(), allUsers || !loggedIn);
    QCOMPARE(named<QPushButton>("addArtistButton_2")->isHidden(), !loggedIn);
    QCOMPARE(named<QPushButton>("addAlbumButton")->isHidden(), !loggedIn);
    for (const char* name : {"albumTrackList", "artistTopTracksList_2", "playlistTracksList"})
        QCOMPARE(named<QListView>(name)->contextMenuPolicy(),
                 loggedIn ? Qt::ActionsContextMenu : Qt::NoContextMenu);
    QCOMPARE(named<QListView>("playlistsListView")->contextMenuPolicy(), Qt::ActionsContextMenu);
}

// A user with a stored account signs in on selection; the answer loads
// "me" and the playlists. My Library then shows.
void TestDeezerPage::storedAccountSignsIn()
{
    QVERIFY(openSignedIn());
    QStringList logins = m_deezer.requests().filter("/oauth/user_auth.php");
    QCOMPARE(logins.size(), 1);
    QVERIFY2(logins.first().endsWith("&login=carol"), qPrintable(logins.first()));
    QTRY_VERIFY_WITH_TIMEOUT(count("GET /2.0/user/me") >= 1 && count("GET /2.0/user/me/playlists") >= 2,
                             DEEZER_WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(named<QLabel>("username")->text(), QStringLiteral("Carol D"), DEEZER_WAIT_MS);
    QCOMPARE(entry("Login")->text(), QStringLiteral("Logout"));
    emit entry("MyMusic")->clicked();
    QCOMPARE(content()->objectName(), QStringLiteral("myMusic"));
    // User 3 has no account: signed out, back to the charts, the notice.
    m_shell.controller->switchUser(3);
    QVERIFY(!DeezerController::instance()->loggedIn());
    QCOMPARE(content()->objectName(), QStringLiteral("charts"));
    QVERIFY(entry("chartsEntry")->isSelected());
    QCOMPARE(named<QLabel>("accountType")->text(), DISCOVERY);
    QCOMPARE(named<QLabel>("username")->text(), QString());
}

// The account type of the loaded user: the notice for 0 and 1, nothing
// for 2 and for types the page does not know.
void TestDeezerPage::accountTypes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << DISCOVERY;
    QTest::newRow("1") << 1 << DISCOVERY;
    QTest::newRow("2") << 2 << QString();
    QTest::newRow("7") << 7 << QString();
}

void TestDeezerPage::accountTypes()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    setUser(status);
    QVERIFY(openSignedIn());
    QTRY_COMPARE_WITH_TIMEOUT(named<QLabel>("username")->text(), QStringLiteral("Carol D"), DEEZER_WAIT_MS);
    QCOMPARE(named<QLabel>("accountType")->text(), text);
}

// All users selected: signed out, Login hidden, the refusal logged, the
// notice shown.
void TestDeezerPage::allUsersLogOut()
{
    setUser(2);
    DeezerWidget* page = openSignedIn();
    QVERIFY(page);
    QTRY_COMPARE_WITH_TIMEOUT(named<QLabel>("accountType")->text(), QString(), DEEZER_WAIT_MS);
    QVERIFY(!entry("Login")->isHidden());
    ServiceTest::LogCapture log;
    m_shell.controller->switchUser(0);
    QVERIFY(!DeezerController::instance()->loggedIn());
    QVERIFY(entry("Login")->isHidden());
    QVERIFY(log.contains("DeezerWidgetPrivate::tryLogin: can't login with all users"));
    QCOMPARE(named<QLabel>("accountType")->text(), DISCOVERY);
    QCOMPARE(entry("Login")->text(), QStringLiteral("Login"));
}

// The Login entry signed in asks first: any answer but No signs out and
// stores the empty account at the master; from My Library the page goes
// back to the charts, elsewhere it stays.
void TestDeezerPage::signOut_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("after");
    QTest::newRow("yes from My Library") << int(QMessageBox::Yes) << "MyMusic" << "charts";
    QTest::newRow("yes from radio") << int(QMessageBox::Yes) << "Radio" << "radio";
    QTest::newRow("closed from My Library") << int(QMessageBox::Escape) << "MyMusic" << "charts";
    QTest::newRow("no") << int(QMessageBox::No) << "MyMusic" << "myMusic";
}

void TestDeezerPage::signOut()
{
    QFETCH(int, answer);
    QFETCH(QString, from);
    QFETCH(QString, after);
    DeezerWidget* page = openSignedIn();
    QVERIFY(page);
    page->state()->sideBar->select(entry(qPrintable(from)));
    QCOMPARE(content()->objectName(), from == "Radio" ? QStringLiteral("radio") : QStringLiteral("myMusic"));
    m_pieces.answer = QMessageBox::StandardButton(answer);
    const int refreshes = count("GET /2.0/editorial");
    emit entry("Login")->clicked();
    QCOMPARE(m_pieces.asked, QStringList({"Logout?|Are you sure you want to logout of Deezer?\n"}));
    QCOMPARE(m_pieces.askedParent, nullptr);
    QCOMPARE(m_pieces.askedButtons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(m_pieces.askedDefault, QMessageBox::No);
    QCOMPARE(content()->objectName(), after);
    if (answer == QMessageBox::No) {
        QVERIFY(DeezerController::instance()->loggedIn());
        QCOMPARE(entry("Login")->text(), QStringLiteral("Logout"));
        return;
    }
    QVERIFY(!DeezerController::instance()->loggedIn());
    QCOMPARE(entry("Login")->text(), QStringLiteral("Login"));
    QCOMPARE(named<QLabel>("username")->text(), QString());
    QCOMPARE(named<QLabel>("accountType")->text(), DISCOVERY);
    QCOMPARE(entry("chartsEntry")->isSelected(), after == "charts");
    const QJsonObject sent = m_shell.masterStandIn->waitFor(
        "rpc", [](const QJsonObject& e) { return e.value("method") == "setUserData"; }, DEEZER_WAIT_MS);
    QVERIFY(!sent.isEmpty());
    const QJsonArray params = sent.value("params").toArray();
    QCOMPARE(params.at(0).toInt(), 5);
    QCOMPARE(params.at(1).toString(), QStringLiteral("deezer"));
    QCOMPARE(params.at(2).toObject().toVariantMap(),
             QVariantMap({{"username", ""}, {"password", ""}, {"credentialsValid", false}}));
    // And the lists are asked again, signed out.
    QTRY_VERIFY_WITH_TIMEOUT(count("GET /2.0/editorial") > refreshes, DEEZER_WAIT_MS);
}

// A refresh asks for the categories and the radio channels, and for "me"
// and the playlists only when signed in for one user; the ten-minute timer
// and F5 run it.
void TestDeezerPage::refreshes()
{
    DeezerWidget* page = open();
    QTRY_VERIFY_WITH_TIMEOUT(count("GET /2.0/editorial") == 1 && count("GET /2.0/radio") == 1, DEEZER_WAIT_MS);
    QCOMPARE(page->state()->refreshTimer.interval(), 600000);
    QVERIFY(page->state()->refreshTimer.isActive());
    QAction* refresh = ActionManager::instance()->get("deezerDataRefresh");
    QVERIFY(refresh);
    QCOMPARE(refresh->shortcut(), QKeySequence(QKeySequence::Refresh));
    QCOMPARE(refresh->shortcut(), QKeySequence(Qt::Key_F5));
    QVERIFY(named<QListView>("playlistsListView")->actions().contains(refresh));
    QAction* deletePlaylist = ActionManager::instance()->get("deletePlaylist");
    QVERIFY(named<QListView>("playlistsListView")->actions().contains(deletePlaylist));
    QCOMPARE(deletePlaylist->text(), QStringLiteral("Delete playlist"));

    // F5 on the page, while the playlists show.
    page->state()->form.stackedWidgetContent->setCurrentWidget(named<QWidget>("myMusic"));
    page->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(page->window()));
    QVERIFY(named<QListView>("playlistsListView")->isVisible());
    QApplication::setActiveWindow(page->window());
    QTRY_COMPARE(QApplication::activeWindow(), page->window());
    QTest::keyClick(page, Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(count("GET /2.0/editorial") == 2 && count("GET /2.0/radio") == 2, DEEZER_WAIT_MS);
    QCOMPARE(count("GET /2.0/user/me"), 0);
    emit page->state()->refreshTimer.timeout({});
    QTRY_VERIFY_WITH_TIMEOUT(count("GET /2.0/editorial") == 3, DEEZER_WAIT_MS);

    QVERIFY(openSignedIn());
    QTRY_VERIFY_WITH_TIMEOUT(count("GET /2.0/user/me") == 1, DEEZER_WAIT_MS);
    const int playlists = count("GET /2.0/user/me/playlists");
    refresh->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(count("GET /2.0/user/me") == 2 && count("GET /2.0/user/me/playlists") >= playlists + 2,
                             DEEZER_WAIT_MS);
    // Signed in with all users selected: no user lists.
    m_shell.controller->switchUser(0);
    int editorials = count("GET /2.0/editorial");
    DeezerController::instance()->login("carol", DEEZER_PASSWORD);
    QTRY_VERIFY_WITH_TIMEOUT(DeezerController::instance()->loggedIn(), DEEZER_WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(count("GET /2.0/editorial") > editorials, DEEZER_WAIT_MS);
    editorials = count("GET /2.0/editorial");
    const int me = count("GET /2.0/user/me");
    refresh->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(count("GET /2.0/editorial") > editorials, DEEZER_WAIT_MS);
    QCOMPARE(count("GET /2.0/user/me"), me);
}

// Deezer fails: the check fails as well and the error page shows, checks
// follow a second apart until one is answered; then the main page is back
// and the lists are asked again.
void TestDeezerPage::networkLoss()
{
    m_deezer.web->set("/2.0/editorial", "STATUS 500");
    m_check->set("/check", "STATUS 500");
    ServiceTest::LogCapture log;
    QElapsedTimer clock;
    clock.start();
    open();
    auto* stack = named<QStackedWidget>("deezerStackedViews");
    QTRY_COMPARE_WITH_TIMEOUT(stack->currentWidget(), named<QWidget>("errorPage"), DEEZER_WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("DeezerWidget::onFinished: Request timeout, check again then.."),
                             DEEZER_WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(m_check->paths().size() >= 2, DEEZER_WAIT_MS);
    setAnswers();
    const int editorials = count("GET /2.0/editorial");
    QTRY_COMPARE_WITH_TIMEOUT(stack->currentWidget(), named<QWidget>("mainPage"), DEEZER_WAIT_MS);
    const int checks = m_check->paths().size();
    QVERIFY2(clock.elapsed() >= (checks - 1) * 900, qPrintable(QString::number(clock.elapsed())));
    QTRY_VERIFY_WITH_TIMEOUT(count("GET /2.0/editorial") > editorials, DEEZER_WAIT_MS);
    QCOMPARE(content()->objectName(), QStringLiteral("charts"));
}

// Errors while a check runs or waits start no second loop; none runs once
// the page is gone; a check lasts ten seconds at most.
void TestDeezerPage::errorsKeepOneLoop()
{
    m_check->set("/check", "STATUS 500");
    DeezerWidget* page = open();
    QCOMPARE(page->state()->internetCheck->parent(), page->state());
    QCOMPARE(page->state()->internetCheck->timeoutMs(), 10000);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 3; ++i)
        emit DeezerController::instance()->error();
    QTRY_VERIFY_WITH_TIMEOUT(m_check->paths().size() >= 3, DEEZER_WAIT_MS);
    emit DeezerController::instance()->error();
    const qint64 elapsed = clock.elapsed();
    const int asked = m_check->paths().size();
    QVERIFY2(asked <= elapsed / 900 + 1, qPrintable(QStringLiteral("%1 in %2 ms").arg(asked).arg(elapsed)));
    QCOMPARE(named<QStackedWidget>("deezerStackedViews")->currentWidget(), named<QWidget>("errorPage"));

    m_shell.controller->setController(nullptr);
    delete page;
    const int after = m_check->paths().size();
    emit DeezerController::instance()->error();
    // No event may bring a request now; a few retry periods show none comes.
    QTest::qWait(2500);
    QCOMPARE(m_check->paths().size(), after);
}

// A picture slot acts on its own picture only: another address changes
// nothing and keeps it listening; its own sets the label and ends that.
void TestDeezerPage::pictures()
{
    const QString red = m_check->base() + "/me.png";
    m_check->set("/me.png", deezerPng(Qt::red));
    setUser(0, red);
    DeezerWidget* page = open();
    ClientImageCache* cache = ClientImageCache::instance();
    const int before = deezerReceivers(cache, SIGNAL(imageLoaded(QString)));
    QVERIFY(openSignedIn());
    auto* picture = named<QLabel>("myPicture");
    QTRY_VERIFY_WITH_TIMEOUT(picture->pixmap() && !picture->pixmap()->isNull(), DEEZER_WAIT_MS);
    const QImage shown = picture->pixmap()->toImage();
    QCOMPARE(shown.size(), QSize(64, 64));
    QCOMPARE(QColor(shown.pixel(32, 32)), QColor(Qt::red));
    // It stopped listening once the picture came.
    QCOMPARE(deezerReceivers(cache, SIGNAL(imageLoaded(QString))), before);

    // A user loaded twice before the picture comes waits with one
    // connection; another address changes nothing.
    const QString blue = m_check->base() + "/me2.png";
    m_check->set("/me2.png", "DELAY 1500 " + deezerPng(Qt::blue));
    setUser(0, blue);
    const int waiting = deezerReceivers(cache, SIGNAL(imageLoaded(QString)));
    QSignalSpy loaded(page->state()->myUser, &DeezerUser::isLoaded);
    page->state()->myUser->id("me");
    QVERIFY(loaded.wait(DEEZER_WAIT_MS));
    page->state()->myUser->id("me");
    QVERIFY(loaded.wait(DEEZER_WAIT_MS));
    QCOMPARE(deezerReceivers(cache, SIGNAL(imageLoaded(QString))), waiting + 1);
    emit cache->imageLoaded(red);
    QVERIFY(picture->pixmap()->isNull());
    QCOMPARE(deezerReceivers(cache, SIGNAL(imageLoaded(QString))), waiting + 1);
    QTRY_VERIFY_WITH_TIMEOUT(!picture->pixmap()->isNull(), DEEZER_WAIT_MS);
    QCOMPARE(QColor(picture->pixmap()->toImage().pixel(10, 10)), QColor(Qt::blue));
    QCOMPARE(deezerReceivers(cache, SIGNAL(imageLoaded(QString))), waiting);

    // The album, artist and playlist slots alike, on their labels.
    DeezerWidget::DeezerWidgetPrivate* d = page->state();
    const struct {
        const char* slot;
        const char* label;
    } others[] = {{"imageLoaded", "albumArt"},
                  {"imageArtistLoaded", "artistPicture_2"},
                  {"imagePlaylistLoaded", "playlistPicture"}};
    for (const auto& other : others) {
        const QString text = named<QLabel>(other.label)->text();
        QVERIFY(QMetaObject::invokeMethod(d, other.slot, Q_ARG(QString, red)));
        QCOMPARE(named<QLabel>(other.label)->text(), text);
        QVERIFY(!named<QLabel>(other.label)->pixmap() || named<QLabel>(other.label)->pixmap()->isNull());
    }
}

// The album and artist pages fix their content to the viewport's width
// without the scroll bar, and to the height of their parts.
void TestDeezerPage::resizing()
{
    DeezerWidget* page = open();
    const Ui_Deezer& form = page->state()->form;
    for (QWidget* shown : {static_cast<QWidget*>(form.albumPage), static_cast<QWidget*>(form.artistPage)}) {
        form.stackedWidgetContent->setCurrentWidget(shown);
        for (const QSize& size : {QSize(1010, 775), QSize(1300, 700), QSize(1100, 900)}) {
            page->resize(size);
            QCoreApplication::processEvents();
            QScrollArea* area = shown == form.albumPage ? form.scrollArea : form.artistScrollArea;
            // Once the layouts have settled, a resize of the area itself.
            QResizeEvent resize(area->size(), area->size());
            QCoreApplication::sendEvent(area, &resize);
            const int width = area->viewport()->width() - area->verticalScrollBar()->width();
            if (shown == form.albumPage) {
                const int height = form.albumTrackList->minimumHeight() + form.headerWidget->height()
                    + page->state()->moreAlbumsGrid->height() + form.moreAlbumsLabel->height() + 55;
                QCOMPARE(form.horizontalWidget1->minimumSize(), QSize(width, height));
                QCOMPARE(form.horizontalWidget1->maximumSize(), QSize(width, height));
                QCOMPARE(form.scrollAreaContents->minimumSize(), QSize(width, height));
                QCOMPARE(form.scrollAreaContents->maximumSize(), QSize(width, height));
            } else {
                const int height = form.artistHeaderWidget->height() + form.artistTabs->height() + 35;
                QCOMPARE(form.horizontalWidget->minimumSize(), QSize(width, height));
                QCOMPARE(form.scrollAreaWidgetContents->maximumSize(), QSize(width, height));
            }
        }
    }
}

// Events pass the page's filter once: on a scroll area of the test's own
// that counts the calls of its event(), and on the two areas the page
// watches, where a key scrolls one page and a counter sees each wheel, key
// and resize event once.
void TestDeezerPage::eventsPassedOnce()
{
    DeezerWidget* page = open();
    const Ui_Deezer& form = page->state()->form;
    const auto sendEach = [](QWidget* area) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QCoreApplication::sendEvent(area, &key);
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(area, &wheel);
        QResizeEvent resize(area->size(), area->size());
        QCoreApplication::sendEvent(area, &resize);
    };

    struct CountingArea : QScrollArea
    {
        QMap<QEvent::Type, int> calls;
        bool event(QEvent* event) override
        {
            ++calls[event->type()];
            return QScrollArea::event(event);
        }
    } own;
    own.installEventFilter(page->state());
    sendEach(&own);
    QCOMPARE(own.calls.value(QEvent::KeyPress), 1);
    QCOMPARE(own.calls.value(QEvent::Wheel), 1);
    QCOMPARE(own.calls.value(QEvent::Resize), 1);

    form.stackedWidgetContent->setCurrentWidget(form.albumPage);
    page->resize(1010, 500);
    QCoreApplication::processEvents();
    for (QScrollArea* area : {form.scrollArea, form.artistScrollArea}) {
        struct Counter : QObject
        {
            QMap<QEvent::Type, int> seen;
            bool eventFilter(QObject*, QEvent* event) override
            {
                ++seen[event->type()];
                return false;
            }
        } counter;
        area->installEventFilter(&counter);
        area->verticalScrollBar()->setRange(0, 5000);
        area->verticalScrollBar()->setPageStep(100);
        area->verticalScrollBar()->setValue(0);
        sendEach(area);
        QCOMPARE(area->verticalScrollBar()->value(), 100);
        QCOMPARE(counter.seen.value(QEvent::KeyPress), 1);
        QCOMPARE(counter.seen.value(QEvent::Wheel), 1);
        QCOMPARE(counter.seen.value(QEvent::Resize), 1);
        area->removeEventFilter(&counter);
    }
}

// A hundred pages built and deleted leave no object behind: no entity,
// network manager, timer or connection to the Deezer client.
void TestDeezerPage::pagesLeaveNothing()
{
    DeezerController* deezer = DeezerController::instance();
    // One page first: what lives as long as the process is made once.
    {
        QString none;
        delete new DeezerWidget(m_shell.controller.get(), nullptr, &none);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const int errorReceivers = deezerReceivers(deezer, SIGNAL(error()));
    const int albumReceivers = deezerReceivers(deezer, SIGNAL(albumInformationChanged(QVariantMap)));
    const int artistReceivers = deezerReceivers(deezer, SIGNAL(artistInformationChanged(QVariantMap)));
    const int playlistReceivers = deezerReceivers(deezer, SIGNAL(playlistInformationChanged(QVariantMap)));
    const quintptr previousAdd = qtHookData[DEEZER_HOOK_ADD_OBJECT];
    const quintptr previousRemove = qtHookData[DEEZER_HOOK_REMOVE_OBJECT];
    deezerLiveObjects().clear();
    deezerMainThread() = std::this_thread::get_id();
    qtHookData[DEEZER_HOOK_ADD_OBJECT] = reinterpret_cast<quintptr>(&deezerObjectAdded);
    qtHookData[DEEZER_HOOK_REMOVE_OBJECT] = reinterpret_cast<quintptr>(&deezerObjectRemoved);
    for (int i = 0; i < 100; ++i) {
        QString albumId = i % 2 ? QString() : QStringLiteral("302127");
        auto* page = new DeezerWidget(m_shell.controller.get(), nullptr, &albumId);
        QCOMPARE(page->state()->myUser->parent(), page->state());
        QCOMPARE(page->state()->album->parent(), page->state());
        QCOMPARE(page->state()->artist->parent(), page->state());
        QCOMPARE(page->state()->playlist->parent(), page->state());
        QCOMPARE(page->state()->internetCheck->findChildren<QNetworkAccessManager*>().size(), 1);
        emit deezer->error();
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The requests the pages sent through the process-wide Deezer client
    // end by themselves; then only Qt's own gesture objects, kept for
    // reuse, may be left.
    const auto survivors = [] {
        QStringList left;
        std::lock_guard<std::mutex> guard(deezerObjectsLock());
        for (QObject* object : deezerLiveObjects())
            left << QString::fromLatin1(object->metaObject()->className());
        left.sort();
        return left;
    };
    QTRY_VERIFY_WITH_TIMEOUT(!survivors().contains("RPCRequest"), DEEZER_WAIT_MS);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList left = survivors();
    qtHookData[DEEZER_HOOK_ADD_OBJECT] = previousAdd;
    qtHookData[DEEZER_HOOK_REMOVE_OBJECT] = previousRemove;
    qDebug() << left;
    left.removeAll("QPanGesture");
    QCOMPARE(left, QStringList());
    QCOMPARE(deezerReceivers(deezer, SIGNAL(error())), errorReceivers);
    QCOMPARE(deezerReceivers(deezer, SIGNAL(albumInformationChanged(QVariantMap))), albumReceivers);
    QCOMPARE(deezerReceivers(deezer, SIGNAL(artistInformationChanged(QVariantMap))), artistReceivers);
    QCOMPARE(deezerReceivers(deezer, SIGNAL(playlistInformationChanged(QVariantMap))), playlistReceivers);
}

ORVANE_GUI_TEST_MAIN(TestDeezerPage)
#include "tst_deezerpage.moc"
