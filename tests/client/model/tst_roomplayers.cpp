#include "TestMain.h"

#include "StandInNode.h"

#include "ClientDb.h"
#include "DatabasePaths.h"
#include "RPCNode.h"
#include "Room.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "ItemRoles.h"
#include "TrackListModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

// The two versions are neighbours in the third field. tuneInStream() expects the lower one to be
// given an id with "loadStream" and the higher one the whole map with "loadStreamFromJSON", so the
// pair pins the exact point where the room changes its way of sending.
const QString OLD = "2.3.17358";
const QString NEW = "2.3.17359";
// Has no "streamType". The master is expected to be given the map with that key added, while a
// player that reads maps gets it exactly as written here.
const QVariantMap TUNEIN {{"type", "TuneIn"}, {"uuid", "s24862"}, {"name", "Radio One"}};

struct Command
{
    const char* name;
    // The second argument is the second player, which only the "input" row uses, as the source
    // whose input is played; the other rows ignore it.
    std::function<void(Room&, const QSharedPointer<Node>&)> act;
    // Written in the form text() produces, so a wrong order of calls fails as well as a wrong
    // argument. An empty list means that the command must send nothing at all.
    QStringList sent; // what each player records, in order
};

// Both commands_data() and commands() look rows up here by index. The table is built once and then
// stays unchanged, so an index means the same row in both and the returned reference stays valid.
const QList<Command>& commandTable()
{
    using N = const QSharedPointer<Node>&;
    // Rows come in pairs where an argument may be left out: playAlbumWhen(42, 1) is recorded as
    // "[42,1]" and playAlbumWhen(42) as "[42,2]", which fixes 2 as the default. The three "off"
    // rows show that false sends nothing. A percentage is turned into a fraction on the way: 55
    // goes out as 0.55.
    static const QList<Command> table {
        {"album to position", [](Room& r, N) { r.playAlbumWhen(42, 1); },
         {"loadAlbumToPos [42,1]"}},
        {"album later", [](Room& r, N) { r.playAlbumWhen(42); }, {"loadAlbumToPos [42,2]"}},
        {"playlist to position", [](Room& r, N) { r.playPlaylistWhen(5, 0); },
         {"loadPlaylistToPos [5,0]"}},
        {"playlist later", [](Room& r, N) { r.playPlaylistWhen(5); }, {"loadPlaylistToPos [5,2]"}},
        {"add to queue", [](Room& r, N) { r.addTrackListToQueue(QVariantList {"1", "we7:2"}, 3); },
         {"addTrackListToQueue [[\"1\",\"we7:2\"],3]"}},
        {"remove", [](Room& r, N) { r.removeFromQueue(4); }, {"removeFromTrackList [4]"}},
        {"clear", [](Room& r, N) { r.clearQueue(); }, {"clear []"}},
        {"select index", [](Room& r, N) { r.selectTrackAtIndex(2); }, {"selectTrackAtIndex [2]"}},
        {"select track", [](Room& r, N) { r.selectTrack(9); }, {"selectTrack [9]"}},
        {"move", [](Room& r, N) { r.moveTracksInQueue(QVariantList {1, 2}, 5); },
         {"moveQTracksAfter [[1,2],5]"}},
        {"seek", [](Room& r, N) { r.seekTo(90500); }, {"seekTo [90500]"}},
        {"repeat", [](Room& r, N) { r.setRepeat(); }, {"setRepeat []"}},
        {"repeat once", [](Room& r, N) { r.setRepeatOnce(true); }, {"setRepeatOnce []"}},
        {"cancel repeat", [](Room& r, N) { r.cancelRepeat(); }, {"cancelRepeat []"}},
        {"repeat off", [](Room& r, N) { r.setRepeat(false); }, {}},
        {"repeat once off", [](Room& r, N) { r.setRepeatOnce(false); }, {}},
        {"cancel repeat off", [](Room& r, N) { r.cancelRepeat(false); }, {}},
        {"shuffle", [](Room& r, N) { r.setShuffle(true); }, {"setShuffle [true]"}},
        {"mute", [](Room& r, N) { r.setMute(false); }, {"mute [false]"}},
        {"volume", [](Room& r, N) { r.setVolume(0.25); }, {"absoluteVolume [0.25]"}},
        {"volume percent", [](Room& r, N) { r.setVolumePercent(55); }, {"absoluteVolume [0.55]"}},
        {"data", [](Room& r, N) {
             // "type" is written first here but "data" comes first in the expected text, because
             // QVariantMap and QJsonObject both order their keys. That makes the compact JSON the
             // same on each run and lets it be compared as a string.
             r.setData(QVariantMap {{"type", "we7"}, {"data", QVariantMap {{"username", "u"},
                                                                          {"password", "p"}}}});
         },
         {"setData [{\"data\":{\"password\":\"p\",\"username\":\"u\"},\"type\":\"we7\"}]"}},
        {"cookies", [](Room& r, N) { r.setCookies(QVariantMap {{"sid", "c1"}}); },
         {"setCookies [{\"sid\":\"c1\"}]"}},
        {"input", [](Room& r, N second) { r.playInput(second, 1); }, {"playInput [\"%2\",1]"}},
        {"other stream", [](Room& r, N) {
             // For a type other than TuneIn both players are expected to get the map, the older
             // version too; only TuneIn streams take the way through an id.
             r.playStream(QVariantMap {{"type", "DLNA"}, {"streamData", QVariantMap {{"ids", QVariantList {"a"}}}}});
         },
         {"loadStreamFromJSON [{\"streamData\":{\"ids\":[\"a\"]},\"type\":\"DLNA\"}]"}},
    };
    return table;
}

// An event with method "seekTo" and params [90500] becomes "seekTo [90500]". Missing params read
// as an empty array and give "[]".
QString text(const QJsonObject& rpc)
{
    return rpc.value("method").toString() + " "
           + QString::fromUtf8(QJsonDocument(rpc.value("params").toArray()).toJson(QJsonDocument::Compact));
}

// calls() leaves these methods out, so the expected lists hold only what the room itself asks for
// and don't depend on when the connection's own traffic is recorded.
bool isNodeLayer(const QJsonObject& e)
{
    const QString method = e.value("method").toString();
    return method == "heartbeat" || method == "heartbeatFrom" || method == "nodeInfo";
}

// Messages logged while it lives.
class LogCapture
{
public:
    // The handler must be a plain function, so the state it needs is static. Two captures must not
    // live at the same time: the second would store handler() as its own predecessor, and
    // handler() would then call itself without end.
    LogCapture() { s_previous = qInstallMessageHandler(handler); }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    static QString text()
    {
        // Qt runs the handler on whichever thread logs, so reading the lines needs the same lock
        // as adding to them.
        QMutexLocker locker(&s_mutex);
        return s_lines.join('\n');
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        {
            // The inner block gives up the lock before the message is passed on. The mutex isn't
            // recursive, so a previous handler that logs something itself would otherwise block
            // here.
            QMutexLocker locker(&s_mutex);
            s_lines << message;
        }
        // Passing the message on keeps Qt Test's own handling alive, which QTest::ignoreMessage()
        // in secretsNotLogged() depends on.
        s_previous(type, context, message);
    }
    static QtMessageHandler s_previous;
    static QMutex s_mutex;
    static QStringList s_lines;
};
QtMessageHandler LogCapture::s_previous = nullptr;
QMutex LogCapture::s_mutex;
QStringList LogCapture::s_lines;

// Stands for the room among a node's subscribers: when it has heard a
// notification, the room has too.
class Listener : public QObject
{
    Q_OBJECT
public:
    int heard = 0;
public slots:
    void volumeChanged(double) { ++heard; }
};

}

// The room against two players and a master, stand-ins on 127.0.0.1: the
// first player runs software that loads TuneIn streams by id only, the
// second one reads stream maps itself.
class TestRoomPlayers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // What the players play is described elsewhere; here only their calls.
        Room::setDescriptions(RoomDescriptions());
        // The settings file lies in the temporary folder and is chosen before the first node is
        // made.
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        m_first = connectTo(m_firstStandIn, {"--software-version", OLD, "--name", "Kitchen"});
        m_second = connectTo(m_secondStandIn, {"--software-version", NEW, "--name", "Hall"});
        m_master = connectTo(m_masterStandIn, {"--master"});
        QVERIFY(m_first && m_second && m_master);
    }
    void cleanupTestCase()
    {
        m_first.reset();
        m_second.reset();
        m_master.reset();
    }

    void commands_data()
    {
        // The column holds just the index, since the table's functions and lists can then be used
        // in place rather than copied into test data.
        QTest::addColumn<int>("row");
        for (int i = 0; i < commandTable().size(); ++i)
            QTest::newRow(commandTable().at(i).name) << i;
    }
    void commands()
    {
        QFETCH(int, row);
        Room room;
        room.setNodes({m_first, m_second});
        // The counts are taken after setNodes(), but the "playbackInfo" call that it causes may be
        // recorded only later. sentSince() drops that call, so the counts needn't wait for it.
        const int from1 = m_firstStandIn->events().size();
        const int from2 = m_secondStandIn->events().size();
        commandTable().at(row).act(room, m_second);
        QStringList expected = commandTable().at(row).sent;
        // Only the "input" row contains "%2". The player's id is known only once it is connected,
        // so it can't be part of the static table.
        expected.replaceInStrings("%2", m_second->id().toString());
        // Both players are held to the same list, because a command to the room has to reach each
        // of its players.
        QCOMPARE(sentSince(room, m_firstStandIn.get(), from1), expected);
        QCOMPARE(sentSince(room, m_secondStandIn.get(), from2), expected);
    }

    // TuneIn: the old player loads the stream by the id the master gives;
    // the new one takes the map as it is; a version without a third field
    // counts as old.
    void tuneInStream()
    {
        // Declared before the node and the room, so it is destroyed after them.
        std::unique_ptr<LocalPellor> thirdStandIn;
        const QSharedPointer<Node> third = connectTo(thirdStandIn, {"--software-version", "2.3"});
        QVERIFY(third);
        Room room;
        room.setNodes({m_first, m_second, third});
        room.setMaster(m_master, nullptr);
        const int fromMaster = m_masterStandIn->events().size();
        const int from1 = m_firstStandIn->events().size();
        const int from2 = m_secondStandIn->events().size();
        const int from3 = thirdStandIn->events().size();
        room.playStream(TUNEIN);

        // Builds what the master should be asked to store: the stream's own keys plus
        // "streamType". The key takes its sorted place between "name" and "type" in the compact
        // text.
        QVariantMap registered = TUNEIN;
        registered.insert("streamType", "RadioTimeTransient");
        const QString added
            = "addStreamed [0," + QString::fromUtf8(QJsonDocument::fromVariant(registered).toJson(QJsonDocument::Compact)) + "]";
        QList<int> ids;
        // Two of the three players need an id, the first and the third, and each leads to its own
        // registration. The ids are taken from the master's "stream-added" events, as the
        // "addStreamed" calls themselves don't carry them.
        QTRY_COMPARE_WITH_TIMEOUT(streamsAdded(fromMaster).size(), 2, 10000);
        for (const QJsonObject& event : streamsAdded(fromMaster))
            ids << event.value("id").toInt();
        const QList<QJsonObject> addCalls = calls(m_masterStandIn.get(), fromMaster, "addStreamed");
        QCOMPARE(addCalls.size(), 2);
        QCOMPARE(text(addCalls.at(0)), added);
        QCOMPARE(text(addCalls.at(1)), added);

        const QString json = QString::fromUtf8(QJsonDocument::fromVariant(TUNEIN).toJson(QJsonDocument::Compact));
        QCOMPARE(sentSince(room, m_secondStandIn.get(), from2),
                 QStringList {"loadStreamFromJSON [" + json + "]"});
        // "loadStream" can go out only after the master has answered, so a probe sent right after
        // playStream() might overtake it. It is therefore waited for by name.
        const QJsonObject load1 = waitForCall(m_firstStandIn.get(), "loadStream", from1);
        const QJsonObject load3 = waitForCall(thirdStandIn.get(), "loadStream", from3);
        QList<int> loaded {load1.value("params").toArray().at(0).toInt(),
                           load3.value("params").toArray().at(0).toInt()};
        // Which registration serves which player isn't fixed, so both lists are sorted: ids 7 and
        // 8 loaded as 8 and 7 still match, while the same id loaded twice does not.
        std::sort(ids.begin(), ids.end());
        std::sort(loaded.begin(), loaded.end());
        QCOMPARE(loaded, ids);
        // "loadStream" is on record by now, so a probe sent here comes after it, and a size of 1
        // shows that the old player got nothing besides it.
        QCOMPARE(sentSince(room, m_firstStandIn.get(), from1).size(), 1);
    }

    // A stream the replica already holds (a row written by python's
    // sqlite3) is loaded by its id without asking the master.
    void knownStream()
    {
        QTemporaryDir folder;
        // The folder has to be set before init(), so that this test works on a database of its
        // own.
        setDatabaseDir(folder.path());
        ClientDb db;
        QVERIFY(db.init());
        // The row is inserted by a separate process after init(), since the "streamed" table must
        // exist by then. The path is handed over as sys.argv[1] and doesn't have to be quoted
        // inside the script.
        const OrvaneTest::ProcessResult written = OrvaneTest::run(
            "/usr/bin/python3",
            {"-c",
             "import sqlite3, sys\n"
             "c = sqlite3.connect(sys.argv[1])\n"
             "c.execute(\"INSERT INTO streamed (id, type, uuid, title, json) VALUES "
             "(31, 'RadioTimeTransient', 's24862', 'Radio One', '{}')\")\n"
             "c.commit()\n",
             dbFilePath()});
        QVERIFY2(written.exitCode == 0, written.err.constData());
        // Confirms that the open database sees the foreign row before the room relies on it. The
        // row is found by "RadioTimeTransient", the added stream type, and not by "TuneIn".
        QCOMPARE(db.findStreamed("RadioTimeTransient", "s24862", 0), 31);

        Room room;
        room.setNodes({m_first, m_second});
        room.setMaster(m_master, &db);
        const int fromMaster = m_masterStandIn->events().size();
        const int from1 = m_firstStandIn->events().size();
        room.playStream(TUNEIN);
        // No answer has to be awaited for a stream that is already known, so the probe method is
        // enough here, unlike in tuneInStream().
        QCOMPARE(sentSince(room, m_firstStandIn.get(), from1), QStringList {"loadStream [31]"});
        QVERIFY(calls(m_masterStandIn.get(), fromMaster, "addStreamed").isEmpty());
        // The room is still alive at this point, so the database is taken away from it before
        // being shut down.
        room.setMaster(m_master, nullptr);
        QVERIFY(db.shutdown());
    }

    // No id from the master, or none in time: the old player is skipped,
    // never sent "loadStream" [0].
    void streamWithoutId_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("warning");
        QTest::newRow("no master") << "" << "no master to register the stream with";
        QTest::newRow("null answer") << "stream-id null" << "the master gave no stream id for";
        QTest::newRow("error answer") << "fail addStreamed" << "the master gave no stream id in time";
        // The answer does come in this row, but after the room has given up on it. It must not
        // lead to a "loadStream" then either.
        QTest::newRow("late answer") << "delay addStreamed 4000" << "the master gave no stream id in time";
    }
    void streamWithoutId()
    {
        QFETCH(QString, setUp);
        QFETCH(QString, warning);
        // A master of its own for each row, because the commands change its behaviour for good and
        // the shared one must keep answering normally.
        std::unique_ptr<LocalPellor> masterStandIn;
        const QSharedPointer<Node> master = connectTo(masterStandIn, {"--master"});
        QVERIFY(master);
        if (!setUp.isEmpty())
            QVERIFY(masterStandIn->commandDone(setUp));
        Room room;
        room.setNodes({m_first, m_second});
        if (!setUp.isEmpty())
            room.setMaster(master, nullptr);
        // The second player gets its map in each of the rows, since it needs no id. Only the first
        // player depends on the master.
        const int from1 = m_firstStandIn->events().size();
        const int from2 = m_secondStandIn->events().size();
        LogCapture log;
        room.playStream(TUNEIN);
        QTRY_VERIFY_WITH_TIMEOUT(LogCapture::text().contains(warning), 10000);
        // Every answer the master will give has come.
        QTRY_COMPARE_WITH_TIMEOUT(static_cast<RPCNode*>(master.data())->pendingCallbacks(), 0, 10000);
        QCOMPARE(sentSince(room, m_firstStandIn.get(), from1), QStringList());
        // One call here shows that skipping the old player doesn't hold back the one that needs no
        // id.
        QCOMPARE(sentSince(room, m_secondStandIn.get(), from2).size(), 1);
    }

    // Reports come from the first player only, on each retargeting and on
    // "playbackStateChanged" from any player; the other notifications of
    // every player reach the room.
    void reportsAndNotifications()
    {
        // The two players are given different states so that the source of a report can be told: 3
        // makes the room playing, 2 would make it paused. This must be in place before setNodes(),
        // which asks for the report at once.
        QVERIFY(m_firstStandIn->commandDone(
            "playback {\"state\":3,\"volume\":0.6,\"queue-count\":2,\"time\":3.5}"));
        QVERIFY(m_secondStandIn->commandDone("playback {\"state\":2}"));
        QVERIFY(m_firstStandIn->commandDone("tracklist [\"internal:42\",\"we7:7\",\"internal:43\"]"));
        Room room;
        // The spies are attached before setNodes(), so the first report is counted too.
        QSignalSpy playback(&room, &Room::playbackChanged);
        QSignalSpy playing(&room, &Room::playing);
        const int from1 = m_firstStandIn->events().size();
        const int from2 = m_secondStandIn->events().size();
        room.setNodes({m_first, m_second});
        QVERIFY(playback.wait(5000));
        QVERIFY(room.isPlaying());
        // The reported volume is a fraction; 0.6 reads as 60 percent.
        QCOMPARE(room.volumePercent(), 60);
        QCOMPARE(room.queueCount(), 2);
        QCOMPARE(room.currentTrackElapsed(), 3.5);

        QSignalSpy volume(&room, &Room::volumeChanged);
        QSignalSpy queueChanged(&room, &Room::queueChanged);
        // The notifications may arrive while the acknowledgements are awaited.
        QVERIFY(m_secondStandIn->commandDone("notify volumeChanged [0.25]"));
        QTRY_COMPARE_WITH_TIMEOUT(volume.count(), 1, 5000);
        QCOMPARE(room.volume(), 0.25);
        QVERIFY(m_secondStandIn->commandDone("notify elapsed [12.5]"));
        QVERIFY(m_secondStandIn->commandDone("notify queueStateChanged []"));
        QTRY_COMPARE_WITH_TIMEOUT(queueChanged.count(), 1, 5000);
        QCOMPARE(room.currentTrackElapsed(), 12.5);
        QCOMPARE(volume.count(), 1);

        // The second player raises the notification, yet the question has to go to the first. Its
        // report brings the volume back from 0.25 to 0.6, which proves that a fresh report was
        // taken.
        QVERIFY(m_secondStandIn->commandDone("notify playbackStateChanged []"));
        QTRY_COMPARE_WITH_TIMEOUT(playback.count(), 2, 5000);
        // The stand-in records the call as it answers: the record may come
        // after the answer has been taken.
        QVERIFY(!waitForCall(m_firstStandIn.get(), "playbackInfo", from1, 2).isEmpty());
        QCOMPARE(calls(m_firstStandIn.get(), from1, "playbackInfo").size(), 2);
        QCOMPARE(calls(m_secondStandIn.get(), from2, "playbackInfo").size(), 0);
        // Two reports both said state 3, but playing() is emitted only when the room starts to
        // play, not for each report that confirms it.
        QCOMPARE(playing.count(), 1);
        QCOMPARE(room.volume(), 0.6);

        TrackListModel* model = room.queue();
        // Of the three entries the "we7" one gets no row, which leaves 2. The last row keeps its
        // place in the player's queue, so its index is 2 although its row is 1.
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 2, 5000);
        QCOMPARE(model->data(model->index(1, 0), ItemRoles::QueueIndexRole).toInt(), 2);
        QVERIFY(m_firstStandIn->commandDone("playback {}"));
    }

    // After a retargeting the old players' notifications and the old first
    // player's late report and queue no longer reach the room.
    void retargeting()
    {
        QVERIFY(m_firstStandIn->commandDone("playback {\"state\":3,\"volume\":0.8}"));
        QVERIFY(m_secondStandIn->commandDone("playback {\"state\":2,\"volume\":0.2}"));
        QVERIFY(m_firstStandIn->commandDone("tracklist [\"internal:1\",\"internal:2\",\"internal:3\"]"));
        QVERIFY(m_secondStandIn->commandDone("tracklist [\"internal:4\"]"));
        // Only the first player is slowed down. Its report and list are asked for first but arrive
        // after those of the second, which is the order that could overwrite newer data.
        QVERIFY(m_firstStandIn->commandDone("delay playbackInfo 1500"));
        QVERIFY(m_firstStandIn->commandDone("delay currentTrackList 1500"));
        Room room;
        QSignalSpy playback(&room, &Room::playbackChanged);
        room.setNode(m_first);
        // queue() is called once for each target, so that a list is asked for from both players.
        // The model pointer taken here is used after the retargeting as well.
        TrackListModel* model = room.queue();
        room.setNode(m_second);
        room.queue();
        QVERIFY(playback.wait(5000));
        QVERIFY(room.isPaused());
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 1, 5000);
        auto* first = static_cast<RPCNode*>(m_first.data());
        // The checks below say something only once the first player's late answers can no longer
        // come; before that they would pass with the answers still outstanding.
        QTRY_COMPARE_WITH_TIMEOUT(first->pendingCallbacks(), 0, 10000);
        QCOMPARE(playback.count(), 1);
        QVERIFY(room.isPaused());
        QCOMPARE(room.volume(), 0.2);
        QCOMPARE(model->rowCount(), 1);
        QVERIFY(m_firstStandIn->commandDone("delay playbackInfo 0"));
        QVERIFY(m_firstStandIn->commandDone("delay currentTrackList 0"));
        QVERIFY(m_firstStandIn->commandDone("tracklist []"));
        QVERIFY(m_secondStandIn->commandDone("tracklist []"));

        // Counts the same notification on the same node. Once it has heard it, a volume count of 0
        // means that the room is no longer subscribed, not that the message is still travelling.
        Listener listener;
        m_first->addSubscriber(&listener);
        QSignalSpy volume(&room, &Room::volumeChanged);
        QVERIFY(m_firstStandIn->commandDone("notify volumeChanged [0.9]"));
        QTRY_COMPARE_WITH_TIMEOUT(listener.heard, 1, 5000);
        QCOMPARE(volume.count(), 0);
        m_first->removeSubscriber(&listener);
        QVERIFY(m_firstStandIn->commandDone("playback {}"));
        QVERIFY(m_secondStandIn->commandDone("playback {}"));
    }

    // With the first player and the master silent far beyond the RPC
    // time-out, nothing the room does waits for them.
    void neverBlocked()
    {
        // 6000 ms is both the delay of each silent answer and the limit for the whole loop below,
        // so a single wait for one of them would break the limit.
        QVERIFY(m_firstStandIn->commandDone("delay play 6000"));
        QVERIFY(m_firstStandIn->commandDone("delay pause 6000"));
        QVERIFY(m_masterStandIn->commandDone("delay addStreamed 6000"));
        Room room;
        room.setNodes({m_first, m_second});
        room.setMaster(m_master, nullptr);
        QElapsedTimer clock;
        QTimer ticker;
        qint64 lastTick = 0;
        qint64 longestGap = 0;
        // The timer fires only while the main thread runs its event loop, so the longest distance
        // between two ticks measures the longest time the thread was held up.
        connect(&ticker, &QTimer::timeout, &ticker, [&] {
            longestGap = qMax(longestGap, clock.elapsed() - lastTick);
            lastTick = clock.elapsed();
        });
        // Starting the timer before the clock does no harm: no tick is delivered until the event
        // loop runs, and by then the clock has started.
        ticker.start(10);
        clock.start();
        const int from2 = m_secondStandIn->events().size();

        // Each press goes out before the next: the room sends only the last
        // of presses close together.
        for (int round = 1; round <= 3; ++round) {
            room.pause();
            QVERIFY(waitForCall(m_secondStandIn.get(), "pause", from2, round).value("method")
                    == "pause");
            room.play();
            QVERIFY(waitForCall(m_secondStandIn.get(), "play", from2, round).value("method")
                    == "play");
            // The first player needs an id from the master for this, and the master is silent, so
            // each round adds another unanswered question.
            room.playStream(TUNEIN);
        }
        QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
        // A blocked main thread would show as a gap of a whole time-out.
        QVERIFY2(longestGap < 2000, qPrintable(QString::number(longestGap)));
        QCOMPARE(calls(m_secondStandIn.get(), from2, "pause").size(), 3);

        QVERIFY(m_firstStandIn->commandDone("delay play 0"));
        QVERIFY(m_firstStandIn->commandDone("delay pause 0"));
        QVERIFY(m_masterStandIn->commandDone("delay addStreamed 0"));
    }

    // Passwords and cookies are sent, never logged, also with the RPC
    // layer's verbose log on and with no room to send them to.
    void secretsNotLogged()
    {
        // Verbose logging is on just while the player is being connected. It is switched off
        // before the QVERIFY below, which would leave the function on failure and keep the setting
        // on for others.
        Settings::setValue<bool>(Settings::SECTION_DEBUG + Settings::RPC_VERBOSE, true);
        std::unique_ptr<LocalPellor> standIn;
        const QSharedPointer<Node> player = connectTo(standIn);
        Settings::setValue<bool>(Settings::SECTION_DEBUG + Settings::RPC_VERBOSE, false);
        QVERIFY(player);
        LogCapture log;
        Room empty;
        // The message must appear, or Qt Test fails the test. The pattern names the method only,
        // and the capture checks that no value follows it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("abandoning call of: \"setData\""));
        empty.setData(QVariantMap {{"data", QVariantMap {{"password", "hunter2secret"}}}});
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("abandoning call of: \"setCookies\""));
        empty.setCookies(QVariantMap {{"sid", "cookie7secret"}});
        Room room;
        room.setNode(player);
        const int from = standIn->events().size();
        room.setData(QVariantMap {{"data", QVariantMap {{"password", "hunter2secret"}}}});
        room.setCookies(QVariantMap {{"sid", "cookie7secret"}});
        // "setCookies" is sent after "setData" on the same connection, so once it is recorded both
        // calls have gone through the logging code. Both values contain "secret", so one search
        // covers them.
        QVERIFY(!waitForCall(standIn.get(), "setCookies", from).isEmpty());
        QVERIFY(!LogCapture::text().contains("secret"));
    }

private:
    static QSharedPointer<Node> connectTo(std::unique_ptr<LocalPellor>& standIn,
                                          const QStringList& arguments = {})
    {
        return connectToStandIn(standIn, arguments);
    }

    // Reads the master's "stream-added" events, which carry the id it gave out. calls() can't
    // serve here, as it returns only events of the kind "rpc".
    QList<QJsonObject> streamsAdded(int from) const
    {
        QList<QJsonObject> found;
        const QList<QJsonObject> events = m_masterStandIn->events();
        for (int i = from; i < events.size(); ++i) {
            if (events.at(i).value("event") == "stream-added")
                found << events.at(i);
        }
        return found;
    }

    // Works on a snapshot of the events. An empty method lets each method of the room through, and
    // an index at or past the end gives an empty list.
    static QList<QJsonObject> calls(LocalPellor* standIn, int from, const QString& method = {})
    {
        QList<QJsonObject> found;
        const QList<QJsonObject> events = standIn->events();
        for (int i = from; i < events.size(); ++i) {
            const QJsonObject& e = events.at(i);
            if (e.value("event") == "rpc" && !isNodeLayer(e)
                && (method.isEmpty() || e.value("method") == method))
                found << e;
        }
        return found;
    }

    // Waits for the count-th call of the method since from.
    static QJsonObject waitForCall(LocalPellor* standIn, const QString& method, int from,
                                   int count = 1)
    {
        // qWait() runs the event loop, so the room's own answers and timers go on during the wait.
        // After 10 seconds value() returns an empty object instead of failing, and the caller has
        // to check for that.
        QElapsedTimer waited;
        waited.start();
        while (calls(standIn, from, method).size() < count && waited.elapsed() < 10000)
            QTest::qWait(10);
        return calls(standIn, from, method).value(count - 1);
    }

    // The room's calls a player recorded since from, up to a probe sent
    // through the same room after them (one connection keeps the order).
    static QStringList sentSince(Room& room, LocalPellor* standIn, int from)
    {
        // The counter is static, so probes run -1001, -1002 and so on over all tests and a late
        // one from an earlier call can't end this reading. No test selects a track in that range,
        // which is how probes are told from real calls.
        static int probes = 0;
        const int probe = -1000 - ++probes;
        room.selectTrack(probe);
        const QString probeCall = QString("selectTrack [%1]").arg(probe);
        QElapsedTimer waited;
        waited.start();
        QStringList sent;
        while (waited.elapsed() < 10000) {
            // Each pass reads the events again from the start, so what the previous pass gathered
            // has to go, or calls would be listed twice.
            sent.clear();
            for (const QJsonObject& e : calls(standIn, from)) {
                const QString call = text(e);
                if (call == probeCall)
                    return sent;
                // Earlier probes, and the report asked for by every
                // retargeting, maybe recorded after from.
                const bool otherProbe = e.value("method") == "selectTrack"
                                        && e.value("params").toArray().at(0).toInt() <= -1000;
                if (!otherProbe && e.value("method") != "playbackInfo")
                    sent << call;
            }
            QTest::qWait(10);
        }
        return {"no probe"};
    }

    QTemporaryDir m_dir;
    std::unique_ptr<LocalPellor> m_firstStandIn;
    std::unique_ptr<LocalPellor> m_secondStandIn;
    std::unique_ptr<LocalPellor> m_masterStandIn;
    QSharedPointer<Node> m_first;
    QSharedPointer<Node> m_second;
    QSharedPointer<Node> m_master;
};

ORVANE_TEST_MAIN(TestRoomPlayers)
#include "tst_roomplayers.moc"
