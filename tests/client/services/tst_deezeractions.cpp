#include "TestMain.h"

#include "../model/StandInNode.h"
#include "DeezerPageFixture.h"

#include "ActionManager.h"
#include "DeezerAlbum.h"
#include "DeezerArtist.h"
#include "DeezerPlaylistDialog.h"
#include "DeezerWidgetPrivate.h"
#include "GridView.h"
#include "Room.h"
#include "ServiceModels.h"
#include "ShellPieces.h"
#include "client/model/ItemRoles.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <memory>

namespace {

// Upper limit for one polling wait. The waits end as soon as their condition holds, so a long
// limit costs time only when a test fails.
const int DEEZER_ACTIONS_WAIT_MS = 30000;
// The web sign-in answer hands out this token; tests look for it in what is sent and make sure
// that captured log lines lack it.
const QString DEEZER_ACTIONS_TOKEN = QStringLiteral("tok-act-5521");
// Compared letter by letter with the message recorded by DeezerActionPieces, so a change of
// wording in the page must be made here too.
const QString ALL_USERS_TEXT = QStringLiteral("To play Deezer please select a Orvane user");

using Page = DeezerWidget::DeezerWidgetPrivate;
using DeezerModelBuilder = std::function<VariantTableModel*(Page*, QVariantList)>;
using DeezerGridOf = std::function<GridView*(Page*)>;

// Records the messages shown to the user.
class DeezerActionPieces : public ShellPieces
{
public:
    // Records instead of opening a box, which could otherwise wait for a user and halt the test.
    void information(QWidget* parent, const QString&, const QString& text) override
    {
        shown << text;
        parents << parent;
    }
    // The two lists run in parallel: entry i of parents belongs to entry i of shown. init()
    // empties both.
    QStringList shown;
    QList<QWidget*> parents;
};

// Text that is no JSON array gives an empty list, and so a model without rows, rather than an
// error.
QVariantList deezerActionRows(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).array().toVariantList();
}

// Ten album tracks 101 to 110, the seventh not readable.
QVariantList tenTracks()
{
    QVariantList rows;
    // Row numbers start at 0 and i at 1: the unreadable track i = 7 has the id 107 and sits in row
    // 6.
    for (int i = 1; i <= 10; ++i)
        rows << QVariantMap {{"id", 100 + i}, {"title", QStringLiteral("Song %1").arg(i)}, {"readable", i != 7}};
    return rows;
}

// Wraps a page method as a plain callable, so a data table can name the method before any page
// exists; the page is passed in when the test runs.
DeezerModelBuilder builder(VariantTableModel* (Page::*make)(QVariantList))
{
    return [make](Page* p, QVariantList rows) { return (p->*make)(rows); };
}

// Takes the first parameter of a recorded call. Where the parameters are missing or empty, the
// result is an empty object, which then fails the comparison instead of crashing.
QJsonObject deezerStreamData(const QJsonObject& sent)
{
    return sent.value("params").toArray().at(0).toObject();
}

}

// QtTest needs both types known to the meta-type system to keep them in table columns and fetch
// them again. The macro specialises a Qt template, so it has to stand outside the unnamed
// namespace.
Q_DECLARE_METATYPE(DeezerModelBuilder)
Q_DECLARE_METATYPE(DeezerGridOf)

// The Deezer page's play-out, artist radio, favourites, playlist edits,
// actions and context menus: the Deezer API and the internet check as web
// stand-ins, user 5 signed in with a known token, a room of two player
// stand-ins, on the one-host test network.
class TestDeezerActions : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls these four by their names: the first and last once for the whole run, init()
    // and cleanup() around each test function and each of its data rows.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // A slot ending in _data fills the table for the slot of the same name, which then runs once
    // per row.
    void playOut_data();
    void playOut();
    void playGestures();
    void artistRadio_data();
    void artistRadio();
    void menus_data();
    void menus();
    void menuKeepsNoRow();
    void searchMenuFollowsKind();
    void favouriteButtons();
    void favouriteAnswers_data();
    void favouriteAnswers();
    void playlistEdits();
    void addActions();

private:
    // Gives null when the fixture could not open the page. A failed check inside a helper would
    // not end the calling test, so callers verify the pointer themselves.
    Page* openSignedIn()
    {
        DeezerWidget* page = m_fixture.openSignedIn(DEEZER_ACTIONS_WAIT_MS);
        return page ? page->state() : nullptr;
    }
    // Counts whole targets such as "GET /2.0/playlist/72"; a longer path that merely starts the
    // same way is not counted.
    int count(const QString& target) { return m_fixture.deezer.targets().count(target); }
    // The stand-in has seen every request sent before this call.
    void settleDeezer();
    void settlePlayers();
    // What each player got as "loadStreamFromJSON" since the counts in
    // from; empty objects where nothing came.
    QList<QJsonObject> streamsSince(const QList<int>& from, bool expectOne);
    // Takes the present length of both players' event lists, to be passed to streamsSince() later.
    QList<int> playerMarks();

    DeezerTest::PageFixture m_fixture;
    DeezerActionPieces m_pieces;
    std::unique_ptr<LocalPellor> m_standIns[4];
    QSharedPointer<Node> m_nodes[4];
    // Grows through the whole run, so no two calls of settleDeezer() wait for the same path.
    int m_marker = 9000;
};

void TestDeezerActions::initTestCase()
{
    if (!OrvaneTest::havePrograms({"python3"}))
        QSKIP("python3 is needed");
    // Set before the fixture starts, so that messages are recorded from the beginning.
    ShellPieces::setInstance(&m_pieces);
    const QString failed = m_fixture.start(QStringLiteral("Dz-Act-19"));
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    // The room's two players, and two first players for the artist radio.
    const char* const versions[] = {"2.3.18252", "2.3.18300", "2.3.18251", "2.3"};
    // The index chooses the version, and artistRadio_data() relies on it: 0 is 2.3.18252, 1 is
    // 2.3.18300, 2 is 2.3.18251 and 3 has no revision.
    for (int i = 0; i < 4; ++i) {
        m_nodes[i] = connectToStandIn(m_standIns[i], {"--name", QStringLiteral("Room %1").arg(i),
                                                      "--software-version", versions[i]});
        QVERIFY(m_nodes[i]);
        // The version can arrive after the connection is made; later tests read the revision from
        // the node, so it must be there first.
        QTRY_COMPARE_WITH_TIMEOUT(m_nodes[i]->softwareVersion(), QString::fromLatin1(versions[i]),
                                  DEEZER_ACTIONS_WAIT_MS);
    }
}

// Gives a test the same start whatever the one before it left: web answers, check, player records,
// room, messages and sign-in runner are all set anew.
void TestDeezerActions::init()
{
    ServiceTest::WebStandIn& web = *m_fixture.deezer.web;
    web.reset();
    m_fixture.check->reset();
    web.set("/2.0/editorial", R"({"data":[{"id":0,"name":"All"}]})");
    web.set("/2.0/radio", R"({"data":[]})");
    // The sign-in takes its token from this answer, which is why the same constant can be expected
    // in requests and streams.
    web.set("/oauth/user_auth.php",
            QStringLiteral(R"({"access_token":"%1","expires":3600})").arg(DEEZER_ACTIONS_TOKEN).toUtf8());
    web.set("/2.0/user/me", R"({"id":7,"name":"Carol D","status":2})");
    // Empty lists keep the page's own loading from adding rows; tests that need rows build their
    // models themselves.
    for (const char* list : {"charts", "albums", "artists", "tracks"})
        web.set(QStringLiteral("/2.0/user/me/%1").arg(list), R"({"data":[]})");
    // User 5's playlists, the first of two tracks.
    web.set("/2.0/user/me/playlists", R"({"data":[{"id":71,"title":"P1"},{"id":72,"title":"P2"}]})");
    // playlistEdits() depends on these two tracks: it waits for two rows and removes the first,
    // 31.
    web.set("/2.0/playlist/71", R"({"id":71,"title":"P1","tracks":{"data":[{"id":31},{"id":32}]}})");
    m_fixture.check->set("/check", "fine");
    for (auto& standIn : m_standIns)
        standIn->clear();
    // artistRadio() changes the room's players, so they are put back here.
    m_fixture.shell.controller->room()->setNodes({m_nodes[0], m_nodes[1]});
    m_pieces.shown.clear();
    m_pieces.parents.clear();
    // Answers a request to sign in with a refusal at once, so no sign-in window can hold up a
    // test. Tests that count such requests put in a runner of their own.
    DeezerWidget::setSignInRunner([](DeezerWidget*) { return false; });
}

// Runs after a failed test too, so it clears up dialogs that a check left behind by returning
// early. It is also where the dialog opened in menus() gets closed.
void TestDeezerActions::cleanup()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<DeezerPlaylistDialog*>(widget))
            widget->close();
    }
    // Deferred deletions normally wait for the event loop; sending them now makes closed dialogs
    // go before the page does.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Some tests install a runner that refers to a local counter. It must be dropped here, as that
    // counter is gone once the test has returned.
    DeezerWidget::setSignInRunner(nullptr);
    m_fixture.close();
}

void TestDeezerActions::cleanupTestCase()
{
    // The recorder is a member of this test object, so the global pointer to it is cleared before
    // the object goes.
    ShellPieces::setInstance(nullptr);
    m_fixture.shell.stop();
}

void TestDeezerActions::settleDeezer()
{
    // An album nobody shows: its request goes after everything before.
    const int marker = ++m_marker;
    DeezerController::instance()->getAlbumComments(marker);
    QTRY_VERIFY_WITH_TIMEOUT(count(QStringLiteral("GET /2.0/album/%1/comments").arg(marker)) >= 1,
                             DEEZER_ACTIONS_WAIT_MS);
}

// Covers the two players of the usual room. A test that puts another node first has to settle that
// one itself, as artistRadio() does.
void TestDeezerActions::settlePlayers()
{
    for (int i = 0; i < 2; ++i)
        QVERIFY(settledStandIn(*m_standIns[i], m_nodes[i]));
}

// A length serves as a start index: with 12 events recorded, the mark is 12 and the next event to
// arrive has index 12.
QList<int> TestDeezerActions::playerMarks()
{
    return {m_standIns[0]->events().size(), m_standIns[1]->events().size()};
}

// Works in two ways, and always returns two entries, player 0 first. With expectOne it waits at
// each player for a matching call after the mark. Without it, it settles the players and counts,
// as waiting for something that should not come would prove nothing.
QList<QJsonObject> TestDeezerActions::streamsSince(const QList<int>& from, bool expectOne)
{
    QList<QJsonObject> streams;
    for (int i = 0; i < 2; ++i) {
        const auto isStream = [](const QJsonObject& e) { return e.value("method") == "loadStreamFromJSON"; };
        if (expectOne)
            streams << deezerStreamData(m_standIns[i]->waitFor("rpc", isStream, DEEZER_ACTIONS_WAIT_MS, from[i]));
        else
            streams << QJsonObject();
    }
    // Settling has to come before the events are read, or a call still on its way would be missed.
    if (!expectOne) {
        settlePlayers();
        for (int i = 0; i < 2; ++i) {
            int calls = 0;
            const QList<QJsonObject> events = m_standIns[i]->events();
            for (int e = from[i]; e < events.size(); ++e)
                calls += events[e].value("method") == "loadStreamFromJSON";
            // Turns a stray call into a non-empty object, so that the caller's comparison with an
            // empty one fails and prints how many calls came.
            if (calls)
                streams[i] = QJsonObject {{"unexpected", calls}};
        }
    }
    return streams;
}

// Each row's description at both players: a track with the readable tracks
// after it, other kinds by name with the row's id as it came, unknown kinds
// the token only; an unreadable track sends nothing. No log line holds the
// token.
void TestDeezerActions::playOut_data()
{
    // streamData leaves the token out; playOut() adds it to the expected value, so rows describe
    // just what depends on the kind.
    QTest::addColumn<DeezerModelBuilder>("make");
    QTest::addColumn<QVariantList>("rows");
    QTest::addColumn<int>("row");
    QTest::addColumn<QJsonObject>("streamData");
    const auto ids = [](std::initializer_list<int> list) {
        QJsonArray array;
        for (int id : list)
            array << QStringLiteral("deezer:%1").arg(id);
        return array;
    };
    // Row 2 is track 103. The tracks from there to 110, without the unreadable 107, make seven
    // ids.
    QTest::newRow("third of ten, seventh unreadable")
        << builder(&Page::createAlbumTracksModel) << tenTracks() << 2
        << QJsonObject {{"ids", ids({103, 104, 105, 106, 108, 109, 110})}};
    // Nothing follows the last row, so the list holds its own id alone.
    QTest::newRow("last track") << builder(&Page::createAlbumTracksModel) << tenTracks() << 9
                                << QJsonObject {{"ids", ids({110})}};
    // The tag is more than a label: playOut() takes its first word as the sign that nothing is to
    // be sent.
    QTest::newRow("unreadable track") << builder(&Page::createAlbumTracksModel) << tenTracks() << 6 << QJsonObject();
    // These rows have no "readable" entry at all, and are still expected to be played.
    QTest::newRow("editorial tracks, all readable")
        << builder(&Page::createEditorialTracksModel) << deezerActionRows(R"([{"id":5},{"id":6}])") << 0
        << QJsonObject {{"ids", ids({5, 6})}};
    QTest::newRow("album") << builder(&Page::createAlbumsModel) << deezerActionRows(R"([{"id":500}])") << 0
                           << QJsonObject {{"album", 500}};
    QTest::newRow("artist") << builder(&Page::createArtistsModel) << deezerActionRows(R"([{"id":9}])") << 0
                            << QJsonObject {{"artist", 9}};
    QTest::newRow("playlist") << builder(&Page::createPlaylistsModel) << deezerActionRows(R"([{"id":71}])") << 0
                              << QJsonObject {{"playlist", 71}};
    // The id is a string here and must stay one, whereas the ids in the rows above are numbers.
    QTest::newRow("radio, id as it came")
        << builder(&Page::createRadioStationsModel) << deezerActionRows(R"([{"id":"r6"}])") << 0
        << QJsonObject {{"radio", "r6"}};
    // Also has an empty streamData, yet a stream is expected, holding the token and nothing else.
    QTest::newRow("comment: token only") << builder(&Page::createCommentsModel)
                                         << deezerActionRows(R"([{"author":{"id":3}}])") << 0 << QJsonObject {};
}

void TestDeezerActions::playOut()
{
    QFETCH(DeezerModelBuilder, make);
    QFETCH(QVariantList, rows);
    QFETCH(int, row);
    QFETCH(QJsonObject, streamData);
    Page* page = openSignedIn();
    QVERIFY(page);
    VariantTableModel* model = make(page, rows);
    // Decided by the tag, as an empty streamData would not do: the comment row has one too and
    // does send.
    const bool sends = !QByteArray(QTest::currentDataTag()).startsWith("unreadable");
    // Taken after the page has opened and just before the row is chosen, so earlier player events
    // do not count.
    const QList<int> marks = playerMarks();
    {
        // The capture lasts as long as this block, which therefore spans the call, the wait for
        // its streams and the checks of the log.
        ServiceTest::LogCapture log;
        page->onRowSelected(model->index(row, 0));
        QJsonObject expected = streamData;
        expected.insert("token", DEEZER_ACTIONS_TOKEN);
        const QList<QJsonObject> streams = streamsSince(marks, sends);
        // With sends false, streamsSince() has already settled the players, and both entries must
        // be empty objects.
        for (const QJsonObject& sent : streams)
            QCOMPARE(sent, sends ? QJsonObject({{"type", "deezer"}, {"streamData", expected}}) : QJsonObject());
        // The double spaces around the id belong to the expected line.
        if (!sends)
            QVERIFY(log.contains(QStringLiteral("DeezerWidget::onRowSelected : Track  %1  is not available to play")
                                     .arg(model->index(row, 0).data(ItemRoles::IdRole).toInt())));
        for (const QString& line : log.all())
            QVERIFY2(!line.contains(DEEZER_ACTIONS_TOKEN), qPrintable(line));
    }
    QVERIFY(m_pieces.shown.isEmpty());

    // All users: the message, nothing played; signed out, so an empty token
    // would go.
    m_fixture.shell.controller->switchUser(0);
    // New marks, as the streams of the first part would otherwise be counted again.
    const QList<int> again = playerMarks();
    page->onRowSelected(model->index(row, 0));
    // The unreadable track brings no message even with all users chosen: it is turned down without
    // asking for a user.
    QCOMPARE(m_pieces.shown, sends ? QStringList {ALL_USERS_TEXT} : QStringList());
    // The message is expected without a parent window, recorded as one null pointer.
    if (sends)
        QCOMPARE(m_pieces.parents, QList<QWidget*> {nullptr});
    for (const QJsonObject& sent : streamsSince(again, false))
        QCOMPARE(sent, QJsonObject());
}

// The gestures: a click on a playlist opens it, a double-click plays it; a
// charts album's play control plays it, a double-click opens its page;
// search results open or play by kind. Signed out, the token is empty.
void TestDeezerActions::playGestures()
{
    // Opened without signing in, so the streams below are expected with an empty token; a chosen
    // user keeps the message for all users away.
    DeezerWidget* widget = m_fixture.open();
    m_fixture.shell.controller->switchUser(3);
    Page* page = widget->state();
    QListView* playlists = page->form.playlistsListView;
    // The list must be on the page being shown, as the clicks below go to real positions inside
    // it.
    page->form.stackedWidgetContent->setCurrentWidget(page->form.myMusic);
    ServiceModels::replaceModel(playlists, page->createPlaylistsModel(deezerActionRows(R"([{"id":71},{"id":72}])")));
    // Row 1 is playlist 72. The second row is used so that a page acting on the first row by
    // default would be noticed.
    const QRect second = playlists->visualRect(playlists->model()->index(1, 0));
    QList<int> marks = playerMarks();
    QTest::mouseClick(playlists->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    QTRY_VERIFY_WITH_TIMEOUT(count("GET /2.0/playlist/72") >= 1, DEEZER_ACTIONS_WAIT_MS);
    // Waiting for the playlist's request first makes sure that the click has been handled before
    // its lack of a stream is checked.
    QCOMPARE(streamsSince(marks, false).first(), QJsonObject());
    // The marks from before the single click still serve, since that click was just shown to send
    // nothing to the first player.
    QTest::mouseDClick(playlists->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    const QJsonObject playlistPlayed {{"type", "deezer"}, {"streamData", QJsonObject {{"playlist", 72}, {"token", ""}}}};
    // Compared as JSON text, so a failure prints both documents. QJsonObject keeps its keys
    // sorted, so equal objects give equal text.
    for (const QJsonObject& sent : streamsSince(marks, true))
        QCOMPARE(QJsonDocument(sent).toJson(), QJsonDocument(playlistPlayed).toJson());

    // The charts album: play control and double-click.
    VariantTableModel* albums = page->createAlbumsModel(deezerActionRows(R"([{"id":500,"title":"Blue"}])"));
    page->chartsAlbumsGrid->setModel(albums);
    marks = playerMarks();
    // Emits the grid's signal directly, which tests what the page does with it and leaves out the
    // grid's own mouse handling.
    emit page->chartsAlbumsGrid->play(albums->index(0, 0));
    for (const QJsonObject& sent : streamsSince(marks, true))
        QCOMPARE(sent.value("streamData").toObject(), QJsonObject({{"album", 500}, {"token", ""}}));
    marks = playerMarks();
    emit page->chartsAlbumsGrid->doubleClicked(albums->index(0, 0));
    // Checked without waiting: the page changes while the signal is being handled, before any
    // album data could arrive.
    QCOMPARE(page->form.stackedWidgetContent->currentWidget(), page->form.albumPage);
    QCOMPARE(page->album->getId(), 500);
    QCOMPARE(streamsSince(marks, false).first(), QJsonObject());

    // Search results by kind.
    VariantTableModel* artists = page->createArtistsModel(deezerActionRows(R"([{"id":9}])"));
    // The model is not set on the search grid. The index carries its own model, and from that the
    // artist row here and the track row below can be told apart.
    emit page->searchGrid->doubleClicked(artists->index(0, 0));
    QCOMPARE(page->form.stackedWidgetContent->currentWidget(), page->form.artistPage);
    QCOMPARE(page->artist->getId(), 9);
    VariantTableModel* tracks = page->createTracksModel(deezerActionRows(R"([{"id":31,"readable":true}])"));
    marks = playerMarks();
    emit page->searchGrid->doubleClicked(tracks->index(0, 0));
    for (const QJsonObject& sent : streamsSince(marks, true))
        QCOMPARE(sent.value("streamData").toObject().value("ids").toArray(), QJsonArray({"deezer:31"}));
}

// The artist radio asks the room's first player's software revision: up to
// 18251 (and a player or room that tells none) only warns.
void TestDeezerActions::artistRadio_data()
{
    // The number is an index into m_nodes, not a revision; -1 stands for a room without players.
    QTest::addColumn<int>("first");
    QTest::addColumn<bool>("plays");
    // 18251 and 18252 lie on the two sides of the limit: the first must warn, the second must
    // play.
    QTest::newRow("2.3.18251") << 2 << false;
    QTest::newRow("2.3.18252") << 0 << true;
    QTest::newRow("2.3") << 3 << false;
    QTest::newRow("no node") << -1 << false;
}

void TestDeezerActions::artistRadio()
{
    QFETCH(int, first);
    QFETCH(bool, plays);
    Page* page = openSignedIn();
    QVERIFY(page);
    // Sets the shown artist's id without loading the artist page, as the radio needs nothing more.
    page->artist->id(9);
    Room* room = m_fixture.shell.controller->room();
    // Player 1, with revision 18300, stays second in the room. In the rows with an old first
    // player it shows that the first one decides for the whole room.
    if (first < 0)
        room->setNodes({});
    else
        room->setNodes({m_nodes[first], m_nodes[1]});
    const QList<int> marks = playerMarks();
    {
        ServiceTest::LogCapture log;
        emit page->form.artistRadioButton_2->clicked();
        if (plays) {
            // streamsSince() looks at players 0 and 1, which are the room's two players in the row
            // that plays; the other rows check their first player directly below.
            for (const QJsonObject& sent : streamsSince(marks, true))
                QCOMPARE(sent, QJsonObject({{"type", "deezer"},
                                            {"streamData", QJsonObject {{"artist", 9}, {"token", DEEZER_ACTIONS_TOKEN}}}}));
            QVERIFY(log.contains("final play data is"));
        } else {
            // An empty room is reported as revision 0.
            const int revision = first < 0 ? 0 : m_nodes[first]->softwareRevision();
            QVERIFY(log.contains(QStringLiteral("pellor firmware %1 is too old to play Deezer!").arg(revision)));
            if (first >= 0) {
                QVERIFY(settledStandIn(*m_standIns[first], m_nodes[first]));
                // init() cleared the records, so the total for this row can be compared with zero,
                // without a mark.
                QCOMPARE(m_standIns[first]->rpcCalls("loadStreamFromJSON").size(), 0);
            }
            QCOMPARE(m_standIns[1]->rpcCalls("loadStreamFromJSON").size(), 0);
        }
        for (const QString& line : log.all())
            QVERIFY2(!line.contains(DEEZER_ACTIONS_TOKEN), qPrintable(line));
    }
    QVERIFY(m_pieces.shown.isEmpty());
    // All users: the message when the players could play it.
    m_fixture.shell.controller->switchUser(0);
    emit page->form.artistRadioButton_2->clicked();
    // Where the player is too old no message comes, although all users are chosen: the warning
    // takes the place of the question for a user.
    QCOMPARE(m_pieces.shown, plays ? QStringList {ALL_USERS_TEXT} : QStringList());
}

// Each grid's menu entries: the favourite set or unset for the row's id, or
// the playlist dialog for the row.
void TestDeezerActions::menus_data()
{
    // The request column is either "dialog" or the expected method, path and, for a POST, body. A
    // DELETE carries the id in its query instead.
    QTest::addColumn<DeezerGridOf>("grid");
    QTest::addColumn<DeezerModelBuilder>("make");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("request");
    // Keeps a pointer to the page's member and reads it when the test runs, as no page exists yet
    // while the table is filled.
    const auto grid = [](GridView* Page::*member) { return DeezerGridOf([member](Page* p) { return p->*member; }); };
    QTest::newRow("my albums") << grid(&Page::favouriteAlbumsGrid) << builder(&Page::createAlbumsModel)
                               << "Remove from my albums" << "DELETE /2.0/user/me/albums?album_id=42";
    QTest::newRow("my artists") << grid(&Page::favouriteArtistsGrid) << builder(&Page::createArtistsModel)
                                << "Remove from my artists" << "DELETE /2.0/user/me/artists?artist_id=42";
    QTest::newRow("charts albums") << grid(&Page::chartsAlbumsGrid) << builder(&Page::createAlbumsModel)
                                   << "Add album to favourites" << "POST /2.0/user/me/albums album_id=42";
    QTest::newRow("charts artists") << grid(&Page::chartsArtistsGrid) << builder(&Page::createArtistsModel)
                                    << "Add artist to favourites" << "POST /2.0/user/me/artists artist_id=42";
    // Two rows share this grid, one for each entry of its menu; the search grid's track menu is
    // split in the same way below.
    QTest::newRow("charts tracks, favourite") << grid(&Page::chartsTracksGrid) << builder(&Page::createEditorialTracksModel)
                                              << "Add track to favourites" << "POST /2.0/user/me/tracks track_id=42";
    QTest::newRow("charts tracks, playlist") << grid(&Page::chartsTracksGrid) << builder(&Page::createEditorialTracksModel)
                                             << "Add track to a playlist..." << "dialog";
    QTest::newRow("search track") << grid(&Page::searchGrid) << builder(&Page::createTracksModel)
                                  << "Add track to favourites" << "POST /2.0/user/me/tracks track_id=42";
    QTest::newRow("search track, playlist") << grid(&Page::searchGrid) << builder(&Page::createTracksModel)
                                            << "Add track to a playlist..." << "dialog";
    QTest::newRow("search artist") << grid(&Page::searchGrid) << builder(&Page::createArtistsModel)
                                   << "Add artist to favourites" << "POST /2.0/user/me/artists artist_id=42";
    QTest::newRow("search album") << grid(&Page::searchGrid) << builder(&Page::createAlbumsModel)
                                  << "Add album to favourites" << "POST /2.0/user/me/albums album_id=42";
}

void TestDeezerActions::menus()
{
    QFETCH(DeezerGridOf, grid);
    QFETCH(DeezerModelBuilder, make);
    QFETCH(QString, entry);
    QFETCH(QString, request);
    Page* page = openSignedIn();
    QVERIFY(page);
    // Has both a title and a name, so that one row can serve albums, tracks and artists.
    VariantTableModel* model = make(page, deezerActionRows(R"([{"id":42,"title":"Forty-two","name":"Forty-two"}])"));
    // Control comes back with the menu still open, so it can be found as the active popup.
    emit grid(page)->contextMenuClick(QPoint(120, 130), model->index(0, 0));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    // A menu without a parent is not deleted along with a widget, so its lifetime has to be
    // managed elsewhere.
    QVERIFY(!menu->parent());
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == entry)
            chosen = action;
    }
    QVERIFY2(chosen, qPrintable(entry));
    chosen->trigger();
    menu->close();
    if (request == "dialog") {
        // The dialog is a window of its own, so it is looked for among the top-level widgets; its
        // header shows that the row's title was handed over.
        QVERIFY(DeezerPlaylistDialog::haveInstance());
        QLabel* header = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<DeezerPlaylistDialog*>(widget) && widget->isVisible())
                header = widget->findChild<QLabel*>("promptHeader");
        }
        QVERIFY(header);
        QCOMPARE(header->text(), QStringLiteral("Add track Forty-two to a playlist"));
        return;
    }
    // "METHOD path" or "METHOD path body".
    const QString method = request.section(' ', 0, 0);
    // "POST /2.0/user/me/albums album_id=42" splits into POST, the path and "album_id=42". For
    // "DELETE /2.0/user/me/albums?album_id=42" the id stays in the target and the body is empty.
    const QString target = request.section(' ', 1, 1);
    const QString body = request.section(' ', 2);
    QJsonObject seen;
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 for (const QJsonValue& v : m_fixture.deezer.web->log()) {
                                     const QJsonObject r = v.toObject();
                                     // Compares up to the question mark, since the path sent also
                                     // has the access token in its query.
                                     if (r.value("method") == method
                                         && r.value("path").toString().startsWith(target.section('?', 0, 0)))
                                         seen = r;
                                 }
                                 return !seen.isEmpty();
                             }()),
                             DEEZER_ACTIONS_WAIT_MS);
    const auto items = ServiceTest::queryItems(seen.value("path").toString());
    QVERIFY(items.contains({"access_token", DEEZER_ACTIONS_TOKEN}));
    // Looks for the pair among the query items, so their order does not matter:
    // "albums?album_id=42" gives the name album_id and the value 42.
    if (target.contains('?'))
        QVERIFY(items.contains({target.section('?', 1).section('=', 0, 0), target.section('=', 1)}));
    // For a DELETE this also makes sure that the body is empty.
    QCOMPARE(seen.value("body").toString(), body);
}

// A menu made at the first click keeps its entries and acts on the row of
// the latest click.
void TestDeezerActions::menuKeepsNoRow()
{
    Page* page = openSignedIn();
    QVERIFY(page);
    VariantTableModel* albums = page->createAlbumsModel(deezerActionRows(R"([{"id":61},{"id":62}])"));
    // The first pass opens the menu on album 61 and closes it unused; the second opens it on 62
    // and triggers the entry. A menu that remembered its first row would send 61.
    for (int row : {0, 1}) {
        emit page->chartsAlbumsGrid->contextMenuClick(QPoint(50, 50), albums->index(row, 0));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        // Must hold in the second pass too: opening the menu again may not add its entry a second
        // time.
        QCOMPARE(menu->actions().size(), 1);
        if (row == 0) {
            menu->close();
            continue;
        }
        menu->actions().first()->trigger();
        menu->close();
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture.deezer.web->log().size() > 0 && [&] {
        for (const QJsonValue& v : m_fixture.deezer.web->log()) {
            if (v.toObject().value("body") == "album_id=62")
                return true;
        }
        return false;
    }(), DEEZER_ACTIONS_WAIT_MS);
    // Album 62 has been seen by now. Settling lets a further request, for 61 or for 62 again,
    // reach the log before the count.
    settleDeezer();
    int albumSets = 0;
    // Adds 1 for each body that sets an album, whatever its id.
    for (const QJsonValue& v : m_fixture.deezer.web->log())
        albumSets += v.toObject().value("body").toString().startsWith("album_id=");
    QCOMPARE(albumSets, 1);
}

// The search menu is made anew from the row's kind; a radio row gets none.
void TestDeezerActions::searchMenuFollowsKind()
{
    Page* page = openSignedIn();
    QVERIFY(page);
    // Opens the menu for the model's first row and returns its texts, or an empty list when no
    // popup appears.
    const auto entries = [page](VariantTableModel* model) {
        emit page->searchGrid->contextMenuClick(QPoint(60, 60), model->index(0, 0));
        QStringList texts;
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                texts << action->text();
            // Without closing it, the menu would still be the active popup at the next call, and a
            // kind that has no menu would seem to have this one.
            menu->close();
        }
        return texts;
    };
    const QVariantList row = deezerActionRows(R"([{"id":8}])");
    QCOMPARE(entries(page->createTracksModel(row)),
             QStringList({"Add track to favourites", "Add track to a playlist..."}));
    QCOMPARE(entries(page->createAlbumsModel(row)), QStringList({"Add album to favourites"}));
    // Comes between kinds that do have a menu, so it shows both that the album menu is not reused
    // and that the artist menu still appears afterwards.
    QCOMPARE(entries(page->createRadioStationsModel(row)), QStringList());
    QCOMPARE(entries(page->createArtistsModel(row)), QStringList({"Add artist to favourites"}));
}

// The album and artist pages' buttons add the album and the artist shown.
void TestDeezerActions::favouriteButtons()
{
    Page* page = openSignedIn();
    QVERIFY(page);
    page->album->id(500);
    page->artist->id(9);
    emit page->form.addAlbumButton->clicked();
    emit page->form.addArtistButton_2->clicked();
    QStringList bodies;
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 // Rebuilt at each poll, since the log is read from its start
                                 // every time; otherwise the same request would be added twice.
                                 bodies.clear();
                                 for (const QJsonValue& v : m_fixture.deezer.web->log()) {
                                     if (v.toObject().value("method") == "POST")
                                         bodies << v.toObject().value("path").toString().section('?', 0, 0) + " "
                                                 + v.toObject().value("body").toString();
                                 }
                                 // The two requests may arrive in either order, so they are
                                 // sorted: "albums" comes before "artists".
                                 bodies.sort();
                                 return bodies.size() == 2;
                             }()),
                             DEEZER_ACTIONS_WAIT_MS);
    QCOMPARE(bodies, QStringList({"/2.0/user/me/albums album_id=500", "/2.0/user/me/artists artist_id=9"}));
}

// The answers to the favourite buttons: texts, a refresh or the sign-in.
void TestDeezerActions::favouriteAnswers_data()
{
    // "set" is the answer's outcome, "signedIn" the state of the page when it arrives; the other
    // columns are what the page should then show and do.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("set");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("albumText");
    QTest::addColumn<QString>("artistText");
    QTest::addColumn<bool>("refreshes");
    QTest::addColumn<bool>("asksSignIn");
    const QString unchanged = QStringLiteral("Add to my favourites");
    // An album answer refreshes in all three rows; the artist and track rows refresh only after
    // success while signed in. The sign-in is asked for in just the three signed-out rows.
    QTest::newRow("album added") << "album" << true << true << "Added!" << unchanged << true << false;
    QTest::newRow("album failed") << "album" << false << true << "Failed to Add" << unchanged << true << false;
    QTest::newRow("album signed out") << "album" << true << false << unchanged << unchanged << true << true;
    QTest::newRow("artist added") << "artist" << true << true << unchanged << "Added!" << true << false;
    // A failed artist answer has a text of its own, unlike the album's "Failed to Add".
    QTest::newRow("artist failed") << "artist" << false << true << unchanged << "Already Added" << false << false;
    QTest::newRow("artist signed out") << "artist" << true << false << unchanged << unchanged << false << true;
    QTest::newRow("track added") << "track" << true << true << unchanged << unchanged << true << false;
    QTest::newRow("track failed") << "track" << false << true << unchanged << unchanged << false << false;
    QTest::newRow("track signed out") << "track" << false << false << unchanged << unchanged << false << true;
}

void TestDeezerActions::favouriteAnswers()
{
    QFETCH(QString, kind);
    QFETCH(bool, set);
    QFETCH(bool, signedIn);
    QFETCH(QString, albumText);
    QFETCH(QString, artistText);
    QFETCH(bool, refreshes);
    QFETCH(bool, asksSignIn);
    Page* page = signedIn ? openSignedIn() : m_fixture.open()->state();
    QVERIFY(page);
    int signIns = 0;
    // Put in after the page has opened, so that just the sign-ins asked for by the answer below
    // are counted.
    DeezerWidget::setSignInRunner([&signIns](DeezerWidget*) {
        ++signIns;
        return false;
    });
    // Given a known text first, so that a button which the answer should leave alone can be
    // checked as well.
    page->form.addAlbumButton->setText("Add to my favourites");
    page->form.addArtistButton_2->setText("Add to my favourites");
    // Opening the page asks for the editorial itself. Those requests must be in the log before the
    // count, or they would look like a refresh.
    settleDeezer();
    const int before = count("GET /2.0/editorial");
    DeezerController* deezer = DeezerController::instance();
    // Emits the controller's answer directly, so no favourite request is needed and failure is as
    // easy to bring about as success.
    if (kind == "album")
        emit deezer->favouriteAlbumSet(set);
    else if (kind == "artist")
        emit deezer->favouriteArtistSet(set);
    else
        emit deezer->favouriteTrackSet(set);
    QCOMPARE(page->form.addAlbumButton->text(), albumText);
    QCOMPARE(page->form.addArtistButton_2->text(), artistText);
    QCOMPARE(signIns, asksSignIn ? 1 : 0);
    if (refreshes) {
        QTRY_VERIFY_WITH_TIMEOUT(count("GET /2.0/editorial") > before, DEEZER_ACTIONS_WAIT_MS);
    } else {
        // No refresh can only be shown once the requests sent so far have arrived; then the count
        // must be unchanged.
        settleDeezer();
        QCOMPARE(count("GET /2.0/editorial"), before);
    }
}

// New, deleted and shortened playlists: an empty name sends nothing; the
// name goes whole and the answer refreshes; deleting and removing need a
// current row, and ask nothing.
void TestDeezerActions::playlistEdits()
{
    Page* page = openSignedIn();
    QVERIFY(page);
    // The user's playlists and the first one's tracks, filled once.
    QListView* playlists = page->form.playlistsListView;
    QListView* tracks = page->form.playlistTracksList;
    // Both lists fill from the web answers set in init(). Waiting for them keeps a late answer
    // from replacing a model and losing the current row set below.
    QTRY_VERIFY_WITH_TIMEOUT(playlists->model() && playlists->model()->rowCount() == 2, DEEZER_ACTIONS_WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(tracks->model() && tracks->model()->rowCount() == 2, DEEZER_ACTIONS_WAIT_MS);
    settleDeezer();

    // Without current rows: warnings only.
    QAction* deletePlaylist = ActionManager::instance()->get(DeezerAction::DELETEPLAYLIST);
    QAction* removeTrack = ActionManager::instance()->get(DeezerAction::PLAYLIST_DELETETRACK);
    QVERIFY(deletePlaylist && removeTrack);
    QCOMPARE(removeTrack->text(), QStringLiteral("Remove Track"));
    QVERIFY(tracks->actions().contains(removeTrack));
    // The condition for the next block: with no current row, both actions may only warn.
    QVERIFY(!playlists->currentIndex().isValid() && !tracks->currentIndex().isValid());
    {
        ServiceTest::LogCapture log;
        deletePlaylist->trigger();
        removeTrack->trigger();
        QVERIFY(log.contains("DeezerWidget::onDeletePlaylist: no playlist chosen"));
        QVERIFY(log.contains("DeezerWidget::removeTrackFromPlaylist: no track chosen"));
    }
    // Called otherwise than by the action: nothing.
    playlists->setCurrentIndex(playlists->model()->index(1, 0));
    tracks->setCurrentIndex(tracks->model()->index(0, 0));
    page->onDeletePlaylist();
    page->removeTrackFromPlaylist();
    settleDeezer();
    QCOMPARE(m_fixture.deezer.targets().filter(QRegularExpression("^DELETE ")), QStringList());

    playlists->setCurrentIndex(playlists->model()->index(1, 0));
    tracks->setCurrentIndex(tracks->model()->index(0, 0));
    deletePlaylist->trigger();
    removeTrack->trigger();
    // The track is removed from playlist 71, whose tracks are on show, although 72 is the current
    // row of the playlists.
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.deezer.targets().filter(QRegularExpression("^DELETE ")),
                              QStringList({"DELETE /2.0/playlist/71/tracks", "DELETE /2.0/playlist/72"}),
                              DEEZER_ACTIONS_WAIT_MS);
    // The targets come without a query, so the full requests are searched for the song's id; the
    // question mark at the end picks the form with a query.
    QVERIFY(ServiceTest::queryItems(m_fixture.deezer.requests().filter("DELETE /2.0/playlist/71/tracks?").first())
                .contains({"songs", "31"}));

    // A new playlist: an empty name sends nothing; a name goes whole, and
    // its answer refreshes the page.
    page->form.playlistName->clear();
    emit page->form.commitNewPlaylist->clicked();
    settleDeezer();
    QCOMPARE(count("POST /2.0/user/me/playlists"), 0);
    // Taken after settling, so that only a request caused by the new playlist can raise it.
    const int refreshes = count("GET /2.0/editorial");
    page->form.playlistName->setText("A b&c");
    emit page->form.commitNewPlaylist->clicked();
    // The field is emptied at once, without waiting for the web answer.
    QVERIFY(page->form.playlistName->text().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(count("POST /2.0/user/me/playlists"), 1, DEEZER_ACTIONS_WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(count("GET /2.0/editorial") > refreshes, DEEZER_ACTIONS_WAIT_MS);
    for (const QJsonValue& v : m_fixture.deezer.web->log()) {
        // The space becomes %20 and the ampersand %26. Sent as it is, the ampersand would end the
        // title after "A b" in a form body.
        if (v.toObject().value("method") == "POST")
            QCOMPARE(v.toObject().value("body").toString(), QStringLiteral("title=A%20b%26c"));
    }
}

// The add-to-playlist actions: signed out they ask for the sign-in and stop
// when it is refused; the three tied to no list have no track and only warn;
// the others open the dialog for the list's current row, whose playlists
// go with it.
void TestDeezerActions::addActions()
{
    DeezerWidget* widget = m_fixture.open();
    Page* page = widget->state();
    int signIns = 0;
    // Counts and refuses. It stays in force for the signed-in part below, where the count must
    // remain 0.
    DeezerWidget::setSignInRunner([&signIns](DeezerWidget*) {
        ++signIns;
        return false;
    });
    QAction* albumAdd = ActionManager::instance()->get(DeezerAction::ALBUM_ADDTOPLAYLIST);
    QVERIFY(albumAdd);
    QCOMPARE(albumAdd->text(), QStringLiteral("Add to an existing Playlist.."));
    QVERIFY(page->form.albumTrackList->actions().contains(albumAdd));
    QCOMPARE(page->form.albumTrackList->cursor().shape(), Qt::PointingHandCursor);
    {
        ServiceTest::LogCapture log;
        albumAdd->trigger();
        QVERIFY(log.contains("DeezerWidget::onRowSelected: not logged in"));
    }
    QCOMPARE(signIns, 1);
    QVERIFY(!DeezerPlaylistDialog::haveInstance());
    // The signed-out page is closed before another is opened; the old page pointer is not used
    // again.
    m_fixture.close();

    page = openSignedIn();
    QVERIFY(page);
    signIns = 0;
    for (const QString& name : {DeezerAction::CHARTS_ADDTOPLAYLIST, DeezerAction::USERS_ADDTOPLAYLIST,
                                DeezerAction::MYTOPTRACKS_ADDTOPLAYLIST}) {
        // A new capture for each name, so that the warning of one action cannot pass for that of
        // the next.
        ServiceTest::LogCapture log;
        ActionManager::instance()->get(name)->trigger();
        QVERIFY2(log.contains("DeezerWidget::onAddToPlaylist: no track chosen"), qPrintable(name));
        QVERIFY(!DeezerPlaylistDialog::haveInstance());
    }
    // Gives the list a single track with a known title, which the dialog's header must then show.
    ServiceModels::replaceModel(page->form.playlistTracksList,
                                page->createTracksModel(deezerActionRows(R"([{"id":31,"title":"Thirty-one"}])")));
    page->form.playlistTracksList->setCurrentIndex(page->form.playlistTracksList->model()->index(0, 0));
    ActionManager::instance()->get(DeezerAction::PLAYLIST_ADDTOPLAYLIST)->trigger();
    QCOMPARE(signIns, 0);
    DeezerPlaylistDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<DeezerPlaylistDialog*>(w); found && found->isVisible())
            dialog = found;
    }
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLabel*>("promptHeader")->text(), QStringLiteral("Add track Thirty-one to a playlist"));
    // A QPointer turns null when its object is deleted, which lets the last check see that the
    // model went with the dialog.
    QPointer<QAbstractItemModel> playlists = dialog->findChild<QListView*>("listView")->model();
    QVERIFY(playlists);
    dialog->close();
    // Carries out the deletion that closing the dialog leaves pending; the two checks below depend
    // on it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!DeezerPlaylistDialog::haveInstance());
    QVERIFY(!playlists);
}

// The class with Q_OBJECT is declared in a source file, so its generated moc code has to be
// included at the end, after the declaration.
ORVANE_GUI_TEST_MAIN(TestDeezerActions)
#include "tst_deezeractions.moc"
