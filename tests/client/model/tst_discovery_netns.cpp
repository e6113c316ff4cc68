#include "TestMain.h"
#include "TestNetwork.h"

#include "Discovery.h"
#include "Node.h"
#include "NodeFactory.h"
#include "Settings.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;

namespace {

// Every signal of the discovery, by name, in the order emitted.
struct Recorder
{
    // The lambdas hold this, so a Recorder must stay where it was built; a copy would get no
    // entries. They are connected without a receiver object and so run directly at each emit,
    // which keeps the order true.
    explicit Recorder(Discovery& discovery)
    {
        QObject::connect(&discovery, &Discovery::foundMaster, [this] { seen << "foundMaster"; });
        QObject::connect(&discovery, &Discovery::lostMaster, [this] { seen << "lostMaster"; });
        QObject::connect(&discovery, &Discovery::roomsChanged, [this] { seen << "rooms"; });
        QObject::connect(&discovery, &Discovery::sourcesChanged, [this] { seen << "sources"; });
        QObject::connect(&discovery, &Discovery::tracerChanged, [this] { seen << "tracer"; });
        QObject::connect(&discovery, &Discovery::foundPellor, [this] { seen << "pellor"; });
        // The id is recorded too, so a test can tell which node was reported.
        QObject::connect(&discovery, &Discovery::foundDuplicateMaster,
                         [this](QUuid id) { seen << "duplicate:" + id.toString(); });
    }
    QStringList seen;
};

const QStringList QUICK {"--interval", "1000", "--quiet"};

}

// The client's discovery on h1 (10.213.1.1); stand-ins on h1 to h4.
class TestDiscoveryOnNetwork : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Skipping here, in initTestCase, skips all the tests of the class, so none of them needs
        // its own check.
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        // Set before the first Discovery exists, so that the tests up to upnpMode find their nodes
        // without UPnP.
        Settings::setValue<bool>(Settings::SECTION_NETWORK + Settings::USE_UPNP, false);
    }

    // A second flagged master is reported, not adopted; when the master
    // drops its flag the other takes over; when that one drops it too,
    // there is none.
    void secondMasterAndHandOver()
    {
        Discovery discovery(nullptr);
        Recorder recorder(discovery);
        QVERIFY(discovery.init());
        StandIn first(m_net, "h2", QStringList {"--master", "--name", "Den"} + QUICK);
        QTRY_VERIFY_WITH_TIMEOUT(discovery.haveMaster(), 10000);
        QCOMPARE(discovery.master()->id(), QUuid(first.uuid()));
        QCOMPARE(discovery.lastMasterName(), QString("Den"));

        // Registered before Hall starts, because the warning can come with the first announcement
        // heard from it.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("gotMaster: \"Hall\"  with existing master  \"Den\""));
        StandIn second(m_net, "h3", QStringList {"--master", "--name", "Hall"} + QUICK);
        const QString duplicate = "duplicate:" + QUuid(second.uuid()).toString();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.seen.contains(duplicate), 10000);
        // The duplicate has been reported by now, and Den must still be the master.
        QCOMPARE(discovery.master()->id(), QUuid(first.uuid()));

        // Without this the foundMaster recorded for Den would end the next wait at once.
        recorder.seen.clear();
        first.command("master off");
        QTRY_VERIFY_WITH_TIMEOUT(recorder.seen.contains("foundMaster"), 10000);
        // The filter drops the rooms and sources entries. What remains shows that the old master
        // is given up before the new one is adopted, once each.
        QCOMPARE(recorder.seen.filter("Master"), (QStringList {"lostMaster", "foundMaster"}));
        QCOMPARE(discovery.master()->id(), QUuid(second.uuid()));

        recorder.seen.clear();
        second.command("master off");
        QTRY_VERIFY_WITH_TIMEOUT(recorder.seen.contains("lostMaster"), 10000);
        QVERIFY(!discovery.haveMaster());
        // The last name outlives the master: it is Hall's although there is no master now, and no
        // longer Den's.
        QCOMPARE(discovery.lastMasterName(), QString("Hall"));
        QCOMPARE(recorder.seen.filter("Master"), QStringList {"lostMaster"});
    }

    void byebye()
    {
        Discovery discovery(nullptr);
        Recorder recorder(discovery);
        QVERIFY(discovery.init());
        StandIn master(m_net, "h2", QStringList {"--master", "--name", "Attic"} + QUICK);
        StandIn room(m_net, "h3", QStringList {"--name", "Cellar"} + QUICK);
        const QUuid masterId(master.uuid()), roomId(room.uuid());
        // A master is a room as well, so the master's id is expected in the room list too.
        QTRY_VERIFY_WITH_TIMEOUT(discovery.haveMaster() && discovery.rooms().contains(roomId)
                                     && discovery.rooms().contains(masterId),
                                 10000);

        recorder.seen.clear();
        // The order of the two commands matters: an announcement sent after the byebye would bring
        // the node back, and the checks below on the lists and on foundMaster would fail.
        master.command("stop");
        master.command("byebye");
        QTRY_VERIFY_WITH_TIMEOUT(recorder.seen.contains("lostMaster"), 10000);
        QVERIFY(!discovery.haveMaster());
        QCOMPARE(discovery.lastMasterName(), QString("Attic"));
        QVERIFY(!discovery.rooms().contains(masterId));
        QVERIFY(!discovery.sources().contains(masterId));
        // Cellar is still there but has no master flag, so nobody takes over.
        QVERIFY(!recorder.seen.contains("foundMaster"));

        recorder.seen.clear();
        room.command("stop");
        room.command("byebye");
        QTRY_VERIFY_WITH_TIMEOUT(!discovery.rooms().contains(roomId), 10000);
        // The exact list: a plain player that leaves changes rooms and sources once each, in this
        // order, and sends no master signal.
        QCOMPARE(recorder.seen, (QStringList {"rooms", "sources"}));
    }

    // A player that is also a source is in both lists; it is found as a
    // player once. The local source is the one on this host.
    void roomsSourcesAndLocalSource()
    {
        Discovery discovery(nullptr);
        Recorder recorder(discovery);
        QVERIFY(discovery.init());
        StandIn remote(m_net, "h2", QStringList {"--name", "Far"} + QUICK);
        const QUuid remoteId(remote.uuid());
        QTRY_VERIFY_WITH_TIMEOUT(discovery.rooms().contains(remoteId), 10000);
        // One new player gives exactly these three signals in this order; the later counts build
        // on that.
        QCOMPARE(recorder.seen, (QStringList {"sources", "rooms", "pellor"}));
        QCOMPARE(discovery.sources(), QList<QUuid> {remoteId});
        // Far runs on h2 and the client on h1, so it is a source but not the local one.
        QVERIFY(!discovery.localSource());

        // A change of flags reports the node again: still one player.
        remote.command("master on");
        QTRY_VERIFY_WITH_TIMEOUT(discovery.haveMaster(), 10000);
        QCOMPARE(recorder.seen.count("pellor"), 1);
        // The master flag does not change who is in the room list, so no second rooms signal is
        // due.
        QCOMPARE(recorder.seen.count("rooms"), 1);

        // Only a source, no player.
        StandIn desktop(m_net, "h3", QStringList {"--type", "computerSource"} + QUICK);
        StandIn local(m_net, "h1", QStringList {"--name", "Near"} + QUICK);
        const QUuid desktopId(desktop.uuid()), localId(local.uuid());
        // Waits for both nodes, as either may be heard first. Only once the desktop is known does
        // its absence from the rooms prove anything.
        QTRY_VERIFY_WITH_TIMEOUT(
            discovery.sources().contains(desktopId) && discovery.sources().contains(localId), 10000);
        QVERIFY(!discovery.rooms().contains(desktopId));
        QVERIFY(discovery.localSource());
        // Near runs on h1, the client's own host.
        QCOMPARE(discovery.localSource()->id(), localId);

        const QVariantMap report = discovery.statusReport().toMap();
        QCOMPARE(report.value("label").toString(), QString("Discovery"));
        QCOMPARE(report.value("hasMaster").toBool(), true);
        // Far is the master here because of the "master on" command above.
        QCOMPARE(report.value("master").toString(), remoteId.toString());
        QCOMPARE(report.value("master-name").toString(), QString("Far"));
        QCOMPARE(report.value("broadcast-started").toBool(), false);
        QVERIFY(report.value("rooms").toStringList().contains(localId.toString()));
        QCOMPARE(report.value("sources").toStringList().size(), discovery.sources().size());

        // Calls reach every room.
        discovery.callOnAllRooms("echo", {"all"});
        // An empty object from waitFor means that no such event came. The desktop is left out of
        // the loop because it is not a room.
        for (StandIn* standIn : {&remote, &local}) {
            QVERIFY(!standIn->waitFor("rpc", [](const QJsonObject& e) {
                                 return e.value("method") == "echo";
                             }).isEmpty());
        }
    }

    void tracer()
    {
        Discovery discovery(nullptr);
        Recorder recorder(discovery);
        QVERIFY(discovery.init());
        StandIn announcer(m_net, "h2", {"--silent", "--quiet"});
        // Port 0 stands for no tracer known yet.
        QCOMPARE(discovery.tracePort(), quint16(0));

        announcer.command("tracer-announce 51000");
        QTRY_COMPARE_WITH_TIMEOUT(discovery.tracePort(), quint16(51000), 10000);
        QCOMPARE(discovery.traceHost(), QHostAddress("10.213.1.2"));

        // The same again changes nothing; a query from another client is
        // no concern of ours; the log goes to the sender, whatever "ip"
        // says.
        announcer.command("tracer-announce 51000");
        announcer.command("tracer-query");
        announcer.command("tracer-announce 51001 10.213.1.77");
        // The new port was announced last, so once it shows, the repeat and the query sent before
        // it have had their turn.
        QTRY_COMPARE_WITH_TIMEOUT(discovery.tracePort(), quint16(51001), 10000);
        QCOMPARE(discovery.traceHost(), QHostAddress("10.213.1.2"));
        // One entry for 51000 and one for 51001: neither the repeat nor the query added any.
        QCOMPARE(recorder.seen, (QStringList {"tracer", "tracer"}));

        // Ports that are no ports are not cut to 16 bits. The second such
        // announcement from the same host within a minute is not logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ignoring tracer with port: \"70000\""));
        // Cut to 16 bits, 70000 would become 70000 - 65536 = 4464 and pass for a valid port.
        announcer.command("tracer-announce 70000");
        announcer.command("tracer-announce 0");
        // A valid port closes the series: waiting for it gives the two bad ones time to arrive,
        // and the count below shows that only this one raised a signal.
        announcer.command("tracer-announce 51002");
        QTRY_COMPARE_WITH_TIMEOUT(discovery.tracePort(), quint16(51002), 10000);
        QCOMPARE(recorder.seen.size(), 3);

        QTest::ignoreMessage(QtWarningMsg, "onBroadcastReceived unrecognized action: \"dance\"");
        const QVariant dance = QVariantMap {{"action", "dance"}};
        // Calls the slot by name without a datagram. Qt finds it only if the Q_ARG types match its
        // signature, and the direct connection runs it before this call returns. The expected
        // warning is the check.
        QMetaObject::invokeMethod(&discovery, "onBroadcastReceived", Qt::DirectConnection,
                                  Q_ARG(QVariant, dance),
                                  Q_ARG(QHostAddress, QHostAddress("10.213.1.3")));
    }

    // Master, rooms and sources from the players' UPnP devices; a Master
    // service of a device of another type is not taken.
    void upnpMode()
    {
        Settings::setValue<bool>(Settings::SECTION_NETWORK + Settings::USE_UPNP, true);
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::CONTROL_PORT, 50010);
        const QStringList upnp {"--upnp", "--silent", "--quiet", "--rpc-port", "50010"};
        // Started before the Discovery is made, so that its first searches are captured too. 1900
        // is the SSDP port.
        OrvaneTest::Capture capture(m_net, {"br0"}, "udp port 1900");
        QVERIFY(capture.isRunning());

        // Listening before the client starts, so that it hears every search.
        StandIn other(m_net, "h4",
                      QStringList {"--master", "--upnp-device-type", "ComputerSource"} + upnp);
        const QUuid otherId(other.uuid());
        Discovery discovery(nullptr);
        Recorder recorder(discovery);
        QVERIFY(discovery.init());
        // Waits until the device is known as a source; only then do the two checks after it show
        // that its Master service was passed over, not merely unheard.
        QTRY_VERIFY_WITH_TIMEOUT(discovery.sources().contains(otherId), 20000);
        QVERIFY(!discovery.haveMaster());
        QVERIFY(!discovery.rooms().contains(otherId));

        StandIn master(m_net, "h2", QStringList {"--master", "--name", "Loft"} + upnp);
        StandIn room(m_net, "h3", QStringList {"--name", "Porch"} + upnp);
        const QUuid masterId(master.uuid()), roomId(room.uuid());
        QTRY_VERIFY_WITH_TIMEOUT(discovery.haveMaster(), 20000);
        QCOMPARE(discovery.master()->id(), masterId);
        QTRY_VERIFY_WITH_TIMEOUT(
            discovery.rooms().contains(masterId) && discovery.rooms().contains(roomId), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            discovery.sources().contains(masterId) && discovery.sources().contains(roomId), 20000);
        // Loft and Porch only; the device on h4 stays out.
        QCOMPARE(discovery.rooms().size(), 2);
        // In this mode players are found without the foundPellor signal, unlike in
        // roomsSourcesAndLocalSource.
        QVERIFY(!recorder.seen.contains("pellor"));
        // The node is called where the description came from, on our port.
        QCOMPARE(discovery.master()->address(), QHostAddress("10.213.1.2"));
        // The name may come later than the node itself, hence a wait where the address above is
        // compared directly.
        QTRY_COMPARE_WITH_TIMEOUT(discovery.master()->name(), QString("Loft"), 10000);

        // The devices may all be found from their own announcements before
        // the listener's first search goes out: wait for the searches.
        const QStringList targets {"urn:orvane-net:service:Master:1",
                                   "urn:orvane-net:service:Source:1",
                                   "urn:orvane-net:device:Pellor:1"};
        for (const QString& target : targets) {
            // The sender must be the client's address, so a search from another host does not
            // count.
            QVERIFY2(!other.waitFor("ssdp-search",
                                    [&](const QJsonObject& e) {
                                        return e.value("st") == target
                                            && e.value("sender") == "10.213.1.1";
                                    },
                                    20000)
                          .isEmpty(),
                     qPrintable(target));
        }
        discovery.shutdown();
        const QList<QJsonObject> datagrams = capture.stopAndDecode();
        QSet<QString> searched;
        for (const QJsonObject& datagram : datagrams) {
            const QString text = datagram.value("text").toString();
            // Keeps only search requests sent by the client; answers, announcements and other
            // hosts' datagrams are passed over.
            if (datagram.value("src").toString() != "10.213.1.1" || !text.startsWith("M-SEARCH"))
                continue;
            for (const QString& line : text.split("\r\n")) {
                // Header names may come in any case. For "ST: urn:orvane-net:service:Master:1",
                // mid(3) drops "ST:" and trimmed() the blank, leaving the bare target.
                if (line.startsWith("ST:", Qt::CaseInsensitive))
                    searched.insert(line.mid(3).trimmed());
            }
        }
        // All three targets must have been seen on the wire; a failure prints those that were.
        for (const QString& target : targets)
            QVERIFY2(searched.contains(target), qPrintable(QStringList(searched.values()).join(", ")));
        // The setting is global, so it is put back to what initTestCase chose.
        Settings::setValue<bool>(Settings::SECTION_NETWORK + Settings::USE_UPNP, false);
    }

private:
    // Built with the test object, so it is ready when initTestCase asks whether the network is
    // there.
    TestNetwork m_net;
    QTemporaryDir m_dir;
};

ORVANE_TEST_MAIN(TestDiscoveryOnNetwork)
#include "tst_discovery_netns.moc"
