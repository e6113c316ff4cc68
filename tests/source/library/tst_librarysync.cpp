/*
 * Puts a small test library online against a master run locally and checks the exact calls made
 * while it connects, resyncs, changes, fails and connects again. Each test starts with a new
 * folder, master and connected node; openLibrary() fills the library and setMaster() starts the
 * exchange. Tests then compare calls() with an expected list and, through checkMasterCopy(), the
 * master's data with the library's. mark() hides earlier calls, so that one phase can be looked at
 * alone. The stamp links the phases: equal stamps on both sides need no resync, different ones
 * lead to one.
 */
#include "TestMain.h"

#include "../../messaging/LocalPellor.h"
#include "Application.h"
#include "RPCNode.h"
#include "Settings.h"
#include "TestLibrary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {

// Calls of the node layer itself, not of the library's synchronisation.
// Expected calls are written with ' for " to keep them readable.
QString q(const char* text)
{
    // Replaces each apostrophe, so an expected call cannot contain a real one.
    return QString::fromUtf8(text).replace('\'', '"');
}

// calls() leaves these out. A heartbeat arriving at some arbitrary moment would otherwise change
// lists that are compared exactly.
bool isNodeCall(const QString& method)
{
    return method == "nodeInfo" || method == "heartbeat" || method == "heartbeatFrom";
}

}

class TestLibrarySync : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_settingsDir;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LocalPellor> m_pellor;
    QSharedPointer<Node> m_node;
    // Declared after the node and the master and so destroyed before them, in the same order that
    // cleanup() uses.
    std::unique_ptr<TestSource> m_source;
    // Index into the master's event list from which calls() starts. It only makes sense for the
    // current m_pellor, so init() sets it back to 0.
    int m_from = 0;

    // Needs an open library: m_source is null until openLibrary() and again after a test has reset
    // it.
    TestSourceDb* db() const { return m_source->testDb(); }

    QSharedPointer<Node> newNode()
    {
        QSharedPointer<RPCNode> node(new RPCNode);
        // Set up before the connection is started, so that the signal cannot be missed.
        QSignalSpy connected(node.data(), &Node::connected);
        node->initFromBroadcast(m_pellor->announcement({"master"}));
        // The result is not looked at here; the callers check isConnected() on the node they get.
        connected.wait(10000);
        return node;
    }
    // A library "Lib" with what it holds given as titles, available.
    void openLibrary(const QStringList& titles = {}, bool playlist = false)
    {
        m_source = std::make_unique<TestSource>();
        // Opens the file if it is already there. Tests restart a library by resetting m_source and
        // calling openLibrary() without titles, which keeps the stored tracks, uuid and stamp.
        QVERIFY(db()->init("lib.sourcedb"));
        db()->setDbProperty("name", "Lib");
        // Outside a batch each added track or playlist raises the stamp by one, while the name
        // does not. Three tracks and a playlist therefore come online with stamp 4, a single track
        // with 1.
        for (const QString& title : titles)
            db()->addTrack(title);
        if (playlist)
            db()->addPlaylist("P", "t1");
        db()->setAvailable(true);
    }
    // The library's calls since the last mark, as "method params" with the
    // application id and the library uuid written APP and LIB.
    QStringList calls()
    {
        QStringList list;
        const QList<QJsonObject> events = m_pellor->events();
        for (int i = m_from; i < events.size(); ++i) {
            const QJsonObject& e = events.at(i);
            // The list also holds other events, such as "answered"; only the calls themselves
            // count.
            if (e.value("event") != "rpc" || isNodeCall(e.value("method").toString()))
                continue;
            // QJsonObject keeps its keys sorted, so the expected texts must list them in
            // alphabetical order: source, sourceId, title, url.
            QString text = e.value("method").toString() + " "
                + QString::fromUtf8(
                    QJsonDocument(e.value("params").toArray()).toJson(QJsonDocument::Compact));
            text.replace(Application::id().toString(), "APP");
            // Without an open library the uuid is unknown and stays in the text as it is.
            if (m_source)
                text.replace(db()->getUuid().toString(), "LIB");
            list << text;
        }
        return list;
    }
    // Only covers what has already arrived. A call still on its way is reported after the mark, so
    // tests first wait for the calls they want to hide.
    void mark() { m_from = m_pellor->events().size(); }
    // Waits until the stand-in has seen that many library calls.
    bool waitForCalls(int count, int timeoutMs = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        // qWait() keeps the event loop running, without which neither calls nor answers would get
        // through. More calls than asked for also count as success, so tests that expect an exact
        // list wait a little longer before comparing.
        while (calls().size() < count && clock.elapsed() < timeoutMs)
            QTest::qWait(20);
        return calls().size() >= count;
    }
    QJsonObject dump()
    {
        // Taken before the command is sent, so that the answer to an earlier dump is not picked
        // up. If the master does not know the library, the result is an empty object.
        const int from = m_pellor->events().size();
        m_pellor->command("dump");
        return m_pellor->waitFor("dump", {}, 5000, from)
            .value("model")
            .toObject()
            .value(db()->getUuid().toString())
            .toObject();
    }
    // The master's copy holds what the library holds.
    void checkMasterCopy()
    {
        const QJsonObject model = dump();
        QCOMPARE(model.value("stamp").toInt(), db()->getStamp());
        QCOMPARE(model.value("resyncing").toBool(), false);
        const QJsonObject tracks = model.value("tracks").toObject();
        // The master's tracks are keyed by the library's own track ids. With equal counts, going
        // through the master's keys covers the library's tracks as well.
        QCOMPARE(tracks.size(), db()->numTracks());
        for (const QString& key : tracks.keys())
            QCOMPARE(tracks.value(key).toObject().value("title").toString(),
                     db()->readTrackColumns(key.toInt(), {"title"}).value("title").toString());
    }
    void noBadParams()
    {
        // Looks at the whole event list and not just the part after the mark. As cleanup() calls
        // it, it covers all tests.
        for (const QJsonObject& e : m_pellor->events())
            QVERIFY2(e.value("event") != "bad-params",
                     QJsonDocument(e).toJson(QJsonDocument::Compact).constData());
    }
    // A failed QVERIFY returns from the helper only, and the test function carries on after it.
    // The same goes for the other helpers that check something.
    void command(const QString& line) { QVERIFY(m_pellor->commandDone(line)); }
    // Brings a library of three tracks and a playlist online and in sync.
    void connectedInSync()
    {
        openLibrary({"a", "b", "c"}, true);
        // The master does not know the library yet, so this leads to a proposal and a full resync,
        // which raises the stamp from 4 to 5.
        db()->setMaster(m_node);
        QTRY_VERIFY_WITH_TIMEOUT(db()->inSync() && !db()->isSyncing(), 10000);
        // Every call so far has reached the stand-in's event list.
        QTRY_VERIFY(!calls().filter("endResyncForSource").isEmpty());
        mark();
    }

private slots:
    void initTestCase()
    {
        Settings::initWithIni(m_settingsDir.filePath("settings.ini"));
        // Short timeouts let the tests with unanswered calls finish quickly. The item timeout has
        // to stay above the delay of 150 that some resyncs must survive and below the 2000 that
        // itemUnansweredMidResync() uses to exceed it.
        Settings::setValue(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 700);
        Settings::setValue(Settings::SECTION_SOURCE + Settings::SYNC_ITEM_TIMEOUT, 900);
        // Long enough that heartbeats hardly play a part during a test.
        Settings::setValue(Settings::SECTION_NETWORK + Settings::HEARTBEAT_TIME, 60000);
        // Qt needs the type registered before it can pass it through queued signals.
        qRegisterMetaType<JSONRPC::Error>();
    }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        Settings::setValue(Settings::SECTION_DATABASE + Settings::PATH, m_dir->path());
        // Each test gets its own master, which knows no library yet and has the source id 1 to
        // give to the first.
        m_pellor = std::make_unique<LocalPellor>(QStringList {"--master"});
        QVERIFY(m_pellor->isReady());
        m_node = newNode();
        QVERIFY(m_node->isConnected());
        // The new master starts a new event list, so an old index would hide its first events.
        m_from = 0;
    }
    void cleanup()
    {
        // Two tests raise this timeout. It is put back here because cleanup() also runs after a
        // test that failed halfway.
        Settings::setValue(Settings::SECTION_SOURCE + Settings::SYNC_ITEM_TIMEOUT, 900);
        // Has to come before the resets, since the events go away with the master. The pointer is
        // null if init() did not get that far.
        if (m_pellor)
            noBadParams();
        // The library goes first, while its node and master still exist, then the node, then the
        // master.
        m_source.reset();
        m_node.reset();
        m_pellor.reset();
    }

    void unknownLibraryResyncsThenStampsEqual()
    {
        openLibrary({"a", "b", "c"}, true);
        // This is what puts "already-accepted" into the proposal expected below.
        db()->setAlreadyAccepted();
        // Slows each item down, so that the loop below, which looks every 5 ms, sees each step of
        // the progress.
        command("delay sourceResyncTrack 150");
        command("delay sourceResyncPlaylist 150");
        db()->setMaster(m_node);
        QList<QPair<int, int>> progress;
        QElapsedTimer clock;
        clock.start();
        while (!(db()->inSync() && !db()->isSyncing()) && clock.elapsed() < 15000) {
            // The pair holds the items still to go and the total. Three tracks and a playlist make
            // 4; the first is already under way at the first look, so the steps run from {3, 4} to
            // {0, 4}.
            const QPair<int, int> now = db()->resyncProgess();
            if (db()->isSyncing() && (progress.isEmpty() || progress.last() != now))
                progress << now;
            QTest::qWait(5);
        }
        QVERIFY(db()->inSync());
        QVERIFY(waitForCalls(11));
        QCOMPARE(progress,
                 (QList<QPair<int, int>> {{3, 4}, {2, 4}, {1, 4}, {0, 4}}));
        const QString track = q("sourceResyncTrack [1,{'source':1,'sourceId':%1,'title':'%2','url':'file:///t.mp3'}]");
        // The master does not know the library at first, so it is proposed and then comes online a
        // second time. The resync ends with stamp 5, one above the 4 it started with.
        QCOMPARE(calls(),
                 (QStringList {
                     q("sourceBecomeOnline ['APP','LIB',4]"),
                     q("proposeSource ['APP','LIB',{'already-accepted':true,'name':'Lib','type':'test'}]"),
                     q("sourceBecomeOnline ['APP','LIB',4]"), q("renameSourceOnMaster [1,'Lib']"),
                     q("stampForSource [1]"), q("beginResyncForSource [1]"), track.arg(1).arg("a"),
                     track.arg(2).arg("b"), track.arg(3).arg("c"),
                     q("sourceResyncPlaylist [1,{'name':'P','tag':'t1'}]"),
                     q("endResyncForSource [1,5]")}));
        checkMasterCopy();

        // One item at a time, each 5 ms or more after the previous answer
        // left the stand-in (its own clock).
        const QList<QJsonObject> events = m_pellor->events();
        qint64 lastAnswer = -1;
        bool open = false;
        for (const QJsonObject& e : events) {
            const QString method = e.value("method").toString();
            // The prefix fits the tracks and the playlist but not beginResyncForSource or
            // endResyncForSource.
            if (!method.startsWith("sourceResync"))
                continue;
            const qint64 t = e.value("t").toVariant().toLongLong();
            if (e.value("event") == "rpc") {
                QVERIFY2(!open, "two items in flight");
                // The first item has no answer before it to measure from.
                if (lastAnswer >= 0)
                    QVERIFY2(t - lastAnswer >= 5, qPrintable(QString::number(t - lastAnswer)));
                open = true;
            } else if (e.value("event") == "answered") {
                open = false;
                lastAnswer = t;
            }
        }

        // Destroyed: offline. Opened again with the master's stamp: nothing
        // but the three calls of a connection.
        mark();
        // Kept for later, because the library object that knows it is about to be destroyed.
        const QUuid uuid = db()->getUuid();
        m_source.reset();
        // Looked up by method, since calls() cannot replace the uuid while no library is open.
        QTRY_COMPARE(m_pellor->rpcCalls("sourceBecomeOffline").size(), 1);
        QCOMPARE(m_pellor->rpcCalls("sourceBecomeOffline").first().value("params").toArray().at(0).toString(),
                 uuid.toString());
        openLibrary();
        QCOMPARE(db()->getUuid(), uuid);
        // Marked again because the offline call came after the first mark.
        mark();
        db()->setMaster(m_node);
        // With equal stamps the library is already in sync when setMaster() returns. Only the
        // master's event list may lag behind, hence the wait that follows.
        QVERIFY(db()->inSync());
        QVERIFY(waitForCalls(3));
        QTest::qWait(200); // and nothing more
        QCOMPARE(calls(), (QStringList {q("sourceBecomeOnline ['APP','LIB',5]"),
                                        q("renameSourceOnMaster [1,'Lib']"),
                                        q("stampForSource [1]")}));
        // Only the first proposal carried "already-accepted".
        QVERIFY(!dump().value("proposal").toObject().isEmpty());
    }

    void changesWhileInSync()
    {
        connectedInSync();
        const int stamp = db()->getStamp();
        // A change outside a batch is sent at once, followed by the new stamp.
        QVERIFY(db()->updateTitle(2, "B"));
        QVERIFY(waitForCalls(2));
        QCOMPARE(calls(),
                 (QStringList {q("sourceResyncTrack [1,{'source':1,'sourceId':2,'title':'B','url':'file:///t.mp3'}]"),
                               QString("updateStampForSource [1,%1]").arg(stamp + 1)}));
        mark();
        // The three changes go out only after the commit and share one new stamp. With the title
        // change before it, this makes stamp + 2 and not stamp + 4.
        QVERIFY(db()->beginBatchUpdate());
        const int d = db()->addTrack("d");
        const int e = db()->addTrack("e");
        db()->deleteTrack(1);
        // Gives a call sent too early the time to show up.
        QTest::qWait(100);
        QCOMPARE(calls(), QStringList());
        QVERIFY(db()->endBatchUpdate());
        QVERIFY(waitForCalls(4));
        QTRY_VERIFY(!db()->isSyncing());
        QCOMPARE(calls(),
                 (QStringList {QString(q("sourceResyncTrack [1,{'source':1,'sourceId':%1,'title':'d','url':'file:///t.mp3'}]")).arg(d),
                               QString(q("sourceResyncTrack [1,{'source':1,'sourceId':%1,'title':'e','url':'file:///t.mp3'}]")).arg(e),
                               "sourceDeleteTrack [1,1]",
                               QString("updateStampForSource [1,%1]").arg(stamp + 2)}));
        checkMasterCopy();

        // A rolled-back batch sends nothing and keeps the stamp.
        mark();
        QVERIFY(db()->beginBatchUpdate());
        db()->addTrack("gone");
        db()->deleteTrack(2);
        // Has to be registered before the message appears. Qt Test also fails the test if the
        // message never comes, so this line checks for the warning too.
        QTest::ignoreMessage(QtWarningMsg, "aborting batch update");
        db()->abortBatchUpdate();
        QTest::qWait(200);
        QCOMPARE(calls(), QStringList());
        QCOMPARE(db()->getStamp(), stamp + 2);
        checkMasterCopy();

        // Renamed, checked online, then unavailable.
        db()->rename("New");
        db()->confirmOnlineWithMaster();
        QVERIFY(waitForCalls(2));
        QTest::qWait(100);
        // Renaming sends the new name but no new stamp, and a confirmed online check needs no
        // further call.
        QCOMPARE(calls(), (QStringList {q("renameSourceOnMaster [1,'New']"),
                                        q("sourceConfirmOnline2 ['LIB']")}));
        mark();
        db()->setAvailable(false);
        QVERIFY(waitForCalls(1));
        QCOMPARE(calls(), QStringList {q("sourceBecomeOffline ['LIB']")});
        QVERIFY(!db()->inSync());
    }

    // A library whose stamps already agree goes in sync without a resync;
    // the changes of its next import count from 0: the total shown beside
    // the items still to go is the number queued.
    void changesCountedAfterConnectingInSync()
    {
        connectedInSync();
        // The master keeps its copy and stamp while the library object goes away; the new object
        // below finds the same stamp in the file.
        m_source.reset();
        m_source = std::make_unique<TestSource>();
        QVERIFY(db()->init("lib.sourcedb"));
        db()->setAvailable(true);
        mark();
        db()->setMaster(m_node);
        QTRY_VERIFY_WITH_TIMEOUT(db()->inSync() && !db()->isSyncing(), 10000);
        QVERIFY(calls().filter("beginResyncForSource").isEmpty());

        // Set only now, so that it slows the three new tracks and makes their progress visible.
        command("delay sourceResyncTrack 150");
        QVERIFY(db()->beginBatchUpdate());
        for (const char* title : {"d", "e", "f"})
            db()->addTrack(title);
        QVERIFY(db()->endBatchUpdate());
        QList<QPair<int, int>> progress;
        QElapsedTimer clock;
        clock.start();
        while (db()->isSyncing() && clock.elapsed() < 15000) {
            const QPair<int, int> now = db()->resyncProgess();
            if (db()->isSyncing() && (progress.isEmpty() || progress.last() != now))
                progress << now;
            QTest::qWait(5);
        }
        // Three changes are queued and the first is being sent at the first look, which gives {2,
        // 3}. The total must be 3, not a count that includes anything older.
        QCOMPARE(progress, (QList<QPair<int, int>> {{2, 3}, {1, 3}, {0, 3}}));
    }

    void onlineCheckAnsweredFalse()
    {
        connectedInSync();
        // The master now claims not to have the library online, although it does.
        command("answer sourceConfirmOnline2 false");
        QTest::ignoreMessage(QtWarningMsg,
                             "\"Lib\" gotOnlineCheck: master reports us offline, will re-connect");
        db()->confirmOnlineWithMaster();
        QVERIFY(waitForCalls(4));
        QTest::qWait(200);
        // The check is followed by the three calls of a normal connection. The stamps still agree
        // at 5, so there is no new proposal and no resync.
        QCOMPARE(calls().join('\n'), (QStringList {q("sourceConfirmOnline2 ['LIB']"),
                                        q("sourceBecomeOnline ['APP','LIB',5]"),
                                        q("renameSourceOnMaster [1,'Lib']"),
                                        q("stampForSource [1]")}).join('\n'));
        QVERIFY(db()->inSync());
    }

    void batchWithoutMaster()
    {
        openLibrary({"a"});
        const int stamp = db()->getStamp();
        QVERIFY(db()->beginBatchUpdate());
        db()->addTrack("b");
        db()->addTrack("c");
        QVERIFY(db()->endBatchUpdate());
        // Two tracks in one batch raise the stamp by one, with or without a master. Nothing can be
        // sent, so the tracks reach the master later through the resync.
        QCOMPARE(db()->getStamp(), stamp + 1);
        QCOMPARE(calls(), QStringList());
        db()->setMaster(m_node);
        QTRY_VERIFY_WITH_TIMEOUT(db()->inSync() && !db()->isSyncing(), 10000);
        QVERIFY(calls().contains("beginResyncForSource [1]"));
        checkMasterCopy();
    }

    void resyncAskedDuringBatch_data()
    {
        QTest::addColumn<bool>("commit");
        QTest::newRow("after commit") << true;
        QTest::newRow("after rollback") << false;
    }
    void resyncAskedDuringBatch()
    {
        QFETCH(bool, commit);
        openLibrary({"a", "b"});
        QVERIFY(db()->beginBatchUpdate());
        db()->addTrack("c");
        // The master arrives while the batch is open. A resync now would read a track that may yet
        // be rolled back, so it has to wait for the end of the batch.
        db()->setMaster(m_node);
        QTest::qWait(200);
        QVERIFY(!calls().contains("beginResyncForSource [1]"));
        QVERIFY(!db()->isSyncing());
        if (commit) {
            QVERIFY(db()->endBatchUpdate());
        } else {
            QTest::ignoreMessage(QtWarningMsg, "aborting batch update");
            db()->abortBatchUpdate();
        }
        // Both endings must start the resync that was put off, and a rollback must not lose it.
        // The master then gets 3 tracks after the commit or 2 after the rollback.
        QTRY_VERIFY(calls().contains("beginResyncForSource [1]"));
        QTRY_VERIFY_WITH_TIMEOUT(db()->inSync() && !db()->isSyncing(), 10000);
        QCOMPARE(db()->numTracks(), commit ? 3 : 2);
        checkMasterCopy();
    }

    void masterAnswers_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<bool>("keptAvailable");
        // -3 ends the attempt without any consequence for the library: it stays available, is not
        // reported for deletion and is not proposed.
        QTest::newRow("stop (-3)") << "answer sourceBecomeOnline -3" << true
                                   << QStringList {q("sourceBecomeOnline ['APP','LIB',1]")}
                                   << false << true;
        QTest::newRow("deleted (-2)") << "answer sourceBecomeOnline -2" << true
                                      << QStringList {q("sourceBecomeOnline ['APP','LIB',1]")}
                                      << true << true;
        // Both answers to the proposal, -1 here and -2 below, report the library for deletion, but
        // only -1 also makes it unavailable.
        QTest::newRow("refused") << "answer proposeSource -1" << true
                                 << QStringList {q("sourceBecomeOnline ['APP','LIB',1]"),
                                                 q("proposeSource ['APP','LIB',{'name':'Lib','type':'test'}]")}
                                 << true << false;
        QTest::newRow("proposal: should delete") << "answer proposeSource -2" << true
                                 << QStringList {q("sourceBecomeOnline ['APP','LIB',1]"),
                                                 q("proposeSource ['APP','LIB',{'name':'Lib','type':'test'}]")}
                                 << true << true;
        // An unavailable library does not come online; it only asks whether the master has deleted
        // it.
        QTest::newRow("unavailable, deleted") << "answer isSourceDeleted true" << false
                                              << QStringList {q("isSourceDeleted ['LIB']")}
                                              << true << false;
        QTest::newRow("unavailable, kept") << "answer isSourceDeleted false" << false
                                           << QStringList {q("isSourceDeleted ['LIB']")}
                                           << false << false;
    }
    void masterAnswers()
    {
        QFETCH(QString, setup);
        QFETCH(bool, available);
        QFETCH(QStringList, expected);
        QFETCH(bool, deleted);
        QFETCH(bool, keptAvailable);
        openLibrary({"a"});
        // openLibrary() always makes the library available, so this has to be undone before the
        // master is set.
        if (!available)
            db()->setAvailable(false);
        command(setup);
        // Watches from before setMaster(), because the answer may be handled within that call.
        QSignalSpy shouldBeDeleted(db(), &SourceDb::shouldBeDeleted);
        db()->setMaster(m_node);
        QVERIFY(waitForCalls(expected.size()));
        QTest::qWait(300); // the answer taken in, and nothing more asked
        QCOMPARE(calls(), expected);
        QCOMPARE(shouldBeDeleted.count(), deleted ? 1 : 0);
        QCOMPARE(db()->isAvailable(), keptAvailable);
        QVERIFY(!db()->inSync());
        // Without a connection there is no source id to build an image id from, so the result is
        // null and a warning is logged.
        if (setup.contains("-3")) {
            QTest::ignoreMessage(QtWarningMsg, "called makeMasterImageId while not connected!");
            QVERIFY(db()->makeMasterImageId(4).isNull());
        }
    }

    // None of these is a whole number, not even the text '5'. They must not be taken for a refusal
    // or a request to delete, either of which would cost the user the library.
    void unusableProposalAnswers_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("muted") << "mute proposeSource";
        QTest::newRow("failing") << "fail proposeSource";
        QTest::newRow("text") << q("answer proposeSource '5'");
        QTest::newRow("fraction") << "answer proposeSource 2.5";
        QTest::newRow("null") << "answer proposeSource null";
        QTest::newRow("list") << "answer proposeSource []";
    }
    void unusableProposalAnswers()
    {
        QFETCH(QString, setup);
        openLibrary({"a", "b"});
        db()->setAlreadyAccepted();
        command(setup);
        QSignalSpy shouldBeDeleted(db(), &SourceDb::shouldBeDeleted);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no usable answer to the proposal"));
        // Only the muted call times out. Registering the message for the other rows would fail
        // them, as it never comes there.
        if (setup.startsWith("mute"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("synchronous call timed out"));
        db()->setMaster(m_node);
        QTest::qWait(300);
        // The library stays as it was: not reported for deletion, still available, its file still
        // there, just not in sync.
        QCOMPARE(shouldBeDeleted.count(), 0);
        QVERIFY(db()->isAvailable());
        QVERIFY(QFile::exists(m_dir->filePath("lib.sourcedb")));
        QVERIFY(!db()->inSync());

        // The next online check connects again, and this time it is taken.
        command("answer proposeSource");
        mark();
        db()->confirmOnlineWithMaster();
        QTRY_VERIFY_WITH_TIMEOUT(db()->inSync() && !db()->isSyncing(), 10000);
        // The second attempt still carries "already-accepted" and the unchanged stamp 2, so the
        // failed proposal has used up neither. Only the first two calls are compared; the resync
        // follows them.
        QCOMPARE(calls().mid(0, 2),
                 (QStringList {q("sourceBecomeOnline ['APP','LIB',2]"),
                               q("proposeSource ['APP','LIB',{'already-accepted':true,'name':'Lib','type':'test'}]")}));
        QCOMPARE(shouldBeDeleted.count(), 0);
        checkMasterCopy();
    }

    void unansweredComingOnline()
    {
        openLibrary({"a"});
        command("mute sourceBecomeOnline");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("synchronous call timed out"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no answer from the master, will retry"));
        db()->setMaster(m_node);
        QVERIFY(waitForCalls(1));
        QTest::qWait(200); // and nothing more
        // No answer is not the same as "unknown": the library must not propose itself, only wait
        // for the next online check.
        QCOMPARE(calls(), QStringList {q("sourceBecomeOnline ['APP','LIB',1]")});
        command("answer sourceBecomeOnline");
        db()->confirmOnlineWithMaster();
        QTRY_VERIFY_WITH_TIMEOUT(db()->inSync() && !db()->isSyncing(), 10000);
        checkMasterCopy();
    }

    void itemUnansweredMidResync()
    {
        openLibrary({"a", "b", "c"});
        // Longer than the item timeout of 900, so the first track is given up before its answer
        // comes.
        command("delay sourceResyncTrack 2000");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("giving up the queue"));
        QTest::ignoreMessage(QtWarningMsg, "Source aborting resync!");
        db()->setMaster(m_node);
        QTRY_VERIFY(db()->isSyncing());
        QTRY_VERIFY_WITH_TIMEOUT(!db()->isSyncing(), 10000);
        QVERIFY(!db()->inSync());
        // The connection itself still works, so the master is told that the resync has ended
        // early.
        QTRY_VERIFY(calls().contains("abortResyncForSource [1]"));
        // The late answer arrives and starts nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!m_pellor->waitFor("answered", [](const QJsonObject& e) {
            return e.value("method") == "sourceResyncTrack"; }, 5000).isEmpty(), 6000);
        QTest::qWait(200);
        // The two other tracks were dropped with the queue, and the late answer does not bring
        // them back.
        QCOMPARE(m_pellor->rpcCalls("sourceResyncTrack").size(), 1);
        QVERIFY(!db()->isSyncing());

        command("delay sourceResyncTrack 0");
        mark();
        db()->confirmOnlineWithMaster();
        QTRY_VERIFY_WITH_TIMEOUT(db()->inSync() && !db()->isSyncing(), 10000);
        // The finished resync has raised the stamp by one since the library came online, so the
        // call shows one less than the stamp has now.
        QCOMPARE(calls().first(), QString(q("sourceBecomeOnline ['APP','LIB',%1]")).arg(db()->getStamp() - 1));
        checkMasterCopy();
    }

    // A track deleted by an import while its resync item waits in the
    // queue: the item has nothing to send and the resync goes on at once,
    // never sending the master an empty track nor waiting out the item's
    // timeout (which would abort the resync).
    void trackDeletedWhileQueuedForResync()
    {
        // Far above the 10 seconds allowed below, so a resync that waited out the timeout would
        // fail the test instead of just being slow.
        Settings::setValue(Settings::SECTION_SOURCE + Settings::SYNC_ITEM_TIMEOUT, 120000);
        openLibrary({"a", "b", "c"});
        // Two answers' time (each item waits for the last one's) to delete
        // the third track before its item comes up, on a loaded machine too.
        command("delay sourceResyncTrack 1000");
        db()->setMaster(m_node);
        // Now the first track is waiting for its answer and the other two are still in the queue.
        QTRY_VERIFY(m_pellor->rpcCalls("sourceResyncTrack").size() == 1);
        QVERIFY(db()->beginBatchUpdate());
        db()->deleteTrack(3);
        QVERIFY(db()->endBatchUpdate());
        command("delay sourceResyncTrack 0");
        QTRY_VERIFY_WITH_TIMEOUT(db()->inSync() && !db()->isSyncing(), 10000);
        QVERIFY(!calls().contains("abortResyncForSource [1]"));
        // Tracks 1 and 2 only; nothing was sent for the deleted third.
        QCOMPARE(m_pellor->rpcCalls("sourceResyncTrack").size(), 2);
        QCOMPARE(db()->numTracks(), 2);
        checkMasterCopy();
    }

    // A batch's changes cut off before the master has them all: what a
    // kill leaves is the file, whose stamp must no longer be the master's;
    // a clean stop with the queue undelivered, then a restart, resyncs.
    void batchCutOffBeforeDelivery()
    {
        connectedInSync();
        // Keeps the muted item pending, so that no timeout clears the queue during the test.
        Settings::setValue(Settings::SECTION_SOURCE + Settings::SYNC_ITEM_TIMEOUT, 120000);
        const int stamp = db()->getStamp();
        command("mute sourceResyncTrack");
        QVERIFY(db()->beginBatchUpdate());
        const int d = db()->addTrack("d");
        db()->updateTitle(2, "B");
        db()->deleteTrack(1);
        QVERIFY(db()->endBatchUpdate());
        QVERIFY(waitForCalls(1));
        // Only the first of the three changes went out, as the next one waits for an answer that
        // never comes.
        QCOMPARE(calls(), QStringList {QString(q("sourceResyncTrack [1,{'source':1,'sourceId':%1,'title':'d','url':'file:///t.mp3'}]")).arg(d)});
        const QString file = m_dir->filePath("lib.sourcedb");
        // Reads the file from outside the library, so it sees what is really stored and not a
        // value held in memory.
        const auto storedStamp = [&file] {
            return OrvaneTest::run("sqlite3", {file, "SELECT value FROM properties WHERE key='stamp'"})
                .out.trimmed()
                .toInt();
        };
        // The new stamp is in the file before the master has the changes. This difference is what
        // makes the next start resync; with equal stamps the undelivered changes would never
        // arrive.
        QCOMPARE(storedStamp(), stamp + 1);
        QCOMPARE(dump().value("stamp").toInt(), stamp);

        m_source.reset();
        // Closing normally must not put the old stamp back either.
        QCOMPARE(storedStamp(), stamp + 1);
        command("answer sourceResyncTrack");
        openLibrary();
        mark();
        db()->setMaster(m_node);
        QTRY_VERIFY_WITH_TIMEOUT(db()->inSync() && !db()->isSyncing(), 10000);
        QVERIFY(calls().contains("beginResyncForSource [1]"));
        // Three tracks, one added and one deleted, leave three again, so the changed title is
        // checked as well.
        QCOMPARE(db()->numTracks(), 3);
        checkMasterCopy();
        QCOMPARE(dump().value("tracks").toObject().value("2").toObject().value("title").toString(),
                 QString("B"));
    }

    void masterLostMidResync()
    {
        openLibrary({"a", "b", "c"});
        command("delay sourceResyncTrack 300");
        db()->setMaster(m_node);
        QTRY_VERIFY(db()->isSyncing());
        QTest::ignoreMessage(QtWarningMsg, "sourceDb: disconnect in resync");
        QTest::ignoreMessage(QtWarningMsg, "Source aborting resync!");
        // Cuts the connection while the first track is still waiting for its answer.
        command("drop");
        QTRY_VERIFY_WITH_TIMEOUT(!db()->isSyncing(), 10000);
        QVERIFY(!db()->master());
        // With the connection gone there is nobody to tell, so the resync is ended on the
        // library's side alone.
        QCOMPARE(m_pellor->rpcCalls("abortResyncForSource").size(), 0);

        command("delay sourceResyncTrack 0");
        // The library has let go of its master and does not come back by itself; it needs a newly
        // connected node.
        m_node = newNode();
        QVERIFY(m_node->isConnected());
        mark();
        db()->setMaster(m_node);
        QTRY_VERIFY_WITH_TIMEOUT(db()->inSync() && !db()->isSyncing(), 10000);
        QVERIFY(calls().contains("beginResyncForSource [1]"));
        // The resync starts again from the first track and does not go on where the old one
        // stopped.
        QCOMPARE(calls().filter("sourceResyncTrack").size(), 3);
        checkMasterCopy();
    }
};

ORVANE_TEST_MAIN(TestLibrarySync)
#include "tst_librarysync.moc"
