#include "TestMain.h"

#include "../model/StandInNode.h"
#include "LibraryRoomFixture.h"
#include "ProxyTestRows.h"

#include "AlbumTracksController.h"
#include "AlbumsController.h"
#include "ArtistTracksController.h"
#include "ArtistsController.h"
#include "BaseProxyModel.h"
#include "ClientDb.h"
#include "DCController.h"
#include "DatabasePaths.h"
#include "DbReplicationClient.h"
#include "GreedyQueryModel.h"
#include "ItemRoles.h"
#include "NodeFactory.h"
#include "PlaylistController.h"
#include "QueueController.h"
#include "QueuePopUp.h"
#include "QueueProxyModel.h"
#include "ReplicationSettings.h"
#include "Room.h"
#include "Settings.h"
#include "TrackListModel.h"
#include "TracksController.h"
#include "TracksProxyModel.h"
#include "services/ServiceSettings.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

namespace {

// Playlist 501 of user 1 and then user 2 (only the first owner may change
// it), with ten of the library's tracks (30 to 39).
const int PLAYLIST = 501;
const char* const LIBRARY_CONTROLLERS_ROWS = R"py(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("INSERT INTO playlist (id, name, type, source, tag) VALUES (501, 'Road trip', 'user', 1, 'a')")
db.execute("INSERT INTO user_playlists (user, playlist) VALUES (1, 501)")
db.execute("INSERT INTO user_playlists (user, playlist) VALUES (2, 501)")
for i in range(10):
    db.execute("INSERT INTO playlist_track_list (playlist_id, track_id, position) VALUES (501, ?, ?)", (30 + i, i))
db.commit()
)py";

// The requests of the library pages that reach a player.
const QStringList PLAY_METHODS {"loadAlbumToPos", "loadPlaylistToPos", "addTrackListToQueue", "loadTracklist",
                                "loadTrack", "selectTrack", "selectTrackAtIndex", "removeFromTrackList",
                                "clear", "moveQTracksAfter"};

// "method [params]" for a request.
QString callText(const QString& method, const QJsonArray& params)
{
    return method + ' ' + QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact));
}

QJsonArray idsOf(const QString& joined)
{
    QJsonArray ids;
    for (const QString& id : joined.split(',', Qt::SkipEmptyParts))
        ids << id.toInt();
    return ids;
}

}

// The library pages' controllers against a master stand-in holding a
// generated library, replicated into the client's replica, and a room of
// two player stand-ins found through the node registry; the real library
// controller and queue pop-up.
class TestLibraryControllers : public LibraryRoomFixture
{
    Q_OBJECT

    // The same for the rows of the library, which the tests do not change:
    // each question is asked once (a python start is slow on a loaded
    // machine).
    QHash<QString, QString> m_libraryAnswers;
    QString libraryQuery(const QString& sql, const QStringList& arguments = {})
    {
        const QString key = sql + '\n' + arguments.join('\n');
        if (!m_libraryAnswers.contains(key))
            m_libraryAnswers.insert(key, query(sql, arguments));
        return m_libraryAnswers.value(key);
    }

    QString mask() const { return QString::number(m_db->sourceMask()); }

    // The requests of the pages that a player saw from event index from on.
    static QStringList playCalls(LocalPellor& standIn, int from)
    {
        QStringList calls;
        const QList<QJsonObject> events = standIn.events();
        for (int i = from; i < events.size(); ++i) {
            const QJsonObject& e = events.at(i);
            if (e.value("event") == "rpc" && PLAY_METHODS.contains(e.value("method").toString()))
                calls << callText(e.value("method").toString(), e.value("params").toArray());
        }
        return calls;
    }

    // Both players got exactly these requests, in this order, since the
    // event indexes given.
    bool bothGot(const QStringList& expected, int fromFirst, int fromSecond)
    {
        for (auto [standIn, from] : {std::make_pair(m_first.get(), fromFirst),
                                     std::make_pair(m_second.get(), fromSecond)}) {
            LocalPellor& player = *standIn;
            if (!QTest::qWaitFor([&] { return playCalls(player, from).size() >= expected.size(); }, 10000)
                || !settled(player)) {
                qWarning() << "player saw" << playCalls(player, from) << "expected" << expected;
                return false;
            }
            if (playCalls(player, from) != expected) {
                qWarning() << "player saw" << playCalls(player, from) << "expected" << expected;
                return false;
            }
        }
        return true;
    }

    // A round trip to the stand-in: nothing sent before is still on its way.
    bool settled(LocalPellor& standIn)
    {
        QSharedPointer<Node> node = &standIn == m_first.get()    ? m_firstNode
                                    : &standIn == m_second.get() ? m_secondNode
                                                                 : m_master;
        return settledStandIn(standIn, node);
    }

    // A player found by the node registry as an announcement makes it.
    QSharedPointer<Node> registeredPlayer(std::unique_ptr<LocalPellor>& standIn, const QString& name)
    {
        standIn.reset(new LocalPellor({"--name", name, "--library", m_masterPath}));
        if (!standIn->isReady())
            return {};
        NodeFactory::instance()->receivedNode(standIn->announcement({"source"}));
        const QUuid id(standIn->uuid());
        QSharedPointer<Node> node;
        const bool connected = QTest::qWaitFor(
            [&] {
                node = NodeFactory::instance()->getNode(id);
                return node && node->isConnected();
            },
            20000);
        return connected ? node : QSharedPointer<Node>();
    }

    // The pop-up's choice for the index: codes 0-3 are "Play Now", "Play
    // Next", "Add to end of Queue" and "Replace Queue".
    void choose(const QModelIndex& index, bool playAll, int code)
    {
        static const char* const choices[] = {"playNow", "playNext", "playLater", "replaceQueue"};
        QPointer<QueuePopUp> popUp = new QueuePopUp(index, m_controller.get(), playAll);
        QVERIFY(QMetaObject::invokeMethod(popUp.data(), choices[code]));
        delete popUp.data();
    }

    template <typename Controller>
    Controller* current()
    {
        return qobject_cast<Controller*>(m_controller->currentViewController());
    }

    QModelIndex rowWith(QAbstractItemModel* model, int role, const QVariant& value)
    {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 1).data(role).toString() == value.toString())
                return model->index(row, 1);
        }
        return QModelIndex();
    }

    void setQueues(const QString& entries)
    {
        QVERIFY(m_first->commandDone("tracklist " + entries));
        QVERIFY(m_second->commandDone("tracklist " + entries));
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void albumPlays_data();
    void albumPlays();
    void artistPlays_data();
    void artistPlays();
    void trackPlays_data();
    void trackPlays();
    void selections();
    void playAll_data();
    void playAll();
    void sortsAndSearch();
    void sourceMaskRebuildsArtists();
    void playlistDeletes();
    void deleteRights();
    void deleteWithoutMaster();
    void queue();
    void queueMoves();
    void queueOfUnknownNode();
};

void TestLibraryControllers::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(startLibrary({"--tracks", "300", "--albums", "30", "--artists", "25", "--genres", "2", "--sources", "2",
                          "--high-source", "0", "--users", "2", "--streamed", "0", "--playlists", "0"},
                         LIBRARY_CONTROLLERS_ROWS));

    m_firstNode = registeredPlayer(m_first, "Kitchen");
    m_secondNode = registeredPlayer(m_second, "Kitchen 2");
    QVERIFY(m_firstNode && m_secondNode);
    startController();
    QCOMPARE(m_controller->currentUser(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_db->sourceMask(), qint64(6), 10000);
}

void TestLibraryControllers::cleanupTestCase()
{
    // No request of the whole run had parameters the master or a player
    // would refuse.
    const QString refused = refusedRequest();
    QVERIFY2(refused.isEmpty(), qPrintable(refused));
    stop();
}

void TestLibraryControllers::init()
{
    m_controller->search(QString());
    setQueues("[\"internal:1\", \"internal:2\", \"internal:3\"]");
}

// The albums page through the pop-up: the album of the row at each code.
void TestLibraryControllers::albumPlays_data()
{
    QTest::addColumn<int>("code");
    for (int code = 0; code < 4; ++code)
        QTest::addRow("code %d", code) << code;
}

void TestLibraryControllers::albumPlays()
{
    QFETCH(int, code);
    m_controller->showAlbums();
    QAbstractItemModel* albums = m_controller->currentViewController()->model();
    QVERIFY(albums && albums->rowCount() > 3);
    const QModelIndex row = albums->index(3, 1);
    const int album = row.data(ItemRoles::IdRole).toInt();
    const int fromFirst = m_first->events().size(), fromSecond = m_second->events().size();
    choose(row, false, code);
    QVERIFY(bothGot({callText("loadAlbumToPos", {album, code})}, fromFirst, fromSecond));
}

// The artists pages: the artist's tracks in the page's role within the
// source mask, queued at codes 0-2 and played as a list for "Replace Queue".
void TestLibraryControllers::artistPlays_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("code");
    for (int role = 0; role < 3; ++role) {
        for (int code = 0; code < 4; ++code)
            QTest::addRow("role %d code %d", role, code) << role << code;
    }
}

void TestLibraryControllers::artistPlays()
{
    QFETCH(int, role);
    QFETCH(int, code);
    static const QStringList columns {"performer", "conductor", "composer"};
    m_controller->innerShowArtists(ArtistRole(role));
    QAbstractItemModel* artists = m_controller->currentViewController()->model();
    QVERIFY(artists && artists->rowCount() > 0);
    const QModelIndex row = artists->index(0, 1);
    const int artist = row.data(ItemRoles::IdRole).toInt();
    const QJsonArray tracks = idsOf(libraryQuery(QStringLiteral("SELECT id FROM track WHERE %1=? AND sourceMask&?")
                                              .arg(columns.at(role)),
                                          {QString::number(artist), mask()}));
    QVERIFY(!tracks.isEmpty());
    const int fromFirst = m_first->events().size(), fromSecond = m_second->events().size();
    choose(row, false, code);
    const QString expected = code == 3 ? callText("loadTracklist", QJsonArray() << QJsonValue(tracks))
                                       : callText("addTrackListToQueue", {tracks, code});
    QVERIFY(bothGot({expected}, fromFirst, fromSecond));
}

// A track of each track list: queued alone at codes 0-2; "Replace Queue"
// loads it and makes it current.
void TestLibraryControllers::trackPlays_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("code");
    for (const char* page : {"tracks", "album", "artist", "playlist"}) {
        for (int code = 0; code < 4; ++code)
            QTest::addRow("%s code %d", page, code) << QString(page) << code;
    }
}

void TestLibraryControllers::trackPlays()
{
    QFETCH(QString, page);
    QFETCH(int, code);
    if (page == "tracks") {
        m_controller->showTracks();
    } else if (page == "album") {
        m_controller->showAlbum(libraryQuery("SELECT album FROM track WHERE album IN (SELECT id FROM album) "
                                      "GROUP BY album HAVING count(*) > 2 LIMIT 1")
                                    .toInt());
    } else if (page == "artist") {
        m_controller->setController(new ArtistTracksController(
            m_controller.get(),
            libraryQuery("SELECT performer FROM track WHERE sourceMask&? AND performer IS NOT NULL "
                  "GROUP BY performer HAVING count(*) > 2 LIMIT 1",
                  {mask()})
                .toInt(),
            Performer));
    } else {
        m_controller->showPlaylist(PLAYLIST, "Road trip");
    }
    QAbstractItemModel* tracks = m_controller->currentViewController()->model();
    QVERIFY(tracks && tracks->rowCount() > 2);
    const QModelIndex row = tracks->index(2, 1);
    const int track = row.data(ItemRoles::IdRole).toInt();
    QVERIFY(track > 0);
    const int fromFirst = m_first->events().size(), fromSecond = m_second->events().size();
    choose(row, false, code);
    const QStringList expected = code == 3
        ? QStringList {callText("loadTrack", {track}), callText("selectTrack", {track})}
        : QStringList {callText("addTrackListToQueue", {QJsonArray {track}, code})};
    QVERIFY(bothGot(expected, fromFirst, fromSecond));
}

// The context menu's choices on several rows: albums and artists play the
// first (lowest row's) item only; track lists queue every id as it is.
void TestLibraryControllers::selections()
{
    m_controller->showAlbums();
    QAbstractItemModel* albums = m_controller->currentViewController()->model();
    QVariantList ids;
    for (int row : {2, 4, 7})
        ids << albums->index(row, 0).data().toInt();
    int fromFirst = m_first->events().size(), fromSecond = m_second->events().size();
    m_controller->currentViewController()->onPlaySelection(ids, 1);
    QVERIFY(bothGot({callText("loadAlbumToPos", {ids.first().toInt(), 1})}, fromFirst, fromSecond));

    m_controller->showComposers();
    QAbstractItemModel* composers = m_controller->currentViewController()->model();
    const int first = composers->index(0, 0).data().toInt();
    const QJsonArray tracks
        = idsOf(libraryQuery("SELECT id FROM track WHERE composer=? AND sourceMask&?", {QString::number(first), mask()}));
    fromFirst = m_first->events().size(), fromSecond = m_second->events().size();
    m_controller->currentViewController()->onPlaySelection({first, composers->index(1, 0).data().toInt()}, 3);
    QVERIFY(bothGot({callText("addTrackListToQueue", {tracks, 3})}, fromFirst, fromSecond));

    // A track the replica does not know goes to the room all the same.
    m_controller->showTracks();
    fromFirst = m_first->events().size(), fromSecond = m_second->events().size();
    m_controller->currentViewController()->onPlaySelection({5, 999999, 3}, 2);
    QVERIFY(bothGot({callText("addTrackListToQueue", {QJsonArray {5, 999999, 3}, 2})}, fromFirst, fromSecond));
}

// Play-all through the pop-up: an artist's album group plays the whole
// album, other artists' tracks included; a playlist's cover the playlist;
// the tracks page's footer the tracks the search shows, in view order.
void TestLibraryControllers::playAll_data()
{
    QTest::addColumn<int>("code");
    for (int code = 0; code < 4; ++code)
        QTest::addRow("code %d", code) << code;
}

void TestLibraryControllers::playAll()
{
    QFETCH(int, code);
    // An album with tracks of more than one performer, and one of them.
    const QStringList pair
        = libraryQuery("SELECT performer || ':' || album FROM track WHERE sourceMask&? AND performer IS NOT NULL AND "
                "album IN (SELECT album FROM track GROUP BY album HAVING count(DISTINCT performer) > 1) LIMIT 1",
                {mask()})
              .split(':');
    QCOMPARE(pair.size(), 2);
    const int artist = pair.at(0).toInt(), album = pair.at(1).toInt();
    QVERIFY(libraryQuery("SELECT count(*) FROM track WHERE album=? AND (performer IS NULL OR performer<>?)",
                  {QString::number(album), QString::number(artist)})
                .toInt()
            > 0);
    m_controller->setController(new ArtistTracksController(m_controller.get(), artist, Performer));
    const QModelIndex group = rowWith(m_controller->currentViewController()->model(), ItemRoles::GroupRole, album);
    QVERIFY(group.isValid());
    int fromFirst = m_first->events().size(), fromSecond = m_second->events().size();
    choose(group, true, code);
    QVERIFY(bothGot({callText("loadAlbumToPos", {album, code})}, fromFirst, fromSecond));

    m_controller->showPlaylist(PLAYLIST, "Road trip");
    fromFirst = m_first->events().size(), fromSecond = m_second->events().size();
    choose(m_controller->currentViewController()->model()->index(4, 1), true, code);
    QVERIFY(bothGot({callText("loadPlaylistToPos", {PLAYLIST, code})}, fromFirst, fromSecond));

    m_controller->search("e");
    m_controller->showTracks();
    auto* tracks = qobject_cast<TracksProxyModel*>(m_controller->currentViewController()->model());
    QVERIFY(tracks);
    QCOMPARE(tracks->searchTerm(), QString("e"));
    QVERIFY(tracks->rowCount() > 0);
    QVERIFY(tracks->rowCount() < m_db->tracksModel()->rowCount());
    QJsonArray shown;
    for (int row = 0; row < tracks->rowCount(); ++row)
        shown << tracks->index(row, 0).data().toInt();
    fromFirst = m_first->events().size(), fromSecond = m_second->events().size();
    choose(QModelIndex(), true, code);
    QVERIFY(bothGot({callText("addTrackListToQueue", {shown, code})}, fromFirst, fromSecond));
}

// Albums by title, album tracks by their position, artist tracks as the
// query gives them; opening an artist clears the search, opening an album
// keeps it and filters the album's tracks with it.
void TestLibraryControllers::sortsAndSearch()
{
    m_controller->showAlbums();
    QAbstractItemModel* albums = m_controller->currentViewController()->model();
    QCOMPARE(qobject_cast<QSortFilterProxyModel*>(albums)->sortColumn(), 1);

    const int artist = libraryQuery("SELECT performer FROM track WHERE sourceMask&? AND performer IS NOT NULL "
                             "GROUP BY performer HAVING count(*) > 3 LIMIT 1",
                             {mask()})
                           .toInt();
    m_controller->setController(new ArtistTracksController(m_controller.get(), artist, Performer));
    auto* artistTracks = qobject_cast<QSortFilterProxyModel*>(m_controller->currentViewController()->model());
    QCOMPARE(artistTracks->sortColumn(), -1);
    QCOMPARE(columnOf(artistTracks, 0), columnOf(artistTracks->sourceModel(), 0));
    QCOMPARE(qobject_cast<ArtistTracksController*>(m_controller->currentViewController())->role(), Performer);

    // Opening an album: the stored search stays and filters its tracks.
    m_controller->search(QString());
    m_controller->showAlbums();
    const int albumId = m_controller->currentViewController()->model()->index(0, 0).data().toInt();
    const QString title = libraryQuery("SELECT title FROM track WHERE album=? ORDER BY position LIMIT 1",
                                {QString::number(albumId)});
    QVERIFY(!title.isEmpty());
    // The grid keeps an album one of whose track titles holds the text.
    m_controller->search(title);
    const QModelIndex album = rowWith(m_controller->currentViewController()->model(), ItemRoles::IdRole, albumId);
    QVERIFY(album.isValid());
    m_controller->currentViewController()->onDoubleClicked(album);
    auto* albumPage = current<AlbumTracksController>();
    QVERIFY(albumPage);
    QCOMPARE(albumPage->albumId(), albumId);
    auto* albumTracks = qobject_cast<BaseProxyModel*>(albumPage->model());
    QCOMPARE(albumTracks->searchTerm(), title);
    QCOMPARE(albumTracks->sortColumn(), 6);
    QVERIFY(albumTracks->rowCount() >= 1);
    for (int row = 0; row < albumTracks->rowCount(); ++row)
        QVERIFY(albumTracks->index(row, 1).data().toString().contains(title, Qt::CaseInsensitive));
    m_controller->search(QString());
    QVERIFY(albumTracks->rowCount() > 1);
    for (int row = 1; row < albumTracks->rowCount(); ++row)
        QVERIFY(albumTracks->index(row - 1, 6).data().toInt() <= albumTracks->index(row, 6).data().toInt());

    // Opening an artist: the search is cleared, on this page and the next.
    m_controller->showArtists();
    m_controller->search("a");
    QVERIFY(m_controller->currentViewController()->model()->rowCount() > 0);
    m_controller->currentViewController()->onDoubleClicked(m_controller->currentViewController()->model()->index(0, 1));
    auto* artistPage = current<ArtistTracksController>();
    QVERIFY(artistPage);
    QVERIFY(artistPage->artistId() > 0);
    QCOMPARE(qobject_cast<BaseProxyModel*>(artistPage->model())->searchTerm(), QString());
    m_controller->showTracks();
    QCOMPARE(qobject_cast<BaseProxyModel*>(m_controller->currentViewController()->model())->searchTerm(), QString());
}

// A change of the visible libraries reads the artists again; the old
// model goes later, once the proxy has the new one.
void TestLibraryControllers::sourceMaskRebuildsArtists()
{
    m_controller->showConductors();
    auto* proxy = qobject_cast<QSortFilterProxyModel*>(m_controller->currentViewController()->model());
    QAbstractItemModelTester tester(proxy);
    QPointer<QAbstractItemModel> old = proxy->sourceModel();
    QVERIFY(old);
    const int rows = proxy->rowCount();
    emit m_controller->sourceMaskChanged();
    QVERIFY(proxy->sourceModel() != old.data());
    QCOMPARE(proxy->sourceModel()->parent(), m_controller->currentViewController());
    QVERIFY(old);
    QCOMPARE(proxy->rowCount(), rows);
    QTRY_VERIFY(!old);
}

// Deleting rows 2 and 5 (the shell calls the highest first) asks the
// master for the entry at row 5's position, then row 2's; the list reloads
// as the master has it.
void TestLibraryControllers::playlistDeletes()
{
    QVERIFY(m_masterStandIn->commandDone(
        QStringLiteral("sql DELETE FROM playlist_track_list WHERE playlist_id=%1").arg(PLAYLIST)));
    for (int i = 0; i < 8; ++i)
        QVERIFY(m_masterStandIn->commandDone(QStringLiteral("sql INSERT INTO playlist_track_list (playlist_id, "
                                                            "track_id, position) VALUES (%1, %2, %3)")
                                                 .arg(PLAYLIST)
                                                 .arg(20 + i)
                                                 .arg(i)));
    QVERIFY(m_masterStandIn->commandDone("commit"));
    m_controller->showPlaylist(PLAYLIST, "Road trip");
    auto* page = current<PlaylistController>();
    QVERIFY(page);
    QAbstractItemModel* entries = page->model();
    QTRY_COMPARE_WITH_TIMEOUT(columnOf(entries, 0),
                              QVariantList({20, 21, 22, 23, 24, 25, 26, 27}), 30000);
    const int from = m_masterStandIn->events().size();
    QVERIFY(page->canDeleteIndex(entries->index(5, 1)));
    QVERIFY(page->confirmDelete({entries->index(2, 1), entries->index(5, 1)}));
    page->deleteIndex(entries->index(5, 1));
    page->deleteIndex(entries->index(2, 1));
    QTRY_COMPARE_WITH_TIMEOUT(OrvaneTest::rpcCalls(*m_masterStandIn, "removeFromPlaylist", from).size(), 2, 10000);
    const QList<QJsonObject> calls = OrvaneTest::rpcCalls(*m_masterStandIn, "removeFromPlaylist", from);
    QCOMPARE(calls.at(0).value("params").toArray(), QJsonArray({PLAYLIST, 5}));
    QCOMPARE(calls.at(1).value("params").toArray(), QJsonArray({PLAYLIST, 2}));
    QTRY_COMPARE_WITH_TIMEOUT(columnOf(entries, 0), QVariantList({20, 21, 23, 24, 26, 27}), 30000);
    QCOMPARE(query("SELECT track_id FROM playlist_track_list WHERE playlist_id=? ORDER BY position",
                   {QString::number(PLAYLIST)}),
             QString("20,21,23,24,26,27"));
}

// Delete is offered to the playlist's first owner only, never to all users.
void TestLibraryControllers::deleteRights()
{
    m_controller->showPlaylist(PLAYLIST, "Road trip");
    QPointer<PlaylistController> page = current<PlaylistController>();
    QVERIFY(page);
    const QModelIndex row = page->model()->index(0, 1);
    QVERIFY(page->canDeleteIndex(row));
    for (int user : {2, 0}) {
        m_controller->switchUser(user);
        QCOMPARE(m_controller->currentUser(), user);
        QVERIFY(page);
        QVERIFY(!page->canDeleteIndex(row));
    }
    m_controller->switchUser(1);
    QTRY_COMPARE_WITH_TIMEOUT(m_db->sourceMask(), qint64(6), 10000);
}

// Without a master nothing is sent and nothing breaks.
void TestLibraryControllers::deleteWithoutMaster()
{
    DCController alone;
    alone.setDatabase(m_db.get());
    alone.showPlaylist(PLAYLIST, "Road trip");
    auto* page = qobject_cast<PlaylistController*>(alone.currentViewController());
    QVERIFY(page);
    QVERIFY(page->model()->rowCount() > 0);
    const int from = m_masterStandIn->events().size();
    QTest::ignoreMessage(QtWarningMsg, "PlaylistController::deleteIndex: no master");
    page->deleteIndex(page->model()->index(0, 1));
    QVERIFY(settled(*m_masterStandIn));
    QCOMPARE(OrvaneTest::rpcCalls(*m_masterStandIn, "removeFromPlaylist", from).size(), 0);
}

// The queue page over [internal:12, we7:99, internal:7, internal:999999]:
// three rows, the unknown track's empty; each row acts on its own entry.
void TestLibraryControllers::queue()
{
    setQueues("[\"internal:12\", \"we7:99\", \"internal:7\", \"internal:999999\"]");
    m_controller->showQueue();
    auto* page = current<QueueController>();
    QVERIFY(page);
    QAbstractItemModel* rows = page->model();
    QVERIFY(rows);
    QAbstractItemModelTester tester(rows);
    // The answer to the page's own request (the room's model may still
    // show an earlier queue of three).
    QTRY_COMPARE_WITH_TIMEOUT(columnOf(rows, 0), QVariantList({12, 7, QVariant()}), 10000);
    TrackListModel* model = m_controller->room()->queue();
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 3, 10000);
    for (int column = 0; column < 8; ++column)
        QVERIFY(!model->index(2, column).data().isValid());
    QCOMPARE(model->index(0, 1).data().toString(), libraryQuery("SELECT title FROM track WHERE id=12"));
    QCOMPARE(model->index(1, 7).data().toString(), libraryQuery("SELECT album FROM track WHERE id=7"));
    QVERIFY(!page->canQueue(rows->index(0, 1)));
    QVERIFY(page->canEditQueue(rows->index(0, 1)));

    // Activation: the base's double click plays the row.
    int fromFirst = m_first->events().size(), fromSecond = m_second->events().size();
    page->onDoubleClicked(rows->index(1, 1));
    QVERIFY(bothGot({callText("selectTrackAtIndex", {2})}, fromFirst, fromSecond));

    // Remove from Queue on rows 0 and 2, highest first, by their entries.
    QList<int> positions;
    for (int row : {2, 0})
        positions << rows->index(row, 1).data(ItemRoles::QueueIndexRole).toInt();
    fromFirst = m_first->events().size(), fromSecond = m_second->events().size();
    for (int position : positions)
        m_controller->room()->removeFromQueue(position);
    QVERIFY(bothGot({callText("removeFromTrackList", {3}), callText("removeFromTrackList", {0})}, fromFirst,
                    fromSecond));
    // The players' change refills the list: we7:99 and internal:7 are left.
    QTRY_COMPARE_WITH_TIMEOUT(columnOf(rows, 0), QVariantList({7}), 10000);
    QCOMPARE(rows->index(0, 1).data(ItemRoles::QueueIndexRole).toInt(), 1);

    // Clear Queue from the footer.
    QWidget* footer = page->createFooterWidget();
    QVERIFY(footer);
    std::unique_ptr<QWidget> shown(footer);
    auto* button = footer->findChild<QToolButton*>();
    QVERIFY(button);
    fromFirst = m_first->events().size(), fromSecond = m_second->events().size();
    button->click();
    QVERIFY(bothGot({callText("clear", {})}, fromFirst, fromSecond));
    QTRY_COMPARE_WITH_TIMEOUT(rows->rowCount(), 0, 10000);
    shown.release();

    // The room's node changes: the list is asked of the new first player.
    setQueues("[\"internal:5\"]");
    const int asked = OrvaneTest::rpcCalls(*m_second, "currentTrackList").size();
    m_controller->room()->setNodes({m_secondNode, m_firstNode});
    QTRY_VERIFY_WITH_TIMEOUT(OrvaneTest::rpcCalls(*m_second, "currentTrackList").size() > asked, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(columnOf(rows, 0), QVariantList({5}), 10000);
    m_controller->room()->setNodes({m_firstNode, m_secondNode});
}

// Rows dragged in the queue go as their entries' positions, the target too.
void TestLibraryControllers::queueMoves()
{
    setQueues("[\"internal:12\", \"we7:99\", \"internal:7\", \"internal:8\"]");
    m_controller->showQueue();
    auto* rows = qobject_cast<QueueProxyModel*>(m_controller->currentViewController()->model());
    QVERIFY(rows);
    QTRY_COMPARE_WITH_TIMEOUT(columnOf(rows, 0), QVariantList({12, 7, 8}), 10000);
    const int fromFirst = m_first->events().size(), fromSecond = m_second->events().size();
    rows->moveTracksAfter({"2"}, 0);
    rows->moveTracksAfter({"0"}, -1);
    QVERIFY(bothGot({callText("moveQTracksAfter", {QJsonArray {"3"}, 0}),
                     callText("moveQTracksAfter", {QJsonArray {"0"}, -1})},
                    fromFirst, fromSecond));
}

void TestLibraryControllers::queueOfUnknownNode()
{
    const QUuid unknown = QUuid::createUuid();
    QTest::ignoreMessage(QtDebugMsg, qPrintable("unable to find node for id: \"" + unknown.toString() + '"'));
    QueueController page(m_controller.get(), unknown, true);
    QVERIFY(!page.model());
    QVERIFY(!page.createFooterWidget());
}

ORVANE_GUI_TEST_MAIN(TestLibraryControllers)
#include "tst_librarycontrollers.moc"
