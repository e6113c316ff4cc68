#include "TestMain.h"

#include "AcceptGuard.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>

class TestAcceptGuard : public QObject
{
    Q_OBJECT
private slots:
    void acceptingResumesOnceDescriptorsFree();
    void raisesTheSoftLimit();
};

// On an accept error (out of descriptors) Qt pauses accepting and stops
// there; the guarded listener resumes and takes the connections that waited.
// (Running this process itself out of descriptors would blind the
// sanitizers; tests/upnp/hostile_peers.py does that to a server process.)
void TestAcceptGuard::acceptingResumesOnceDescriptorsFree()
{
    QTcpServer server;
    AcceptGuard::keepAccepting(&server, 50);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    server.pauseAccepting();
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(clients.back()->waitForConnected(5000));
    }
    QTest::qWait(200);
    QVERIFY(!server.hasPendingConnections());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^AcceptGuard: accepting failed"));
    emit server.acceptError(QAbstractSocket::SocketResourceError);
    int accepted = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        (accepted += [&] {
            int n = 0;
            while (server.hasPendingConnections()) {
                delete server.nextPendingConnection();
                ++n;
            }
            return n;
        }()) == 3,
        10000);
}

void TestAcceptGuard::raisesTheSoftLimit()
{
    struct rlimit saved = {};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit lower = saved;
    lower.rlim_cur = qMin<rlim_t>(saved.rlim_max, 256);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &lower), 0);
    QVERIFY(AcceptGuard::raiseDescriptorLimit());
    struct rlimit now = {};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &now), 0);
    QCOMPARE(now.rlim_cur, saved.rlim_max);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &saved), 0);
}

ORVANE_TEST_MAIN(TestAcceptGuard)
#include "tst_acceptguard.moc"
