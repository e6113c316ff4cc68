#include "TestMain.h"
#include "TestNetwork.h"

#include "Application.h"
#include "Discovery.h"
#include "Node.h"
#include "NodeFactory.h"
#include "Settings.h"

#include <QJsonDocument>
#include <QSignalSpy>

using OrvaneTest::StandIn;

namespace {

const char OWN_ID[] = "{80000000-0000-4000-8000-000000000000}";
const QHostAddress HERE("127.0.0.1");

// The direct connection runs the handler before this returns, so a caller can check at once.
// Invoking by name gives false if no slot fits. A failed QVERIFY leaves only this helper, and the
// case carries on.
void hear(Discovery& discovery, const QVariant& datagram, const QHostAddress& sender = HERE)
{
    QVERIFY(QMetaObject::invokeMethod(&discovery, "onBroadcastReceived", Qt::DirectConnection,
                                      Q_ARG(QVariant, datagram), Q_ARG(QHostAddress, sender)));
}

// The ip field is only a claim: for a source's address Discovery takes the sender's. LocalMaster
// passes a port that answers, other callers use 1.
QVariantMap announcement(const QString& uuid, const QStringList& flags, int port = 1,
                         const QString& type = "pellor")
{
    return QVariantMap {
        {"uuid", uuid},
        {"ip", "127.0.0.1"},
        {"port", port},
        {"version", "0.5.20060"},
        {"data", QVariantMap {{"type", type}, {"flags", flags}, {"http-port", 50003}}}};
}

// QJsonDocument takes an object or a list at the top level, so the text is wrapped in a list to
// let a bare 42 through. Text that does not parse gives an invalid QVariant.
QVariant json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").toVariant().toList().value(0);
}

// Looks for the id and not for a count, since other nodes may be found while a case waits.
bool foundIn(const QSignalSpy& spy, const QString& id)
{
    for (const QList<QVariant>& arguments : spy) {
        if (arguments.value(0).value<QUuid>() == QUuid(id))
            return true;
    }
    return false;
}

bool noMasterKnown()
{
    for (const QUuid& id : NodeFactory::instance()->getAllNodeIds()) {
        if (NodeFactory::instance()->getNode(id)->hasFlag("master"))
            return false;
    }
    return true;
}

// A master on this host that the node factory can connect to.
struct LocalMaster
{
    // The command line takes the uuid bare, while id keeps the braced form that announcements and
    // reports carry. The name uses the first four characters: b0000000-... becomes "Master b000".
    explicit LocalMaster(const QString& uuid)
        : standIn({"--port", "0", "--silent", "--rpc-host", "127.0.0.1", "--master", "--uuid", uuid,
                   "--name", "Master " + uuid.left(4)})
        , id("{" + uuid + "}")
    {
    }
    QVariantMap announce() const
    {
        return announcement(id, {"source", "master"},
                            standIn.readyEvent().value("rpc-port").toInt());
    }
    StandIn standIn;
    QString id;
};

}

// The source's discovery with announcements handed to it directly. Runs on a
// one-host test network, since init() broadcasts.
class TestDiscovery : public QObject
{
    Q_OBJECT
private slots:
    // A QSKIP here skips every case of the class. The id must be in the settings before
    // Application::id() is read; the comparison makes sure that tieBreak() starts from the
    // expected id.
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        Settings::initWithIni(m_dir.filePath("Source.conf"));
        Settings::setValue<QString>(Settings::SECTION_GENERAL + Settings::APPLICATION_ID, OWN_ID);
        QCOMPARE(Application::id(), QUuid(OWN_ID));
    }

    // Rows go from the outside in: not a map, no data map, no valid uuid, then a bad tracer port.
    // The list in "data a list" holds a tracer entry, which must not be picked out of it.
    void malformed_data()
    {
        QTest::addColumn<QVariant>("datagram");
        QTest::addColumn<QString>("warning");
        const QString notMap = "not a map";
        QTest::newRow("list") << json(R"([{"uuid": "{11111111-0000-4000-8000-000000000001}"}])")
                              << notMap;
        QTest::newRow("text") << json(R"("query")") << notMap;
        QTest::newRow("number") << json("42") << notMap;
        QTest::newRow("no data") << json(R"({"uuid": "{11111111-0000-4000-8000-000000000002}",
            "ip": "10.0.0.1", "port": 1})")
                                 << "without a data map";
        QTest::newRow("data a list") << json(R"({"uuid": "{11111111-0000-4000-8000-000000000003}",
            "data": [{"type": "tracer", "port": 50110, "flags": ["source", "master"]}]})")
                                     << "without a data map";
        QTest::newRow("data text") << json(R"({"uuid": "{11111111-0000-4000-8000-000000000004}",
            "data": "source master"})")
                                   << "without a data map";
        QTest::newRow("no uuid") << json(R"({"port": 1,
            "data": {"type": "tracer", "port": 50110, "flags": ["source", "master"]}})")
                                 << "without a valid uuid";
        QTest::newRow("uuid not one") << json(R"({"uuid": "source", "port": 1,
            "data": {"type": "tracer", "port": 50110, "flags": ["source", "master"]}})")
                                      << "without a valid uuid";
        QTest::newRow("uuid a number") << json(R"({"uuid": 7, "port": 1,
            "data": {"type": "tracer", "port": 50110, "flags": ["source", "master"]}})")
                                       << "without a valid uuid";
        QTest::newRow("byebye without uuid")
            << json(R"({"action": "byebye"})") << "byebye without a valid uuid";
        const QString badPort = "tracer with an invalid port";
        // Outside 1..65535 are 0, 70000 and -1; 50110.5 is not whole, the quoted 50110 is a
        // string, and null is no number. The uuid is valid here, so the port alone causes the
        // refusal.
        for (const char* port : {"0", "70000", "-1", "50110.5", "\"50110\"", "null"}) {
            QTest::newRow(qPrintable(QString("tracer port %1").arg(port)))
                << json(qPrintable(QString(R"({"uuid": "{22222222-0000-4000-8000-000000000001}",
                    "data": {"type": "tracer", "port": %1, "flags": []}})")
                                       .arg(port)))
                << badPort;
        }
    }

    // Nothing of a malformed datagram reaches the source table, the node
    // factory or the tracer.
    void malformed()
    {
        QFETCH(QVariant, datagram);
        QFETCH(QString, warning);
        Discovery discovery;
        QSignalSpy tracer(&discovery, &Discovery::tracerChanged);
        QSignalSpy sources(&discovery, &Discovery::sourcesChanged);
        const QList<QUuid> known = NodeFactory::instance()->getAllNodeIds();
        // Qt Test fails the case if the expected warning never comes, so this also checks that the
        // refusal is reported. Escaping makes the text match literally.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
        hear(discovery, datagram);
        QCOMPARE(discovery.onlineSourceNodes(), QList<QUuid>());
        QCOMPARE(NodeFactory::instance()->getAllNodeIds(), known);
        QCOMPARE(tracer.count(), 0);
        QCOMPARE(sources.count(), 0);
        QCOMPARE(discovery.tracePort(), quint16(0));
    }

    void sourceTable()
    {
        Discovery discovery;
        QSignalSpy changed(&discovery, &Discovery::sourcesChanged);
        const QString a = "{30000000-0000-4000-8000-00000000000a}";
        const QString b = "{20000000-0000-4000-8000-00000000000b}";
        const QString c = "{40000000-0000-4000-8000-00000000000c}";
        QVariantMap fromA = announcement(a, {"source"});
        fromA.insert("ip", "10.9.9.9"); // false: the sender's address counts
        hear(discovery, fromA, QHostAddress("10.213.1.7"));
        hear(discovery, announcement(b, {"source"}), QHostAddress("10.213.1.8"));
        hear(discovery, announcement(c, {}), QHostAddress("10.213.1.9"));

        // The list is in id order, not order of arrival: b starts with 2 and comes before a, which
        // starts with 3, though a was heard first. c is absent for want of the source flag.
        QCOMPARE(discovery.onlineSourceNodes(), (QList<QUuid> {QUuid(b), QUuid(a)}));
        QCOMPARE(discovery.ipForSource(QUuid(a)), QHostAddress("10.213.1.7"));
        QCOMPARE(discovery.ipForSource(QUuid(b)), QHostAddress("10.213.1.8"));
        // Neither master nor known: not given to the node factory.
        QVERIFY(!NodeFactory::instance()->haveNode(QUuid(a)));
        // The new sources have raised no sourcesChanged by now. Of the two byebyes below, only the
        // one from a signals, as c was never listed.
        QCOMPARE(changed.count(), 0);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Discovery::ipForSource: unknown:"));
        QCOMPARE(discovery.ipForSource(QUuid(c)), QHostAddress());

        hear(discovery, QVariantMap {{"action", "byebye"}, {"uuid", c}});
        QCOMPARE(changed.count(), 0);
        hear(discovery, QVariantMap {{"action", "byebye"}, {"uuid", a}});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(discovery.onlineSourceNodes(), QList<QUuid> {QUuid(b)});

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unrecognized action: \"dance\""));
        hear(discovery, QVariantMap {{"action", "dance"}, {"uuid", b}});
    }

    void tracer()
    {
        Discovery discovery;
        QSignalSpy changed(&discovery, &Discovery::tracerChanged);
        const QString tracer = "{50000000-0000-4000-8000-000000000001}";
        QVariantMap heard = announcement(tracer, {}, 1, "tracer");
        // toMap() gives a copy, so the inner map has to be changed and put back. The port in data
        // is the tracer's own; the outer port stays 1.
        QVariantMap data = heard.value("data").toMap();
        data.insert("port", 50110);
        heard.insert("data", data);
        hear(discovery, heard, QHostAddress("10.213.1.3"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(discovery.traceHost(), QHostAddress("10.213.1.3"));
        QCOMPARE(discovery.tracePort(), quint16(50110));
        // The same host and port again must stay silent; a new port from the same host, 50111
        // below, must signal.
        hear(discovery, heard, QHostAddress("10.213.1.3"));
        QCOMPARE(changed.count(), 1);
        data.insert("port", 50111);
        heard.insert("data", data);
        hear(discovery, heard, QHostAddress("10.213.1.3"));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(discovery.tracePort(), quint16(50111));
    }

    // Without the hold, startElection() wins before it returns: the count is already 1 with no
    // event loop run, and the timer is idle.
    void electionWithoutHold()
    {
        Discovery discovery;
        discovery.setCanBeMaster(true);
        QVERIFY(discovery.init());
        QSignalSpy won(&discovery, &Discovery::wonMasterElection);
        discovery.startElection();
        QCOMPARE(won.count(), 1);
        QVERIFY(!discovery.electionTimer()->isActive());
        discovery.shutdown();
    }

    // The interval always lies in 8000..11999 ms; any master stops it.
    void electionWithHold()
    {
        Discovery discovery;
        discovery.setCanBeMaster(true);
        discovery.setHoldMasterElection(true);
        QVERIFY(discovery.init());
        // The master is up before the last election starts: starting it takes
        // seconds on a loaded machine, time the election would count.
        LocalMaster master("a0000000-0000-4000-8000-000000000001");
        QSignalSpy won(&discovery, &Discovery::wonMasterElection);
        QSignalSpy lost(&discovery, &Discovery::lostMasterElection);
        // Both start outside the expected range, so the first draw replaces them. The loop
        // processes no events, so no election can time out in between.
        int lowest = 20000, highest = 0;
        for (int i = 0; i < 400; ++i) {
            discovery.startElection();
            QVERIFY(discovery.electionTimer()->isActive());
            lowest = qMin(lowest, discovery.electionTimer()->interval());
            highest = qMax(highest, discovery.electionTimer()->interval());
        }
        QVERIFY2(lowest >= 8000 && highest <= 11999,
                 qPrintable(QString("%1..%2").arg(lowest).arg(highest)));
        // The range is 3999 ms wide, so 400 even draws spread beyond 2000 almost surely, while a
        // fixed interval gives 0.
        QVERIFY(highest - lowest > 2000); // drawn, not fixed

        hear(discovery, master.announce());
        // Connecting to the master takes event processing, hence the wait. won at 0 and lost at 1
        // then tell that the master ended the election, not the timer running out.
        QTRY_VERIFY_WITH_TIMEOUT(!discovery.electionTimer()->isActive(), 10000);
        QCOMPARE(won.count(), 0);
        QCOMPARE(lost.count(), 1);
        QCOMPARE(discovery.master()->id(), QUuid(master.id));
        discovery.shutdown();
    }

    // The lower id stays master: one starting with 1 beats OWN_ID, which starts with 8, and OWN_ID
    // beats one starting with f.
    void tieBreak_data()
    {
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("weWin");
        QTest::newRow("other lower") << "10000000-0000-4000-8000-000000000001" << false;
        QTest::newRow("other higher") << "f0000000-0000-4000-8000-000000000001" << true;
    }

    void tieBreak()
    {
        QFETCH(QString, other);
        QFETCH(bool, weWin);
        Discovery discovery;
        discovery.setCanBeMaster(true);
        discovery.setHoldMasterElection(true);
        QVERIFY(discovery.init());
        discovery.becomeMaster();
        QVERIFY(discovery.weAreMaster());
        QSignalSpy lost(&discovery, &Discovery::lostMasterElection);
        QSignalSpy found(&discovery, &Discovery::foundMaster);

        // Our own master announcement coming back changes nothing.
        hear(discovery, announcement(OWN_ID, {"source", "master"}));
        QVERIFY(discovery.onlineSourceNodes().isEmpty());

        LocalMaster master(other);
        // Expected warnings have to be registered before the datagram that causes them. The second
        // is given as plain text, so it must match in full, leading tab included.
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("== discovered an alternate master on the network!"));
        QTest::ignoreMessage(QtWarningMsg,
                             weWin ? "\tbut we won the tie-breaker"
                                   : "\tlost tie-breaker to the other master");
        // In the winning row no signal of discovery is due, and zero counts alone could just mean
        // that the other master was not reached yet. Waiting for foundNode with its id rules that
        // out.
        QSignalSpy known(NodeFactory::instance(), &NodeFactory::foundNode);
        hear(discovery, master.announce());
        QTRY_VERIFY_WITH_TIMEOUT(foundIn(known, master.id), 10000);
        QCOMPARE(lost.count(), weWin ? 0 : 1);
        QCOMPARE(found.count(), weWin ? 0 : 1);
        QCOMPARE(discovery.statusReport().toMap().value("master").toString(),
                 weWin ? QString() : master.id);
        discovery.shutdown();
    }

    // Losing the permission matters only while holding the role: the first withdrawal passes
    // without a signal, the second, after becomeMaster(), warns and counts as a lost election.
    void canNoLongerBeMaster()
    {
        Discovery discovery;
        discovery.setCanBeMaster(true);
        QSignalSpy lost(&discovery, &Discovery::lostMasterElection);
        discovery.setCanBeMaster(false);
        QCOMPARE(lost.count(), 0);
        discovery.setCanBeMaster(true);
        discovery.becomeMaster();
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("can no longer be master, but we are"));
        discovery.setCanBeMaster(false);
        QCOMPARE(lost.count(), 1);
    }

    // A slave adopts the first master, ignores a second, lets go of one that
    // says byebye and takes it back when it announces again.
    void followsTheMaster()
    {
        // The masters of earlier cases are gone from the factory first.
        QTRY_VERIFY_WITH_TIMEOUT(noMasterKnown(), 20000);
        Discovery discovery;
        QVERIFY(discovery.init());
        discovery.becomeSlave();
        QVERIFY(!discovery.haveMaster());
        QSignalSpy found(&discovery, &Discovery::foundMaster);
        QSignalSpy lost(&discovery, &Discovery::lostMaster);
        QSignalSpy lostElection(&discovery, &Discovery::lostMasterElection);

        LocalMaster first("b0000000-0000-4000-8000-000000000001");
        LocalMaster second("b0000000-0000-4000-8000-000000000002");
        hear(discovery, first.announce());
        QTRY_COMPARE_WITH_TIMEOUT(found.count(), 1, 10000);
        QCOMPARE(discovery.master()->id(), QUuid(first.id));
        // Finding a master counts as a lost election even though this case never started one.
        QCOMPARE(lostElection.count(), 1);
        QVariantMap report = discovery.statusReport().toMap();
        QCOMPARE(report.value("hasMaster").toBool(), true);
        QCOMPARE(report.value("master").toString(), first.id);
        QCOMPARE(report.value("master-name").toString(), QString("Master b000"));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("== have existing master"));
        QSignalSpy known(NodeFactory::instance(), &NodeFactory::foundNode);
        hear(discovery, second.announce());
        QTRY_VERIFY_WITH_TIMEOUT(foundIn(known, second.id), 10000);
        // The wait above shows that the factory has the second master, so keeping the first is a
        // decision and not a matter of timing.
        QCOMPARE(discovery.master()->id(), QUuid(first.id));
        QCOMPARE(found.count(), 1);

        hear(discovery, QVariantMap {{"action", "byebye"}, {"uuid", first.id}});
        QCOMPARE(lost.count(), 1);
        // The second master is known by now but does not step in for the one that left.
        QVERIFY(!discovery.haveMaster());
        QVERIFY(!discovery.statusReport().toMap().contains("master"));
        hear(discovery, first.announce());
        // This time foundMaster has come when hear() returns, where the first announcement had to
        // be awaited.
        QCOMPARE(found.count(), 2);
        QCOMPARE(discovery.master()->id(), QUuid(first.id));
        discovery.shutdown();
    }

    // UPnP mode without an HTTP server to serve the device on: it only
    // announces, and makes no device.
    void upnpModeAnnouncesOnly()
    {
        const Settings::Key useUPnP = Settings::SECTION_NETWORK + Settings::USE_UPNP;
        Settings::setValue<bool>(useUPnP, true);
        Discovery discovery;
        // False does not mean that nothing was started: the broadcast is running, as the report
        // below shows, so shutdown() is still called.
        QVERIFY(!discovery.init());
        QVERIFY(!discovery.deviceProvider());
        QVERIFY(!discovery.advertiser());
        // Later cases call init() with the same settings, so the mode is switched off again.
        Settings::setValue<bool>(useUPnP, false);
        QCOMPARE(discovery.statusReport().toMap().value("broadcast-started").toBool(), true);
        discovery.shutdown();
    }

    void statusReportWhileMaster()
    {
        Discovery discovery;
        discovery.setCanBeMaster(true);
        discovery.setRPCPort(4321);
        QVERIFY(discovery.init());
        discovery.becomeMaster();
        // Heard in the order 2, 1 and reported in the order 1, 2: the sources are sorted by uuid,
        // so sources.at(0) is the one ending in 1.
        hear(discovery, announcement("{60000000-0000-4000-8000-000000000002}", {"source"}),
             QHostAddress("10.213.1.2"));
        hear(discovery, announcement("{60000000-0000-4000-8000-000000000001}", {"source"}),
             QHostAddress("10.213.1.1"));
        const QVariantMap report = discovery.statusReport().toMap();
        QCOMPARE(report.value("label").toString(), QString("Discovery"));
        QCOMPARE(report.value("isMaster").toBool(), true);
        // Being master ourselves counts as having one.
        QCOMPARE(report.value("hasMaster").toBool(), true);
        QCOMPARE(report.value("rpc-port").toInt(), 4321);
        QCOMPARE(report.value("broadcast-started").toBool(), true);
        const QVariantList sources = report.value("sources").toList();
        QCOMPARE(sources.size(), 2);
        QCOMPARE(sources.at(0).toMap(),
                 (QVariantMap {{"label", "Source"},
                               {"uuid", "{60000000-0000-4000-8000-000000000001}"},
                               {"host", "10.213.1.1"}}));
        discovery.shutdown();
        QCOMPARE(discovery.statusReport().toMap().value("broadcast-started").toBool(), false);
    }

private:
    OrvaneTest::TestNetwork m_net;
    QTemporaryDir m_dir;
};

ORVANE_TEST_MAIN(TestDiscovery)
#include "tst_discovery.moc"
