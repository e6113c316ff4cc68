#include "BuildPaths.h"
#include "ClientProcess.h"
#include "TestMain.h"
#include "TestNetwork.h"

#include <QJsonObject>
#include <QTemporaryDir>

using OrvaneTest::ClientProcess;
using OrvaneTest::eventTimesOf;
using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;

namespace {

const QString MASTER_ID = QStringLiteral("5b0e7c3a-9d21-4f68-b4e2-7a1c9f03d6e8");
const QString NETWORK = QStringLiteral("{2c7f9e41-6b3d-4a85-9f10-d8e2a5c7b934}");
// What the disagreeing master answers to "networkId": not its file's network.
const QString OTHER_NETWORK = QStringLiteral("{e4a1d6b8-0c5f-4e27-8b93-1f6a2d9c7e05}");
// Startup under the sanitizers on a loaded machine.
const int CLIENT_WAIT_MS = 240000;
const qint64 WINDOW_MS = 60000;
// Downloads in the window that still follow a growing wait (about 6); a
// client that starts the wait over each time it finds the master again
// downloads each time, some 30 times.
const int HANDFUL = 8;

// The "http-get" events of a master stand-in, with the time of each.
QList<QPair<qint64, QJsonObject>> downloads(StandIn& master)
{
    QList<QPair<qint64, QJsonObject>> found;
    const QList<QJsonObject> events = master.events();
    const QList<qint64> at = master.eventTimes();
    for (int i = 0; i < events.size() && i < at.size(); ++i) {
        if (events.at(i).value("event") == "http-get")
            found.append({at.at(i), events.at(i)});
    }
    return found;
}

}

// The Orvane program on h1 against a master stand-in on h2 whose answers and
// connections make the client download its database again and again, and a
// host h3 that announces the master's id as its own.
class TestHostileClone : public QObject
{
    Q_OBJECT

    TestNetwork m_net;
    QTemporaryDir m_dir;

    // A master over a file of revision 1 of network NETWORK.
    std::unique_ptr<StandIn> startMaster(const QString& host, const QString& database,
                                         const QStringList& more = {})
    {
        auto master = std::make_unique<StandIn>(m_net, host,
            QStringList {"--master", "--uuid", MASTER_ID, "--name", "Kitchen", "--database",
                         m_dir.filePath(database), "--network-id", NETWORK, "--quiet"}
                + more);
        if (master->isReady())
            command(*master, QStringLiteral("commit"));
        return master;
    }

    static void command(StandIn& standIn, const QString& line)
    {
        const int from = standIn.events().size();
        standIn.command(line);
        const QString word = line.section(' ', 0, 0);
        QVERIFY(!standIn.waitFor(QStringLiteral("done"),
                    [&](const QJsonObject& e) { return e.value("command") == word; }, 10000, from)
                     .isEmpty());
    }

private slots:
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        QVERIFY(m_dir.isValid());
    }

    // A master whose "networkId" answer is not the network of its file,
    // and whose connections drop every 2 s: each time the client finds it
    // again its file disagrees again, and the client clones it again, but
    // after a wait that grows with each clone, not at once.
    void disagreeingMasterDroppingConnections()
    {
        std::unique_ptr<StandIn> master
            = startMaster(QStringLiteral("h2"), QStringLiteral("disagreeing.db"),
                          {"--interval", "1000"});
        QVERIFY(master->isReady());
        command(*master, QStringLiteral("network-answer ") + OTHER_NETWORK);
        command(*master, QStringLiteral("drop-every 2"));
        ClientProcess client {QString()};
        QVERIFY(!master->waitFor(QStringLiteral("http-get"), {}, CLIENT_WAIT_MS).isEmpty());
        const qint64 first = downloads(*master).constFirst().first;
        // Every event of the window is in once a drop after it is.
        const auto lastDrop = [&] {
            const QList<qint64> at = eventTimesOf(*master, QStringLiteral("dropped"));
            return at.isEmpty() ? qint64(0) : at.constLast();
        };
        QTRY_VERIFY_WITH_TIMEOUT(lastDrop() - first > WINDOW_MS, WINDOW_MS + 30000);
        // A client that ended says why in its last lines (a sanitizer's
        // report ends it with status 1).
        QVERIFY2(client.running(),
                 qPrintable(client.exitText() + '\n' + QString::fromUtf8(client.log().right(6000))));
        QList<qint64> at;
        for (const auto& download : downloads(*master)) {
            if (download.first - first < WINDOW_MS)
                at << download.first - first;
        }
        qInfo() << "downloads in" << WINDOW_MS / 1000 << "s:" << at.size() << "at ms" << at;
        QVERIFY2(at.size() >= 2 && at.size() <= HANDFUL, qPrintable(QString::number(at.size())));
        // The master was found again between any two: none came without
        // the first wait at least (the waits double from there).
        for (int i = 1; i < at.size(); ++i)
            QVERIFY2(at.at(i) - at.at(i - 1) >= 1000, qPrintable(QString::number(i)));
    }

    // A host announcing the master's id every 200 ms while the client
    // talks to the master, whose downloads are cut short (fewer times than
    // would make the client look elsewhere) so that the client downloads
    // again after each: every download comes from the master, none from the
    // other host, which serves a database of its own.
    void otherHostAnnouncingMasterId()
    {
        std::unique_ptr<StandIn> master
            = startMaster(QStringLiteral("h2"), QStringLiteral("real.db"), {"--interval", "1000"});
        QVERIFY(master->isReady());
        command(*master, QStringLiteral("fault cut-body 2"));
        ClientProcess client {QString()};
        QVERIFY(!master->waitFor(QStringLiteral("http-get"), {}, CLIENT_WAIT_MS).isEmpty());

        std::unique_ptr<StandIn> impostor = startMaster(QStringLiteral("h3"),
            QStringLiteral("impostor.db"), {"--interval", "200"});
        QVERIFY(impostor->isReady());
        // After the first: waits of 1 and 2 s, the third whole.
        QTRY_VERIFY_WITH_TIMEOUT(downloads(*master).size() >= 3 || !downloads(*impostor).isEmpty(),
                                 CLIENT_WAIT_MS);
        QVERIFY2(client.running(), qPrintable(client.exitText()));
        const QString clientAddress = m_net.address(QStringLiteral("h1"), 0);
        QStringList from;
        for (const auto& download : downloads(*master))
            from << download.second.value("peer").toString();
        qInfo() << "downloads from the master:" << from.size()
                << "from the other host:" << downloads(*impostor).size();
        QCOMPARE(downloads(*impostor).size(), 0);
        QCOMPARE(from.count(clientAddress), from.size());
        QVERIFY(!client.log().contains("Connection refused"));
    }

    // A host on h3 with the master's id, answering "networkId" as the
    // master, whose every "/database" body ends early, found first; the
    // master on h2 comes after. The failed downloads count like failed
    // answers: after a few the client moves to the master's address, clones
    // its file and reads its revision with the clone in place.
    void impostorCuttingDownloadsFoundFirst()
    {
        std::unique_ptr<StandIn> impostor = startMaster(QStringLiteral("h3"),
            QStringLiteral("cutting-impostor.db"), {"--interval", "1000", "--fault", "cut-body"});
        QVERIFY(impostor->isReady());
        ClientProcess client {QString()};
        QVERIFY(!impostor->waitFor(QStringLiteral("http-get"), {}, CLIENT_WAIT_MS).isEmpty());
        const qint64 firstCut = impostor->elapsed();
        std::unique_ptr<StandIn> master = startMaster(QStringLiteral("h2"),
            QStringLiteral("real-behind-impostor.db"), {"--interval", "1000"});
        QVERIFY(master->isReady());
        const qint64 masterStarted = impostor->elapsed();
        const bool fromMaster = QTest::qWaitFor([&] { return !downloads(*master).isEmpty(); }, 120000);
        const qint64 taken = impostor->elapsed();
        qInfo() << "the master's file downloaded:" << fromMaster << "; downloads from the host cutting them:"
                << downloads(*impostor).size() << "in" << taken - firstCut << "ms";
        QVERIFY(fromMaster);
        // The clone in place, the client asks the master for its revision.
        const int from = master->events().indexOf(downloads(*master).constFirst().second);
        QVERIFY(!master->waitFor(QStringLiteral("rpc"),
                    [](const QJsonObject& e) { return e.value("method") == "currentDbRevision"; },
                    60000, from)
                     .isEmpty());
        QVERIFY2(client.running(), qPrintable(client.exitText()));
        qInfo() << "the master started" << masterStarted - firstCut << "ms after the first cut download,"
                << "its file downloaded" << taken - masterStarted << "ms after it started";
        QVERIFY(client.log().contains("trying another address of the master"));
        // The host answered: the log says that its downloads failed.
        QVERIFY(client.log().contains("downloads of the master's database failed"));
        QVERIFY(!client.log().contains("does not answer as"));
        QCOMPARE(downloads(*master).size(), 1);
        QVERIFY2(downloads(*impostor).size() <= HANDFUL, qPrintable(QString::number(downloads(*impostor).size())));
    }
};

ORVANE_TEST_MAIN(TestHostileClone)
#include "tst_hostileclone_netns.moc"
