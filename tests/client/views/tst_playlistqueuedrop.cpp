#include "TestMain.h"

#include "../model/StandInNode.h"
#include "DragProbe.h"
#include "LibraryRoomFixture.h"
#include "ProxyTestRows.h"

#include "ClientDb.h"
#include "DCController.h"
#include "DatabasePaths.h"
#include "DbReplicationClient.h"
#include "GreedyQueryModel.h"
#include "ItemRoles.h"
#include "ListView.h"
#include "PlaylistProxyModel.h"
#include "QueueProxyModel.h"
#include "ReplicationSettings.h"
#include "Room.h"
#include "Settings.h"
#include "TrackListMime.h"
#include "TracksProxyModel.h"
#include "services/ServiceSettings.h"

#include <QAbstractItemModelTester>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QJsonArray>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {

// The playlist of user 1 (who may change it), one of user 2's, and ten
// tracks for them: "Blue" at even numbers, "Red" at odd ones.
const int PLAYLIST = 501;
const int READ_ONLY_PLAYLIST = 502;
const int FIRST_TRACK = 9001;
const char* const ROWS = R"py(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for i in range(10):
    db.execute("INSERT INTO track (id, title, duration, streamed, source, sourceMask, position) "
               "VALUES (?, ?, 60000, 0, 1, 2, ?)", (9001 + i, ("Blue %d" if i % 2 == 0 else "Red %d") % i, i))
db.execute("INSERT INTO playlist (id, name, type, source, tag) VALUES (501, 'Road trip', 'user', 1, 'a'), "
           "(502, 'Her mix', 'user', 1, 'b')")
db.execute("INSERT INTO user_playlists (user, playlist) VALUES (1, 501), (2, 502)")
db.commit()
)py";

QString joined(const QVariantList& values)
{
    QStringList texts;
    for (const QVariant& value : values)
        texts << value.toString();
    return texts.join(',');
}

// The library track id of a queue row, whatever form its model shows.
QString queueEntry(const QModelIndex& index)
{
    return index.data().toString().section(':', -1);
}

}

// Drops on a playlist's and a queue's list: the master stand-in with the
// library on 127.0.0.1, replicated into the client's replica; a room of two
// player stand-ins; the real library controller.
class TestPlaylistQueueDrop : public LibraryRoomFixture
{
    Q_OBJECT

    // The playlist's track ids in the master's order.
    QString masterEntries(int playlist = PLAYLIST)
    {
        return query("SELECT track_id FROM playlist_track_list WHERE playlist_id=? ORDER BY position",
                     {QString::number(playlist)});
    }

    // The same with each entry's position: "track@position".
    QString masterPositions(int playlist)
    {
        return query("SELECT track_id || '@' || position FROM playlist_track_list WHERE playlist_id=? "
                     "ORDER BY position",
                     {QString::number(playlist)});
    }

    static QString shownPositions(const QAbstractItemModel& model)
    {
        QStringList entries;
        for (int row = 0; row < model.rowCount(); ++row)
            entries << model.index(row, 0).data().toString() + '@'
                    + model.index(row, 0).data(ItemRoles::PlaylistPositionRole).toString();
        return entries.join(',');
    }

    static QString shownTracks(const QAbstractItemModel& model)
    {
        QStringList ids;
        for (int row = 0; row < model.rowCount(); ++row)
            ids << model.index(row, 0).data().toString();
        return ids.join(',');
    }

    // Calls of a method that the master or a player has seen from event
    // index from on.
    static QList<QJsonObject> callsOf(LocalPellor& standIn, const QString& method, int from)
    {
        return OrvaneTest::rpcCalls(standIn, method, from);
    }

    bool runOnMaster(const QString& line) { return m_masterStandIn->commandDone(line); }

    QMimeData* libraryTracks(const QString& ids)
    {
        auto* mime = new QMimeData;
        mime->setData(OV_MIME_TRACKLIST, ids.toUtf8());
        return mime;
    }

    // Sends a drag over the list's viewport at the point and drops it there
    // when the list accepts; whether it did.
    static bool dragAndDrop(ListView& view, QMimeData* data, const QPoint& at)
    {
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
        if (!enter.isAccepted() || !move.isAccepted()) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(view.viewport(), &leave);
            return false;
        }
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &drop);
        return drop.isAccepted();
    }

    // The first column the list shows.
    static int shownColumn(const ListView& view)
    {
        for (int column = 0; column < view.model()->columnCount(); ++column) {
            if (!view.isColumnHidden(column))
                return column;
        }
        return 0;
    }

    static QPoint rowPoint(ListView& view, int row)
    {
        return view.visualRect(view.model()->index(row, shownColumn(view))).center();
    }

    // The queue's model has shown its track id texts in a single column
    // (hidden by the tracks layout): the list shows it.
    static void showSingleColumn(ListView& view)
    {
        if (view.model()->columnCount() == 1)
            view.setColumnHidden(0, false);
    }

    // A list shown over the model, tall enough for room below its rows.
    static std::unique_ptr<ListView> listOf(QAbstractItemModel* model)
    {
        auto view = std::make_unique<ListView>();
        view->setDragDropMode(QAbstractItemView::DragDrop);
        view->resize(800, 600);
        view->setModel(model);
        showSingleColumn(*view);
        view->show();
        return view;
    }

    // The proxy's rows as the master has them, entries and positions,
    // after the reload that follows each change. (The replica may report a
    // change while its change set is still being applied; the list then
    // reloads once more.)
    bool reloadedLikeMaster(const PlaylistProxyModel& proxy)
    {
        QString master;
        const bool same = QTest::qWaitFor(
            [&] {
                master = masterPositions(proxy.playlistId());
                return shownPositions(proxy) == master;
            },
            30000);
        if (!same)
            qWarning() << "shown" << shownPositions(proxy) << "the master has" << master;
        return same;
    }

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void trackDrops_data();
    void trackDrops();
    void refusedTrackDrops_data();
    void refusedTrackDrops();
    void rearrangePlaylist_data();
    void rearrangePlaylist();
    void readOnlyAndLibraryDrags();
    void playlistDragIsNotATracksDrag();
    void rearrangeQueue_data();
    void rearrangeQueue();
    void queueRefusesTracks();
    void headerClicksKeepOrder();
    void withoutMaster();
};

void TestPlaylistQueueDrop::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(startLibrary({"--tracks", "200", "--albums", "20", "--artists", "20", "--genres", "2", "--sources", "2",
                          "--high-source", "0", "--users", "2", "--streamed", "0", "--playlists", "0"},
                         ROWS));

    m_firstNode = connectToStandIn(m_first, {"--name", "Kitchen", "--library", m_masterPath});
    m_secondNode = connectToStandIn(m_second, {"--name", "Kitchen 2", "--library", m_masterPath});
    QVERIFY(m_firstNode && m_secondNode);
    // User 1 owns the playlist.
    startController();
    QCOMPARE(m_controller->currentUser(), 1);
}

// Playlist 501 holds the ten tracks in order, positions 0 to 9, and the
// replica has it so.
void TestPlaylistQueueDrop::init()
{
    QVERIFY(runOnMaster(QStringLiteral("sql DELETE FROM playlist_track_list WHERE playlist_id IN (%1, %2)")
                            .arg(PLAYLIST)
                            .arg(READ_ONLY_PLAYLIST)));
    for (int i = 0; i < 10; ++i) {
        for (int playlist : {PLAYLIST, READ_ONLY_PLAYLIST})
            QVERIFY(runOnMaster(QStringLiteral("sql INSERT INTO playlist_track_list (playlist_id, track_id, "
                                               "position) VALUES (%1, %2, %3)")
                                    .arg(playlist)
                                    .arg(FIRST_TRACK + i)
                                    .arg(i)));
    }
    const int from = m_masterStandIn->events().size();
    QVERIFY(runOnMaster("commit"));
    const int revision = m_masterStandIn
                             ->waitFor("committed", [](const QJsonObject&) { return true; }, 10000, from)
                             .value("revision")
                             .toInt();
    QVERIFY(revision > 0);
    QCOMPARE(m_controller->currentUser(), 1);
    const QString expected = "9001,9002,9003,9004,9005,9006,9007,9008,9009,9010";
    QCOMPARE(masterEntries(), expected);
    // The whole change set applied: inside one, the replica shows the
    // entries deleted before the new ones arrive.
    QTRY_VERIFY_WITH_TIMEOUT(m_db->currentRevision() >= revision && !m_replication->isBusy(), 30000);
    std::unique_ptr<GreedyQueryModel> replica(m_db->createPlaylistTracksModel(PLAYLIST));
    QCOMPARE(shownTracks(*replica), expected);
    QVERIFY(m_first->commandDone("tracklist [\"internal:9001\", \"internal:9002\", \"internal:9003\", "
                                 "\"internal:9004\", \"internal:9005\", \"internal:9006\", \"internal:9007\", "
                                 "\"internal:9008\", \"internal:9009\", \"internal:9010\"]"));
    QVERIFY(m_second->commandDone("tracklist [\"internal:9001\", \"internal:9002\", \"internal:9003\", "
                                  "\"internal:9004\", \"internal:9005\", \"internal:9006\", \"internal:9007\", "
                                  "\"internal:9008\", \"internal:9009\", \"internal:9010\"]"));
}

void TestPlaylistQueueDrop::cleanupTestCase()
{
    // No request of the whole run had parameters the master or a player
    // would refuse.
    const QString refused = refusedRequest();
    QVERIFY2(refused.isEmpty(), qPrintable(refused));
    stop();
}

// Tracks dropped on the playlist go in one request each, one after the
// other from the drop row (the end below the last row); parts that are no
// number are skipped.
void TestPlaylistQueueDrop::trackDrops_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<int>("row");
    QTest::addColumn<QList<int>>("positions");
    QTest::addColumn<QList<int>>("tracks");
    QTest::newRow("two on row 3") << "12,13" << 3 << QList<int> {3, 4} << QList<int> {12, 13};
    QTest::newRow("below the last row") << "12,13" << -1 << QList<int> {10, 11} << QList<int> {12, 13};
    QTest::newRow("past the end") << "14" << 10 << QList<int> {10} << QList<int> {14};
    QTest::newRow("12,abc,7") << "12,abc,7" << 0 << QList<int> {0, 1} << QList<int> {12, 7};
}

void TestPlaylistQueueDrop::trackDrops()
{
    QFETCH(QString, payload);
    QFETCH(int, row);
    QFETCH(QList<int>, positions);
    QFETCH(QList<int>, tracks);
    PlaylistProxyModel proxy(PLAYLIST, m_controller.get());
    QAbstractItemModelTester tester(&proxy);
    QCOMPARE(proxy.rowCount(), 10);
    const int from = m_masterStandIn->events().size();
    std::unique_ptr<QMimeData> data(libraryTracks(payload));
    QVERIFY(proxy.canDropMimeData(data.get(), Qt::CopyAction, row, 0, QModelIndex()));
    QVERIFY(proxy.dropMimeData(data.get(), Qt::CopyAction, row, 0, QModelIndex()));
    QTRY_COMPARE_WITH_TIMEOUT(callsOf(*m_masterStandIn, "insertIntoPlaylist", from).size(), tracks.size(), 10000);
    const QList<QJsonObject> calls = callsOf(*m_masterStandIn, "insertIntoPlaylist", from);
    for (int i = 0; i < tracks.size(); ++i)
        QCOMPARE(calls.at(i).value("params").toArray(), QJsonArray({PLAYLIST, positions.at(i), tracks.at(i)}));
    QVERIFY(reloadedLikeMaster(proxy));
    QCOMPARE(proxy.rowCount(), 10 + tracks.size());
    for (int i = 0; i < tracks.size(); ++i)
        QCOMPARE(proxy.index(positions.at(i), 0).data().toInt(), tracks.at(i));
}

// No tracks format, or no number in it: refused, logged, nothing sent.
void TestPlaylistQueueDrop::refusedTrackDrops_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("log");
    QTest::newRow("rows only") << QString(OV_MIME_REARRANGEPLAYLIST) << "1,2" << "no OV_MIME_TRACKLIST in drop data";
    QTest::newRow("no number") << QString(OV_MIME_TRACKLIST) << "abc,,x1" << "PlaylistProxyModel::dropMimeData: no valid tracks";
    QTest::newRow("empty") << QString(OV_MIME_TRACKLIST) << "" << "PlaylistProxyModel::dropMimeData: no valid tracks";
}

void TestPlaylistQueueDrop::refusedTrackDrops()
{
    QFETCH(QString, format);
    QFETCH(QString, payload);
    QFETCH(QString, log);
    PlaylistProxyModel proxy(PLAYLIST, m_controller.get());
    const int from = m_masterStandIn->events().size();
    QMimeData data;
    data.setData(format, payload.toUtf8());
    QTest::ignoreMessage(QtWarningMsg, qPrintable(log));
    QVERIFY(!proxy.dropMimeData(&data, Qt::CopyAction, 2, 0, QModelIndex()));
    QVERIFY(settledStandIn(*m_masterStandIn, m_master));
    QCOMPARE(callsOf(*m_masterStandIn, "insertIntoPlaylist", from).size(), 0);
}

// Rows dragged inside the playlist's list move to behind the drop row as
// the master keeps them: their positions are sent, and the list reloads
// to the master's new order.
void TestPlaylistQueueDrop::rearrangePlaylist_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QList<int>>("dragged");
    QTest::addColumn<int>("dropRow");
    QTest::addColumn<QStringList>("sentPositions");
    QTest::addColumn<int>("sentAfter");
    QTest::addColumn<QString>("order");
    QTest::newRow("rows 5,2 on row 7") << QString() << QList<int> {5, 2} << 7 << QStringList {"5", "2"} << 7
                                       << "9001,9002,9004,9005,9007,9008,9003,9006,9009,9010";
    // "Red" shows positions 1, 3, 5, 7, 9: rows 1 and 0 are the entries at
    // 3 and 1, row 3 the one at 7.
    QTest::newRow("filtered") << "red" << QList<int> {1, 0} << 3 << QStringList {"3", "1"} << 7
                              << "9001,9003,9005,9006,9007,9008,9002,9004,9009,9010";
    // Below the last row: behind the last entry, not to the front.
    QTest::newRow("below the last row") << QString() << QList<int> {1} << -1 << QStringList {"1"} << 9
                                        << "9001,9003,9004,9005,9006,9007,9008,9009,9010,9002";
    QTest::newRow("filtered, below the last row") << "blue" << QList<int> {0} << -1 << QStringList {"0"} << 8
                                                  << "9002,9003,9004,9005,9006,9007,9008,9009,9001,9010";
}

void TestPlaylistQueueDrop::rearrangePlaylist()
{
    QFETCH(QString, search);
    QFETCH(QList<int>, dragged);
    QFETCH(int, dropRow);
    QFETCH(QStringList, sentPositions);
    QFETCH(int, sentAfter);
    QFETCH(QString, order);
    PlaylistProxyModel proxy(PLAYLIST, m_controller.get());
    QAbstractItemModelTester tester(&proxy);
    proxy.setSearchTerm(search);
    std::unique_ptr<ListView> view = listOf(&proxy);
    QModelIndexList selected;
    for (int row : dragged)
        selected << proxy.index(row, 1) << proxy.index(row, 2);
    QStringList rows;
    for (int row : dragged)
        rows << QString::number(row);
    QCOMPARE(m_controller->currentUser(), 1);
    std::unique_ptr<QMimeData> data(proxy.mimeData(selected));
    QCOMPARE(data->data(OV_MIME_REARRANGEPLAYLIST), rows.join(',').toUtf8());

    const QPoint at = dropRow >= 0 ? rowPoint(*view, dropRow) : QPoint(100, view->viewport()->height() - 5);
    QCOMPARE(view->indexAt(at).row(), dropRow);
    const int from = m_masterStandIn->events().size();
    QVERIFY(dragAndDrop(*view, data.get(), at));
    QTRY_COMPARE_WITH_TIMEOUT(callsOf(*m_masterStandIn, "moveTracksAfter", from).size(), 1, 10000);
    QCOMPARE(callsOf(*m_masterStandIn, "moveTracksAfter", from).first().value("params").toArray(),
             QJsonArray({PLAYLIST, QJsonArray::fromStringList(sentPositions), sentAfter}));
    QTRY_COMPARE_WITH_TIMEOUT(masterEntries(), order, 10000);
    proxy.setSearchTerm(QString());
    QVERIFY(reloadedLikeMaster(proxy));
    for (int row = 0; row < proxy.rowCount(); ++row)
        QCOMPARE(proxy.index(row, 3).data(ItemRoles::PlaylistPositionRole).toInt(), row);
    QCOMPARE(proxy.index(4, 2).data(ItemRoles::PlaylistIdRole).toInt(), PLAYLIST);
}

// A playlist the user may not change drags its tracks only, which no list
// takes; nor does a list take a drag of library tracks.
void TestPlaylistQueueDrop::readOnlyAndLibraryDrags()
{
    PlaylistProxyModel readOnly(READ_ONLY_PLAYLIST, m_controller.get());
    QCOMPARE(readOnly.rowCount(), 10);
    std::unique_ptr<QMimeData> own(readOnly.mimeData({readOnly.index(2, 1)}));
    QCOMPARE(own->formats(), QStringList {OV_MIME_TRACKLIST});
    QCOMPARE(own->data(OV_MIME_TRACKLIST), QByteArray("9003"));

    TracksProxyModel library(m_controller->room());
    library.setSourceModel(m_db->tracksModel());
    QVERIFY(library.rowCount() > 0);
    std::unique_ptr<QMimeData> tracks(library.mimeData({library.index(0, 1)}));

    PlaylistProxyModel playlist(PLAYLIST, m_controller.get());
    QueueProxyModel queue(m_controller.get());
    const int fromMaster = m_masterStandIn->events().size();
    const int fromPlayer = m_first->events().size();
    for (QAbstractItemModel* model : {static_cast<QAbstractItemModel*>(&readOnly),
                                      static_cast<QAbstractItemModel*>(&playlist),
                                      static_cast<QAbstractItemModel*>(&queue)}) {
        std::unique_ptr<ListView> view = listOf(model);
        QVERIFY(!dragAndDrop(*view, own.get(), rowPoint(*view, 1)));
        QVERIFY(!dragAndDrop(*view, tracks.get(), rowPoint(*view, 1)));
    }
    QVERIFY(settledStandIn(*m_masterStandIn, m_master));
    QVERIFY(settledStandIn(*m_first, m_firstNode));
    QCOMPARE(callsOf(*m_masterStandIn, "moveTracksAfter", fromMaster).size(), 0);
    QCOMPARE(callsOf(*m_masterStandIn, "insertIntoPlaylist", fromMaster).size(), 0);
    QCOMPARE(callsOf(*m_first, "moveQTracksAfter", fromPlayer).size(), 0);
    QCOMPARE(playlist.rowCount(), 10);
}

// The side bar is told of drags of track lists and of the queue, not of a
// playlist's rows.
void TestPlaylistQueueDrop::playlistDragIsNotATracksDrag()
{
    PlaylistProxyModel playlist(PLAYLIST, m_controller.get());
    QueueProxyModel queue(m_controller.get());
    QTRY_COMPARE_WITH_TIMEOUT(queue.rowCount(), 10, 10000);
    for (QAbstractItemModel* model : {static_cast<QAbstractItemModel*>(&playlist),
                                      static_cast<QAbstractItemModel*>(&queue)}) {
        DragProbeView view;
        view.setModel(model);
        showSingleColumn(view);
        const QModelIndex row = model->index(3, shownColumn(view));
        // The queue's single-column model has no column that can be
        // selected, so nothing of it can be dragged yet.
        if (!(model->flags(row) & Qt::ItemIsSelectable))
            continue;
        view.selectionModel()->select(row, QItemSelectionModel::Select);
        QSignalSpy dragging(&view, &ListView::dragging);
        const SeenDrag seen = runDrag(view);
        QVERIFY(seen.ran);
        QVERIFY(seen.formats.contains(OV_MIME_REARRANGEPLAYLIST));
        QCOMPARE(dragging.count(), model == &queue ? 2 : 0);
    }
}

// Queue rows dragged inside the queue's list go to every player of the
// room; the list follows the new queue.
void TestPlaylistQueueDrop::rearrangeQueue_data()
{
    QTest::addColumn<QList<int>>("dragged");
    QTest::addColumn<int>("dropRow");
    QTest::addColumn<QString>("order");
    QTest::newRow("rows 5,2 on row 7") << QList<int> {5, 2} << 7 << "9001,9002,9004,9005,9007,9008,9003,9006,9009,9010";
    QTest::newRow("below the last row") << QList<int> {0} << -1 << "9002,9003,9004,9005,9006,9007,9008,9009,9010,9001";
}

void TestPlaylistQueueDrop::rearrangeQueue()
{
    QFETCH(QList<int>, dragged);
    QFETCH(int, dropRow);
    QFETCH(QString, order);
    QueueProxyModel proxy(m_controller.get());
    QAbstractItemModelTester tester(&proxy);
    QTRY_COMPARE_WITH_TIMEOUT(proxy.rowCount(), 10, 10000);
    std::unique_ptr<ListView> view = listOf(&proxy);
    QModelIndexList selected;
    for (int row : dragged)
        selected << proxy.index(row, 0);
    std::unique_ptr<QMimeData> data(proxy.mimeData(selected));
    QVERIFY(data->hasFormat(OV_MIME_TRACKLIST));
    QStringList rows;
    for (int row : dragged)
        rows << QString::number(row);
    QCOMPARE(data->data(OV_MIME_REARRANGEPLAYLIST), rows.join(',').toUtf8());

    const QPoint at = dropRow >= 0 ? rowPoint(*view, dropRow) : QPoint(100, view->viewport()->height() - 5);
    const int fromFirst = m_first->events().size(), fromSecond = m_second->events().size();
    QVERIFY(dragAndDrop(*view, data.get(), at));
    const QJsonArray expected({QJsonArray::fromStringList(rows), dropRow});
    QTRY_COMPARE_WITH_TIMEOUT(callsOf(*m_first, "moveQTracksAfter", fromFirst).size(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(callsOf(*m_second, "moveQTracksAfter", fromSecond).size(), 1, 10000);
    const QJsonObject first = callsOf(*m_first, "moveQTracksAfter", fromFirst).first();
    const QJsonObject second = callsOf(*m_second, "moveQTracksAfter", fromSecond).first();
    QCOMPARE(first.value("params").toArray(), expected);
    QCOMPARE(second.value("params").toArray(), expected);
    QTRY_COMPARE_WITH_TIMEOUT(
        [&] {
            QStringList shown;
            for (int row = 0; row < proxy.rowCount(); ++row)
                shown << queueEntry(proxy.index(row, 0));
            return shown.join(',');
        }(),
        order, 20000);
}

// The queue takes no tracks: not by the model, not over its list.
void TestPlaylistQueueDrop::queueRefusesTracks()
{
    QueueProxyModel proxy(m_controller.get());
    QTRY_COMPARE_WITH_TIMEOUT(proxy.rowCount(), 10, 10000);
    QCOMPARE(proxy.supportedDropActions(), Qt::CopyAction | Qt::MoveAction);
    std::unique_ptr<QMimeData> data(libraryTracks("12,13"));
    const int from = m_first->events().size();
    QVERIFY(!proxy.canDropMimeData(data.get(), Qt::CopyAction, 1, 0, QModelIndex()));
    QVERIFY(!proxy.dropMimeData(data.get(), Qt::CopyAction, 1, 0, QModelIndex()));
    QMimeData rowsOnly;
    rowsOnly.setData(OV_MIME_REARRANGEPLAYLIST, "1");
    QTest::ignoreMessage(QtWarningMsg, "no OV_MIME_TRACKLIST in drop data");
    QVERIFY(!proxy.dropMimeData(&rowsOnly, Qt::CopyAction, 1, 0, QModelIndex()));
    std::unique_ptr<ListView> view = listOf(&proxy);
    QVERIFY(!dragAndDrop(*view, data.get(), rowPoint(*view, 1)));
    QVERIFY(settledStandIn(*m_first, m_firstNode));
    QCOMPARE(callsOf(*m_first, "addTrackListToQueue", from).size(), 0);
    QCOMPARE(callsOf(*m_first, "moveQTracksAfter", from).size(), 0);
}

// Header clicks leave a playlist and the queue in their own order.
void TestPlaylistQueueDrop::headerClicksKeepOrder()
{
    PlaylistProxyModel playlist(PLAYLIST, m_controller.get());
    QueueProxyModel queue(m_controller.get());
    QTRY_COMPARE_WITH_TIMEOUT(queue.rowCount(), 10, 10000);
    for (QAbstractItemModel* model : {static_cast<QAbstractItemModel*>(&playlist),
                                      static_cast<QAbstractItemModel*>(&queue)}) {
        const QString before = shownTracks(*model);
        std::unique_ptr<ListView> view = listOf(model);
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QHeaderView* header = view->horizontalHeader();
        for (int section : {0, 1, 1, 2, 4}) {
            if (section >= model->columnCount() || view->isColumnHidden(section))
                continue;
            QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
            QCOMPARE(shownTracks(*model), before);
        }
    }
}

// Without a master nothing goes out: a rearrangement is dropped with its
// log line, a track drop refused.
void TestPlaylistQueueDrop::withoutMaster()
{
    DCController alone;
    alone.setDatabase(m_db.get());
    PlaylistProxyModel proxy(PLAYLIST, &alone);
    QCOMPARE(proxy.rowCount(), 10);
    const int from = m_masterStandIn->events().size();
    QTest::ignoreMessage(QtWarningMsg, "PlaylistProxyModel::moveTracksAfter: no library");
    proxy.moveTracksAfter({"1"}, 4);
    std::unique_ptr<QMimeData> data(libraryTracks("12"));
    QTest::ignoreMessage(QtWarningMsg, "PlaylistProxyModel::dropMimeData: no library");
    QVERIFY(!proxy.dropMimeData(data.get(), Qt::CopyAction, 1, 0, QModelIndex()));
    QVERIFY(settledStandIn(*m_masterStandIn, m_master));
    QCOMPARE(callsOf(*m_masterStandIn, "moveTracksAfter", from).size(), 0);
    QCOMPARE(callsOf(*m_masterStandIn, "insertIntoPlaylist", from).size(), 0);
}

ORVANE_GUI_TEST_MAIN(TestPlaylistQueueDrop)
#include "tst_playlistqueuedrop.moc"
