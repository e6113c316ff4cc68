#include "TestMain.h"
#include "TestNetwork.h"

#include "SourceProcess.h"

#include <csignal>

using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;

namespace {

const QString SOURCE_IP = QStringLiteral("10.213.1.1");

bool connectedFromSource(StandIn& standIn)
{
    return !standIn
                .waitFor(
                    "rpc-connected", [](const QJsonObject& e) { return e.value("peer") == SOURCE_IP; },
                    30000)
                .isEmpty();
}

}

// OrvaneSource on h1, connected to the master stand-in on h2 (a player on
// h3 beside it), quits by "shutdown" or SIGTERM with its exit code 0 and no thread
// but the one that returns from main: the master's connection thread is
// ended before it returns.
class TestSourceExit : public QObject
{
    Q_OBJECT

    TestNetwork m_net;

private slots:
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
    }

    void quitLeavesNoThread_data()
    {
        QTest::addColumn<bool>("bySignal");
        QTest::newRow("shutdown") << false;
        QTest::newRow("SIGTERM") << true;
    }

    void quitLeavesNoThread()
    {
        QFETCH(bool, bySignal);
        StandIn master(m_net, QStringLiteral("h2"), {"--master", "--name", "Kitchen", "--interval", "1000", "--quiet"});
        // A player beside the master: the source follows the master only.
        StandIn player(m_net, QStringLiteral("h3"), {"--name", "Hall", "--interval", "1000", "--quiet"});
        SourceProcess source;
        QVERIFY2(source.start(), source.errorOutput().constData());
        QVERIFY(connectedFromSource(master));
        if (bySignal)
            ::kill(pid_t(source.pid()), SIGTERM);
        else
            source.call({R"(["shutdown", []])"});
        QCOMPARE(source.waitForExit(), 0);
        const QByteArray err = source.errorOutput();
        QVERIFY2(err.contains("OrvaneSource: threads running at exit: 1\n"), err.right(3000).constData());
    }
};

ORVANE_TEST_MAIN(TestSourceExit)
#include "tst_sourceexit_netns.moc"
