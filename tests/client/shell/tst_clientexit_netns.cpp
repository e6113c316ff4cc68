#include "BuildPaths.h"
#include "TestMain.h"
#include "TestNetwork.h"

#include "ClientStartupRun.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

using ClientStartupRun::Run;
using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;

namespace {

const QString MASTER_NETWORK = QStringLiteral("5b0e4c1e-6a43-4f7e-9a51-3c2d7e0f1a22");
const QString FIRST_RUN_DONE = QStringLiteral("[desktop]\ndone-first-run=true\n");
const char* const NOT_OPEN = "database not open";

// The replica of a run in home, empty when there is none.
QString replicaIn(const QTemporaryDir& home)
{
    QDirIterator files(home.path() + QStringLiteral("/cache"), {QStringLiteral("database.db")}, QDir::Files,
        QDirIterator::Subdirectories);
    return files.hasNext() ? files.next() : QString();
}

}

// The client's start-up and exit (the program's own, with recording
// pieces) on h1, with the master stand-in and its database on h2 and a
// player on h3: the exit leaves no thread running, and nothing reads the
// replica before it is open.
class TestClientExit : public QObject
{
    Q_OBJECT

    TestNetwork m_net;
    QTemporaryDir m_dir;
    std::unique_ptr<StandIn> m_master;
    std::unique_ptr<StandIn> m_player;

    // Runs the start-up until both nodes are connected and the replica holds
    // the master's network, then quits.
    Run runClient(QTemporaryDir& home, const QString& ini)
    {
        return ClientStartupRun::runClient(OrvaneTest::buildPath("ORVANE_CLIENT_HARNESS"), home, {}, ini,
            {{QStringLiteral("ORVANE_HARNESS_NODES"), QStringLiteral("2")},
                {QStringLiteral("ORVANE_HARNESS_NETWORK"), MASTER_NETWORK}});
    }

private slots:
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        QVERIFY(m_dir.isValid());
        m_master = std::make_unique<StandIn>(m_net, QStringLiteral("h2"),
            QStringList {"--master", "--name", "Kitchen", "--database", m_dir.filePath("master.db"), "--network-id",
                MASTER_NETWORK, "--interval", "1000", "--quiet"});
        m_player = std::make_unique<StandIn>(
            m_net, QStringLiteral("h3"), QStringList {"--name", "Hall", "--interval", "1000", "--quiet"});
        QVERIFY(m_master->isReady() && m_player->isReady());
    }

    void cleanupTestCase()
    {
        m_player.reset();
        m_master.reset();
    }

    // Connected to the master and a player, the client quits with its exit
    // code 0 and no thread of its own but the one that returns from main.
    void quitLeavesNoThread()
    {
        QTemporaryDir home;
        const Run run = runClient(home, FIRST_RUN_DONE);
        QVERIFY2(run.has(QStringLiteral("loop")), qPrintable(run.err.right(3000)));
        QCOMPARE(run.exitCode, 0);
        // Qt's own D-Bus thread (the network bearer's) ends with Qt's globals,
        // after main: no thread of ours is left.
        QStringList names = run.valueOf(QStringLiteral("thread-names")).split(QLatin1Char(','));
        names.removeAll(QStringLiteral("QDBusConnection"));
        QVERIFY2(names.size() == 1, qPrintable(run.valueOf(QStringLiteral("thread-names"))));
        QVERIFY2(run.err.contains(QStringLiteral("Orvane: threads running at exit:")), qPrintable(run.err.right(3000)));
    }

    // A first start (the wizard, no replica) and a start over a replica of
    // another network, which is cloned afresh: no caller reads the replica
    // while it is not open.
    void noReadBeforeTheReplicaOpens()
    {
        QTemporaryDir home;
        const Run first = runClient(home, QString());
        QVERIFY2(first.has(QStringLiteral("wizard")), qPrintable(first.lines.join('\n')));
        QCOMPARE(first.exitCode, 0);
        QVERIFY2(!first.err.contains(QLatin1String(NOT_OPEN)), qPrintable(first.err.right(5000)));

        const QString replica = replicaIn(home);
        QVERIFY(!replica.isEmpty());
        const OrvaneTest::ProcessResult moved = OrvaneTest::run(QStringLiteral("sqlite3"),
            {replica,
                QStringLiteral("UPDATE properties SET value='%1' WHERE key='network';")
                    .arg(QUuid::createUuid().toString(QUuid::WithoutBraces))});
        QVERIFY2(moved.exitCode == 0, moved.err.constData());

        const Run second = runClient(home, FIRST_RUN_DONE);
        QVERIFY2(second.has(QStringLiteral("loop")), qPrintable(second.err.right(3000)));
        QCOMPARE(second.exitCode, 0);
        QVERIFY2(second.err.contains(QLatin1String("network UUID mismatch")), qPrintable(second.err.right(5000)));
        QVERIFY2(!second.err.contains(QLatin1String(NOT_OPEN)), qPrintable(second.err.right(5000)));
    }
};

ORVANE_TEST_MAIN(TestClientExit)
#include "tst_clientexit_netns.moc"
