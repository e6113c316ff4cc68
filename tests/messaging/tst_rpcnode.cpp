#include "TestMain.h"

#include "CallbackReceiver.h"
#include "LocalPellor.h"
#include "LogCapture.h"
#include "LoopbackListener.h"

#include "Application.h"
#include "DeviceText.h"
#include "Node.h"
#include "RPCNode.h"
#include "Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Only what the interface itself implements.
class VersionNode : public Node
{
public:
    QString version;
    QString name() const override { return {}; }
    QUuid id() const override { return {}; }
    QString type() const override { return {}; }
    quint16 httpPort() const override { return 0; }
    QVariant infoData(QString) const override { return {}; }
    QString softwareVersion() const override { return version; }
    QString hardwareVersion() const override { return {}; }
    bool hasFlag(QString) const override { return false; }
    QHostAddress address() const override { return {}; }
    bool isLocal() const override { return false; }
    bool isConnected() const override { return true; }
    void call(const QString&, const QVariantList&) override { }
    QVariant synchronousCall(const QString&, const QVariantList&) override { return {}; }
    void callWithCallback(const QString&, const QVariantList&, QObject*, const char*,
                          QVariant) override
    {
    }
    void addSubscriber(QObject*) override { }
    void removeSubscriber(QObject*) override { }
};

}

// Collects what callbacks and notifications deliver.
class Receiver : public CallbackReceiver
{
    Q_OBJECT
public:
    QStringList foos;
public slots:
    void onFoo(QString text) { foos << text; }
};

class TestRPCNode : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        qRegisterMetaType<JSONRPC::Error>();
    }
    void init() { setHeartbeat(60000); }

    void softwareRevision_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("revision");
        QTest::newRow("three fields") << "2.3.20060" << 20060;
        QTest::newRow("two fields") << "2.3" << 0;
        QTest::newRow("not a number") << "2.3.x" << 0;
        QTest::newRow("four fields") << "1.2.3.4" << 3;
        QTest::newRow("empty third") << "1.2." << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void softwareRevision()
    {
        QFETCH(QString, version);
        QFETCH(int, revision);
        VersionNode node;
        node.version = version;
        QCOMPARE(node.softwareRevision(), revision);
        // The interface's own disconnect() does nothing at all.
        QSignalSpy gone(&node, &Node::disconnected);
        node.disconnect();
        QCOMPARE(gone.count(), 0);
        QVERIFY(node.isConnected());
    }

    void refusesUnusableAnnouncements_data()
    {
        QTest::addColumn<QVariantMap>("announcement");
        QTest::addColumn<QString>("warning");
        const QVariantMap data {{"type", "pellor"}};
        QTest::newRow("no ip") << QVariantMap {{"uuid", QUuid::createUuid().toString()},
                                               {"data", data}}
                               << "initFromBroadcast: missing data:";
        QTest::newRow("no uuid") << QVariantMap {{"ip", "127.0.0.1"}, {"data", data}}
                                 << "initFromBroadcast: missing data:";
        QTest::newRow("no type") << QVariantMap {{"uuid", QUuid::createUuid().toString()},
                                                 {"ip", "127.0.0.1"},
                                                 {"data", QVariantMap {{"flags", "x"}}}}
                                 << "initFromBroadcast: missing payload data:";
    }
    void refusesUnusableAnnouncements()
    {
        QFETCH(QVariantMap, announcement);
        QFETCH(QString, warning);
        RPCNode node;
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^" + QRegularExpression::escape(warning)));
        QVERIFY(!node.initFromBroadcast(announcement));
        QVERIFY(!node.isConnected());
    }

    // Announced ports are whole numbers from 1 to 65535; anything else is
    // refused, not cut to 16 bits (-1 would be 65535, 70000 4464, 1e308 0).
    void announcedPorts_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("port"); // 0: refused
        QTest::newRow("-1") << "port" << QVariant(-1) << 0;
        QTest::newRow("0") << "port" << QVariant(0) << 0;
        QTest::newRow("70000") << "port" << QVariant(70000) << 0;
        QTest::newRow("2^32 + 50002") << "port" << QVariant(Q_INT64_C(4295017298)) << 0;
        QTest::newRow("1e308") << "port" << QVariant(1e308) << 0;
        QTest::newRow("1.5") << "port" << QVariant(1.5) << 0;
        QTest::newRow("text") << "port" << QVariant("50002") << 0;
        QTest::newRow("true") << "port" << QVariant(true) << 0;
        QTest::newRow("list") << "port" << QVariant(QVariantList {50002}) << 0;
        QTest::newRow("null") << "port" << QVariant() << 0;
        QTest::newRow("http 70000") << "http-port" << QVariant(70000) << 0;
        QTest::newRow("http text") << "http-port" << QVariant("8080") << 0;
        QTest::newRow("1") << "port" << QVariant(1) << 1;
        QTest::newRow("65535") << "port" << QVariant(65535) << 65535;
        QTest::newRow("50002.0") << "port" << QVariant(50002.0) << 50002;
        QTest::newRow("unsigned") << "port" << QVariant(quint64(50002)) << 50002;
        QTest::newRow("http 8080") << "http-port" << QVariant(8080) << 8080;
    }
    void announcedPorts()
    {
        QFETCH(QString, member);
        QFETCH(QVariant, value);
        QFETCH(int, port);
        QTcpServer peer;
        QVERIFY(peer.listen(QHostAddress::LocalHost));
        QVariantMap announcement {{"uuid", QUuid::createUuid().toString()},
                                  {"ip", "127.0.0.1"},
                                  {"port", peer.serverPort()}};
        QVariantMap data {{"type", "pellor"}, {"flags", QStringList {"source"}}};
        if (member == QLatin1String("port"))
            announcement.insert(member, value);
        else
            data.insert(member, value);
        announcement.insert("data", data);
        RPCNode node;
        if (port == 0) {
            QTest::ignoreMessage(QtWarningMsg,
                QRegularExpression("^initFromBroadcast: unusable " + member + ":"));
            QVERIFY(!node.initFromBroadcast(announcement));
            if (member == QLatin1String("port"))
                QCOMPARE(RPCNode::portFor(announcement), quint16(0));
            return;
        }
        if (member == QLatin1String("port")) {
            // Not connected to: a port this test does not hold.
            QCOMPARE(RPCNode::portFor(announcement), quint16(port));
            return;
        }
        QVERIFY(node.initFromBroadcast(announcement));
        QCOMPARE(node.httpPort(), quint16(port));
        QVERIFY(peer.waitForNewConnection(5000));
    }

    void laterAnnouncementsNeedAddressAndId()
    {
        RPCNode node;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^heardBroadcast: missing data:"));
        QVERIFY(!node.heardBroadcast({{"uuid", QUuid::createUuid().toString()}}));
        QVERIFY(node.address().isNull());
        QVERIFY(!node.isConnected());
    }

    void broadcastDataChangesOnlyWithFlags()
    {
        RPCNode node;
        QSignalSpy changed(&node, &Node::dataChanged);
        QCOMPARE(node.httpPort(), quint16(50003));
        node.setBroadcastData({{"flags", QStringList {}}, {"http-port", 8080}});
        // No flags before, none now: nothing changes, not even the port.
        QCOMPARE(node.httpPort(), quint16(50003));
        QCOMPARE(changed.count(), 0);
        node.setBroadcastData({{"flags", QStringList {"master"}}, {"http-port", 8080}});
        QCOMPARE(node.httpPort(), quint16(8080));
        QVERIFY(node.hasFlag("master") && !node.hasFlag("source"));
        QCOMPARE(changed.count(), 1);
        node.setBroadcastData({{"flags", QStringList {"master"}}, {"http-port", 9090}});
        QCOMPARE(node.httpPort(), quint16(8080));
        QCOMPARE(changed.count(), 1);
    }

    void connectsFetchesInfoAndReconnectsOnlyWhenIdle()
    {
        LocalPellor pellor({"--name", "Den", "--hardware-version", "7"});
        QVERIFY(pellor.isReady());
        RPCNode node;
        QSignalSpy connected(&node, &Node::connected);
        QVERIFY(node.initFromBroadcast(pellor.announcement()));
        QVERIFY(!node.isConnected());
        QVERIFY(connected.wait(5000));
        QVERIFY(node.isConnected());
        QCOMPARE(node.id(), QUuid(pellor.uuid()));
        QCOMPARE(node.name(), QString("Den"));
        QCOMPARE(node.softwareVersion(), QString("2.3.20060"));
        QCOMPARE(node.hardwareVersion(), QString("7"));
        QCOMPARE(node.infoData("id").toString(), pellor.uuid());
        QVERIFY(!node.infoData("nothing").isValid());
        QCOMPARE(node.type(), QString("pellor"));
        QVERIFY(node.hasFlag("source"));
        QCOMPARE(node.address(), QHostAddress(QHostAddress::LocalHost));
        QVERIFY(node.isLocal());
        QCOMPARE(pellor.rpcCalls("nodeInfo").size(), 1);

        // Another announcement of its id while connected, from another host
        // and port, does not connect again and does not move the node: its
        // address and port stay those of the peer its calls go to.
        QVariantMap again = pellor.announcement();
        again.insert("port", 1);
        again.insert("ip", "127.0.0.2");
        QVERIFY(node.heardBroadcast(again));
        QTest::qWait(200);
        QCOMPARE(connected.count(), 1);
        QCOMPARE(pellor.rpcCalls("nodeInfo").size(), 1);
        QCOMPARE(node.address(), QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(node.port(), quint16(pellor.rpcPort()));
        QCOMPARE(node.synchronousCall("name", {}).toString(), QString("Den"));

        // Dropped by the peer: idle, then back with the next announcement.
        QSignalSpy gone(&node, &Node::disconnected);
        pellor.command("drop");
        QVERIFY(gone.wait(5000));
        QVERIFY(!node.isConnected());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Node::call: tried to call method"));
        QVERIFY(!node.synchronousCall("name", {}).isValid());
        QVERIFY(node.heardBroadcast(pellor.announcement()));
        QVERIFY(connected.wait(5000));
        QCOMPARE(pellor.rpcCalls("nodeInfo").size(), 2);
        QCOMPARE(node.synchronousCall("name", {}).toString(), QString("Den"));
    }

    // A node connected to one host that announces an id hears another host
    // announce the same id: the node stays where it is, its flags are not
    // the other host's, and that is logged once. Asked to, it moves to the
    // other host without a disconnection, and does not go back.
    void otherAddressKeptApartThenTried()
    {
        LocalPellor first({"--name", "Copy"});
        QVERIFY(first.isReady());
        LocalPellor second({"--name", "Real", "--uuid", first.uuid()});
        QVERIFY(second.isReady());
        const QVariantMap there = second.announcement({"source", "master"});
        RPCNode node;
        QSignalSpy connected(&node, &Node::connected);
        QSignalSpy gone(&node, &Node::disconnected);
        QSignalSpy changed(&node, &Node::dataChanged);
        QVERIFY(!node.tryOtherAddress());
        QVERIFY(node.initFromBroadcast(first.announcement()));
        QVERIFY(connected.wait(5000));
        QCOMPARE(changed.count(), 1);

        {
            LogCapture log;
            QVERIFY(node.heardBroadcast(there));
            QVERIFY(node.heardBroadcast(there));
            QVERIFY(node.heardBroadcast(first.announcement()));
            QCOMPARE(log.warnings().filter("is not taken").size(), 1);
        }
        QCOMPARE(node.port(), first.rpcPort());
        QVERIFY(!node.hasFlag("master"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(node.synchronousCall("name", {}).toString(), QString("Copy"));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("left for .* which announced"));
        QVERIFY(node.tryOtherAddress());
        QVERIFY(connected.wait(5000));
        QCOMPARE(node.port(), second.rpcPort());
        QCOMPARE(node.name(), QString("Real"));
        QCOMPARE(node.synchronousCall("name", {}).toString(), QString("Real"));
        QCOMPARE(second.rpcCalls("nodeInfo").size(), 1);
        QCOMPARE(gone.count(), 0);

        // Its own announcements now set its flags; the host it left is
        // neither taken nor logged again, nor tried once more.
        {
            LogCapture log;
            QVERIFY(node.heardBroadcast(there));
            QVERIFY(node.heardBroadcast(first.announcement()));
            QVERIFY(log.warnings().filter("is not taken").isEmpty());
        }
        QVERIFY(node.hasFlag("master"));
        QCOMPARE(node.port(), second.rpcPort());
        QVERIFY(!node.tryOtherAddress());

        // A broken port from the peer itself is refused and moves nothing.
        QVariantMap broken = there;
        broken.insert("port", 70000);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^heardBroadcast: unusable port:"));
        QVERIFY(!node.heardBroadcast(broken));
        QCOMPARE(node.port(), second.rpcPort());
        QVERIFY(node.isConnected());
    }

    // A name of any length from the peer is cut to the bound of names, from
    // "nodeInfo", from "name" after "nodeRenamed" and from "nodeInfoChanged".
    void longNamesCut()
    {
        const int length = 4 * DeviceText::MAX_NAME_LENGTH;
        LocalPellor pellor({"--name", "Den", "--name-length", QString::number(length)});
        QVERIFY(pellor.isReady());
        RPCNode node;
        QSignalSpy connected(&node, &Node::connected);
        QVERIFY(node.initFromBroadcast(pellor.announcement()));
        QVERIFY(connected.wait(5000));
        QCOMPARE(node.name(), QString("Den").repeated(length).left(DeviceText::MAX_NAME_LENGTH));
        QCOMPARE(node.softwareVersion(), QString("2.3.20060"));

        QSignalSpy infoChanged(&node, &Node::infoChanged);
        pellor.command(QString("notify nodeInfoChanged [{\"id\":\"%1\",\"name\":\"%2\"}]")
                           .arg(pellor.uuid(), QString(length, QLatin1Char('H'))));
        QVERIFY(infoChanged.wait(5000));
        QCOMPARE(node.name(), QString(DeviceText::MAX_NAME_LENGTH, QLatin1Char('H')));

        QSignalSpy renamed(&node, &Node::renamed);
        pellor.command(QString("notify nodeRenamed [\"%1\"]").arg(pellor.uuid()));
        QVERIFY(renamed.wait(5000));
        QCOMPARE(node.name(), QString("Den").repeated(length).left(DeviceText::MAX_NAME_LENGTH));
    }

    // A connection refused (the player restarting) ends at once, so the
    // next announcement connects instead of waiting out the connect
    // time-out with a client that is already gone.
    void refusedConnectionRetriedAtNextAnnouncement()
    {
        LocalPellor pellor({"--name", "Den"});
        QVERIFY(pellor.isReady());
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        QVariantMap refused = pellor.announcement();
        refused.insert("port", closed.serverPort());
        closed.close();

        RPCNode node;
        QSignalSpy connected(&node, &Node::connected);
        QSignalSpy gone(&node, &Node::disconnected);
        QVERIFY(node.initFromBroadcast(refused));
        QVERIFY(gone.wait(5000));
        QVERIFY(!node.isConnected());
        QVERIFY(node.heardBroadcast(pellor.announcement()));
        QVERIFY(connected.wait(5000));
        QCOMPARE(node.name(), QString("Den"));
    }

    void heartbeatByRevision_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("method");
        QTest::newRow("above 15471") << "2.3.15472"
                                     << "heartbeatFrom";
        QTest::newRow("15471") << "2.3.15471"
                               << "heartbeat";
        QTest::newRow("four fields") << "1.2.20000.4"
                                     << "heartbeat";
        QTest::newRow("not a number") << "2.3.x"
                                      << "heartbeat";
    }
    void heartbeatByRevision()
    {
        QFETCH(QString, version);
        QFETCH(QString, method);
        setHeartbeat(100);
        LocalPellor pellor({"--software-version", version});
        RPCNode node;
        QSignalSpy connected(&node, &Node::connected);
        QVERIFY(node.initFromBroadcast(pellor.announcement()));
        QVERIFY(connected.wait(5000));
        QTRY_VERIFY(pellor.rpcCalls(method).size() >= 3);
        const QList<QJsonObject> beats = pellor.rpcCalls(method);
        QCOMPARE(pellor.rpcCalls(method == "heartbeat" ? "heartbeatFrom" : "heartbeat").size(), 0);
        const QJsonArray params = beats.first().value("params").toArray();
        if (method == "heartbeatFrom")
            QCOMPARE(params, QJsonArray {Application::id().toString()});
        else
            QCOMPARE(params, QJsonArray {});
        QVERIFY(node.isConnected());
    }

    // A peer that goes silent is dropped at the sixth tick after its first
    // unanswered heartbeat; a late answer does not count.
    void droppedAfterMissedHeartbeats()
    {
        setHeartbeat(150);
        LocalPellor pellor;
        RPCNode node;
        QSignalSpy connected(&node, &Node::connected);
        QSignalSpy gone(&node, &Node::disconnected);
        QVERIFY(node.initFromBroadcast(pellor.announcement()));
        QVERIFY(connected.wait(5000));
        QVERIFY(pellor.commandDone("heartbeats off"));
        const int before = heartbeatCount(pellor);
        QTRY_COMPARE_WITH_TIMEOUT(gone.count(), 1, 5000);
        QVERIFY(!node.isConnected());
        // The unanswered beat at which counting started, four more each
        // counted as missed, and the fifth miss ends it: six ticks.
        const int unanswered = heartbeatCount(pellor) - before;
        QVERIFY2(unanswered >= 5 && unanswered <= 7, qPrintable(QString::number(unanswered)));
        QVERIFY(!pellor.waitFor("rpc-disconnected").isEmpty());

        // Answers that always come one tick late never reset the count.
        QVERIFY(pellor.commandDone("heartbeats on"));
        QVERIFY(pellor.commandDone("delay heartbeatFrom 200"));
        QVERIFY(node.heardBroadcast(pellor.announcement()));
        QVERIFY(connected.wait(5000));
        QTRY_COMPARE_WITH_TIMEOUT(gone.count(), 2, 5000);
    }

    // A peer answers in order: the answers to heartbeats wait behind a
    // long answer still coming in. While its bytes keep arriving the node
    // stays, over more beats than drop a silent peer; a peer that stops
    // halfway is dropped after as many beats as one that sends nothing.
    void longAnswerComingInKeepsNode()
    {
        setHeartbeat(250);
        LocalPellor pellor;
        const int copies = 20000;
        RPCNode node;
        QSignalSpy gone(&node, &Node::disconnected);
        CallbackReceiver list;
        // 100 pieces, one each 25 ms: ten beats or more.
        askTrickledList(pellor, node, list, copies, "100 25");
        if (QTest::currentTestFailed())
            return;
        const int before = heartbeatCount(pellor);
        // The whole answer went out, or the node gave up on the peer.
        QTRY_VERIFY_WITH_TIMEOUT(
            gone.count() > 0 || !pellor.waitFor("trickle-done", {}, 0).isEmpty(), 60000);
        QCOMPARE(gone.count(), 0);
        const int whileComingIn = heartbeatCount(pellor) - before;
        QVERIFY2(whileComingIn >= 8, qPrintable(QString::number(whileComingIn)));
        QTRY_COMPARE_WITH_TIMEOUT(list.answers.size(), 1, 30000);
        QCOMPARE(list.answers.at(0).toList().size(), copies);
        QCOMPARE(gone.count(), 0);
        // The held answers reset the count: the node outlives the beats
        // that would drop a silent peer.
        const int answered = heartbeatCount(pellor);
        QTRY_VERIFY_WITH_TIMEOUT(heartbeatCount(pellor) - answered >= 7 || gone.count() > 0, 30000);
        QCOMPARE(gone.count(), 0);

        QVERIFY(pellor.commandDone("trickle getMessages 100 25 20"));
        node.callWithCallback("getMessages", {}, &list, "onAnswer", QVariant());
        const QJsonObject stalled = pellor.waitFor("trickle-stalled", {}, 60000);
        QVERIFY(!stalled.isEmpty());
        const int stalledAt = pellor.events().indexOf(stalled);
        QTRY_COMPARE_WITH_TIMEOUT(gone.count(), 1, 30000);
        QVERIFY(!node.isConnected());
        const int unanswered = heartbeatCount(pellor) - heartbeatsBefore(pellor, stalledAt);
        QVERIFY2(unanswered >= 5 && unanswered <= 7, qPrintable(QString::number(unanswered)));
        QCOMPARE(list.answers.size(), 1);
    }

    // The first answer, longer than the connect time-out takes to come in
    // on a slow link or a loaded machine, still connects the node.
    void slowFirstAnswerStillConnects()
    {
        // The wait goes on a beat at a time while bytes come in.
        setHeartbeat(2000);
        LocalPellor pellor;
        // 24 s in 25 pieces: beyond the 20 s the first answer may take.
        QVERIFY(pellor.commandDone("trickle nodeInfo 25 1000"));
        RPCNode node;
        QSignalSpy connected(&node, &Node::connected);
        QSignalSpy gone(&node, &Node::disconnected);
        QVERIFY(node.initFromBroadcast(pellor.announcement()));
        QTRY_VERIFY_WITH_TIMEOUT(connected.count() > 0 || gone.count() > 0, 120000);
        QCOMPARE(gone.count(), 0);
        const QJsonObject started = pellor.waitFor("trickle-started", {}, 0);
        QVERIFY2(started.value("bytes").toInt() >= 25, "fewer bytes than pieces: the answer came sooner");
        QVERIFY(!pellor.waitFor("trickle-done", {}, 0).isEmpty());
    }

    // A peer that sends one message a piece at a time for ever is dropped
    // all the same, once the beats an answer may excuse are spent.
    void endlessAnswerDoesNotKeepNode()
    {
        setHeartbeat(100);
        LocalPellor pellor;
        RPCNode node;
        QSignalSpy gone(&node, &Node::disconnected);
        CallbackReceiver list;
        // 2,000 pieces, one each 25 ms: 50 s, some 500 beats.
        askTrickledList(pellor, node, list, 20000, "2000 25");
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(gone.count() > 0 || !pellor.waitFor("trickle-done", {}, 0).isEmpty(), 120000);
        QCOMPARE(gone.count(), 1);
        QVERIFY(list.answers.isEmpty());
    }

    void callbacksReachTheirOwnReceivers()
    {
        LocalPellor pellor({"--name", "Hall"});
        RPCNode node;
        QSignalSpy connected(&node, &Node::connected);
        QVERIFY(node.initFromBroadcast(pellor.announcement()));
        QVERIFY(connected.wait(5000));
        QVERIFY(pellor.commandDone("delay echo 300"));

        Receiver late, early;
        auto* gone = new Receiver;
        node.callWithCallback("echo", {1, "one"}, &late, "onAnswer", QString("late"));
        node.callWithCallback("echo", {2}, gone, "onAnswer", QVariant());
        node.callWithCallback("name", {}, &early, "onAnswer", QVariant());
        delete gone;
        QTRY_COMPARE(early.answers.size(), 1);
        QCOMPARE(early.answers.at(0).toString(), QString("Hall"));
        QVERIFY(!early.userData.at(0).isValid());
        QCOMPARE(late.answers.size(), 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("callback object is NULL"));
        QTRY_COMPARE(late.answers.size(), 1);
        QCOMPARE(late.userData.at(0).toString(), QString("late"));
        QCOMPARE(late.answers.at(0).toList(), (QVariantList {1, "one"}));
        QTRY_COMPARE(node.pendingCallbacks(), 0);

        // A slot that does not exist is reported and forgotten.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No such method"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^failed to invoke:"));
        node.callWithCallback("name", {}, &early, "onNothing", QVariant());
        QTRY_COMPARE(node.pendingCallbacks(), 0);
        QCOMPARE(early.answers.size(), 1);
    }

    // Call ids start at 1 again with every connection: a callback left from
    // an earlier one must never receive the answer to a later call.
    void lostOrFailedCallsNeverAnswerLaterCalls()
    {
        LocalPellor pellor;
        RPCNode node;
        QSignalSpy connected(&node, &Node::connected);
        QSignalSpy errors(&node, &Node::error);
        QVERIFY(node.initFromBroadcast(pellor.announcement()));
        QVERIFY(connected.wait(5000));

        Receiver stale, fresh;
        QVERIFY(pellor.commandDone("fail echo"));
        node.callWithCallback("echo", {"a"}, &stale, "onAnswer", QVariant());
        QVERIFY(errors.wait(5000));
        QCOMPARE(errors.at(0).at(1).value<JSONRPC::Error>().code, -32099);
        QCOMPARE(node.pendingCallbacks(), 0);

        QVERIFY(pellor.commandDone("delay name 600000"));
        node.callWithCallback("name", {}, &stale, "onAnswer", QVariant());
        QVERIFY(
            !pellor.waitFor("rpc", [](const QJsonObject& e) { return e.value("method") == "name"; })
                 .isEmpty());
        QCOMPARE(node.pendingCallbacks(), 1);
        const int staleId = pellor.rpcCalls("name").last().value("id").toInt();

        QSignalSpy gone(&node, &Node::disconnected);
        pellor.command("drop");
        QVERIFY(gone.wait(5000));

        QVERIFY(pellor.commandDone("delay name 0"));
        QVERIFY(node.heardBroadcast(pellor.announcement()));
        QVERIFY(connected.wait(5000));
        // Plain calls take the ids the stale callbacks had.
        node.call("echo", {"x"});
        node.call("name", {});
        node.callWithCallback("nodeInfo", {}, &fresh, "onAnswer", QVariant());
        QTRY_COMPARE(fresh.answers.size(), 1);
        QTest::qWait(100);
        QVERIFY(pellor.rpcCalls("name").last().value("id").toInt() == staleId);
        QVERIFY2(stale.answers.isEmpty(), qPrintable(stale.answers.value(0).toString()));
        QCOMPARE(node.pendingCallbacks(), 0);
    }

    void subscribersAndNodeNotifications()
    {
        LocalPellor pellor({"--name", "Den"});
        RPCNode node;
        Receiver early, twice;
        auto* shortLived = new Receiver;
        node.addSubscriber(&early);
        QSignalSpy connected(&node, &Node::connected);
        QVERIFY(node.initFromBroadcast(pellor.announcement()));
        QVERIFY(connected.wait(5000));
        node.addSubscriber(&twice);
        node.addSubscriber(&twice);
        node.addSubscriber(shortLived);
        delete shortLived;

        QVERIFY(pellor.commandDone("notify onFoo [\"x\"]"));
        QTRY_COMPARE(twice.foos, QStringList {"x"});
        QTRY_COMPARE(early.foos, QStringList {"x"});
        node.removeSubscriber(&twice);
        QVERIFY(pellor.commandDone("notify onFoo [\"y\"]"));
        QTRY_COMPARE(early.foos, (QStringList {"x", "y"}));
        QCOMPARE(twice.foos, QStringList {"x"});

        // Information of another node is not ours.
        QSignalSpy info(&node, &Node::infoChanged);
        QSignalSpy renamed(&node, &Node::renamed);
        QVERIFY(pellor.commandDone("notify nodeInfoChanged [{\"id\": \""
                                   + QUuid::createUuid().toString() + "\"}]"));
        QTest::qWait(200);
        QCOMPARE(info.count(), 0);
        QVERIFY(pellor.commandDone("name Kitchen"));
        QTRY_COMPARE(renamed.count(), 1);
        QCOMPARE(node.name(), QString("Kitchen"));
        QTRY_COMPARE(info.count(), 1);
        QCOMPARE(node.infoData("name").toString(), QString("Kitchen"));

        // A peer can reach only those two slots of the node, none else.
        QSignalSpy gone(&node, &Node::disconnected);
        QVERIFY(pellor.commandDone("notify disconnect []"));
        QVERIFY(pellor.commandDone("notify onDisconnected []"));
        QTest::qWait(200);
        QCOMPARE(gone.count(), 0);
        QVERIFY(node.isConnected());
    }

    // The node dropped from this side while a notification of its
    // connection waits in this thread's queue; the shell lets its
    // subscribers go as the node disconnects (one deleted, one kept). The
    // dropped connection hands the notification to neither.
    void droppedConnectionNotifiesNobody()
    {
        quint16 port = 0;
        const int listener = listenOnLoopback(1, port);
        QVERIFY(listener >= 0);
        const QString uuid = QUuid::createUuid().toString();
        // Answers every request; before the answer to "ping", the
        // notification "onFoo", in the same write.
        std::thread peer([listener, uuid] {
            const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            QByteArray buffer;
            char chunk[4096];
            ssize_t got = 0;
            while (connection >= 0 && (got = ::recv(connection, chunk, sizeof chunk, 0)) > 0) {
                buffer.append(chunk, int(got));
                int end = -1;
                while ((end = buffer.indexOf("\n\n\n")) >= 0) {
                    const QJsonObject request = QJsonDocument::fromJson(buffer.left(end)).object();
                    buffer.remove(0, end + 3);
                    const QString method = request.value("method").toString();
                    QByteArray out;
                    if (method == "ping")
                        out += "{\"method\":\"onFoo\",\"params\":[\"late\"],\"id\":null}\n\n\n";
                    const QJsonValue result = method == "nodeInfo"
                        ? QJsonValue(QJsonObject {{"id", uuid}, {"name", "Den"}})
                        : QJsonValue(1);
                    out += QJsonDocument(QJsonObject {{"id", request.value("id")}, {"result", result},
                                                      {"error", QJsonValue::Null}})
                               .toJson(QJsonDocument::Compact)
                        + "\n\n\n";
                    ::send(connection, out.constData(), size_t(out.size()), MSG_NOSIGNAL);
                }
            }
            if (connection >= 0)
                ::close(connection);
        });

        RPCNode node;
        QSignalSpy connected(&node, &Node::connected);
        QVERIFY(node.initFromBroadcast({{"ip", "127.0.0.1"}, {"uuid", uuid},
                                        {"port", int(port)},
                                        {"data", QVariantMap {{"type", "pellor"}}}}));
        const bool up = connected.wait(5000);
        auto* released = new Receiver;
        Receiver kept;
        node.addSubscriber(released);
        node.addSubscriber(&kept);
        connect(&node, &Node::disconnected, this, [&] {
            node.removeSubscriber(released);
            delete released;
            released = nullptr;
            node.removeSubscriber(&kept);
        });
        // Answered after the notification came in: it is queued here now.
        const QVariant answer = up ? node.synchronousCall("ping", {}) : QVariant();
        node.disconnect();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ::shutdown(listener, SHUT_RDWR);
        ::close(listener);
        peer.join();
        QVERIFY(up);
        QCOMPARE(answer, QVariant(1));
        QVERIFY(!released);
        QCOMPARE(kept.foos, QStringList());
    }

private:
    // Connects the node to the stand-in and asks for a list of that many
    // messages, which comes in trickled ("<pieces> <ms>[ <stall-after>]").
    static void askTrickledList(LocalPellor& pellor, RPCNode& node, CallbackReceiver& list, int copies,
                                const QString& trickle)
    {
        QVERIFY(pellor.commandDone(
            QString("messages-repeat %1 {\"code\":0,\"uuid\":\"{5e2f}\"}").arg(copies)));
        QVERIFY(pellor.commandDone("trickle getMessages " + trickle));
        QSignalSpy connected(&node, &Node::connected);
        QVERIFY(node.initFromBroadcast(pellor.announcement()));
        QVERIFY(connected.wait(5000));
        node.callWithCallback("getMessages", {}, &list, "onAnswer", QVariant());
        QVERIFY(!pellor.waitFor("trickle-started").isEmpty());
    }
    static int heartbeatCount(LocalPellor& pellor)
    {
        return heartbeatsBefore(pellor, -1);
    }
    // The heartbeats the stand-in heard before its event at index end (all
    // of them for -1).
    static int heartbeatsBefore(LocalPellor& pellor, int end)
    {
        const QList<QJsonObject> events = pellor.events();
        int count = 0;
        for (int i = 0; i < (end < 0 ? events.size() : end); ++i) {
            const QJsonValue method = events.at(i).value("method");
            if (events.at(i).value("event") == "rpc"
                && (method == "heartbeat" || method == "heartbeatFrom"))
                ++count;
        }
        return count;
    }
    void setHeartbeat(int ms)
    {
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::HEARTBEAT_TIME, ms);
    }
    QTemporaryDir m_dir;
};

ORVANE_TEST_MAIN(TestRPCNode)
#include "tst_rpcnode.moc"
