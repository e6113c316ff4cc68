#include "TestMain.h"

#include "HttpTestSupport.h"
#include "Settings.h"
#include "HTTPServerLimits.h"

#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <memory>

using namespace HttpTest;

// The server, its listener and the connection pool.
class TestHTTPServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void poolGrowsInBatchesAndKeepsThreads();
    void unusedThreadsEndAfterAQuietSpell();
    void threadCapLeavesConnectionsInBacklog();
    void idleConnectionsMakeRoomWhenFull();
    void idleConnectionsClose();
    void abortedClientsReturnTheirThread();
    void bodiesHeldAgainstTheTotalUntilAnswered();
    void providerChoice();
    void answeredInConnectionThread();
    void listenFailureAndBase();
    void teardownWithLiveConnections();

private:
    std::unique_ptr<HTTPServer> startServer();
    QTemporaryDir m_dir;
    TestProvider m_provider;
};

void TestHTTPServer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    Settings::initWithIni(m_dir.filePath("settings.ini"));
}

void TestHTTPServer::init()
{
    using namespace Settings;
    setValue<int>(SECTION_HTTP_SERVER + HTTP_MAX_THREADS, 256);
    setValue<int>(SECTION_HTTP_SERVER + HTTP_IDLE_TIMEOUT, 30000);
    setValue<int>(SECTION_HTTP_SERVER + HTTP_THREAD_IDLE_TIMEOUT, 60000);
    setValue<int>(SECTION_HTTP_SERVER + HTTP_MAX_TOTAL_BODY, 256 * 1024 * 1024);
}

void TestHTTPServer::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::unique_ptr<HTTPServer> TestHTTPServer::startServer()
{
    auto server = std::make_unique<HTTPServer>(QHostAddress::LocalHost, 0);
    server->registerProvider(&m_provider);
    server->start();
    return server;
}

static std::unique_ptr<QTcpSocket> openConnection(quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, port);
    spinUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; }, 5000);
    return socket;
}

void TestHTTPServer::poolGrowsInBatchesAndKeepsThreads()
{
    auto server = startServer();
    QCOMPARE(server->poolThreadCount(), 2);
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 3; ++i)
        clients.push_back(openConnection(server->port()));
    QTRY_COMPARE(server->busyThreadCount(), 3);
    QCOMPARE(server->poolThreadCount(), 6);

    clients.clear();
    QTRY_COMPARE(server->busyThreadCount(), 0);
    QCOMPARE(server->poolThreadCount(), 6);

    for (int i = 0; i < 7; ++i)
        clients.push_back(openConnection(server->port()));
    QTRY_COMPARE(server->busyThreadCount(), 7);
    QCOMPARE(server->poolThreadCount(), 14); // 2 + 4 + 8
}

// A burst of connections grows the pool; once they are gone and a quiet
// spell has passed, the threads it made end, down to the start size, and a
// pool that is used keeps what it uses.
void TestHTTPServer::unusedThreadsEndAfterAQuietSpell()
{
    using namespace Settings;
    setValue<int>(SECTION_HTTP_SERVER + HTTP_THREAD_IDLE_TIMEOUT, 200);
    auto server = startServer();
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 10; ++i)
        clients.push_back(openConnection(server->port()));
    QTRY_COMPARE(server->busyThreadCount(), 10);
    QCOMPARE(server->poolThreadCount(), 14); // 2 + 4 + 8

    // Held connections keep their threads however long they last.
    spinUntil([&] { return server->poolThreadCount() < 10; }, 1000);
    QVERIFY(server->poolThreadCount() >= 10);

    clients.clear();
    QTRY_COMPARE(server->busyThreadCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(server->poolThreadCount(), 2, 10000);

    // The pool grows again from its start, and serves.
    for (int i = 0; i < 3; ++i)
        clients.push_back(openConnection(server->port()));
    QTRY_COMPARE(server->busyThreadCount(), 3);
    QCOMPARE(server->poolThreadCount(), 6);
    const Exchange ex = exchange(server->port(), "GET /after HTTP/1.1\r\n\r\n",
        [](const QByteArray& s) { return countFinalResponses(s) >= 1; });
    QVERIFY2(ex.received.endsWith("/after"), ex.received.constData());
}

// A connection whose response is under way: it asks for a large body and
// takes a first piece of it only, once the server has answered.
static std::unique_ptr<QTcpSocket> busyConnection(quint16 port)
{
    auto socket = openConnection(port);
    socket->setReadBufferSize(4096);
    socket->write("GET /bytes/20000000 HTTP/1.1\r\n\r\n");
    spinUntil([&] { return socket->bytesAvailable() > 0; }, 30000);
    return socket;
}

// Connections that hold a thread without a request in progress can't lock
// everyone else out: when the pool is full and another connection waits,
// the oldest of them close.
void TestHTTPServer::idleConnectionsMakeRoomWhenFull()
{
    Settings::setValue<int>(Settings::SECTION_HTTP_SERVER + Settings::HTTP_MAX_THREADS, 3);
    auto server = startServer();
    std::vector<std::unique_ptr<QTcpSocket>> holders;
    holders.push_back(openConnection(server->port())); // never sends a byte
    QTRY_COMPARE(server->busyThreadCount(), 1);
    holders.push_back(openConnection(server->port())); // between requests
    holders.back()->write("GET /first HTTP/1.1\r\n\r\n");
    QByteArray first;
    spinUntil([&] { return countFinalResponses(first += holders.back()->readAll()) >= 1; }, 10000);
    QCOMPARE(countFinalResponses(first), 1);
    holders.push_back(busyConnection(server->port())); // in the middle of one

    // Full, but nobody waits: the idle ones stay through several rounds of
    // looking for room.
    QTRY_COMPARE(server->busyThreadCount(), 3);
    spinUntil([&] { return holders.at(0)->state() != QAbstractSocket::ConnectedState; }, 1000);
    QCOMPARE(holders.at(0)->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(holders.at(1)->state(), QAbstractSocket::ConnectedState);

    const Exchange ex = exchange(server->port(), "GET /served HTTP/1.1\r\n\r\n",
        [](const QByteArray& s) { return countFinalResponses(s) >= 1; });
    QVERIFY2(ex.received.endsWith("/served"), ex.received.constData());
    // The silent one was the oldest idle connection: it made room.
    QTRY_COMPARE(holders.at(0)->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(holders.at(2)->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(server->poolThreadCount(), 3);
}

void TestHTTPServer::threadCapLeavesConnectionsInBacklog()
{
    Settings::setValue<int>(Settings::SECTION_HTTP_SERVER + Settings::HTTP_MAX_THREADS, 3);
    auto server = startServer();
    std::vector<std::unique_ptr<QTcpSocket>> holders;
    // Each in the middle of a response it does not read: none is idle.
    for (int i = 0; i < 3; ++i)
        holders.push_back(busyConnection(server->port()));
    QTRY_COMPARE(server->busyThreadCount(), 3);

    // The kernel completes the handshake, but nobody serves the request yet.
    auto waiting = openConnection(server->port());
    QCOMPARE(waiting->state(), QAbstractSocket::ConnectedState);
    waiting->write(QByteArray("GET /late HTTP/1.1\r\n\r\n"));
    QByteArray received;
    spinUntil([&] { return !(received += waiting->readAll()).isEmpty(); }, 500);
    QVERIFY(received.isEmpty());
    QCOMPARE(server->poolThreadCount(), 3);

    holders.pop_back();
    spinUntil([&] { return countFinalResponses(received += waiting->readAll()) >= 1; }, 10000);
    QList<Response> rs;
    QVERIFY(parseResponses(received, &rs));
    QCOMPARE(rs.value(0).body, QByteArray("/late"));
    QCOMPARE(server->poolThreadCount(), 3);
}

void TestHTTPServer::idleConnectionsClose()
{
    Settings::setValue<int>(Settings::SECTION_HTTP_SERVER + Settings::HTTP_IDLE_TIMEOUT, 1000);
    auto server = startServer();
    QElapsedTimer timer;
    timer.start();
    Exchange silent = exchange(server->port(), QByteArray(), nullptr, 15000);
    QVERIFY(silent.closed);
    QVERIFY(timer.elapsed() >= 900);

    // After an answered request the idle time counts again.
    timer.restart();
    Exchange answered = exchange(server->port(), "GET /a HTTP/1.1\r\n\r\n", nullptr, 15000);
    QVERIFY(answered.closed);
    QCOMPARE(countFinalResponses(answered.received), 1);
    QVERIFY(timer.elapsed() >= 900);
    QTRY_COMPARE(server->busyThreadCount(), 0);
}

void TestHTTPServer::abortedClientsReturnTheirThread()
{
    auto server = startServer();
    {
        // Mid-body.
        auto client = openConnection(server->port());
        client->write(
            "POST /echo HTTP/1.1\r\nContent-Length: 50000\r\n\r\n" + QByteArray(100, 'x'));
        QTRY_COMPARE(server->busyThreadCount(), 1);
        QTest::qWait(50);
        client->abort();
    }
    QTRY_COMPARE(server->busyThreadCount(), 0);
    {
        // Mid-response: takes a little of a large body and goes.
        auto client = openConnection(server->port());
        client->setReadBufferSize(4096);
        client->write("GET /bytes/20000000 HTTP/1.1\r\n\r\n");
        QByteArray got;
        spinUntil([&] { return (got += client->read(4096)).size() > 1000; }, 30000);
        QVERIFY(got.size() > 1000);
        QCOMPARE(server->busyThreadCount(), 1);
        client->abort();
    }
    QTRY_COMPARE(server->busyThreadCount(), 0);
    // The freed threads serve new clients.
    const Exchange ex = exchange(server->port(), "GET /again HTTP/1.1\r\n\r\n",
        [](const QByteArray& s) { return countFinalResponses(s) >= 1; });
    QVERIFY(ex.received.endsWith("/again"));
}

// The bodies all connections hold at once stay within the server's total,
// and an answered body stops counting when its response ends, even while its
// connection stays open between requests.
void TestHTTPServer::bodiesHeldAgainstTheTotalUntilAnswered()
{
    Settings::setValue<int>(
        Settings::SECTION_HTTP_SERVER + Settings::HTTP_MAX_TOTAL_BODY, 100000);
    auto server = startServer();
    const QByteArray head = "POST /echo HTTP/1.1\r\nContent-Length: 60000\r\n\r\n";
    const QByteArray body = pattern(60000);
    auto answered = [](QTcpSocket* client) {
        QByteArray got;
        spinUntil([&] { return countFinalResponses(got += client->readAll()) >= 1; }, 30000);
        QList<Response> rs;
        parseResponses(got, &rs);
        return rs.value(0);
    };

    auto first = openConnection(server->port());
    first->write(head + body.left(1000));
    QTRY_COMPARE(server->bodyTotal()->load(), qint64(60000));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refuse: 503"));
    const Exchange refused = exchange(server->port(), head + body, nullptr);
    QVERIFY2(refused.received.startsWith("HTTP/1.1 503"), refused.received.constData());
    QCOMPARE(server->bodyTotal()->load(), qint64(60000));

    first->write(body.mid(1000));
    QVERIFY(answered(first.get()).body == body);
    QCOMPARE(first->state(), QAbstractSocket::ConnectedState);
    QTRY_COMPARE(server->bodyTotal()->load(), qint64(0));

    // The first connection, still open and idle, leaves room for another.
    auto second = openConnection(server->port());
    second->write(head + body);
    QVERIFY(answered(second.get()).body == body);
    QTRY_COMPARE(server->bodyTotal()->load(), qint64(0));
    QCOMPARE(first->state(), QAbstractSocket::ConnectedState);
}

class NamedProvider : public HTTPResourceProvider
{
public:
    NamedProvider(const QByteArray& name, const QString& prefix)
        : name(name)
        , prefix(prefix)
    {
    }
    bool canAccept(HTTPServerRequest* request) override
    {
        return request->path().startsWith(prefix);
    }
    void handleRequest(HTTPServerRequest* request) override
    {
        request->setResponseData(name);
        request->startResponse();
    }
    QByteArray name;
    QString prefix;
};

void TestHTTPServer::providerChoice()
{
    HTTPServer server(QHostAddress::LocalHost, 0);
    server.start();
    NamedProvider a("A", "/a"), all("ALL", "/"), fallback("DEFAULT", "/never");
    server.registerProvider(&a);
    server.registerProvider(&all);
    server.registerProvider(&a);
    server.setDefaultProvider(&fallback);
    auto body = [&](const QByteArray& path) {
        const Exchange ex = exchange(server.port(), "GET " + path + " HTTP/1.1\r\n\r\n",
            [](const QByteArray& s) { return countFinalResponses(s) >= 1; });
        QList<Response> rs;
        parseResponses(ex.received, &rs);
        return rs.isEmpty() ? QByteArray() : rs[0].status == 404 ? QByteArray("404") : rs[0].body;
    };
    QCOMPARE(body("/a1"), QByteArray("A"));
    QCOMPARE(body("/b"), QByteArray("ALL"));
    server.unregisterProvider(&all);
    QCOMPARE(body("/b"), QByteArray("DEFAULT"));
    server.unregisterProvider(&a); // the second registration still answers
    QCOMPARE(body("/a1"), QByteArray("A"));
    server.setDefaultProvider(nullptr);
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression("^no provider for: QUrl\\(\"http://127.0.0.1:\\d+/b\"\\)"));
    QCOMPARE(body("/b"), QByteArray("404"));
}

// Answers "/here..." in the connection's thread (but "/here/decline" and
// bodies of other lengths than 5 there in the server's thread), knows
// "/ask..." only in the server's thread, passes on everything else.
class ConnectionThreadProvider : public HTTPResourceProvider
{
public:
    QThread* const serverThread = QThread::currentThread();
    std::atomic<int> answeredHere {0};

    Claim claimInAnyThread(const QString& path) const override
    {
        if (path.startsWith(QLatin1String("/here")))
            return Claim::Yes;
        return path.startsWith(QLatin1String("/ask")) ? Claim::Unknown : Claim::No;
    }
    bool answerInConnectionThread(HTTPServerRequest* request) override
    {
        if (QThread::currentThread() == serverThread || request->path() == "/here/decline"
            || (request->method() == "POST" && request->body().size() != 5))
            return false;
        ++answeredHere;
        request->setResponseHeader("x-answered", "here");
        request->setResponseData("HERE " + request->path().toUtf8() + ' ' + request->body());
        return true;
    }
    bool canAccept(HTTPServerRequest* request) override
    {
        return request->path().startsWith(QLatin1String("/here"))
            || request->path().startsWith(QLatin1String("/ask"));
    }
    void handleRequest(HTTPServerRequest* request) override
    {
        request->setResponseData("MAIN " + request->path().toUtf8());
        request->startResponse();
    }
};

void TestHTTPServer::answeredInConnectionThread()
{
    HTTPServer server(QHostAddress::LocalHost, 0);
    server.start();
    NamedProvider first("FIRST", "/first");
    ConnectionThreadProvider here;
    server.registerProvider(&here);
    const QString port = QString::number(server.port());
    // Requests in turn on one connection, pipelined, and a body, while this
    // thread (the server's) is blocked: only the connection's thread answers.
    // The connection is accepted (in this thread) before, by a first request.
    const char* script = R"(
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=20)
f = s.makefile("rb")
def answer():
    status = f.readline().split()[1]
    length = 0
    while True:
        line = f.readline().strip()
        if not line:
            break
        name, value = line.split(b":", 1)
        if name.lower() == b"content-length":
            length = int(value)
    return status + b" " + f.read(length)
s.sendall(b"GET /here/first HTTP/1.1\r\n\r\n")
print(answer().decode(), flush=True)
sys.stdin.readline()
out = []
for i in range(200):
    s.sendall(b"GET /here/%d HTTP/1.1\r\nHost: x\r\n\r\n" % i)
    out.append(answer())
s.sendall(b"GET /here/a HTTP/1.1\r\n\r\nGET /here/b HTTP/1.1\r\n\r\n"
          b"POST /here/c HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello")
out += [answer(), answer(), answer()]
print("\n".join(o.decode() for o in out))
)";
    QProcess client;
    client.start(QStringLiteral(ORVANE_PYTHON3), {"-c", script, port});
    QTRY_VERIFY_WITH_TIMEOUT(client.canReadLine(), 20000);
    QCOMPARE(client.readLine().trimmed(), QByteArray("200 HERE /here/first"));
    client.write("go\n");
    client.closeWriteChannel();
    QVERIFY(client.waitForFinished(20000)); // blocks this thread
    OrvaneTest::ProcessResult blocking;
    blocking.exitCode = client.exitCode();
    blocking.out = client.readAllStandardOutput();
    blocking.err = client.readAllStandardError();
    QVERIFY2(blocking.exitCode == 0, blocking.err.constData());
    const QList<QByteArray> lines = blocking.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 203);
    for (int i = 0; i < 200; ++i)
        QCOMPARE(lines.at(i), "200 HERE /here/" + QByteArray::number(i) + ' ');
    QCOMPARE(lines.at(200), QByteArray("200 HERE /here/a "));
    QCOMPARE(lines.at(201), QByteArray("200 HERE /here/b "));
    QCOMPARE(lines.at(202), QByteArray("200 HERE /here/c hello"));
    QCOMPARE(here.answeredHere.load(), 204);

    // What the connection's thread leaves goes to this thread as before: a
    // declined request, a body it does not take, a path that only the
    // server's thread may place, and everything while a provider that can't
    // tell comes first.
    auto answer = [&](const QByteArray& request) {
        const Exchange ex = exchange(server.port(), request,
            [](const QByteArray& s) { return countFinalResponses(s) >= 1; });
        QList<Response> rs;
        parseResponses(ex.received, &rs);
        return rs.isEmpty() ? QByteArray() : rs[0].body;
    };
    QCOMPARE(answer("GET /here/decline HTTP/1.1\r\n\r\n"), QByteArray("MAIN /here/decline"));
    QCOMPARE(answer("POST /here/long HTTP/1.1\r\nContent-Length: 6\r\n\r\nhello!"),
        QByteArray("MAIN /here/long"));
    QCOMPARE(answer("GET /ask HTTP/1.1\r\n\r\n"), QByteArray("MAIN /ask"));
    QCOMPARE(answer("GET /here/x HTTP/1.1\r\n\r\n"), QByteArray("HERE /here/x "));
    server.unregisterProvider(&here);
    server.registerProvider(&first);
    server.registerProvider(&here);
    QCOMPARE(answer("GET /here/x HTTP/1.1\r\n\r\n"), QByteArray("MAIN /here/x"));
    QCOMPARE(here.answeredHere.load(), 205);
}

void TestHTTPServer::listenFailureAndBase()
{
    auto first = startServer();
    QCOMPARE(first->base(), QUrl(QString("http://127.0.0.1:%1/").arg(first->port())));

    HTTPServer second(QHostAddress::LocalHost, first->port());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^listen failed: \".+\""));
    second.start();
    QCOMPARE(second.port(), quint16(0));
    QVERIFY(!second.isListening());

    HTTPServer any(QHostAddress::Any, 0);
    any.start();
    QCOMPARE(any.base().host(), QString("0.0.0.0"));
    // Stopped servers take no new connections; started again they do.
    first->stop();
    QVERIFY(!first->isListening());
}

void TestHTTPServer::teardownWithLiveConnections()
{
    auto server = startServer();
    auto midBody = openConnection(server->port());
    midBody->write("POST /echo HTTP/1.1\r\nContent-Length: 1000\r\n\r\nabc");
    auto downloading = openConnection(server->port());
    downloading->setReadBufferSize(4096);
    downloading->write("GET /bytes/20000000 HTTP/1.1\r\n\r\n");
    auto idle = openConnection(server->port());
    QTRY_COMPARE(server->busyThreadCount(), 3);
    QTest::qWait(100);
    server.reset();
    QTRY_COMPARE(midBody->state(), QAbstractSocket::UnconnectedState);
    QTRY_COMPARE(idle->state(), QAbstractSocket::UnconnectedState);
}

ORVANE_TEST_MAIN(TestHTTPServer)
#include "tst_httpserver.moc"
