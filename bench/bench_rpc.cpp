// Round trips of a no-op synchronous JSON-RPC call on loopback (one client,
// then 16 at once), beside a raw TCP ping-pong of the same request and
// answer bytes with the same framing but no parsing or dispatch, measured
// in the same run.
#include "JSONRPC.h"
#include "JSONRPCClient.h"
#include "JSONRPCServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

// Compares the call rate of JSONRPCServer with that of RawServer, which only finds message ends
// and sends back fixed bytes. Both servers live on one worker thread and answer from its event
// loop, while rawRate and rpcRate drive them with one thread per client. main starts the servers
// through a blocking call into that thread, runs the four measurements one after another, and
// deletes the servers the same way before the thread stops.
class NoOp : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void noop() {}
};

// Answers every framed message with a fixed answer.
class RawServer : public QTcpServer
{
public:
    // Has to be set before the first request arrives; main does so before it calls listen.
    QByteArray answer;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        // Each connection has its own buffer, because a message may arrive in pieces over several
        // readyRead signals. It lives on the heap to outlast this method and is freed when the
        // socket is destroyed.
        auto* buffer = new QByteArray;
        connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer, this] {
            *buffer += socket->readAll();
            int at;
            // One read can hold several messages or part of one. Each complete message gets an
            // answer, and an unfinished tail stays in the buffer for the next read.
            while ((at = buffer->indexOf(JSONRPC::SEPARATOR)) >= 0) {
                buffer->remove(0, at + JSONRPC::SEPARATOR.size());
                socket->write(answer);
            }
        });
        connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
    }
};

// The closing newlines end the frame. They must agree with JSONRPC::SEPARATOR, which RawServer and
// rawRate search for.
static const QByteArray REQUEST = "{\"id\":1, \"method\":\"noop\", \"params\":[]}\n\n\n";
static const QByteArray ANSWER = "{\"error\":null, \"id\":1, \"result\":null}\n\n\n";

static double rawRate(quint16 port, int clients, int calls)
{
    std::atomic<int> ready{0};
    QElapsedTimer timer;
    std::vector<std::thread> threads;
    // The measured time spans thread start and connecting as well as the round trips.
    timer.start();
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            // The socket is created inside the thread that uses it, and the blocking waitFor calls
            // drive it without an event loop.
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            socket.waitForConnected(5000);
            QByteArray buffer;
            for (int i = 0; i < calls; ++i) {
                socket.write(REQUEST);
                socket.flush();
                while (buffer.indexOf(JSONRPC::SEPARATOR) < 0) {
                    socket.waitForReadyRead(5000);
                    buffer += socket.readAll();
                }
                // Removes the answer together with the three bytes of its separator, so the next
                // wait cannot mistake it for a new answer.
                buffer.remove(0, buffer.indexOf(JSONRPC::SEPARATOR) + 3);
            }
            ++ready;
        });
    }
    for (auto& t : threads)
        t.join();
    return double(clients) * calls / (double(timer.nsecsElapsed()) / 1e9);
}

static double rpcRate(quint16 port, int clients, int calls)
{
    std::vector<JSONRPCClient*> rpcClients;
    for (int c = 0; c < clients; ++c) {
        auto* client = new JSONRPCClient;
        QEventLoop loop;
        // Connected before the attempt starts, so the signal that ends the loop cannot be missed.
        QObject::connect(client, &JSONRPCClient::connected, &loop, &QEventLoop::quit);
        client->connectToServerAsync(QHostAddress::LocalHost, port);
        loop.exec();
        rpcClients.push_back(client);
    }
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    QElapsedTimer timer;
    timer.start();
    for (int c = 0; c < clients; ++c) {
        // c is captured by value because the loop changes it while the threads run; each thread
        // keeps to its own client.
        threads.emplace_back([&, c] {
            for (int i = 0; i < calls; ++i)
                rpcClients[size_t(c)]->synchronousCall(QStringLiteral("noop"), {});
            ++finished;
        });
    }
    // The clients' own thread takes their queued result copies meanwhile.
    while (finished < clients)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double rate = double(clients) * calls / (double(timer.nsecsElapsed()) / 1e9);
    // The threads use the client objects, so they are joined before the clients are deleted.
    for (auto& t : threads)
        t.join();
    for (JSONRPCClient* client : rpcClients)
        delete client;
    return rate;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    QThread serverThread;
    serverThread.start();
    NoOp noop;
    JSONRPCServer* server = nullptr;
    RawServer* raw = nullptr;
    quint16 rpcPort = 0, rawPort = 0;
    // invokeMethod runs its lambda in the thread of its context object, so this move is what
    // places both servers on serverThread.
    noop.moveToThread(&serverThread);
    QMetaObject::invokeMethod(
        &noop,
        [&] {
            server = new JSONRPCServer;
            server->addCallable(&noop);
            server->setPort(0);
            rpcPort = server->port();
            raw = new RawServer;
            raw->answer = ANSWER;
            // Port 0 lets the system pick a free port, which is read back on the next line. The
            // blocking call returns only after both port variables are filled.
            raw->listen(QHostAddress(QHostAddress::LocalHost), 0);
            rawPort = raw->serverPort();
        },
        Qt::BlockingQueuedConnection);

    const int calls = 5000;
    const double raw1 = rawRate(rawPort, 1, calls);
    const double ours1 = rpcRate(rpcPort, 1, calls);
    // Sixteen clients make 1,250 calls each, 20,000 in total.
    const double raw16 = rawRate(rawPort, 16, calls / 4);
    const double ours16 = rpcRate(rpcPort, 16, calls / 4);
    std::printf("1 client:   ours %.0f calls/s, raw ping-pong %.0f round trips/s\n", ours1, raw1);
    std::printf("16 clients: ours %.0f calls/s, raw ping-pong %.0f round trips/s\n", ours16, raw16);
    // Ours is on top here: 8,000 calls/s against 20,000 round trips/s prints 0.400.
    std::printf("RATIO rpc_1_client %.3f\n", ours1 / raw1);
    std::printf("RATIO rpc_16_clients %.3f\n", ours16 / raw16);

    // The servers are deleted in the thread they live in, which needs its event loop still
    // running, so quit comes afterwards. wait then lets the thread finish before the QThread
    // object is destroyed.
    QMetaObject::invokeMethod(
        &noop,
        [&] {
            delete server;
            delete raw;
        },
        Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return 0;
}

#include "bench_rpc.moc"
