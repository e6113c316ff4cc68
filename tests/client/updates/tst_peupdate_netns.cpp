#include "TestMain.h"

#include "PEUpdateTestSupport.h"
#include "TestNetwork.h"
#include "UpdateTestPlayers.h"
#include "client/updates/PEUpdate.h"
#include "messaging/Node.h"
#include "messaging/NodeFactory.h"
#include "upnp/HTTPServer.h"
#include "util/Platform.h"
#include "util/Settings.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>

#include <memory>

using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;

// A firmware update on a test network of two LANs: this program and our HTTP
// server on h1, which is on both; stand-in players of revision R on h2
// (LAN 0) and h3 (LAN 1), and one already at the version on h2. Each older
// player is handed the file URLs on h1's address on its own LAN.
class TestPEUpdateNetns : public QObject
{
    Q_OBJECT
private:
    TestNetwork m_net;
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        QVERIFY(m_dir.isValid());
        Settings::initWithIni(m_dir.filePath("settings.ini"));
    }

    void twoLans()
    {
        const QByteArray kernel(50001, 'k');
        const QByteArray rootfs(80002, 'r');
        std::unique_ptr<PEUpdate> update
            = PEUpdateTest::restore(PEUpdateTest::downloadedRecord(kernel, rootfs));
        QVERIFY(update);

        HTTPServer server(QHostAddress(QHostAddress::AnyIPv4), 0);
        server.start();
        QVERIFY(server.port() > 0);

        StandIn lan0(m_net, "h2", {"--hardware-version", "R", "--software-version", "1.9"});
        StandIn lan1(m_net, "h3", {"--hardware-version", "R", "--software-version", "1.8.5"});
        StandIn current(m_net, "h2", {"--hardware-version", "R", "--software-version", "2.0"});
        for (StandIn* p : {&lan0, &lan1, &current})
            QVERIFY(p->isReady());
        for (auto [p, host, version] :
             {std::make_tuple(&lan0, "h2", "1.9"), std::make_tuple(&lan1, "h3", "1.8.5"),
              std::make_tuple(&current, "h2", "2.0")}) {
            const QSharedPointer<Node> node = UpdateTestPlayers::registered(m_net, *p, host, version);
            QVERIFY(node);
            QCOMPARE(node->softwareVersion(), QString(version));
            update->addDevice(node);
        }
        QCOMPARE(update->devices.size(), 2);
        QVERIFY(update->devices.contains(QUuid(lan0.uuid())));
        QVERIFY(update->devices.contains(QUuid(lan1.uuid())));

        lan0.command(R"(update-states [[2, "", 50], [100, "", 100]])");
        lan1.command(R"(update-states [[1, "", 0], [2, "", 10]])");
        QVERIFY(!lan1.waitFor("done").isEmpty());
        update->begin(&server);

        for (auto [p, lan] : {std::make_pair(&lan0, 0), std::make_pair(&lan1, 1)}) {
            const QJsonObject begun = p->waitFor("update-begun", {}, 20000);
            QVERIFY(!begun.isEmpty());
            const QString base = QString("http://%1:%2/R/")
                                     .arg(m_net.address(m_net.localHost(), lan))
                                     .arg(server.port());
            const QString wrong = PEUpdateTest::wrongInBegun(begun, base, kernel, rootfs);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }

        // Each answer lands on its own device (each device is asked on its
        // own, so either may reach its last state first).
        QTRY_COMPARE_WITH_TIMEOUT(update->devices.value(QUuid(lan0.uuid())), 100, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(update->devices.value(QUuid(lan1.uuid())), 2, 15000);
        QCOMPARE(update->devices.value(QUuid(lan0.uuid())), 100);
        QVERIFY(!update->readyToCommit());

        update->abort();
        QVERIFY(!lan0.waitFor("update-aborted").isEmpty());
        QVERIFY(!lan1.waitFor("update-aborted").isEmpty());
        QVERIFY(current.waitFor("update-begun", {}, 100).isEmpty());
        QVERIFY(current.waitFor("update-aborted", {}, 100).isEmpty());
    }
};

ORVANE_TEST_MAIN(TestPEUpdateNetns)
#include "tst_peupdate_netns.moc"
