#include "TestMain.h"
#include "TestNetwork.h"

#include "Application.h"
#include "Broadcast.h"
#include "Node.h"
#include "NodeFactory.h"
#include "Settings.h"

#include <QJsonArray>
#include <QSignalSpy>

using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;

// Runs on h1 (10.213.1.1); stand-in players announce from h2 and h3.
class TestNodesOnNetwork : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A skip here, before anything is set up, skips the whole test class.
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        qRegisterMetaType<QUuid>();
        qRegisterMetaType<QHostAddress>();
        // Quick heartbeats keep the drop quick: six ticks.
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::HEARTBEAT_TIME, 300);
    }

    // Found by its announcements, connected, kept by heartbeats of the kind
    // its revision knows, dropped when it goes silent, back when it
    // announces again.
    void announcedNodesLiveByHeartbeats()
    {
        // The two versions lie on either side of a bound: revision 15471 still gets "heartbeat",
        // 15472 gets "heartbeatFrom".
        StandIn old(
            m_net, "h2",
            {"--interval", "1000", "--software-version", "2.3.15471", "--name", "Den", "--quiet"});
        StandIn recent(
            m_net, "h3",
            {"--interval", "1000", "--software-version", "2.3.15472", "--name", "Hall", "--quiet"});
        QVERIFY(old.isReady() && recent.isReady());
        NodeFactory factory;
        Broadcast broadcast;
        // Connected before start(), so no announcement is missed. Messages with an "action" are
        // not announcements and are left out.
        connect(&broadcast, &Broadcast::received, &factory, [&](QVariant data, QHostAddress) {
            if (!data.toMap().contains("action"))
                factory.receivedNode(data.toMap());
        });
        QSignalSpy found(&factory, &NodeFactory::foundNode);
        QSignalSpy gone(&factory, &NodeFactory::disconnected);
        broadcast.start();

        const QUuid oldId(old.uuid()), recentId(recent.uuid());
        QTRY_VERIFY_WITH_TIMEOUT(factory.haveNode(oldId) && factory.haveNode(recentId), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(factory.getNode(oldId)->isConnected()
                                     && factory.getNode(recentId)->isConnected(),
                                 5000);
        QCOMPARE(factory.getNode(oldId)->name(), QString("Den"));
        QCOMPARE(factory.getNode(recentId)->address(), QHostAddress("10.213.1.3"));
        QVERIFY(!factory.getNode(recentId)->isLocal());

        // Each event adds the truth of the comparison, 1 or 0.
        auto beats = [](StandIn& standIn, const QString& method) {
            int count = 0;
            for (const QJsonObject& e : standIn.events())
                count += e.value("event") == "rpc" && e.value("method") == method;
            return count;
        };
        QTRY_VERIFY_WITH_TIMEOUT(
            beats(old, "heartbeat") >= 3 && beats(recent, "heartbeatFrom") >= 3, 5000);
        // Says something only after the wait above, when three beats of the right kind have gone
        // to each player.
        QCOMPARE(beats(old, "heartbeatFrom"), 0);
        QCOMPARE(beats(recent, "heartbeat"), 0);
        for (const QJsonObject& e : recent.events()) {
            if (e.value("method") == "heartbeatFrom")
                QCOMPARE(e.value("params").toArray(), QJsonArray {Application::id().toString()});
        }

        // Silent: no announcements and no heartbeat answers.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("has missed too many heartbeats"));
        // Announcements stop as well, or the next one would bring the node straight back. Six
        // ticks of 300 ms are about 1.8 s, well within the 8 s allowed.
        old.command("stop");
        old.command("heartbeats off");
        QTRY_COMPARE_WITH_TIMEOUT(gone.count(), 1, 8000);
        QCOMPARE(gone.at(0).at(0).value<QUuid>(), oldId);
        QVERIFY(!factory.haveNode(oldId));
        QVERIFY(factory.getNode(recentId)->isConnected());

        // Back on its next announcement.
        found.clear();
        // Heartbeats are answered again before announcing resumes, or the new connection could be
        // dropped in turn.
        old.command("heartbeats on");
        old.command("start");
        // The spy was cleared first; otherwise the report from the first connection would satisfy
        // this at once.
        QTRY_VERIFY_WITH_TIMEOUT(found.contains(QVariantList {QVariant::fromValue(oldId)}), 5000);
        QVERIFY(factory.getNode(oldId)->isConnected());
        // Still the one drop from before: neither player was lost while the first came back.
        QCOMPARE(gone.count(), 1);
    }

private:
    TestNetwork m_net;
    QTemporaryDir m_dir;
};

ORVANE_TEST_MAIN(TestNodesOnNetwork)
#include "tst_nodes_netns.moc"
