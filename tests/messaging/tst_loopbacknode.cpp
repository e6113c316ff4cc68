/*
 * Checks what a named node tells about this program and how two kinds of client read it:
 * LoopbackNode, which calls the server object directly, and RPCNode, which connects to a server on
 * a local port. One SourceNode, shared by the test functions, supplies the answers and is
 * registered once with the shared server; the remote test registers it with a second server as
 * well. Results come back through the event loop, so the tests mostly wait on signal spies or on
 * Receiver objects that record what reached them. Room name and version override are shared state
 * that init() clears before each test function.
 */
#include "TestMain.h"

#include "CallbackReceiver.h"

#include "Application.h"
#include "JSONRPCServer.h"
#include "LoopbackNode.h"
#include "NamedNode.h"
#include "NotificationCenter.h"
#include "RPCNode.h"
#include "Settings.h"

#include <QSignalSpy>
#include <QTemporaryDir>

// The desktop source's kind of named node: adds members of its own.
class SourceNode : public NamedNode
{
    Q_OBJECT
public:
    // While empty, nodeInfo keeps the version it already has.
    QString versionOverride;
    // Adds to the map that nodeInfo returns. Inserting an existing key replaces its value, which
    // is how the override takes the place of the regular version.
    void addNodeInfo(QVariantMap& info) const override
    {
        info.insert("hardware-version", "9");
        if (!versionOverride.isEmpty())
            info.insert("version", versionOverride);
    }
    // Hands its argument back unchanged, so a test can tell from an answer which call it belongs
    // to.
    Q_INVOKABLE QVariant echo(QVariant v) { return v; }
};

// Records notifications in the order they arrive; answers and user data of callbacks are kept by
// the base class.
class Receiver : public CallbackReceiver
{
    Q_OBJECT
public:
    // Holds the argument as the notification carried it, which need not be the node's name.
    QStringList renames;
    QList<QVariantMap> infos;
public slots:
    void nodeRenamed(QString id) { renames << id; }
    void nodeInfoChanged(QVariantMap info) { infos << info; }
};

class TestLoopbackNode : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Has to come before the first setValue(), so that what the tests write ends up in the
        // temporary directory.
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        m_server.addCallable(&m_named);
    }
    // Qt Test runs this before each test function and each data row. Heartbeat time and RPC
    // timeout are not reset here, so a test that changes them has to put them back itself.
    void init()
    {
        Settings::setValue<QString>(Settings::SECTION_GENERAL + Settings::ROOM_NAME, QString());
        m_named.versionOverride.clear();
    }

    void namedNodeInfo()
    {
        QVariantMap info = m_server.synchronousCall("nodeInfo", {}).toMap();
        // A QVariantMap returns its keys sorted, hence the alphabetical list. The exact comparison
        // also catches an additional key.
        QCOMPARE(info.keys(), (QStringList {"hardware-version", "id", "name", "version"}));
        QCOMPARE(info.value("name").type(), QVariant::String);
        // init() stored a null room name, yet the answer has to be a real string, not a null one.
        QVERIFY(!info.value("name").toString().isNull());
        QCOMPARE(info.value("id").toString(), Application::id().toString());
        QCOMPARE(info.value("version").toString(), Application::softwareVersion());
        // The "version" method and the "version" entry of nodeInfo differ: the method gives
        // Application::version(), the entry softwareVersion().
        QCOMPARE(m_server.synchronousCall("version", {}).toString(), Application::version());
        QCOMPARE(m_server.synchronousCall("softwareVersion", {}).toString(),
                 Application::softwareVersion());
        QCOMPARE(m_server.synchronousCall("id", {}).toString(), Application::id().toString());

        Settings::setValue<QString>(Settings::SECTION_GENERAL + Settings::ROOM_NAME, "Study");
        // With the override set, nodeInfo must report it in place of the program's version.
        m_named.versionOverride = "2.3.99999";
        info = m_server.synchronousCall("nodeInfo", {}).toMap();
        QCOMPARE(info.value("name").toString(), QString("Study"));
        QCOMPARE(info.value("version").toString(), QString("2.3.99999"));
        QCOMPARE(m_server.synchronousCall("name", {}).toString(), QString("Study"));
    }

    // One well-formed id, in the braced form of QUuid::toString(), and two strings that do not
    // parse as one.
    void heartbeatFrom_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("braced") << QUuid::createUuid().toString() << true;
        QTest::newRow("not a uuid") << "kitchen" << false;
        QTest::newRow("empty") << "" << false;
    }
    void heartbeatFrom()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QSignalSpy heard(&m_named, &NamedNode::heardFrom);
        // The expected warning has to be announced before the call; Qt Test also fails the
        // function if it never appears.
        if (!valid)
            QTest::ignoreMessage(
                QtWarningMsg,
                qPrintable(QString("heartbeatFrom with invalid node: \"%1\"").arg(text)));
        m_server.synchronousCall("heartbeatFrom", {text});
        // A valid id emits heardFrom once, carrying the parsed QUuid; "kitchen" and the empty
        // string emit nothing.
        QCOMPARE(heard.count(), valid ? 1 : 0);
        if (valid)
            QCOMPARE(heard.at(0).at(0).value<QUuid>(), QUuid(text));
        // heartbeat returns no value, which shows up as an invalid QVariant.
        QVERIFY(!m_server.synchronousCall("heartbeat", {}).isValid());
    }

    void loopbackAnswers()
    {
        Settings::setValue<QString>(Settings::SECTION_GENERAL + Settings::ROOM_NAME, "Study");
        LoopbackNode node("computerSource", &m_server);
        QCOMPARE(node.name(), QString("Study"));
        QCOMPARE(node.id(), Application::id());
        QCOMPARE(node.type(), QString("computerSource"));
        // Matches Application::version(), as the "version" method does, and not the nodeInfo
        // entry.
        QCOMPARE(node.softwareVersion(), Application::version());
        QCOMPARE(node.hardwareVersion(), QString("9"));
        QCOMPARE(node.infoData("id").toString(), Application::id().toString());
        // No network connection stands behind this node: it gives localhost as its address and 0
        // as its HTTP port.
        QCOMPARE(node.address(), QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(node.httpPort(), quint16(0));
        QVERIFY(node.isLocal() && node.isConnected());
        QVERIFY(!node.hasFlag("source"));
        node.addFlag("source");
        QVERIFY(node.hasFlag("source") && !node.hasFlag("master"));
        // The node still counts as connected after this call.
        node.disconnect();
        QVERIFY(node.isConnected());
        QCOMPARE(node.synchronousCall("echo", {5}).toInt(), 5);
    }

    // Many callbacks at once: each answer reaches the receiver and user data
    // of its own call, also while earlier ids are still outstanding.
    void callbacksEachToTheirOwn()
    {
        LoopbackNode node("computerSource", &m_server);
        QList<Receiver*> receivers;
        for (int i = 0; i < 150; ++i) {
            receivers << new Receiver;
            // Odd calls carry user data, such as "u7" for call 7, and even ones an invalid
            // QVariant, so a mix-up between neighbours shows.
            node.callWithCallback("echo", {i}, receivers.last(), "onAnswer",
                                  i % 2 ? QVariant(QString("u%1").arg(i)) : QVariant());
        }
        // A call without a receiver in between; its -1 must not turn up in anybody's answers.
        node.call("echo", {-1});
        QTRY_VERIFY(std::all_of(receivers.cbegin(), receivers.cend(),
                                [](Receiver* r) { return !r->answers.isEmpty(); }));
        // The wait above ends at the first answer for each receiver. This pause gives a surplus
        // one time to arrive, which the comparison with a one-element list would then reveal.
        QTest::qWait(50);
        for (int i = 0; i < receivers.size(); ++i) {
            QCOMPARE(receivers.at(i)->answers, QVariantList {i});
            QCOMPARE(receivers.at(i)->userData.at(0),
                     i % 2 ? QVariant(QString("u%1").arg(i)) : QVariant());
        }
        qDeleteAll(receivers);

        // The receiver is deleted while its answer is still outstanding. Delivery must then end in
        // a warning, not in a call on the dead object.
        auto* gone = new Receiver;
        node.callWithCallback("echo", {1}, gone, "onAnswer", QVariant());
        delete gone;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^failed to invoke callback:"));
        // Answers of one thread come in call order: this one comes after.
        Receiver after;
        node.callWithCallback("echo", {2}, &after, "onAnswer", QVariant());
        QTRY_COMPARE(after.answers, QVariantList {2});
    }

    void notificationsReachSubscribers()
    {
        LoopbackNode node("computerSource", &m_server);
        Receiver once, twice;
        // Deleted while still subscribed: the notification below has to get past it without harm.
        auto* shortLived = new Receiver;
        node.addSubscriber(&once);
        node.addSubscriber(&twice);
        node.addSubscriber(&twice);
        node.addSubscriber(shortLived);
        delete shortLived;
        QSignalSpy renamed(&node, &Node::renamed);

        // The name comes from the program, whatever the notification says.
        Settings::setValue<QString>(Settings::SECTION_GENERAL + Settings::ROOM_NAME, "Attic");
        NotificationCenter::instance()->notify("nodeRenamed", {"someone else"});
        QTRY_COMPARE(renamed.count(), 1);
        QCOMPARE(node.name(), QString("Attic"));
        // Subscribers get the notification's own argument, while node.name() above comes from the
        // settings.
        QCOMPARE(once.renames, QStringList {"someone else"});
        // Subscribed twice, so two adapters.
        QCOMPARE(twice.renames.size(), 2);

        // One call drops both adapters: the nodeInfoChanged that follows reaches "once", but
        // "twice" stays at zero.
        node.removeSubscriber(&twice);
        m_named.nodeInfoChanged();
        QTRY_COMPARE(once.infos.size(), 1);
        QCOMPARE(once.infos.at(0).value("name").toString(), QString("Attic"));
        QCOMPARE(twice.infos.size(), 0);
        Receiver stranger;
        // Removing a receiver that never subscribed does nothing beyond this warning.
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression("^LoopbackNode::removeSubscriber: didn't find adapter"));
        node.removeSubscriber(&stranger);
    }

    // A remote node talking to our own server: nodeInfo, then heartbeats,
    // which name us when the served version is new enough.
    void remoteNodeAgainstOurServer()
    {
        // A short heartbeat interval lets the two heartbeats awaited below come quickly.
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::HEARTBEAT_TIME, 100);
        m_named.versionOverride = "2.3.15472";
        Settings::setValue<QString>(Settings::SECTION_GENERAL + Settings::ROOM_NAME, "Porch");
        JSONRPCServer server;
        // The port actually in use is read back with server.port() for the announcement.
        server.setPort(0);
        server.addCallable(&m_named);
        // As the program does at start-up.
        connect(NotificationCenter::instance(), &NotificationCenter::notified, &server,
                &JSONRPCServer::notify);
        QSignalSpy heard(&m_named, &NamedNode::heardFrom);
        RPCNode node;
        QSignalSpy connected(&node, &Node::connected);
        // Stands in for a received broadcast. It carries this program's own id, so the node stands
        // for ourselves seen from outside.
        QVERIFY(node.initFromBroadcast({{"uuid", Application::id().toString()},
                                        {"ip", "127.0.0.1"},
                                        {"port", server.port()},
                                        {"data", QVariantMap {{"type", "computerSource"}}}}));
        // Client and server share this thread, so the wait must run the event loop for the server
        // to answer at all.
        QVERIFY(connected.wait(5000));
        QCOMPARE(node.softwareVersion(), QString("2.3.15472"));
        QTRY_VERIFY(heard.count() >= 2);
        QCOMPARE(heard.at(0).at(0).value<QUuid>(), Application::id());

        // Renaming on our side reaches the remote node as a notification;
        // its "name" call then waits on this very thread, where our server
        // would answer, so it can only time out: bounded, logged, and the
        // name the node had is kept.
        QCOMPARE(node.name(), QString("Porch"));
        Receiver subscriber;
        node.addSubscriber(&subscriber);
        // Shortens the blocking "name" call that the notification sets off.
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 600);
        Settings::setValue<QString>(Settings::SECTION_GENERAL + Settings::ROOM_NAME, "Loft");
        QSignalSpy renamed(&node, &Node::renamed);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("synchronous call timed out"));
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("^RPCNode::nodeRenamed: .*kept this thread waiting"));
        NotificationCenter::instance()->notify("nodeRenamed", {Application::id().toString()});
        // renamed is emitted even though fetching the name failed, and the subscriber is told too.
        QTRY_COMPARE(renamed.count(), 1);
        QCOMPARE(node.name(), QString("Porch"));
        QCOMPARE(subscriber.renames, QStringList {Application::id().toString()});
        // Put back by hand, since init() leaves these two settings alone.
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 2000);
        server.removeCallable(&m_named);
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::HEARTBEAT_TIME, 4000);
    }

private:
    // Members are destroyed in reverse order: the server goes before the node registered with it,
    // and the directory last.
    QTemporaryDir m_dir;
    SourceNode m_named;
    JSONRPCServer m_server;
};

// The moc output is included below because the Q_OBJECT classes are declared in this source file
// and not in a header.
ORVANE_TEST_MAIN(TestLoopbackNode)
#include "tst_loopbacknode.moc"
