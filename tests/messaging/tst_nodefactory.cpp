#include "TestMain.h"

#include "LocalPellor.h"

#include "Application.h"
#include "ConnectBackoff.h"
#include "JSON.h"
#include "JSONRPCServer.h"
#include "NamedNode.h"
#include "Node.h"
#include "NodeFactory.h"
#include "SSDPListener.h"
#include "Settings.h"
#include "StatusReport.h"
#include "UPnPDevice.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTemporaryDir>

// Stands in for the SSDP listener: the two members the factory uses.
class FakeListener : public QObject
{
    Q_OBJECT
public:
    // Search texts in the order they came, so a repeated search would show as a second entry.
    QStringList searches;
public slots:
    // Called by name, so a changed name or parameter type would still compile and fail only when a
    // search is made.
    void searchUUID(QString uuid) { searches << uuid; }
signals:
    void devicesChanged();
};

namespace {

// Makes the whole status report, parses it back and picks the item labelled "NodeFactory". Without
// such an item the result is an empty map, so comparing with a map that holds just the label also
// proves that the item is there.
QVariantMap factoryItem()
{
    const QVariantList items
        = JSON::JSONToVariant(QString::fromUtf8(StatusReport::generateReport()))
              .toMap()
              .value("items")
              .toList();
    QVariantMap found;
    for (const QVariant& item : items) {
        if (item.toMap().value("label") == "NodeFactory")
            found = item.toMap();
    }
    return found;
}

// Each call makes a new uuid, so two calls for one ip announce two nodes; a test that needs the
// same node again overwrites "uuid" or reuses the map. The "type" inside "data" makes it
// acceptable, and tests remove "data" to get a refusal.
QVariantMap unreachable(const QString& ip)
{
    // Port 9 on a loopback address: refused at once.
    return QVariantMap {{"uuid", QUuid::createUuid().toString()},
                        {"ip", ip},
                        {"port", 9},
                        {"data", QVariantMap {{"type", "pellor"}}}};
}

// Counts the warnings that contain a text, while it lives; every line is
// kept, and none reaches the test log.
class WarningCount
{
public:
    // The object and its text are in place before the handler is installed, as a message may
    // arrive from then on. Only one may live at a time: a second would take over the shared
    // pointer and clear it at its end.
    explicit WarningCount(const QString& text)
    {
        current() = this;
        m_text = text;
        m_previous = qInstallMessageHandler(&WarningCount::handler);
    }
    // The earlier handler goes back first, then the pointer is cleared, the reverse of the
    // constructor.
    ~WarningCount()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    int count() const { return m_count; }
    QStringList lines() const { return m_lines; }
    bool contains(const QString& text) const
    {
        for (const QString& line : m_lines) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

private:
    // A message handler is a plain function without a context argument, so the live object is
    // found through this static. It returns a reference so that constructor and destructor can
    // assign to it.
    static WarningCount*& current()
    {
        static WarningCount* counting = nullptr;
        return counting;
    }
    // Nothing is passed on to the earlier handler. While a WarningCount lives,
    // QTest::ignoreMessage() therefore cannot see its expected messages arrive, and the two must
    // not be mixed.
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        WarningCount* counting = current();
        if (!counting || type != QtWarningMsg)
            return;
        counting->m_lines << text;
        if (text.contains(counting->m_text))
            ++counting->m_count;
    }

    QString m_text;
    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
    int m_count = 0;
};

}

class TestNodeFactory : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Must come before the first factory or setting; the ini file lies in the temporary
        // directory and goes with it.
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        qRegisterMetaType<QUuid>();
    }

    void foundChangedAndDisconnected()
    {
        LocalPellor pellor({"--name", "Den"});
        NodeFactory factory;
        QSignalSpy found(&factory, &NodeFactory::foundNode);
        QSignalSpy gone(&factory, &NodeFactory::disconnected);
        const QUuid id(pellor.uuid());

        factory.receivedNode(pellor.announcement());
        QVERIFY(factory.haveNode(id));
        QCOMPARE(found.count(), 0); // not before it has connected
        QVERIFY(found.wait(5000));
        QCOMPARE(found.at(0).at(0).value<QUuid>(), id);
        QCOMPARE(factory.getAllNodeIds(), QList<QUuid> {id});
        QSharedPointer<Node> node = factory.getNode(id);
        QVERIFY(node && node->isConnected());
        QCOMPARE(node->name(), QString("Den"));
        QCOMPARE(factory.nodeForHost(QHostAddress("127.0.0.1")), node);
        QVERIFY(!factory.nodeForHost(QHostAddress("127.0.0.2")));

        // The same node hears the next announcement; changed flags are
        // reported again.
        factory.receivedNode(pellor.announcement({"source", "master"}));
        // Checked without waiting: the node is already connected, so the changed flags are
        // reported within receivedNode() itself.
        QCOMPARE(found.count(), 2);
        QVERIFY(node->hasFlag("master"));
        QCOMPARE(factory.getAllNodeIds().size(), 1);
        // Still a single "nodeInfo" call, so the second announcement opened no second connection.
        QCOMPARE(pellor.rpcCalls("nodeInfo").size(), 1);

        // Disconnected: reported while still registered, then gone.
        bool registeredWhenReported = false;
        // A spy records only that the signal came. This slot runs while it is being sent and asks
        // the factory at that moment whether the id is still registered.
        connect(&factory, &NodeFactory::disconnected, this,
                [&](const QUuid& which) { registeredWhenReported = factory.haveNode(which); });
        factory.disconnectFromNode(id);
        QCOMPARE(gone.count(), 1);
        QCOMPARE(gone.at(0).at(0).value<QUuid>(), id);
        QVERIFY(registeredWhenReported);
        QVERIFY(!factory.haveNode(id));
        QVERIFY(factory.getAllNodeIds().isEmpty());
        QVERIFY(node); // a pointer taken earlier stays valid
        QCOMPARE(node->name(), QString("Den"));
        node.reset();

        // Its next announcement makes a new node.
        factory.receivedNode(pellor.announcement());
        // Two reports came from the first life of the node and this is the third; it needs the
        // wait because the new node has to connect first.
        QTRY_COMPARE(found.count(), 3);
        QVERIFY(factory.getNode(id) && factory.getNode(id)->isConnected());

        // The peer going away is seen the same way.
        pellor.command("drop");
        QTRY_COMPARE(gone.count(), 2);
        QVERIFY(!factory.haveNode(id));
    }

    void ignoredAnnouncements()
    {
        NodeFactory factory;
        JSONRPCServer server;
        NamedNode named;
        server.addCallable(&named);
        const QSharedPointer<Node> loopback = factory.addLoopback("computerSource", &server);
        QCOMPARE(factory.getAllNodeIds(), QList<QUuid> {Application::id()});
        QCOMPARE(factory.getNode(Application::id()), loopback);

        // Three announcements to ignore: one without a uuid, one whose uuid does not parse, and
        // one with our own id, which must not replace the loopback node.
        factory.receivedNode({{"ip", "127.0.0.1"}, {"data", QVariantMap {{"type", "x"}}}});
        factory.receivedNode(
            {{"uuid", "not a uuid"}, {"ip", "127.0.0.1"}, {"data", QVariantMap {{"type", "x"}}}});
        QVariantMap ours = unreachable("127.0.0.1");
        ours.insert("uuid", Application::id().toString());
        factory.receivedNode(ours);
        QCOMPARE(factory.getAllNodeIds(), QList<QUuid> {Application::id()});
        QCOMPARE(factory.getNode(Application::id()), loopback);
        // Text that is no uuid parses to the null id, so a node filed under it by mistake would
        // turn up here.
        QVERIFY(!factory.getNode(QUuid()));
    }

    // Time on an injected monotonic clock.
    void blacklistForSixtySeconds()
    {
        NodeFactory factory;
        qint64 now = 1000000;
        // The clock reads the local variable by reference: time stands still until the test
        // changes it.
        factory.setClock([&now] { return now; });
        // With nothing refused the report has no "blacklist" member at all, not an empty one; the
        // last check of this test expects it gone again.
        QCOMPARE(factoryItem(), (QVariantMap {{"label", "NodeFactory"}}));

        QVariantMap bad = unreachable("127.0.0.1");
        bad.remove("data");
        const QUuid id(bad.value("uuid").toString());
        // Expected messages have to be announced before the call that logs them, and one that
        // never comes fails the test.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^initFromBroadcast: missing payload"));
        QTest::ignoreMessage(QtWarningMsg, "failed to build Node for broadcast data");
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable(QString(" == BLACKLISTING: \"%1\" \"127.0.0.1\"").arg(id.toString())));
        factory.receivedNode(bad);
        QVERIFY(!factory.haveNode(id));
        const QVariantList listed = factoryItem().value("blacklist").toList();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.at(0).toMap().value("node").toString(), id.toString());
        QVERIFY(!listed.at(0).toMap().value("expiry").toString().isEmpty());

        // The same id with a usable announcement, so only the blacklist can be what keeps it out.
        QVariantMap good = unreachable("127.0.0.1");
        good.insert("uuid", id.toString());
        // 60999 ms cut to whole seconds is 60, which is still inside the blacklist time.
        now += 60999; // still 60 whole seconds
        factory.receivedNode(good);
        QVERIFY(!factory.haveNode(id));
        QVERIFY(!factory.getNode(id)); // silently, even without a listener
        // Now 61000 ms have passed, 61 whole seconds, and the same announcement is accepted.
        now += 1;
        factory.receivedNode(good);
        QVERIFY(factory.haveNode(id));
        QCOMPARE(factoryItem(), (QVariantMap {{"label", "NodeFactory"}}));
    }

    // Unusable announcements are told once a minute per sender, the address
    // the datagram came from: the "ip" texts a sender writes, however many,
    // are no further senders; another sender is told of at once.
    void refusalsToldOncePerMinutePerSender()
    {
        NodeFactory factory;
        qint64 now = 3000000;
        factory.setClock([&now] { return now; });
        const QHostAddress first("10.213.1.3");
        const QHostAddress second("10.213.1.4");
        // Every call carries a new uuid, so an id blacklisted by an earlier refusal does not
        // silence the next one.
        auto broken = [](const QString& ip) {
            QVariantMap announcement = unreachable(ip);
            announcement.remove("data");
            return announcement;
        };
        // Also swallows the other warnings a refusal logs, so none has to be expected one by one.
        WarningCount warnings("failed to build Node for broadcast data");
        for (const QString& ip : {QString("10.213.1.3"), QString(10000, 'q'), QString("10.213.1.9"),
                                  QString(), QString("::ffff:10.213.1.3")})
            factory.receivedNode(broken(ip), first);
        // Five announcements from one sender give one line; the other four are counted as not
        // logged.
        QCOMPARE(warnings.count(), 1);
        factory.receivedNode(broken("10.213.1.3"), second);
        QCOMPARE(warnings.count(), 2);
        now += 59999;
        // At 59999 ms the minute is not over, and this refusal becomes the fifth not logged.
        factory.receivedNode(broken("10.213.1.7"), first);
        QCOMPARE(warnings.count(), 2);
        now += 1;
        factory.receivedNode(broken("10.213.1.3"), first);
        QCOMPARE(warnings.count(), 3);
        // Four held back at the start and one at 59999 ms make 5. The second sender's refusal is
        // not among them, as it was logged itself.
        QVERIFY2(warnings.contains("(5 more not logged since the last)"), qPrintable(warnings.lines().join('\n')));
    }

    // A node whose port refuses, announced again and again: after each
    // refusal its announcements build no node until the wait is over, a
    // wait that doubles from 1 s to at most 128 s; a connection that
    // succeeds forgets the refusals. Time on an injected clock.
    void refusedNodeWaitsBeforeConnectingAgain()
    {
        NodeFactory factory;
        qint64 now = 2000000;
        factory.setClock([&now] { return now; });
        QSignalSpy gone(&factory, &NodeFactory::disconnected);
        const QVariantMap refused = unreachable("127.0.0.1");
        const QUuid id(refused.value("uuid").toString());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^NodeFactory: no connection to"));

        factory.receivedNode(refused);
        QVERIFY(factory.haveNode(id));
        int refusals = 1;
        // The refusal arrives through the event loop, but the injected clock does not move
        // meanwhile, so the wait starts at exactly the current value of now.
        QTRY_COMPARE(gone.count(), refusals);
        // Traced from 2000000: the first refusal blocks until 2001000, the next, made at that
        // moment, until 2003000, and the third until 2007000. Each round tries 1 ms too early,
        // then on time.
        for (const qint64 wait : {1000, 2000, 4000}) {
            now += wait - 1;
            factory.receivedNode(refused);
            // Another id naming the same address and port waits as well.
            QVariantMap sameTarget = unreachable("127.0.0.1");
            factory.receivedNode(sameTarget);
            QVERIFY(factory.getAllNodeIds().isEmpty());
            now += 1;
            // One expected message covers one warning, so it is set again for each refusal.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^NodeFactory: no connection to"));
            factory.receivedNode(refused);
            QVERIFY(factory.haveNode(id));
            ++refusals;
            QTRY_COMPARE(gone.count(), refusals);
        }
        // Another port of that host is called at once.
        QVariantMap otherPort = unreachable("127.0.0.1");
        otherPort.insert("port", 7);
        factory.receivedNode(otherPort);
        QVERIFY(factory.haveNode(QUuid(otherPort.value("uuid").toString())));

        // The waits double up to their bound, and a connection forgets them.
        qint64 clock = 0;
        ConnectBackoff backoff([&clock] { return clock; });
        const QHostAddress host("10.0.0.5");
        QList<qint64> waits;
        for (int i = 0; i < 10; ++i)
            waits << backoff.refused(host, 50001);
        // Doubling from 1000 reaches 128000 at the eighth refusal; the ninth and tenth stay there.
        QCOMPARE(waits, (QList<qint64> {1000, 2000, 4000, 8000, 16000, 32000, 64000, 128000,
                                         128000, 128000}));
        QVERIFY(!backoff.mayConnect(host, 50001));
        QVERIFY(backoff.mayConnect(host, 50002));
        // The wait is over when exactly its length has passed, not 1 ms later.
        clock += 128000;
        QVERIFY(backoff.mayConnect(host, 50001));
        backoff.connected(host, 50001);
        // Without the connected() before it this would be 128000 again.
        QCOMPARE(backoff.refused(host, 50001), qint64(1000));
    }

    void floodOfNewUuidsStaysUnderTheCap()
    {
        // Set before the factory exists. The factory lives in an inner block, so it is gone before
        // the limits are changed back.
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::MAX_NODES, 30);
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::MAX_NODES_PER_ADDRESS, 4);
        {
            NodeFactory factory;
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("^NodeFactory::receivedNode: too many nodes"));
            for (int i = 0; i < 300; ++i)
                factory.receivedNode(unreachable("127.0.0.2"));
            // All 300 share one address, so the limit per address holds at 4. No event loop runs
            // between the calls, so no refused connection can take a node away while they are
            // counted.
            QCOMPARE(factory.getAllNodeIds().size(), 4);
            // Warned once: a flood must not flood the log as well.
            for (int i = 0; i < 300; ++i)
                factory.receivedNode(unreachable(QString("127.0.1.%1").arg(i % 250)));
            // The 300 announcements spread over 250 addresses, at most two each, so the limit per
            // address is never met. The 4 nodes from before and the first 26 of these fill the
            // total of 30.
            QCOMPARE(factory.getAllNodeIds().size(), 30);

            // A node that leaves makes room for one more.
            factory.disconnectFromNode(factory.getAllNodeIds().first());
            factory.receivedNode(unreachable("127.0.2.1"));
            QCOMPARE(factory.getAllNodeIds().size(), 30);
            // The count alone would also be 30 had nothing left, so this shows that the newcomer
            // got the free place.
            QVERIFY(factory.nodeForHost(QHostAddress("127.0.2.1")));
        }
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::MAX_NODES, 256);
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::MAX_NODES_PER_ADDRESS, 16);
    }

    void nodesFromUPnPDevices()
    {
        // The factory reaches the real listener's search by name.
        QVERIFY(SSDPListener::staticMetaObject.indexOfMethod("searchUUID(QString)") >= 0);
        LocalPellor pellor;
        // The UPnP side writes uuids without braces: in the UDN, in the device lookup and in the
        // search.
        const QString bare = QUuid(pellor.uuid()).toString(QUuid::WithoutBraces);
        // Found by UPnP, a node is called on our own control-port setting.
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::CONTROL_PORT,
                                pellor.rpcPort());
        NodeFactory factory;
        QSignalSpy found(&factory, &NodeFactory::foundNode);
        QSignalSpy gone(&factory, &NodeFactory::disconnected);

        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable("NodeFactory::getNode: (without SSDP) failed to find a node for id: \""
                       + pellor.uuid() + "\""));
        QVERIFY(!factory.getNode(QUuid(pellor.uuid())));

        FakeListener listener;
        factory.setSSDPListener(&listener);
        QBuffer description;
        description.setData(QString("<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
                                    "<deviceType>urn:orvane-net:device:Pellor:1</deviceType>"
                                    "<friendlyName>Den</friendlyName><UDN>uuid:%1</UDN>"
                                    "</device></root>")
                                .arg(bare)
                                .toUtf8());
        // The device is never handed to the factory; getNode() has to find it by its uuid among
        // the known devices.
        UPnPDevice* device = UPnPDevice::initFromDescription(&description, bare);
        QVERIFY(device);
        // The host of this location is where the node is called; its port is not, as the control
        // port comes from the setting above.
        device->setLocation(QUrl("http://127.0.0.1:1/description.xml"));
        QPointer<UPnPDevice> deviceGuard(device);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^No node for"));
        const QSharedPointer<Node> node = factory.getNode(QUuid(pellor.uuid()));
        QVERIFY(node);
        QCOMPARE(found.count(), 1); // at once, before connecting
        QCOMPARE(node->type(), QString("Pellor"));
        QTRY_VERIFY(node->isConnected());
        QCOMPARE(pellor.rpcCalls("nodeInfo").size(), 1);
        QCOMPARE(factory.nodeForUPnPDevice(device), node);
        // The device was already known, so no search was needed.
        QVERIFY(listener.searches.isEmpty());

        // Dropping the node expires its device.
        factory.disconnectFromNode(node->id());
        QCOMPARE(gone.count(), 1);
        QVERIFY(!UPnPDevice::findDeviceForUUID(bare));
        // The device can no longer be looked up at once, but the object itself is deleted later
        // from the event loop, hence the wait.
        QTRY_VERIFY(deviceGuard.isNull());

        // Unknown ids are searched for once, then reported once.
        const QUuid missing = QUuid::createUuid();
        // Both lookups below warn, so the message is expected twice, although only the first
        // starts a search.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^NodeFactory::getNode: failed to find"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^NodeFactory::getNode: failed to find"));
        QVERIFY(!factory.getNode(missing));
        QVERIFY(!factory.getNode(missing));
        QCOMPARE(listener.searches, QStringList {missing.toString(QUuid::WithoutBraces)});
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable("failed to find node via UPnP: \"" + missing.toString() + "\""));
        // Real time, not an injected clock: the wait has to outlast the search, whose failure is
        // reported from the event loop.
        QTest::qWait(7000);
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::CONTROL_PORT, 0);
    }

private:
    QTemporaryDir m_dir;
};

ORVANE_TEST_MAIN(TestNodeFactory)
#include "tst_nodefactory.moc"
