#include "TestMain.h"

#include "../model/StandInNode.h"
#include "We7PageFixture.h"

#include "DCController.h"
#include "Room.h"
#include "ShellPieces.h"
#include "We7Controller.h"
#include "We7Delegate.h"
#include "We7SignInDialog.h"
#include "We7Widget.h"
#include "We7WidgetPrivate.h"
#include "util/NetworkUtils.h"
#include "ItemRoles.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QNetworkCookieJar>
#include <QPaintEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextDocument>

#include <functional>
#include <memory>

using We7Test::json;
using We7Test::track;

namespace {

const int WE7_SIGNIN_WAIT_MS = 30000;
const QString WE7_SIGNIN_PASSWORD = QStringLiteral("Pw-Stored-31");
const QString WE7_SIGNIN_USERS = QStringLiteral(R"([[3,"Ann",null],[5,"Bo",null]])");

// Records the message boxes asked for.
class We7SignInPieces : public ShellPieces
{
public:
    void information(QWidget* parent, const QString&, const QString& text) override
    {
        informed << text;
        informedParent = parent;
    }

    QStringList informed;
    QWidget* informedParent = reinterpret_cast<QWidget*>(1);
};

// Counts the events of a kind a widget gets.
class We7EventCounter : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        counts[event->type()] += 1;
        return false;
    }
    QHash<int, int> counts;
};

QString we7PlainText(QLabel* label)
{
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

}

// The we7 sign-in dialog and the we7 page's sign-in and play-out, with the
// we7 API as fake_we7.py stand-ins, a master and two players as player
// stand-ins and a replica written by python3's sqlite3.
class TestWe7SignIn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void dialogSignsIn();
    void dialogPassesEventsOn();
    void dialogTellsFailure_data();
    void dialogTellsFailure();
    void playTracks_data();
    void playTracks();
    void playStations_data();
    void playStations();
    void guards();
    void accountToPlayers();
    void noAccountNothingToPlayers();
    void userChange();

private:
    // The token answer: signed in (session cookie and token), refused (a
    // token answer without a token), or silent (no cookie: a failed sign-in,
    // told as one).
    void setLogin(const QString& how);
    // Runs act on the dialog once it shows, while the page's sign-in runs;
    // the dialog's result, -1 when it did not end.
    int runDialog(std::function<void(We7SignInDialog*)> act);
    // Signs user 5 in.
    We7Widget* openSignedIn();
    // The "loadStreamFromJSON" descriptions a player got after from.
    QJsonObject waitForStream(LocalPellor& player);

    We7Test::PageFixture m_page;
    std::unique_ptr<LocalPellor> m_players[2];
    QSharedPointer<Node> m_nodes[2];
    We7SignInPieces m_pieces;
};

void TestWe7SignIn::initTestCase()
{
    if (!OrvaneTest::havePrograms({"python3", "openssl"}))
        QSKIP("python3 and openssl are needed");
    QVERIFY(m_page.initSettings());
    ShellPieces::setInstance(&m_pieces);
    const QString failed = m_page.start(WE7_SIGNIN_PASSWORD);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    m_nodes[0] = connectToStandIn(m_players[0], {"--name", "Kitchen"});
    m_nodes[1] = connectToStandIn(m_players[1], {"--name", "Hall"});
    QVERIFY(m_nodes[0] && m_nodes[1]);
    m_page.shell.controller->room()->setNodes({m_nodes[0], m_nodes[1]});
}

void TestWe7SignIn::init()
{
    m_page.we7.reset();
    m_page.we7.check->set("/check", "fine");
    setLogin("silent");
    m_page.shell.masterStandIn->clear();
    QVERIFY(m_page.shell.masterStandIn->commandDone("answer getUsers " + WE7_SIGNIN_USERS));
    for (auto& player : m_players)
        player->clear();
    m_pieces.informed.clear();
}

void TestWe7SignIn::cleanup()
{
    m_page.close();
    We7Controller::instance()->logout();
    // The stored account of user 5 as it was.
    StreamingTest::Shell& s = m_page.shell;
    s.db->setDataForUser(5, "we7", QVariantMap {{"username", "carol"}, {"password", WE7_SIGNIN_PASSWORD},
                                                {"credentialsValid", false}});
}

void TestWe7SignIn::cleanupTestCase()
{
    ShellPieces::setInstance(nullptr);
    m_page.shell.controller->room()->setNodes({});
    for (auto& node : m_nodes)
        node.clear();
    m_page.shell.stop();
}

void TestWe7SignIn::setLogin(const QString& how)
{
    QVariantMap config;
    if (how != "silent")
        config["cookie"] = "sess-1";
    if (how == "signed in") {
        config["accessToken"] = "tok-1";
        config["macKey"] = "key-1";
    }
    m_page.we7.api->set("/_we7", json(config));
    m_page.we7.secure->set("/_we7", json(config));
}

int TestWe7SignIn::runDialog(std::function<void(We7SignInDialog*)> act)
{
    int result = -1;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        QWidget* page = m_page.shell.controller->widget()->widget(DCController::OtherPageMode);
        We7SignInDialog* dialog = page ? page->findChild<We7SignInDialog*>() : nullptr;
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        connect(dialog, &ToplevelDialog::finished, this, [&result](int r) { result = r; });
        act(dialog);
        // A failed check leaves the dialog running: end it.
        if (QTest::currentTestFailed() && result == -1)
            dialog->reject();
    });
    poll.start();
    m_page.named<QPushButton>("signin")->click();
    return result;
}

We7Widget* TestWe7SignIn::openSignedIn()
{
    setLogin("signed in");
    We7Widget* page = m_page.open();
    m_page.shell.controller->switchUser(5);
    if (!QTest::qWaitFor([] { return We7Controller::instance()->loggedIn(); }, WE7_SIGNIN_WAIT_MS))
        return nullptr;
    return page;
}

QJsonObject TestWe7SignIn::waitForStream(LocalPellor& player)
{
    const QJsonObject sent = player.waitFor(
        "rpc", [](const QJsonObject& e) { return e.value("method") == "loadStreamFromJSON"; },
        WE7_SIGNIN_WAIT_MS);
    return sent.value("params").toArray().at(0).toObject();
}

// The dialog's header waits for the master's users; its fields come from
// the stored account. Sign-in sends the typed account to we7, stores it not
// yet valid and waits; a refusal keeps the name, clears the password and
// shows the error; Return in a field signs in again, and we7's yes ends the
// dialog with 1. A second sign-in as the same name ends it at once.
void TestWe7SignIn::dialogSignsIn()
{
    // The master answers the dialog's users late.
    QVERIFY(m_page.shell.masterStandIn->commandDone("delay getUsers 3000"));
    // The page's own sign-in with the stored account fails (no session
    // cookie) before the dialog opens.
    QSignalSpy completed(We7Controller::instance(), &We7Controller::loginRequestComplete);
    We7Widget* page = m_page.open();
    QVERIFY(page);
    m_page.shell.controller->switchUser(5);
    QTRY_VERIFY_WITH_TIMEOUT(!completed.isEmpty(), WE7_SIGNIN_WAIT_MS);
    QStringList seen;
    const int result = runDialog([&](We7SignInDialog* dialog) {
        const Ui_We7SignIn& form = dialog->form();
        seen << we7PlainText(form.signInHeader) << form.username->text() << form.password->text();
        QCOMPARE(dialog->size(), QSize(800, 500));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("we7 Sign-in"));
        QVERIFY(!form.logo->pixmap().isNull());
        QVERIFY(form.we7LoginErrorLabel->isHidden());
        // The master's answer resets the users model, which refills header
        // and fields, replacing what was typed.
        form.username->setText("typed");
        QTRY_COMPARE_WITH_TIMEOUT(we7PlainText(form.signInHeader), QStringLiteral("we7 Sign-in: Bo"),
                                  WE7_SIGNIN_WAIT_MS);
        QVERIFY(m_page.shell.masterStandIn->commandDone("delay getUsers 0"));
        QCOMPARE(form.username->text(), QStringLiteral("carol"));

        setLogin("refused");
        form.username->setText("dave");
        form.password->setText("Pw-Typed-9");
        form.signin->click();
        QVERIFY(!form.signin->isEnabled());
        const QJsonObject stored = m_page.shell.masterStandIn->waitFor(
            "rpc", [](const QJsonObject& e) {
                return e.value("method") == "setUserData" && e.value("params").toArray().at(1) == "we7";
            }, WE7_SIGNIN_WAIT_MS);
        QCOMPARE(QJsonDocument(stored.value("params").toArray()).toJson(QJsonDocument::Compact),
                 QByteArray(R"([5,"we7",{"credentialsValid":false,"password":"Pw-Typed-9","username":"dave"}])"));
        QTRY_VERIFY_WITH_TIMEOUT(form.we7LoginErrorLabel->isVisible(), WE7_SIGNIN_WAIT_MS);
        QCOMPARE(form.we7LoginErrorLabel->text(), QStringLiteral("Sign-in failed, please check your credentials"));
        QCOMPARE(form.username->text(), QStringLiteral("dave"));
        QCOMPARE(form.password->text(), QString());
        QVERIFY(form.signin->isEnabled());
        QStringList names;
        for (const QString& p : m_page.we7.secure->paths()) {
            const QUrlQuery q(p.section('?', 1));
            if (p.startsWith("/oauth/2/token"))
                names << q.queryItemValue("username") + ":" + q.queryItemValue("password");
        }
        QVERIFY2(names.contains("dave:Pw-Typed-9"), qPrintable(names.join(',')));

        setLogin("signed in");
        form.password->setText("Pw-Typed-10");
        QTest::keyClick(form.password, Qt::Key_Return);
    });
    QCOMPARE(result, 1);
    QCOMPARE(seen, QStringList({"we7 Sign-in: ", "carol", WE7_SIGNIN_PASSWORD}));
    QVERIFY(We7Controller::instance()->loggedIn());
    QCOMPARE(page->findChildren<We7SignInDialog*>().size(), 0);

    // Signed in as that name already: the dialog ends with 1 at once.
    bool disabled = false;
    const int again = runDialog([&](We7SignInDialog* dialog) {
        dialog->form().username->setText("dave");
        dialog->form().password->setText("Pw-Typed-10");
        dialog->accept();
        disabled = !dialog->form().signin->isEnabled();
    });
    QCOMPARE(again, 1);
    QVERIFY(disabled);
}

// While the dialog is open the page still resizes and paints; a Close of
// the dialog's form ends it with 0, keeping the stored account.
void TestWe7SignIn::dialogPassesEventsOn()
{
    We7Widget* page = m_page.open();
    m_page.shell.controller->switchUser(5);
    We7EventCounter counter;
    page->installEventFilter(&counter);
    const int result = runDialog([&](We7SignInDialog* dialog) {
        QResizeEvent resize(QSize(900, 500), page->size());
        QCoreApplication::sendEvent(page, &resize);
        QPaintEvent paint(page->rect());
        QCoreApplication::sendEvent(page, &paint);
        QCOMPARE(counter.counts.value(QEvent::Resize), 1);
        QCOMPARE(counter.counts.value(QEvent::Paint), 1);
        dialog->form().username->setText("erin");
        dialog->findChild<QWidget*>("We7SignIn")->close();
    });
    QCOMPARE(result, 0);
    QCOMPARE(page->getWe7UserData(5).username, QStringLiteral("carol"));
}

// A token answer that is not a 200, or a 200 without the session cookie,
// ends in the error text, with Sign-in enabled again and the dialog still
// open. (An error status that the request gives up on is told alike, see
// the we7 client's tests.)
void TestWe7SignIn::dialogTellsFailure_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("not 200") << "status";
    QTest::newRow("no session cookie") << "no cookie";
}

void TestWe7SignIn::dialogTellsFailure()
{
    QFETCH(QString, how);
    if (how == "status") {
        setLogin("signed in");
        m_page.we7.secure->set("/oauth/2/token", "STATUS 203 {}");
    } else {
        m_page.we7.secure->set("/_we7", json(QVariantMap {{"accessToken", "tok-1"}, {"macKey", "key-1"}}));
        // No session cookie from an earlier sign-in either.
        nam()->setCookieJar(new QNetworkCookieJar);
    }
    // The page's own sign-in with the stored account fails first.
    QSignalSpy completed(We7Controller::instance(), &We7Controller::loginRequestComplete);
    We7Widget* page = m_page.open();
    QVERIFY(page);
    m_page.shell.controller->switchUser(5);
    QTRY_VERIFY_WITH_TIMEOUT(!completed.isEmpty(), WE7_SIGNIN_WAIT_MS);
    QCOMPARE(completed.last().first().toBool(), false);
    bool told = false;
    const int result = runDialog([&](We7SignInDialog* dialog) {
        const Ui_We7SignIn& form = dialog->form();
        form.username->setText("dave");
        form.password->setText("Pw-Typed-9");
        completed.clear();
        form.signin->click();
        QTRY_VERIFY_WITH_TIMEOUT(!completed.isEmpty(), WE7_SIGNIN_WAIT_MS);
        QCOMPARE(completed.first().first().toBool(), false);
        QVERIFY(form.we7LoginErrorLabel->isVisible());
        QVERIFY(form.signin->isEnabled());
        QCOMPARE(form.password->text(), QString());
        QVERIFY(dialog->isVisible());
        told = true;
        dialog->reject();
    });
    QVERIFY(told);
    QCOMPARE(result, 0);
    QVERIFY(!We7Controller::instance()->loggedIn());
}

// A track row plays it and every streamable track after it in the same
// list, at both players; with none streamable the list is empty.
void TestWe7SignIn::playTracks_data()
{
    QTest::addColumn<QVariantList>("streamable");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("mixed") << QVariantList {true, false, true, true, false} << QStringList {"we7:13", "we7:14"};
    QTest::newRow("none") << QVariantList {false, false, false, false, false} << QStringList {};
    QTest::newRow("clicked and after")
        << QVariantList {false, true, true, false, true} << QStringList {"we7:12", "we7:13", "we7:15"};
}

void TestWe7SignIn::playTracks()
{
    QFETCH(QVariantList, streamable);
    QFETCH(QStringList, ids);
    QVariantList tracks;
    for (int i = 0; i < streamable.size(); ++i)
        tracks << track(QString::number(11 + i), "Song " + QString::number(i), streamable.at(i).toBool());
    m_page.we7.setChart("top-streaming-tracks", json(QVariantMap {{"tracks", tracks}}));
    QVERIFY(openSignedIn());
    auto* view = m_page.named<QListView>("topTracksView");
    QTRY_VERIFY_WITH_TIMEOUT(view->model() && view->model()->rowCount() == 5, WE7_SIGNIN_WAIT_MS);
    emit view->doubleClicked(view->model()->index(1, 0));
    const QJsonObject expected {{"type", "we7"},
                                {"streamData", QJsonObject {{"ids", QJsonArray::fromStringList(ids)}}}};
    for (auto& player : m_players)
        QCOMPARE(waitForStream(*player), expected);
}

// Artist, album and radio rows and the station list ask we7 for a station;
// its answer plays its streamable tracks as "we7:<number>" under the
// station's id, in the codec's data-stream form, read back by Python.
void TestWe7SignIn::playStations_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("station");
    QTest::newRow("artist play icon") << "artist" << "ar1";
    QTest::newRow("radio double-click") << "radio" << "s1";
    QTest::newRow("album play icon in search") << "search album" << "fba3";
    QTest::newRow("search selected, b") << "search b" << "fbx7";
    QTest::newRow("search selected, other") << "search c" << "cx7";
}

void TestWe7SignIn::playStations()
{
    QFETCH(QString, how);
    QFETCH(QString, station);
    m_page.we7.setChart("top-streaming-artists",
                   json(QVariantMap {{"artists", QVariantList {QVariantMap {{"artistId", "r1"},
                                                                            {"artistName", "Artist R"}}}}}));
    m_page.we7.setChart("int-featured", json(QVariantMap {{"radioStations", QVariantList {QVariantMap {
                                                          {"id", "s1"}, {"name", "Radio One"}}}}}));
    QVariantMap stationTrack {{"trackId", "21"}, {"streamable", true}};
    m_page.we7.api->set("/api/0.1/radio/getStation",
                   json(QVariantMap {{"tracks", QVariantList {stationTrack,
                                                              QVariantMap {{"trackId", "22"}, {"streamable", false}},
                                                              QVariantMap {{"trackId", "x9"}, {"streamable", true}}}}}));
    We7Widget* page = openSignedIn();
    QVERIFY(page);
    QListView* view = nullptr;
    if (how == "artist") {
        view = m_page.named<QListView>("topArtistView");
    } else if (how == "radio") {
        view = m_page.named<QListView>("featuredStationsView");
    } else {
        page->state()->createSearchModel(QVariantMap {{"albums", QVariantList {QVariantMap {
                                                           {"albumId", "a3"}, {"albumTitle", "Found"}}}}},
                                         "albums");
        view = m_page.named<QListView>("searchView");
    }
    QTRY_VERIFY_WITH_TIMEOUT(view->model() && view->model()->rowCount() == 1, WE7_SIGNIN_WAIT_MS);
    const QModelIndex row = view->model()->index(0, 0);
    if (how == "artist" || how == "search album") {
        emit qobject_cast<We7Delegate*>(view->itemDelegate())->playItem(row);
    } else if (how == "radio") {
        emit view->doubleClicked(row);
    } else {
        QStandardItemModel ids;
        auto* item = new QStandardItem("Found");
        item->setData(how == "search b" ? "bx7" : "cx7", ItemRoles::IdRole);
        ids.appendRow(item);
        page->state()->onSearchSelected(ids.index(0, 0));
    }
    for (auto& player : m_players) {
        const QJsonObject sent = waitForStream(*player);
        QCOMPARE(sent.value("type").toString(), QStringLiteral("we7"));
        QCOMPARE(sent.value("uuid").toString(), station);
        const QJsonValue ids = sent.value("streamData").toObject().value("ids");
        const OrvaneTest::ProcessResult decoded = OrvaneTest::run(
            "python3", {OrvaneTest::testsPath("fixtures/pellor_strings.py"),
                        QString::fromUtf8(QJsonDocument(ids.toObject()).toJson(QJsonDocument::Compact))});
        QCOMPARE(decoded.exitCode, 0);
        QCOMPARE(QJsonDocument::fromJson(decoded.out).array(), QJsonArray({"we7:21", "we7:0"}));
    }
    const QStringList stations = [this] {
        QStringList result;
        for (const QUrlQuery& q : m_page.we7.requestsOf("/api/0.1/radio/getStation"))
            result << q.queryItemValue("stationIdent");
        return result;
    }();
    QCOMPARE(stations, QStringList {station});
}

// All users: every play-out shows the message and sends nothing, with no
// dialog. Signed out: the dialog opens first, and its Cancel sends nothing.
void TestWe7SignIn::guards()
{
    m_page.we7.setChart("int-featured", json(QVariantMap {{"radioStations", QVariantList {QVariantMap {
                                                          {"id", "s1"}, {"name", "Radio One"}}}}}));
    We7Widget* page = m_page.open();
    auto* view = m_page.named<QListView>("featuredStationsView");
    QTRY_VERIFY_WITH_TIMEOUT(view->model() && view->model()->rowCount() == 1, WE7_SIGNIN_WAIT_MS);
    const QModelIndex row = view->model()->index(0, 0);
    emit view->doubleClicked(row);
    page->state()->onStationSelected(row);
    page->state()->onPlaylistSelected(row);
    page->state()->onSearchSelected(row);
    QCOMPARE(m_pieces.informed, QStringList({"To play we7 please select a Orvane user",
                                             "To play we7 please select a Orvane user",
                                             "To play we7 please select a Orvane user",
                                             "To search we7 please select a Orvane user"}));
    QCOMPARE(m_pieces.informedParent, static_cast<QWidget*>(nullptr));
    QVERIFY(page->findChildren<We7SignInDialog*>().isEmpty());

    m_page.shell.controller->switchUser(3);
    int dialogs = 0;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (We7SignInDialog* dialog = page->findChild<We7SignInDialog*>()) {
            if (dialog->isVisible()) {
                ++dialogs;
                dialog->form().cancel->click();
            }
        }
    });
    poll.start(10);
    emit view->doubleClicked(row);
    page->state()->onPlaylistSelected(row);
    poll.stop();
    QCOMPARE(dialogs, 2);
    QCOMPARE(m_pieces.informed.size(), 4);
    // Nothing reached we7 nor the players: the room's calls went first.
    QVERIFY(settledStandIn(*m_players[0], m_nodes[0]));
    QCOMPARE(m_players[0]->rpcCalls("loadStreamFromJSON").size(), 0);
    QCOMPARE(m_page.we7.requestsOf("/api/0.1/radio/getStation").size(), 0);
    QCOMPARE(m_page.we7.requestsOf("/api/0.1/playlistsInfo").size(), 0);
}

// The stored account goes to every player of the room on a node change and
// after each login completion, whether it succeeded or not.
void TestWe7SignIn::accountToPlayers()
{
    We7Widget* page = openSignedIn();
    QVERIFY(page);
    const QJsonArray expected {QJsonObject {
        {"type", "we7"}, {"data", QJsonObject {{"username", "carol"}, {"password", WE7_SIGNIN_PASSWORD}}}}};
    for (auto& player : m_players) {
        const QJsonObject sent = player->waitFor(
            "rpc", [](const QJsonObject& e) { return e.value("method") == "setData"; }, WE7_SIGNIN_WAIT_MS);
        QCOMPARE(sent.value("params").toArray(), expected);
        player->clear();
    }
    QCOMPARE(m_page.named<QLabel>("username")->text(), QStringLiteral("Welcome, carol"));
    // A failed completion clears the welcome and still sends the account.
    emit We7Controller::instance()->loginRequestComplete(false);
    QCOMPARE(m_page.named<QLabel>("username")->text(), QString());
    for (auto& player : m_players) {
        const QJsonObject sent = player->waitFor(
            "rpc", [](const QJsonObject& e) { return e.value("method") == "setData"; }, WE7_SIGNIN_WAIT_MS);
        QCOMPARE(sent.value("params").toArray(), expected);
        player->clear();
    }
    emit m_page.shell.controller->room()->nodeChanged();
    for (auto& player : m_players) {
        const QJsonObject sent = player->waitFor(
            "rpc", [](const QJsonObject& e) { return e.value("method") == "setData"; }, WE7_SIGNIN_WAIT_MS);
        QCOMPARE(sent.value("params").toArray(), expected);
    }
}

// A user without a stored account hands the players nothing, neither on a
// node change nor after a login completion: no null name and password.
void TestWe7SignIn::noAccountNothingToPlayers()
{
    m_page.open();
    m_page.shell.controller->switchUser(3);
    for (int i = 0; i < 2; ++i) {
        QVERIFY(settledStandIn(*m_players[i], m_nodes[i]));
        m_players[i]->clear();
    }
    emit m_page.shell.controller->room()->nodeChanged();
    emit We7Controller::instance()->loginRequestComplete(false);
    for (int i = 0; i < 2; ++i) {
        QVERIFY(settledStandIn(*m_players[i], m_nodes[i]));
        QCOMPARE(m_players[i]->rpcCalls("setData").size(), 0);
    }
}

// A change of user logs out and logs in again only for a user with a
// stored name; the buttons follow user and state; sign-out stores an empty
// account.
void TestWe7SignIn::userChange()
{
    We7Widget* page = openSignedIn();
    QVERIFY(page);
    QVERIFY(m_page.named<QPushButton>("signin")->isHidden());
    QVERIFY(!m_page.named<QPushButton>("signout")->isHidden());
    const int tokens = m_page.we7.secure->paths().filter("/oauth/2/token").size();
    m_page.shell.controller->switchUser(3);
    QVERIFY(!We7Controller::instance()->loggedIn());
    QCOMPARE(m_page.named<QLabel>("username")->text(), QString());
    QCOMPARE(m_page.we7.secure->paths().filter("/oauth/2/token").size(), tokens);
    m_page.shell.controller->switchUser(5);
    QTRY_VERIFY_WITH_TIMEOUT(We7Controller::instance()->loggedIn(), WE7_SIGNIN_WAIT_MS);
    QCOMPARE(m_page.we7.secure->paths().filter("/oauth/2/token").size(), tokens + 1);
    QTRY_VERIFY(!m_page.named<QPushButton>("signout")->isHidden());

    m_page.named<QPushButton>("signout")->click();
    QVERIFY(!We7Controller::instance()->loggedIn());
    QCOMPARE(m_page.named<QLabel>("username")->text(), QString());
    QVERIFY(!m_page.named<QPushButton>("signin")->isHidden());
    const QJsonObject stored = m_page.shell.masterStandIn->waitFor(
        "rpc", [](const QJsonObject& e) {
                return e.value("method") == "setUserData" && e.value("params").toArray().at(1) == "we7";
            }, WE7_SIGNIN_WAIT_MS);
    QCOMPARE(QJsonDocument(stored.value("params").toArray()).toJson(QJsonDocument::Compact),
             QByteArray(R"([5,"we7",{"credentialsValid":false,"password":null,"username":null}])"));
}

ORVANE_GUI_TEST_MAIN(TestWe7SignIn)
#include "tst_we7signin.moc"
