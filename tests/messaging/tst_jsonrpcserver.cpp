#include "TestMain.h"

#include "JSON.h"
#include "JSONRPCClient.h"
#include "JSONRPCServer.h"
#include "LoopbackListener.h"
#include "LogCapture.h"
#include "Settings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class Callee : public QObject
{
    Q_OBJECT
public:
    std::atomic<QThread*> ranIn{nullptr};
    Q_INVOKABLE int add(int a, int b)
    {
        ranIn = QThread::currentThread();
        return a + b;
    }
    Q_INVOKABLE QVariant echo(QVariant v) { return v; }
    Q_INVOKABLE int count() { return 0; }
    Q_INVOKABLE QString caller() { return JSONRPCServer::callerAddress().toString(); }
    Q_INVOKABLE int slow(int ms)
    {
        QThread::msleep(ulong(ms));
        return ms;
    }
};

class WorkerCallee : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE int workerAdd(int a, int b) { return a + b; }
    Q_INVOKABLE QString workerCaller() { return JSONRPCServer::callerAddress().toString(); }
    QSemaphore gate;
    std::atomic<int> blocked {0};
    Q_INVOKABLE int block()
    {
        ++blocked;
        gate.acquire();
        return 1;
    }
};

class Subscriber : public QObject
{
    Q_OBJECT
public:
    QStringList seen;
public slots:
    void onFoo(QString text) { seen << text; }
};

static int threadCount()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

class TestJSONRPCServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void ourClientAgainstOurServer();
    void callsRunInTheCallablesThread();
    void loopbackCalls();
    void methodsSeeTheirCaller();
    void crossThreadSynchronousCallHoldsNoLock();
    void pythonClientAgainstOurServer();
    void ourClientAgainstPythonServer();
    void serverCapsItsReceiveBuffer();
    void clientCapsItsReceiveBuffer();
    void clientCapsItsSendQueue();
    void connectDisconnectCyclesLeakNothing();
    void serverGoneWithCallsQueued();
    void callableRegisteredTwiceThenDestroyed();
    void listenSocketReplacesIdleServer();
    void clientRestartReportsDisconnect();
    void callsWhileThePeerDrops();
    void messageCutShortRunsNothing_data();
    void messageCutShortRunsNothing();

private:
    bool connectClient(JSONRPCClient& client, quint16 port);
    QVariant syncCall(JSONRPCClient& client, const QString& method, const QVariantList& params);
    QProcess* startPythonServer(quint16* port);

    QTemporaryDir m_dir;
    Callee* m_callee = nullptr;
    JSONRPCServer* m_server = nullptr;
    QThread m_worker;
    WorkerCallee* m_workerCallee = nullptr;
};

void TestJSONRPCServer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    Settings::initWithIni(m_dir.filePath("settings.ini"));
    Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::RPC_MAX_RECEIVE_BUFFER,
                            1024 * 1024);
    m_worker.start();
}

void TestJSONRPCServer::cleanupTestCase()
{
    m_worker.quit();
    m_worker.wait();
}

void TestJSONRPCServer::init()
{
    Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 2000);
    m_callee = new Callee;
    m_server = new JSONRPCServer(m_callee);
    QCOMPARE(m_server->port(), quint16(65535));
    m_server->setPort(0);
    QVERIFY(m_server->port() != 0);
    m_workerCallee = new WorkerCallee;
    m_workerCallee->moveToThread(&m_worker);
    m_server->addCallable(m_workerCallee);
    // Registration in another thread is queued there; let it land.
    QTRY_COMPARE(m_server->synchronousCall("workerAdd", {1, 2}), QVariant(3));
}

void TestJSONRPCServer::cleanup()
{
    delete m_server;
    m_server = nullptr;
    delete m_callee;
    QMetaObject::invokeMethod(m_workerCallee, "deleteLater");
    QTest::qWait(10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool TestJSONRPCServer::connectClient(JSONRPCClient& client, quint16 port)
{
    QSignalSpy connected(&client, &JSONRPCClient::connected);
    client.connectToServerAsync(QHostAddress::LocalHost, port);
    return connected.wait(5000);
}

// A synchronous call from a helper thread, so that this thread's event loop
// keeps serving the server meanwhile.
QVariant TestJSONRPCServer::syncCall(JSONRPCClient& client, const QString& method,
                                     const QVariantList& params)
{
    QVariant result;
    std::atomic<bool> done{false};
    std::thread caller([&] {
        result = client.synchronousCall(method, params);
        done = true;
    });
    while (!done)
        QTest::qWait(5);
    caller.join();
    return result;
}

void TestJSONRPCServer::ourClientAgainstOurServer()
{
    JSONRPCClient client;
    QVERIFY(connectClient(client, m_server->port()));

    QCOMPARE(syncCall(client, "add", {2, 3}), QVariant(5));
    QCOMPARE(syncCall(client, "echo", {QVariantMap{{"k", QStringList{"a"}}}}),
             QVariant(QVariantMap{{"k", QStringList{"a"}}}));

    // An error answer ends a synchronous call at once.
    QSignalSpy errors(&client, &JSONRPCClient::error);
    Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 60000);
    QElapsedTimer clock;
    clock.start();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("createError"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("found an error"));
    QCOMPARE(syncCall(client, "nothing", {}), QVariant());
    QVERIFY(clock.elapsed() < 30000);
    QTRY_COMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(1).value<JSONRPC::Error>(), JSONRPC::METHOD_NOT_FOUND_ERROR);

    // Calls with an answer by signal.
    QSignalSpy results(&client, &JSONRPCClient::result);
    const quint16 id = client.call("add", {40, 2});
    QVERIFY(id != 0);
    QTRY_COMPARE(results.count(), 1);
    QCOMPARE(results.at(0).at(0).value<quint16>(), id);
    QCOMPARE(results.at(0).at(1), QVariant(42));

    // Notifications reach every subscription, by slot name and prefix.
    Subscriber subscriber;
    client.addSubscriber(&subscriber);
    client.addSubscriber(&subscriber, "on");
    QSignalSpy notes(&client, &JSONRPCClient::notify);
    m_server->notify("Foo", {"x"});
    m_server->notify("onFoo", {"y"});
    QTRY_COMPARE(notes.count(), 2);
    QCOMPARE(subscriber.seen, (QStringList{"x", "y", "y"}));
    client.removeSubscriber(&subscriber);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("didn't find adapter"));
    client.removeSubscriber(&subscriber);

    // The server going away ends a waiting call at once and disconnects.
    QSignalSpy disconnected(&client, &JSONRPCClient::disconnected);
    QVariant late = QStringLiteral("unset");
    std::atomic<bool> done{false};
    clock.restart();
    std::thread caller([&] {
        late = client.synchronousCall("block", {});
        done = true;
    });
    QTest::qWait(200);
    delete m_server;
    m_server = nullptr;
    QTRY_VERIFY(done);
    caller.join();
    m_workerCallee->gate.release();
    QCOMPARE(late, QVariant());
    QVERIFY(clock.elapsed() < 30000);
    QTRY_COMPARE(disconnected.count(), 1);
    QCOMPARE(client.call("add", {1, 1}), quint16(0));
}

void TestJSONRPCServer::callsRunInTheCallablesThread()
{
    JSONRPCClient client;
    QVERIFY(connectClient(client, m_server->port()));
    QCOMPARE(syncCall(client, "workerAdd", {1, 2}), QVariant(3));
    QCOMPARE(syncCall(client, "add", {1, 2}), QVariant(3));
    QCOMPARE(m_callee->ranIn.load(), QThread::currentThread());

    // Answers of one thread leave in request order.
    QSignalSpy results(&client, &JSONRPCClient::result);
    QList<quint16> ids;
    for (int i = 0; i < 50; ++i)
        ids << client.call(i % 2 ? "add" : "workerAdd", {i, 0});
    QList<QVariantList> ours;
    QTRY_VERIFY((ours = [&] {
                    QList<QVariantList> mine;
                    for (const auto& r : results)
                        if (ids.contains(r.at(0).value<quint16>()))
                            mine << r;
                    return mine;
                }())
                    .size()
                == 50);
    QList<quint16> mainOrder, workerOrder;
    for (const auto& r : ours)
        (r.at(1).toInt() % 2 ? mainOrder : workerOrder) << r.at(0).value<quint16>();
    QVERIFY(std::is_sorted(mainOrder.begin(), mainOrder.end()));
    QVERIFY(std::is_sorted(workerOrder.begin(), workerOrder.end()));
}

void TestJSONRPCServer::loopbackCalls()
{
    QSignalSpy loopback(m_server, &JSONRPCServer::loopbackResult);
    m_server->call("id-1", "add", {1, 2});
    QCOMPARE(loopback.count(), 0); // answered on a later turn
    QTRY_COMPARE(loopback.count(), 1);
    QCOMPARE(loopback.at(0).at(0), QVariant("id-1"));
    QCOMPARE(loopback.at(0).at(1), QVariant(3));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("methodNotFound"));
    m_server->call(2, "nothing", {});
    QTest::qWait(50);
    QCOMPARE(loopback.count(), 1);
    QCOMPARE(m_server->synchronousCall("workerAdd", {2, 2}), QVariant(4));
    QCOMPARE(m_server->synchronousCall("add", {2, 2}), QVariant(4));
}

// A method sees the address its call came from, in whichever thread it
// runs; a call made within the program has none, nor has code outside a call.
void TestJSONRPCServer::methodsSeeTheirCaller()
{
    JSONRPCClient client;
    QVERIFY(connectClient(client, m_server->port()));
    QCOMPARE(syncCall(client, "caller", {}).toString(), QString("127.0.0.1"));
    QCOMPARE(syncCall(client, "workerCaller", {}).toString(), QString("127.0.0.1"));

    QSignalSpy loopback(m_server, &JSONRPCServer::loopbackResult);
    m_server->call(1, "caller", {});
    QTRY_COMPARE(loopback.count(), 1);
    QCOMPARE(loopback.at(0).at(1).toString(), QString());
    QCOMPARE(m_server->synchronousCall("workerCaller", {}).toString(), QString());
    QCOMPARE(m_server->synchronousCall("caller", {}).toString(), QString());
    QVERIFY(JSONRPCServer::callerAddress().isNull());
}

void TestJSONRPCServer::crossThreadSynchronousCallHoldsNoLock()
{
    std::atomic<bool> done{false};
    QVariant result;
    // The call is held in its callable until the gate opens, not for a
    // while that a loaded machine could outlast before the checks below.
    std::thread caller([&] {
        result = m_server->synchronousCall("block", {});
        done = true;
    });
    QTRY_COMPARE(m_workerCallee->blocked.load(), 1);
    // Registration and dispatch go on while that call waits.
    QObject extra;
    m_server->addCallable(&extra);
    QSignalSpy loopback(m_server, &JSONRPCServer::loopbackResult);
    m_server->call(1, "add", {1, 1});
    QTRY_COMPARE(loopback.count(), 1);
    QVERIFY(!done);
    m_workerCallee->gate.release();
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    caller.join();
    QCOMPARE(result, QVariant(1));
    m_server->removeCallable(&extra);
}

void TestJSONRPCServer::pythonClientAgainstOurServer()
{
    QProcess python;
    python.start(ORVANE_PYTHON3, {OrvaneTest::testsPath("messaging/rpc_peer.py"), "client",
                                  QString::number(m_server->port())});
    QVERIFY(python.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    while (python.state() != QProcess::NotRunning && clock.elapsed() < 60000)
        QTest::qWait(20);
    QCOMPARE(python.exitStatus(), QProcess::NormalExit);
    const QByteArray out = python.readAllStandardOutput().trimmed();
    QVERIFY2(out == "OK", out + python.readAllStandardError());
}

QProcess* TestJSONRPCServer::startPythonServer(quint16* port)
{
    QByteArray line;
    QProcess* python = OrvaneTest::startPython("messaging/rpc_peer.py", {"server"}, &line);
    *port = quint16(line.toUInt());
    return python;
}

void TestJSONRPCServer::ourClientAgainstPythonServer()
{
    quint16 port = 0;
    QScopedPointer<QProcess> python(startPythonServer(&port));
    QVERIFY(port != 0);
    JSONRPCClient client;
    QVERIFY(connectClient(client, port));

    QCOMPARE(syncCall(client, "echo", {1, "é"}), QVariant(QVariantList{1, "é"}));

    // The time-out: an answer later than rpc-timeout is not waited for. The
    // answer comes far later than any load could stretch the wait, on a
    // connection of its own (the peer serves each connection in turn).
    {
        JSONRPCClient slowClient;
        QVERIFY(connectClient(slowClient, port));
        QElapsedTimer clock;
        clock.start();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("timed out"));
        QCOMPARE(syncCall(slowClient, "delay", {60000}), QVariant());
        QVERIFY(clock.elapsed() >= 1900);
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    }
    QElapsedTimer clock;

    // An error answer ends the call at once.
    Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 60000);
    QSignalSpy errors(&client, &JSONRPCClient::error);
    clock.restart();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("found an error"));
    QCOMPARE(syncCall(client, "fail", {}), QVariant());
    QVERIFY(clock.elapsed() < 30000);
    QTRY_COMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(1).value<JSONRPC::Error>().message, QStringLiteral("it failed"));

    // Callbacks: pieces, garbage between messages and ids cut to 16 bits.
    QSignalSpy results(&client, &JSONRPCClient::result);
    QTest::ignoreMessage(QtWarningMsg, "JSONRPCClientPrivate::onReadyRead: incomplete JSON");
    const quint16 id = client.call("pieces", {});
    QTRY_VERIFY(!results.isEmpty() && results.last().at(0).value<quint16>() == id);
    QVERIFY(results.count() >= 3);
    const int last = results.count() - 1;
    QCOMPARE(results.at(last - 2).at(0).value<quint16>(), quint16(1000));
    QCOMPARE(results.at(last - 1).at(0).value<quint16>(), quint16(1000));
    QCOMPARE(results.at(last - 1).at(1), QVariant(2));
    QCOMPARE(results.at(last).at(1), QVariant(3));

    // Subscribers.
    Subscriber subscriber;
    client.addSubscriber(&subscriber);
    QCOMPARE(syncCall(client, "notify", {"onFoo", "hello"}), QVariant(true));
    QTRY_COMPARE(subscriber.seen, QStringList{"hello"});

    // A dropped connection ends the call at once.
    QSignalSpy disconnected(&client, &JSONRPCClient::disconnected);
    clock.restart();
    QCOMPARE(syncCall(client, "drop", {}), QVariant());
    QVERIFY(clock.elapsed() < 30000);
    QTRY_COMPARE(disconnected.count(), 1);

    // Reconnecting the same client works.
    QVERIFY(connectClient(client, port));
    QCOMPARE(syncCall(client, "echo", {}), QVariant(QVariantList()));
    python->kill();
    python->waitForFinished();
}

void TestJSONRPCServer::serverCapsItsReceiveBuffer()
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(socket.waitForConnected(5000));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("receive buffer beyond"));
    const QByteArray chunk(64 * 1024, 'x');
    for (int i = 0; i < 64 && socket.state() == QAbstractSocket::ConnectedState; ++i) {
        socket.write(chunk);
        socket.flush();
        QTest::qWait(5);
    }
    QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::UnconnectedState, 10000);
}

void TestJSONRPCServer::clientCapsItsReceiveBuffer()
{
    quint16 port = 0;
    QScopedPointer<QProcess> python(startPythonServer(&port));
    JSONRPCClient client;
    QVERIFY(connectClient(client, port));
    QSignalSpy disconnected(&client, &JSONRPCClient::disconnected);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("receive buffer beyond"));
    QVERIFY(client.call("flood", {}) != 0);
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, 10000);
    python->kill();
    python->waitForFinished();
}

void TestJSONRPCServer::clientCapsItsSendQueue()
{
    // A peer that never reads: its connection waits unaccepted in the
    // listen backlog, and what is sent stays in the kernel's buffers.
    QTcpServer deaf;
    QVERIFY(deaf.listen(QHostAddress::LocalHost, 0));
    deaf.pauseAccepting();
    const Settings::Key limit = Settings::SECTION_NETWORK + Settings::RPC_MAX_SEND_QUEUE;
    Settings::setValue<int>(limit, 1024 * 1024);
    JSONRPCClient client;
    Settings::setValue<int>(limit, Settings::RPC_MAX_SEND_QUEUE.defaultValue().toInt());
    QVERIFY(connectClient(client, deaf.serverPort()));

    QSignalSpy errors(&client, &JSONRPCClient::error);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("dropping call"));
    const QVariantList big{QString(256 * 1024, QLatin1Char('x'))};
    QList<quint16> sent;
    for (int i = 0; i < 400 && errors.isEmpty(); ++i) {
        sent << client.call("echo", big);
        QTest::qWait(2);
    }
    QTRY_VERIFY(!errors.isEmpty());
    const quint16 dropped = errors.first().at(0).value<quint16>();
    QVERIFY(sent.contains(dropped));
    QCOMPARE(errors.first().at(1).value<JSONRPC::Error>().code, JSONRPC::SEND_QUEUE_FULL_ERROR.code);
    QVERIFY2(sent.size() < 400, "the queue never filled");

    // A synchronous call that does not fit returns at once, not after the
    // time-out; the log holds neither its password nor its payload.
    Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 60000);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("dropping call"));
    LogCapture log;
    QElapsedTimer clock;
    clock.start();
    const QVariantMap share{{"type", "musicfolder"}, {"path", "\\\\nas\\music"},
                            {"properties", QVariantMap{{"username", "ann"}, {"password", "pw-7Hq2"}}}};
    QCOMPARE(syncCall(client, "addSource", {share, big.first()}), QVariant());
    QVERIFY(clock.elapsed() < 30000);
    QVERIFY2(!log.text().contains("pw-7Hq2"), qPrintable(log.text()));
    // Its drop is reported as well; on a loaded machine more of the loop's
    // calls may have been dropped before the loop saw the first report.
    const auto syncCallReported = [&] {
        for (const QList<QVariant>& report : qAsConst(errors)) {
            if (!sent.contains(report.at(0).value<quint16>()))
                return true;
        }
        return false;
    };
    QTRY_VERIFY(syncCallReported());
}

void TestJSONRPCServer::connectDisconnectCyclesLeakNothing()
{
    const int before = threadCount();
    for (int i = 0; i < 1000; ++i) {
        auto* client = new JSONRPCClient;
        QSignalSpy connected(client, &JSONRPCClient::connected);
        client->connectToServerAsync(QHostAddress::LocalHost, m_server->port());
        if (i % 2)
            QVERIFY(connected.wait(5000));
        delete client;
    }
    QTRY_COMPARE(threadCount(), before);
    // The server still serves.
    JSONRPCClient client;
    QVERIFY(connectClient(client, m_server->port()));
    QCOMPARE(syncCall(client, "add", {1, 1}), QVariant(2));
}

void TestJSONRPCServer::serverGoneWithCallsQueued()
{
    // Calls handed to a thread adapter but not yet run when the server goes
    // are freed with it (LeakSanitizer reports them at exit otherwise).
    Callee callee;
    auto* server = new JSONRPCServer(&callee);
    server->setParent(nullptr);
    QSignalSpy loopback(server, &JSONRPCServer::loopbackResult);
    server->call("queued-1", "add", {1, 2});
    server->call("queued-2", "echo", {QVariantMap{{"a", 1}}});
    delete server;
    QTest::qWait(20);
    QCOMPARE(loopback.count(), 0);
}

void TestJSONRPCServer::callableRegisteredTwiceThenDestroyed()
{
    // Each registration has its own adapter, and each goes with the object:
    // none is left to call into freed memory.
    JSONRPCServer server;
    auto* callee = new Callee;
    server.addCallable(callee);
    server.addCallable(callee);
    QCOMPARE(server.synchronousCall("add", {1, 2}), QVariant(3));
    delete callee;
    server.setPort(0);
    QProcess python;
    python.start(ORVANE_PYTHON3, {OrvaneTest::testsPath("messaging/rpc_peer.py"), "call",
                                  QString::number(server.port()), "add", "[1, 2]"});
    QVERIFY(python.waitForStarted());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("methodNotFound"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("createError"));
    QTRY_COMPARE_WITH_TIMEOUT(python.state(), QProcess::NotRunning, 30000);
    const QByteArray out = python.readAllStandardOutput().trimmed();
    QCOMPARE(out, QByteArray("{\"error\": {\"code\": -32601, \"message\": \"method not found\"}, "
                             "\"id\": 1}"));
}

void TestJSONRPCServer::listenSocketReplacesIdleServer()
{
    // A server whose port was taken exists but does not listen.
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::AnyIPv4));
    JSONRPCServer server;
    server.addCallable(m_callee);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("failed to start listening"));
    server.setPort(taken.serverPort());
    QCOMPARE(server.port(), quint16(0));

    QTcpServer helper;
    QVERIFY(helper.listen(QHostAddress::LocalHost));
    const quint16 port = helper.serverPort();
    const int fd = ::dup(int(helper.socketDescriptor()));
    helper.close();
    server.setListenSocket(fd);
    QCOMPARE(server.port(), port);
    QCOMPARE(server.findChildren<QTcpServer*>().size(), 1);
    JSONRPCClient client;
    QVERIFY(connectClient(client, port));
    QCOMPARE(syncCall(client, "add", {2, 2}), QVariant(4));
}

// A peer that closes each connection a moment after the first request comes
// in (half of them with a reset), while the owner keeps calling: the
// connection's thread tears its socket down while the owner asks whether it
// is connected. Asked of the socket, that called into the socket layer being
// deleted (the client ended by a signal under a master dropping its
// connections; here within a few connections).
void TestJSONRPCServer::callsWhileThePeerDrops()
{
    quint16 port = 0;
    const int listener = listenOnLoopback(16, port);
    QVERIFY(listener >= 0);
    std::atomic<bool> stop {false};
    std::atomic<int> dropped {0};
    std::thread peer([&] {
        for (int i = 0; !stop; ++i) {
            const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                break;
            char byte = 0;
            if (::recv(connection, &byte, 1, 0) == 1) {
                ::usleep(useconds_t(i % 7) * 150);
                if (i % 2) {
                    const linger reset {1, 0};
                    ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                }
            }
            ::close(connection);
            ++dropped;
        }
    });

    // Every call that finds the connection gone warns: thousands of lines.
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QElapsedTimer clock;
    clock.start();
    int cycles = 0;
    bool allConnected = true;
    for (; cycles < 200 && clock.elapsed() < 30000; ++cycles) {
        JSONRPCClient client;
        QSignalSpy connected(&client, &JSONRPCClient::connected);
        client.connectToServerAsync(QHostAddress::LocalHost, port);
        if (!connected.wait(30000)) {
            allConnected = false;
            break;
        }
        // Calls go on for a moment after the first that finds the
        // connection gone: its socket is torn down meanwhile.
        QElapsedTimer spin;
        spin.start();
        qint64 goneAt = -1;
        while (spin.elapsed() < 2000 && (goneAt < 0 || spin.elapsed() - goneAt < 5)) {
            if (client.call(QStringLiteral("add"), {1, 2}) == 0 && goneAt < 0)
                goneAt = spin.elapsed();
        }
    }
    qInstallMessageHandler(previous);
    stop = true;
    ::shutdown(listener, SHUT_RDWR);
    ::close(listener);
    peer.join();
    QVERIFY(allConnected);
    QVERIFY2(cycles >= 50, qPrintable(QString::number(cycles)));
    QCOMPARE(dropped.load(), cycles);
}

void TestJSONRPCServer::clientRestartReportsDisconnect()
{
    // The connection a restart ends is reported like any other end.
    JSONRPCClient client;
    QVERIFY(connectClient(client, m_server->port()));
    QSignalSpy disconnected(&client, &JSONRPCClient::disconnected);
    QVERIFY(connectClient(client, m_server->port()));
    QTRY_COMPARE(disconnected.count(), 1);
    QCOMPARE(syncCall(client, "add", {1, 1}), QVariant(2));
}

void TestJSONRPCServer::messageCutShortRunsNothing_data()
{
    QTest::addColumn<QByteArray>("message");
    const QByteArray call = R"({"id": 5, "method": "add", "params": [1, 2])";
    QTest::newRow("garbage after a call") << call + "} garbage";
    QTest::newRow("garbage inside a call") << call + ", x}";
    QTest::newRow("unterminated string") << call + R"(, "x": "abc})";
    QTest::newRow("nesting past the cap") << call + R"(, "x": )" + QByteArray(2000, '[');
}

// What was read before a lexical error may hold a whole call: it must not
// run, and the peer gets the parse error.
void TestJSONRPCServer::messageCutShortRunsNothing()
{
    QFETCH(QByteArray, message);
    m_callee->ranIn = nullptr;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server->port());
    QTRY_COMPARE(socket.state(), QAbstractSocket::ConnectedState);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("JSONLexer::process: error:"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("createError:"));
    socket.write(message + "\n\n\n");
    QByteArray received;
    QTRY_VERIFY_WITH_TIMEOUT((received += socket.readAll()).contains("\n\n\n"), 10000);
    const QVariantMap answer = JSON::JSONToVariant(QString::fromUtf8(received)).toMap();
    QCOMPARE(answer.value("error").toMap().value("code").toInt(), -32700);
    QVERIFY(answer.contains("id") && !answer.value("id").isValid());
    // Nothing ran, not even later.
    QTest::qWait(100);
    QCOMPARE(m_callee->ranIn.load(), nullptr);
}

ORVANE_TEST_MAIN(TestJSONRPCServer)
#include "tst_jsonrpcserver.moc"
