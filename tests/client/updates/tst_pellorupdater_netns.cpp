#include "TestMain.h"

#include "PellorUpdaterTestSupport.h"
#include "TestNetwork.h"
#include "UpdateHostStandIn.h"
#include "UpdateTestPlayers.h"
#include "client/updates/PEUpdate.h"
#include "client/updates/PellorUpdater.h"
#include "messaging/Node.h"
#include "messaging/NodeFactory.h"
#include "upnp/HTTPServer.h"
#include "util/Settings.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;
using PellorUpdaterTest::Item;

// Two hardware revisions updated end to end on a test network of two LANs:
// the manager and the update host stand-in on h1 (on both LANs), two older
// R1 players and one current R1 player on h2 (LAN 0), an older R2 player on
// h3 (LAN 1). Each older player fetches its files from our server on h1's
// address on its own LAN.
class TestPellorUpdaterNetns : public QObject
{
    Q_OBJECT
private:
    TestNetwork m_net;
    QTemporaryDir m_dir;
    std::unique_ptr<UpdateHostStandIn> m_host;

    Item item(const QString& revision, const QString& version, int kernelSize, int rootfsSize)
    {
        // The path holds the revision but not the version, so a second item for the same revision
        // would replace the files of the first.
        const QString files = m_host->base() + "/files/" + revision + "/";
        // The files are on the host before the item is returned, so a feed built from it names
        // files that can be fetched.
        Item i {version, files + "kernel", QByteArray(kernelSize, 'k'), files + "rootfs",
                QByteArray(rootfsSize, 'r')};
        m_host->putFile(QUrl(i.kernelUrl).path(), i.kernel);
        m_host->putFile(QUrl(i.rootfsUrl).path(), i.rootfs);
        return i;
    }

private slots:
    void initTestCase()
    {
        // Skipping here leaves m_host null, which the reset in cleanupTestCase() accepts.
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        QVERIFY(m_dir.isValid());
        m_host = UpdateHostStandIn::servingFeeds(m_dir.filePath("settings.ini"));
        QVERIFY(m_host);
    }

    void cleanupTestCase()
    {
        // The manager goes before the host, so that it does not outlive the server it loads from.
        PellorUpdater::restartInstanceForTest();
        m_host.reset();
    }

    void twoRevisionsEndToEnd()
    {
        // The players are local to the case and end with it, before cleanupTestCase() restarts the
        // manager.
        StandIn older1(m_net, "h2", {"--hardware-version", "R1", "--software-version", "1.2.5"});
        StandIn older2(m_net, "h2", {"--hardware-version", "R1", "--software-version", "1.2.8"});
        StandIn current(m_net, "h2", {"--hardware-version", "R1", "--software-version", "1.2.10"});
        StandIn r2(m_net, "h3", {"--hardware-version", "R2", "--software-version", "0.9"});
        const QList<StandIn*> older {&older1, &older2, &r2};
        for (StandIn* p : {&older1, &older2, &current, &r2})
            QVERIFY(p->isReady());
        // The check asks for the revisions of known players, so all four have to be registered
        // with their versions before it starts.
        QVERIFY(UpdateTestPlayers::registered(m_net, older1, "h2", "1.2.5"));
        QVERIFY(UpdateTestPlayers::registered(m_net, older2, "h2", "1.2.8"));
        QVERIFY(UpdateTestPlayers::registered(m_net, current, "h2", "1.2.10"));
        QVERIFY(UpdateTestPlayers::registered(m_net, r2, "h3", "0.9"));

        m_host->set("/updates/R1/appcast.xml",
                    PellorUpdaterTest::feed({item("R1", "1.2.10", 300001, 900007)}));
        m_host->set("/updates/R2/appcast.xml",
                    PellorUpdaterTest::feed({item("R2", "1.0", 200003, 700001)}));

        // The pointer can be kept because the manager is not restarted within this case.
        PellorUpdater* updater = PellorUpdater::instance();
        QSignalSpy available(updater, &PellorUpdater::updatesAvailable);
        QVERIFY(updater->checkForUpdates(false));
        QVERIFY(available.wait(20000));
        QCOMPARE(available.first(), (QVariantList {false, true}));
        QStringList paths = m_host->paths();
        paths.sort();
        // Three R1 players lead to one R1 request: feeds are asked for by revision, not by player.
        QCOMPARE(paths, (QStringList {"/updates/R1/appcast.xml", "/updates/R2/appcast.xml"}));

        QSignalSpy ready(updater, &PellorUpdater::readyToUpdate);
        updater->downloadUpdates();
        QVERIFY(ready.wait(30000));
        const QList<QUuid> ids = updater->devicesToUpdate();
        QCOMPARE(QSet<QUuid>(ids.begin(), ids.end()),
                 (QSet<QUuid> {QUuid(older1.uuid()), QUuid(older2.uuid()), QUuid(r2.uuid())}));

        updater->startUpdates();
        // Pairs each older player with the LAN it is on, 0 for the two on h2 and 1 for the one on
        // h3.
        for (auto [p, lan] : {std::make_pair(&older1, 0), std::make_pair(&older2, 0),
                              std::make_pair(&r2, 1)}) {
            const QJsonObject begun = p->waitFor("update-begun", {}, 20000);
            QVERIFY(!begun.isEmpty());
            // The address of the manager's host on the player's own LAN. The R2 player has to be
            // given the LAN 1 address; a URL with the LAN 0 address would fail the comparison
            // below, even if the file could be fetched some other way.
            const QString host = m_net.address(m_net.localHost(), lan);
            QVERIFY2(begun.value("update").toArray().at(1).toString().startsWith(
                         QString("http://%1:%2/").arg(host).arg(updater->server()->port())),
                     qPrintable(begun.value("update").toArray().at(1).toString()));
            QVERIFY(!p->waitFor("update-progress",
                                [](const QJsonObject& e) { return e.value("state") == 100; },
                                30000)
                         .isEmpty());
            QList<int> states;
            for (const QJsonObject& e : p->events()) {
                if (e.value("event") == "update-progress")
                    states << e.value("state").toInt();
            }
            // State 100 has been seen above, so with 1 and 2 in front there are at least three
            // entries.
            QVERIFY(states.size() >= 3 && states.first() == 1 && states.at(1) == 2);
        }
        // The players have recorded 100, but the manager may hear of it later, so it is polled.
        QTRY_VERIFY_WITH_TIMEOUT(updater->canCommit(), 20000);
        QSignalSpy committed(updater, &PellorUpdater::updatesCommitted);
        updater->commitUpdates();
        // The signal is sent before commitUpdates() returns, while the commits themselves are
        // waited for at the players.
        QCOMPARE(committed.size(), 1);
        for (StandIn* p : older)
            QVERIFY(!p->waitFor("update-committed", {}, 20000).isEmpty());
        // Here an empty result is the right one. It comes after the older players have been
        // committed, so a short wait of 100 is enough for a stray call to show.
        QVERIFY(current.waitFor("update-begun", {}, 100).isEmpty());
        QVERIFY(current.waitFor("update-committed", {}, 100).isEmpty());
    }
};

ORVANE_TEST_MAIN(TestPellorUpdaterNetns)
#include "tst_pellorupdater_netns.moc"
