/*
 * Drives a Room with RecordingNode players and compares texts: commands go in through the room's
 * methods and come out of a log shared by the players as lines such as "A loadTrack [7]". Reports
 * go the other way, into a slot of the room's private child object, and are read back as one line
 * of state or as the list of signals they caused. Each test function and data row starts with new
 * players A and B, an empty log and a restarted clock. Descriptions are off for the whole program
 * except in descriptions(), which installs fakes and takes them out again.
 */
#include "TestMain.h"

#include "RecordingNode.h"

#include "JSON.h"
#include "Room.h"
#include "ItemRoles.h"
#include "TrackListModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QThread>

#include <functional>
#include <limits>

namespace {

// Gives the player, the method and the parameters as compact JSON: a call of loadAlbumToPos with
// 42 and 1 on A reads "A loadAlbumToPos [42,1]", and a call without parameters ends in "[]".
QString callText(const RecordingNode::Call& call)
{
    return call.node + " " + call.method + " "
           + QString::fromUtf8(
               QJsonDocument(QJsonArray::fromVariantList(call.params)).toJson(QJsonDocument::Compact));
}

// A user's action under the name that the rows of limiters_data() use for it.
struct Press
{
    const char* name;
    std::function<void(Room&)> act;
};

const QList<Press>& presses()
{
    // "pause" and "paused" take different ways into the room, pause() and setPaused(true), and the
    // rows expect the same "pause []" from both.
    static const QList<Press> list {
        {"next", [](Room& r) { r.next(); }},
        {"previous", [](Room& r) { r.previous(); }},
        {"play", [](Room& r) { r.play(); }},
        {"pause", [](Room& r) { r.pause(); }},
        {"paused", [](Room& r) { r.setPaused(true); }},
        {"track7", [](Room& r) { r.playTrack(7); }},
        {"album3", [](Room& r) { r.playAlbum(3); }},
        {"playlist4", [](Room& r) { r.playPlaylist(4); }},
        {"tracklist", [](Room& r) { r.playTrackList(QVariantList {"1", "we7:2"}); }},
    };
    return list;
}

// A name that is not in the list presses nothing, so a misspelt one shows up as calls that never
// come.
void press(Room& room, const QString& name)
{
    for (const Press& p : presses()) {
        if (name == QLatin1String(p.name))
            p.act(room);
    }
}

// An empty name matches any child, so this is the first direct child of the room. It must be the
// object that has the slot gotPlaybackInfo.
QObject* roomPrivate(Room& room)
{
    return room.findChild<QObject*>(QString(), Qt::FindDirectChildrenOnly);
}

// Hands the room a report as if a player had answered. The connection is direct, so the room has
// dealt with it when this returns. The slot is found by name at run time: renaming it breaks the
// tests here without a compile error.
void report(Room& room, const QString& json)
{
    QMetaObject::invokeMethod(roomPrivate(room), "gotPlaybackInfo", Qt::DirectConnection,
                              Q_ARG(QVariant, JSON::JSONToVariant(json)));
}

// One line for everything a report can set, so that a row also shows what must not have changed.
// Booleans print as 1 or 0.
QString state(const Room& room)
{
    return QString("playing=%1 paused=%2 buffering=%3 volume=%4 percent=%5 muted=%6 next=%7 "
                   "previous=%8 seek=%9 shuffle=%10 repeat=%11 once=%12 queue=%13 elapsed=%14")
        .arg(room.isPlaying())
        .arg(room.isPaused())
        .arg(room.isBuffering())
        .arg(room.volume())
        .arg(room.volumePercent())
        .arg(room.isMuted())
        .arg(room.hasNext())
        .arg(room.hasPrevious())
        .arg(room.canSeek())
        .arg(room.isShuffling())
        .arg(room.isRepeating())
        .arg(room.isRepeatingOnce())
        .arg(room.queueCount())
        .arg(room.currentTrackElapsed());
}

}

// A description as the room needs one: it names a track and may change.
class FakeDescription : public QObject
{
    Q_OBJECT
public:
    explicit FakeDescription(const TrackId& id)
        : trackId(id)
    {
        // Counted here and in the destructor, so that a test can tell whether the room deleted the
        // description it replaced.
        ++alive;
    }
    ~FakeDescription() override { --alive; }
    const TrackId trackId;
    static int alive;
signals:
    void changed();
};
int FakeDescription::alive = 0;

namespace {

// A report that is not a map turns into an empty one, and a missing track into an empty text, so
// "{}" and a list both give the invalid id that stands for nothing playing.
TrackId reportedTrack(const QVariant& report)
{
    const QString track = report.toMap().value("track").toString();
    return track.isEmpty() ? TrackId() : TrackId(track);
}

// The room holds these objects as PlaybackInfo pointers although FakeDescription does not derive
// from that class. Casting back to the real type is the only valid use: the room must go through
// the functions of RoomDescriptions and never call a PlaybackInfo member on such a pointer.
FakeDescription* fake(const PlaybackInfo* info)
{
    return reinterpret_cast<FakeDescription*>(const_cast<PlaybackInfo*>(info));
}

// Two reports are for the same item when their track ids are equal, whatever their other members
// say. The object function hands out the QObject whose changed() signal the room passes on.
RoomDescriptions fakeDescriptions()
{
    RoomDescriptions descriptions;
    descriptions.create = [](const QVariant& report) {
        return reinterpret_cast<PlaybackInfo*>(new FakeDescription(reportedTrack(report)));
    };
    descriptions.isCurrent = [](const PlaybackInfo* info, const QVariant& report) {
        return fake(info)->trackId == reportedTrack(report);
    };
    descriptions.trackId = [](const PlaybackInfo* info) { return fake(info)->trackId; };
    descriptions.object = [](PlaybackInfo* info) -> QObject* { return fake(info); };
    return descriptions;
}

}

// The room against players in this process: what it sends, in which order
// and when, and how it reads reports. The same room against stand-in
// players over the network is tst_roomplayers.
class TestRoom : public QObject
{
    Q_OBJECT
private slots:
    // The room on its own: its descriptions are tested with a fake below
    // and for real beside the descriptions themselves.
    void initTestCase() { Room::setDescriptions(RoomDescriptions()); }

    void init()
    {
        // The players keep the addresses of the log and the clock, so both are reused and only
        // emptied or restarted, while the players themselves are made anew.
        m_log.clear();
        m_clock.start();
        m_a.reset(new RecordingNode("A", &m_log, &m_clock));
        m_b.reset(new RecordingNode("B", &m_log, &m_clock));
    }

    void emptyRoom()
    {
        Room room;
        // Each expected warning is set just before the call that must give it; one that does not
        // come fails the test.
        QTest::ignoreMessage(QtWarningMsg, "abandoning call of: \"clear\" ; no valid room");
        room.clearQueue();
        // The text is matched in full, so this also shows that the password passed below is not
        // written to the log.
        QTest::ignoreMessage(QtWarningMsg, "abandoning call of: \"setData\" ; no valid room");
        room.setData(QVariantMap {{"password", "hunter2"}});
        QTest::ignoreMessage(QtWarningMsg, "Room::updatePlaybackState: no node");
        room.setMaster(QSharedPointer<Node>(), nullptr);
        QVERIFY(room.queue());
        QCOMPARE(room.queue()->rowCount(), 0);
        QCOMPARE(room.name(), QString());
        QVERIFY(!room.node());
        QVERIFY(!room.isFixedLevelOutput());
        QVERIFY(m_log.isEmpty());
    }

    // Each player in list order; reports from the first only; the room
    // leaves the old players' subscriber lists, and the last ones' when it
    // goes.
    void playersInOrder()
    {
        m_a->info.insert("fixedLevelOutput", true);
        // On the stack and with a deleter that does nothing, so that its subscriber list can still
        // be read when the room and its pointers are gone.
        RecordingNode c("C", &m_log, &m_clock);
        QSharedPointer<Node> cShared(&c, [](Node*) {});
        {
            Room room;
            QSignalSpy nodeChanged(&room, &Room::nodeChanged);
            room.setNodes({m_a, m_b});
            QCOMPARE(nodeChanged.count(), 1);
            // Both players are subscribed to, but only the first is asked for its state.
            QCOMPARE(calls(), QStringList {"A playbackInfo []"});
            QCOMPARE(m_a->subscribers.size(), 1);
            // The room gives every player the same subscriber object.
            QCOMPARE(m_b->subscribers, m_a->subscribers);
            QCOMPARE(room.name(), QString("A,B"));
            QCOMPARE(room.node(), QSharedPointer<Node>(m_a));
            // Only A was set up with a fixed level, so this is read from the first player; it is
            // false again once C takes over.
            QVERIFY(room.isFixedLevelOutput());

            m_log.clear();
            // A command reaches A and then B before the next one goes out. With the second
            // argument left out, playPlaylistWhen() sends 2. The question for the queue goes to A
            // alone.
            room.playAlbumWhen(42, 1);
            room.playPlaylistWhen(5);
            room.queue();
            QCOMPARE(calls(), (QStringList {"A loadAlbumToPos [42,1]", "B loadAlbumToPos [42,1]",
                                            "A loadPlaylistToPos [5,2]", "B loadPlaylistToPos [5,2]",
                                            "A currentTrackList []"}));

            m_log.clear();
            room.setNode(cShared);
            QCOMPARE(calls(), QStringList {"C playbackInfo []"});
            QVERIFY(m_a->subscribers.isEmpty());
            QVERIFY(m_b->subscribers.isEmpty());
            QCOMPARE(c.subscribers.size(), 1);
            QVERIFY(!room.isFixedLevelOutput());
        }
        // The room ended with the block above, and its destructor must have taken it off the list.
        QVERIFY(c.subscribers.isEmpty());
    }

    // Bursts merge into one call, sent a quiet time (100 ms) after the last
    // press, or at once when the burst outlasted the minimum interval. The
    // presses are 40 ms apart with the event loop held, so no timer can
    // fire between them however loaded the machine.
    void limiters_data()
    {
        // What one player gets; limiters() expects each call twice, first at A and then at B.
        QTest::addColumn<QStringList>("pressed");
        QTest::addColumn<QStringList>("sent");
        // Skips are counted and go out as a single call with their sum.
        QTest::newRow("three next") << QStringList {"next", "next", "next"}
                                    << QStringList {"nextN [3]"};
        QTest::newRow("two previous") << QStringList {"previous", "previous"}
                                      << QStringList {"previousN [2]"};
        // Play and pause are not counted: the last press wins and the earlier one is never sent.
        QTest::newRow("pause then play") << QStringList {"pause", "play"} << QStringList {"play []"};
        QTest::newRow("play then pause") << QStringList {"play", "paused"}
                                         << QStringList {"pause []"};
        // Loading is followed by a play of its own, as a second call.
        QTest::newRow("track") << QStringList {"track7"}
                               << QStringList {"loadTrack [7]", "play []"};
        QTest::newRow("album") << QStringList {"album3"}
                               << QStringList {"loadAlbum [3]", "play []"};
        QTest::newRow("playlist") << QStringList {"playlist4"}
                                  << QStringList {"loadPlaylist [4]", "play []"};
        QTest::newRow("track list") << QStringList {"tracklist"}
                                    << QStringList {"loadTracklist [[\"1\",\"we7:2\"]]", "play []"};
        // The later pause takes the place of the play that belongs to the loading, but the track
        // is still loaded.
        QTest::newRow("pause after track") << QStringList {"track7", "pause"}
                                           << QStringList {"loadTrack [7]", "pause []"};
    }
    void limiters()
    {
        QFETCH(QStringList, pressed);
        QFETCH(QStringList, sent);
        Room room;
        room.setNodes({m_a, m_b});
        // Drops the question for the state that setNodes() caused.
        m_log.clear();
        const qint64 first = m_clock.elapsed();
        qint64 last = first;
        for (int i = 0; i < pressed.size(); ++i) {
            // Blocks the thread without running the event loop, so the room's timers stay pending
            // between the presses.
            if (i > 0)
                QThread::msleep(40);
            // Read before the press, so that the time measured from it cannot come out shorter
            // than the room's own wait.
            last = m_clock.elapsed();
            press(room, pressed.at(i));
        }
        QStringList expected;
        for (const QString& call : sent)
            expected << "A " + call << "B " + call;
        // Three presses take about 80 ms, two pauses of 40. From 90 ms on, the burst is too near
        // the 100 ms limit to tell whether it went out whole. A single press has no length and
        // never gets here.
        if (pressed.size() > 1 && last - first >= 90) {
            // A loaded machine held a 40 ms pause long enough for the burst to
            // outlast the 100 ms minimum interval: it fired in parts.
            checkSplitBurst(sent.last(), expected);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(calls(), expected, 5000);
        // Nothing more follows.
        QTest::qWait(300);
        QCOMPARE(calls(), expected);

        // Timed from just before the last press. The 90 ms asked for below are the quiet time of
        // 100 ms with 10 ms to spare for a timer that fires early.
        const qint64 at = m_log.last().at;
        if (last - first > 100)
            QVERIFY2(at - last < 100, qPrintable(QString::number(at - last)));
        else
            QVERIFY2(at - last >= 90, qPrintable(QString::number(at - last)));
    }

    void reports_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("expected");
        // Before each row: a report of everything set, elapsed 7.
        QTest::newRow("all members")
            << "{\"muted\":true,\"volume\":0.4,\"state\":3,\"can-next\":true,"
               "\"can-previous\":true,\"shuffle\":true,\"repeat\":1,\"queue-count\":12,"
               "\"can-seek\":true,\"time\":61.5}"
            << "playing=1 paused=0 buffering=0 volume=0.4 percent=40 muted=1 next=1 previous=1 "
               "seek=1 shuffle=1 repeat=1 once=0 queue=12 elapsed=61.5";
        // The members left out return to zero or false although the report before had set them.
        // The elapsed time is the exception: without "time" it stays at 7. A "repeat" of 2 means
        // once and shows as once=1 with repeat=0.
        QTest::newRow("paused, repeat once")
            << "{\"state\":2,\"repeat\":2,\"volume\":1}"
            << "playing=0 paused=1 buffering=0 volume=1 percent=100 muted=0 next=0 previous=0 "
               "seek=0 shuffle=0 repeat=0 once=1 queue=0 elapsed=7";
        // A time of 0 is a value like any other and replaces the 7.
        QTest::newRow("buffering") << "{\"state\":4,\"time\":0}"
                                   << "playing=0 paused=0 buffering=1 volume=0 percent=0 muted=0 "
                                      "next=0 previous=0 seek=0 shuffle=0 repeat=0 once=0 "
                                      "queue=0 elapsed=0";
        // 0.555 makes 55.5 percent, which volumePercent() cuts to 55; the signal for the same
        // volume carries 56, see reportSignals().
        QTest::newRow("truncated percent") << "{\"volume\":0.555}"
                                           << "playing=0 paused=0 buffering=0 volume=0.555 "
                                              "percent=55 muted=0 next=0 previous=0 seek=0 "
                                              "shuffle=0 repeat=0 once=0 queue=0 elapsed=7";
        // What is left of the first report when the second has nothing usable in it: the elapsed
        // time alone.
        const QString nothing = "playing=0 paused=0 buffering=0 volume=0 percent=0 muted=0 next=0 "
                                "previous=0 seek=0 shuffle=0 repeat=0 once=0 queue=0 elapsed=7";
        QTest::newRow("empty map") << "{}" << nothing;
        QTest::newRow("a list") << "[1,2]" << nothing;
        QTest::newRow("a text") << "\"report\"" << nothing;
        QTest::newRow("null") << "null" << nothing;
        // Values that cannot be converted count as zero, just as if they were missing.
        QTest::newRow("members of other types")
            << "{\"muted\":[],\"volume\":{},\"state\":\"x\",\"queue-count\":null}" << nothing;
        // The percentage stops at the largest int. The queue count is worked out with QVariant's
        // own conversion and not written as a number, because that conversion decides the result
        // for a double no int can hold.
        QTest::newRow("out of range") << "{\"volume\":1e300,\"state\":1e300,\"queue-count\":-1e300}"
                                      << QString("playing=0 paused=0 buffering=0 volume=1e+300 "
                                                 "percent=%1 muted=0 next=0 previous=0 seek=0 "
                                                 "shuffle=0 repeat=0 once=0 queue=%2 elapsed=7")
                                             .arg(std::numeric_limits<int>::max())
                                             .arg(QVariant(-1e300).toInt());
    }
    void reports()
    {
        // This variable hides the function report(), which is why the calls below are written with
        // "::".
        QFETCH(QString, report);
        QFETCH(QString, expected);
        Room room;
        ::report(room, "{\"muted\":true,\"volume\":0.9,\"state\":3,\"can-next\":true,"
                       "\"can-previous\":true,\"shuffle\":true,\"repeat\":1,\"queue-count\":3,"
                       "\"can-seek\":true,\"time\":7}");
        ::report(room, report);
        QCOMPARE(state(room), expected);
    }

    // State signals on a change of state only; the volume signals and
    // playbackChanged on every report.
    void reportSignals()
    {
        Room room;
        QStringList seen;
        record(room, seen);
        report(room, "{\"state\":3,\"volume\":0.555}");
        report(room, "{\"state\":3,\"volume\":0.555}");
        report(room, "{\"state\":2,\"volume\":0.5}");
        report(room, "{\"state\":4}");
        report(room, "{\"state\":5}");
        report(room, "{\"state\":7}");
        report(room, "{\"state\":2}");
        // In each report the volume comes first, then its percentage, then a change of state, and
        // "playback" last. The repeated report has no "playing", and state 7 has no signal of its
        // own. A report without a volume announces 0. The percentage is rounded here: 0.555 gives
        // 56.
        QCOMPARE(seen, (QStringList {"volume 0.555", "percent 56", "playing", "playback",
                                     "volume 0.555", "percent 56", "playback",
                                     "volume 0.5", "percent 50", "paused", "playback",
                                     "volume 0", "percent 0", "buffering", "playback",
                                     "volume 0", "percent 0", "error", "playback",
                                     "volume 0", "percent 0", "playback",
                                     "volume 0", "percent 0", "paused", "playback"}));
    }

    // A report for the item already described keeps its description (the
    // display may hold it); any other replaces it, announced before and
    // after. A retargeting starts again from nothing playing.
    void descriptions()
    {
        // The functions are shared by all rooms, so they are set before this room is made and
        // taken out when it is gone.
        Room::setDescriptions(fakeDescriptions());
        {
            Room room;
            QStringList seen;
            record(room, seen);
            connect(&room, &Room::infoChanged, &room, [&seen] { seen << "info"; });
            connect(&room, &Room::trackChanged, &room,
                    [&seen](TrackId id) { seen << "track " + id.toString(); });
            // A room has a description from the start, one that names no track.
            PlaybackInfo* nothing = room.currentPlayback();
            QVERIFY(nothing);
            QCOMPARE(FakeDescription::alive, 1);
            QVERIFY(!room.currentTrack().isValid());
            // Neither report names a track, which equals the invalid id already described, so the
            // same object stays.
            report(room, "{}");
            report(room, "[\"not a map\"]");
            QCOMPARE(room.currentPlayback(), nothing);
            QVERIFY(!seen.contains("trackWillChange"));

            seen.clear();
            report(room, "{\"track\":\"42\",\"volume\":0.5}");
            PlaybackInfo* track = room.currentPlayback();
            QVERIFY(track != nothing);
            // Still one: the description of nothing was deleted when the track's took its place.
            QCOMPARE(FakeDescription::alive, 1);
            // The description is replaced after the volume signals and before "playback", so a
            // listener to playbackChanged already finds the new track.
            QCOMPARE(seen, (QStringList {"volume 0.5", "percent 50", "trackWillChange", "info",
                                         "track " + TrackId(42).toString(), "playback"}));
            QCOMPARE(room.currentTrack(), TrackId(42));
            QVERIFY(!room.isPlayingInput());

            seen.clear();
            // The same track written differently: "42" and "internal:42" are equal as ids, so the
            // object stays and only the state is announced.
            report(room, "{\"track\":\"internal:42\",\"volume\":0.5,\"state\":3}");
            QCOMPARE(room.currentPlayback(), track);
            QCOMPARE(seen, (QStringList {"volume 0.5", "percent 50", "playing", "playback"}));

            // The room passes the description's changes on.
            seen.clear();
            emit fake(track)->changed();
            QCOMPARE(seen, QStringList {"info"});

            seen.clear();
            // The new player has not reported yet. The room falls back to a description of
            // nothing, deletes the old one and does not send trackWillChange.
            room.setNode(m_a);
            QVERIFY(!room.currentTrack().isValid());
            QCOMPARE(FakeDescription::alive, 1);
            QVERIFY(!seen.contains("trackWillChange"));
        }
        // The room takes its last description with it.
        QCOMPARE(FakeDescription::alive, 0);
        Room::setDescriptions(RoomDescriptions());
        // Without the functions there is no description at all, and a track named in a report is
        // ignored.
        Room without;
        QVERIFY(!without.currentPlayback());
        report(without, "{\"track\":\"42\"}");
        QVERIFY(!without.currentTrack().isValid());
    }

    // The notifications as the node layer delivers them.
    void notifications()
    {
        Room room;
        room.setNodes({m_a, m_b});
        QStringList seen;
        record(room, seen);
        // Taken from the second player; as both have the same object, the effect is the one a
        // notification from A would have.
        QObject* subscriber = m_b->subscribers.value(0);
        QVERIFY(subscriber);
        m_log.clear();
        // The methods are called by name, as a plain function call would not show whether they can
        // be reached that way.
        QMetaObject::invokeMethod(subscriber, "elapsed", Q_ARG(double, 12.5));
        QCOMPARE(room.currentTrackElapsed(), 12.5);
        QMetaObject::invokeMethod(subscriber, "volumeChanged", Q_ARG(double, 0.3));
        QMetaObject::invokeMethod(subscriber, "queueStateChanged");
        QMetaObject::invokeMethod(subscriber, "playbackStateChanged");
        // The elapsed time is stored without any signal recorded here. The change of playback
        // state announces nothing by itself: it only makes the room ask, and it asks A even though
        // the notification came in through B.
        QCOMPARE(seen, (QStringList {"volume 0.3", "percent 30", "queue"}));
        QCOMPARE(room.volume(), 0.3);
        QCOMPARE(calls(), QStringList {"A playbackInfo []"});
    }

    // A peer's notification reaches the four notification slots only: none
    // of the names that would send commands to every player.
    void notificationsSendNoCommands()
    {
        Room room;
        room.setNodes({m_a, m_b});
        const QMetaObject* meta = m_a->subscribers.value(0)->metaObject();
        QStringList reachable;
        // Starts behind the methods of QObject itself, so that only those added by the
        // subscriber's own classes are listed.
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Slot)
                reachable << QString::fromLatin1(method.name());
        }
        // Sorted, so the order of declaration does not matter; a slot added to the subscriber
        // fails the comparison.
        reachable.sort();
        QCOMPARE(reachable, (QStringList {"elapsed", "playbackStateChanged", "queueStateChanged",
                                          "volumeChanged"}));
    }

    // Library entries only, each with its queue position; rows read through
    // the model's reader.
    void queueModel()
    {
        TrackListModel model;
        // Stands in for the library and gives two values for a track, the id and a title, for the
        // first two columns.
        model.setRowReader([](int track) {
            return QVariantList {track, QStringLiteral("Title %1").arg(track)};
        });
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // Two of the four entries are from the library: 42 at position 0 and 7 at position 3. They
        // become rows 0 and 1.
        model.gotTracks(QVariantList {"internal:42", "we7:12", "TuneIn:s1", "internal:7"});
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), 8);
        QCOMPARE(model.data(model.index(1, 1)).toString(), QString("Title 7"));
        // Row 1 keeps the place 3 it has in the player's queue, not its place in the model; a
        // command sent with the row number would hit another entry.
        QCOMPARE(model.data(model.index(1, 0), ItemRoles::QueueIndexRole).toInt(), 3);
        // The model has eight columns but the reader gave two values, so the third column is empty
        // and not an error.
        QVERIFY(!model.data(model.index(1, 2)).isValid());
        QVERIFY(!model.data(model.index(1, 0), Qt::EditRole).isValid());
        QVERIFY(!model.data(model.index(3, 0)).isValid());
        // An answer that is not a list empties the model, with a reset like any other answer.
        model.gotTracks(QVariantMap {{"not", "a list"}});
        QCOMPARE(reset.count(), 2);
        QCOMPARE(model.rowCount(), 0);
    }

    // Only the answer to the room's latest question for its queue, asked of
    // the player that is still first, fills the queue model. The answers
    // are held back and delivered in the order each row gives: "room A B"
    // sets the players, "A holds 1" makes A's next answer [internal:1],
    // "ask" asks for the queue, "A newest" / "A oldest" delivers one of A's
    // answers held back.
    void queueAnswers_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QVariantList>("rows");
        // The second question is answered with 2 and fills the model; the answer 1 to the first
        // question comes later and must not replace it.
        QTest::newRow("newer answer first")
            << QStringList {"room A", "A holds 1", "ask", "A holds 2", "ask", "A newest", "A oldest"}
            << QVariantList {2};
        // The answer to a question that has been asked again is dropped even when no other has
        // arrived, so the model stays empty.
        QTest::newRow("superseded answer alone")
            << QStringList {"room A", "A holds 1", "ask", "A holds 2", "ask", "A oldest"} << QVariantList();
        QTest::newRow("old first player answers last")
            << QStringList {"room A B", "A holds 1", "ask", "room B A", "B holds 2", "ask", "B newest",
                            "A newest"}
            << QVariantList {2};
        // A is no longer first when its answer comes. That alone rules it out, without a newer
        // question.
        QTest::newRow("old first player, nothing asked since")
            << QStringList {"room A B", "A holds 1", "ask", "room B A", "A newest"} << QVariantList();
        // Removing B leaves A in first place, so the question asked before the change still
        // counts.
        QTest::newRow("first player kept")
            << QStringList {"room A B", "A holds 1", "ask", "room A", "A newest"} << QVariantList {1};
    }
    void queueAnswers()
    {
        QFETCH(QStringList, steps);
        QFETCH(QVariantList, rows);
        Room room;
        // Asked for before the room has players, so no question goes out yet; later calls must
        // return this same model.
        TrackListModel* model = room.queue();
        // Gives the bare track number as the only column, so that the rows can be compared with
        // plain numbers.
        model->setRowReader([](int track) { return QVariantList {track}; });
        const QHash<QString, QSharedPointer<RecordingNode>> players {{"A", m_a}, {"B", m_b}};
        for (const QString& step : steps) {
            const QStringList words = step.split(' ');
            if (words.first() == "room") {
                QList<QSharedPointer<Node>> nodes;
                // The order of the names is the order of the players, and the first one is asked
                // for the queue.
                for (const QString& name : words.mid(1))
                    nodes << players.value(name);
                room.setNodes(nodes);
            } else if (words.first() == "ask") {
                // Calling queue() is what sends the question; the model returned is only checked
                // to be the same one.
                QCOMPARE(room.queue(), model);
            } else if (words.at(1) == "holds") {
                players.value(words.first())
                    ->hold("currentTrackList", QVariantList {"internal:" + words.at(2)});
            } else {
                QVERIFY2(players.value(words.first())->deliverHeld(words.at(1) == "newest"),
                         qPrintable(step));
            }
        }
        QVariantList shown;
        for (int row = 0; row < model->rowCount(); ++row)
            shown << model->index(row, 0).data();
        QCOMPARE(shown, rows);
    }

private:
    // The parts of a burst that fired in parts: every call goes to A, then
    // to B; counted calls add up to the burst's count, others end with the
    // burst's last call.
    void checkSplitBurst(const QString& sent, const QStringList& expected)
    {
        // For "nextN [3]" this finds position 5, which gives the method "nextN" and, from position
        // 7 without the closing bracket, the count 3.
        const int open = sent.indexOf(" [");
        const QString method = sent.left(open);
        // The counted methods are told by the N at their end.
        const bool counted = method.endsWith('N');
        // Adds up the calls to A alone, as B gets the same ones: "A nextN [2]" and "A nextN [1]"
        // make 3.
        auto counts = [&] {
            int sum = 0;
            for (const QString& call : calls()) {
                if (call.startsWith("A " + method + " ["))
                    sum += call.mid(call.indexOf('[') + 1).chopped(1).toInt();
            }
            return sum;
        };
        const int total = counted ? sent.mid(open + 2).chopped(1).toInt() : 0;
        // The burst's last call as A and B get it, such as "A play []" and "B play []".
        const QStringList tail = expected.mid(expected.size() - 2);
        if (counted)
            QTRY_COMPARE_WITH_TIMEOUT(counts(), total, 5000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(calls().mid(calls().size() - 2) == tail, 5000);
        QTest::qWait(300);
        const QStringList seen = calls();
        // Each call is at both players, so the log has pairs; the loop cuts the one-letter name
        // and the space and compares the rest.
        QCOMPARE(seen.size() % 2, 0);
        for (int i = 0; i < seen.size(); i += 2)
            QCOMPARE(seen.at(i).mid(2), seen.at(i + 1).mid(2));
        // Checked once more after the wait, since a part sent late would raise the sum or put
        // another call at the end.
        if (counted)
            QCOMPARE(counts(), total);
        else
            QCOMPARE(seen.mid(seen.size() - 2), tail);
    }

    QStringList calls() const
    {
        QStringList list;
        for (const RecordingNode::Call& call : m_log)
            list << callText(call);
        return list;
    }

    // Collects the signals as short texts in the order they are sent. infoChanged and trackChanged
    // are not among them; descriptions() connects those itself.
    static void record(Room& room, QStringList& seen)
    {
        connect(&room, &Room::playing, &room, [&seen] { seen << "playing"; });
        connect(&room, &Room::paused, &room, [&seen] { seen << "paused"; });
        connect(&room, &Room::buffering, &room, [&seen] { seen << "buffering"; });
        connect(&room, &Room::error, &room, [&seen] { seen << "error"; });
        connect(&room, &Room::playbackChanged, &room, [&seen] { seen << "playback"; });
        connect(&room, &Room::queueChanged, &room, [&seen] { seen << "queue"; });
        connect(&room, &Room::trackWillChange, &room, [&seen] { seen << "trackWillChange"; });
        connect(&room, &Room::volumeChanged, &room,
                [&seen](double v) { seen << "volume " + QString::number(v); });
        connect(&room, &Room::volumePercentChanged, &room,
                [&seen](int p) { seen << "percent " + QString::number(p); });
    }

    // One log for all players, so that the order of calls between players can be compared and not
    // only the order within each.
    QList<RecordingNode::Call> m_log;
    // The players stamp their calls with this clock and limiters() reads the presses from it, so
    // the two can be subtracted.
    QElapsedTimer m_clock;
    // Kept by their real type, since the tests reach into their info, subscribers and held
    // answers, which the room does not see.
    QSharedPointer<RecordingNode> m_a;
    QSharedPointer<RecordingNode> m_b;
};

ORVANE_TEST_MAIN(TestRoom)
#include "tst_room.moc"
