/*
 * Serves JSON-RPC requests from TCP peers and from the same process by running them on registered
 * objects, each in the thread its object lives in. Bytes read by a Client are split into messages,
 * checked and given to JSONRPCServerPrivate::postCall, which finds a ThreadAdapter that knows the
 * method and queues an RPCCall to it. The adapter invokes the method in its own thread and emits
 * callFinished, which brings the call back to onCallFinished to be answered or, for an in-process
 * call, reported through loopbackResult. A synchronous in-process call skips that return path: it
 * runs directly or waits on a semaphore. The server mutex guards the thread adapters and pending
 * calls, each adapter has a mutex of its own, and a reference count decides which side frees a
 * call.
 */
#include "JSONRPCServer.h"

#include "AcceptGuard.h"

#include "JSON.h"
#include "JSONRPC.h"
#include "JSONRPCAdapter.h"
#include "LogQuote.h"
#include "Settings.h"

#include <QAtomicInt>
#include <QDebug>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSemaphore>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

class Client;

// One call on its way to a callable and back. Shared by the dispatching
// side and the thread adapter that runs it; whoever lets go last frees it.
struct RPCCall
{
    JSONRPCAdapter* adapter = nullptr;
    // May point to a deleted client by the time the call returns, or be LOOPBACK_CLIENT.
    // onCallFinished therefore compares it before using it.
    Client* client = nullptr;
    QVariant id;
    QString method;
    QVariantList params;
    // Where a network call came from; null for an in-process one.
    QHostAddress peer;
    // Started at dispatch, so that the adapter can tell how long the call waited for its thread.
    QElapsedTimer timer;
    JSONRPC::Error error = JSONRPC::NO_ERROR;
    QVariant result;
    // Set for a synchronous cross-thread call alone: its caller waits on this, and no callFinished
    // is emitted. Owned by the call, so it lasts until both sides have let go, even when the
    // caller stopped waiting first.
    QSemaphore* semaphore = nullptr;
    // The call's adapter was gone when its turn came: nothing to answer.
    bool discarded = false;
    // Held by the dispatching side (until answered, or until the server
    // goes) and by the thread adapter (until it has run the call).
    QAtomicInt references{1};

    ~RPCCall() { delete semaphore; }
    // Drops one reference. A dispatched call starts at 2: the first side to finish leaves 1, the
    // second reaches 0 and deletes it, in whichever thread that happens. The call must not be
    // touched after one's own release.
    void release()
    {
        if (!references.deref())
            delete this;
    }
};

// Together with qRegisterMetaType in the server's constructor, this lets the pointer travel as an
// argument of queued invocations and signals between threads.
Q_DECLARE_METATYPE(RPCCall*)

namespace {

// The peer of the call that runs in this thread, for callerAddress().
thread_local const QHostAddress* runningCallPeer = nullptr;

// Sets the peer for the length of a scope and puts the former one back, so a call that runs inside
// another (through a nested event loop, say) does not wipe the outer call's address. The address
// pointed to must outlive the scope.
class RunningCallPeer
{
public:
    explicit RunningCallPeer(const QHostAddress* peer)
        : previous(runningCallPeer)
    {
        runningCallPeer = peer;
    }
    ~RunningCallPeer() { runningCallPeer = previous; }

private:
    const QHostAddress* previous;
};

}

// Marks in-process calls; never the address of a real connection.
static Client* const LOOPBACK_CLIENT = reinterpret_cast<Client*>(quintptr(1));

// One accepted connection: it gathers incoming bytes into messages and writes answers. The server
// keeps it in its list of clients until disconnected() is emitted, then deletes it later.
class Client : public QObject
{
    Q_OBJECT
public:
    Client(QTcpSocket* socket, JSONRPCServer::JSONRPCServerPrivate* server, int maxBuffer)
        : socket(socket)
        , server(server)
        , maxBuffer(maxBuffer)
    {
    }
    ~Client() override
    {
        if (socket)
            delete socket.data();
    }

    void send(const QString& json);
    void callError(JSONRPC::Error error, const QVariant& id);

    // The accepted socket is a child of the QTcpServer, so it can be deleted together with that
    // server while this client still exists; the pointer then turns null.
    QPointer<QTcpSocket> socket;
    // Taken at the accept: a socket forgets its peer once it is closed.
    QHostAddress peer;
    QByteArray buffer;
    // Kept between reads and handed to takeMessages along with the buffer. It belongs to the
    // buffer's present content, so whoever clears the buffer must set this to 0 too.
    int searched = 0;
    JSONRPCServer::JSONRPCServerPrivate* server;
    int maxBuffer;

signals:
    void disconnected();

public slots:
    void onReadyRead();
    void onSocketError(QAbstractSocket::SocketError error);
};

// Stands for the server in one thread: it lives there, owns a JSONRPCAdapter for each registration
// of an object of that thread, and runs their calls there. Other threads search its adapters and
// queue calls to it, which is why those two containers are behind its mutex.
class JSONRPCServer::ThreadAdapter : public QObject
{
    Q_OBJECT
public:
    ~ThreadAdapter() override;

    JSONRPCAdapter* adapterForMethod(const QString& name);
    // Hands a call to this adapter's thread; the adapter holds one
    // reference to it until it has run the call.
    void queueCall(RPCCall* call);

    QMutex mutex;
    QList<JSONRPCAdapter*> adapters;
    // Calls handed over but not yet run. An adapter deleted before their
    // turn takes its queued events with it, so it lets go of them itself.
    QSet<RPCCall*> queued;

    // This and addCallable are invoked by name through QMetaObject::invokeMethod, so a new name or
    // signature must be carried over to those strings and arguments, which the compiler does not
    // check.
    Q_INVOKABLE void postCall(RPCCall* call);
    Q_INVOKABLE void addCallable(QObject* obj);

signals:
    void callFinished(RPCCall* call);

private slots:
    void removeCallable(QObject* obj);

    friend class JSONRPCServer::JSONRPCServerPrivate;
};

// Holds the connections, the thread adapters and the calls under way. It accepts peers, dispatches
// calls to the adapters, and takes finished calls back in the server's thread.
class JSONRPCServer::JSONRPCServerPrivate : public QObject
{
    Q_OBJECT
public:
    explicit JSONRPCServerPrivate(JSONRPCServer* server);
    ~JSONRPCServerPrivate() override;

    void createTcpServer();
    // The thread adapter and adapter that serve a method; call under the mutex.
    ThreadAdapter* findAdapter(const QString& method, JSONRPCAdapter** adapter);
    void postCall(Client* client, const QVariant& id, const QString& method,
                  const QVariantList& params);

    QPointer<QTcpServer> tcpServer;
    QList<Client*> clients;
    QMap<QThread*, ThreadAdapter*> threadAdapters;
    // Dispatched calls not yet answered; guarded by the mutex.
    QSet<RPCCall*> pending;
    QMutex mutex;
    bool verbose;
    int maxBuffer;
    qint64 maxSendQueue;
    qint64 maxTotalReceive;

    // Disconnects the connections holding the most in their receive
    // buffers until all together are within the total; false when `reader`
    // itself was disconnected.
    bool enforceReceiveTotal(Client* reader);

public slots:
    void removeCallable(QObject* callable);
    void onCallFinished(RPCCall* call);

private slots:
    void onNewConnection();
    void onClientDisconnect();

signals:
    void loopbackResult(QVariant id, QVariant result);
};

// --- Client

void Client::send(const QString& json)
{
    if (socket && socket->isValid()) {
        // The separator ends the message for the peer and counts towards the queue. With a cap of
        // 1000 bytes and 900 waiting, 100 more still fit while 101 end the connection; a single
        // answer larger than the cap ends it even with nothing waiting.
        const QByteArray bytes = json.toUtf8() + JSONRPC::SEPARATOR;
        // A peer that sends requests but never reads the answers would make
        // them pile up here without end.
        if (socket->bytesToWrite() + bytes.size() > server->maxSendQueue) {
            qWarning() << "Client::send: more than" << server->maxSendQueue
                       << "bytes waiting for a peer that does not read, disconnecting"
                       << socket->peerAddress().toString();
            socket->abort();
            emit disconnected();
            return;
        }
        socket->write(bytes);
        socket->flush();
        return;
    }
    qWarning() << "Client::send: socket is not valid";
    emit disconnected();
}

void Client::callError(JSONRPC::Error error, const QVariant& id)
{
    send(JSONRPC::buildError(error, id));
}

void Client::onReadyRead()
{
    if (!socket)
        return;
    buffer += socket->readAll();
    // Takes the complete messages out; an unfinished rest stays in the buffer for the next read.
    const QList<QByteArray> messages = JSONRPC::takeMessages(buffer, searched);
    for (const QByteArray& message : messages) {
        // A message cut short by a lexical error (or by the nesting cap) is
        // not run, even when what came before the error looks like a call.
        bool whole = false;
        const QVariant request = JSON::JSONToVariant(JSONRPC::messageText(message), &whole);
        if (!request.isValid() || !whole) {
            // No id can be relied on in a message that did not parse, so the error goes out with
            // an invalid one.
            callError(JSONRPC::PARSE_ERROR, QVariant());
        } else if (JSONRPCAdapter::isValidCall(request)) {
            const QVariantMap map = request.toMap();
            const QVariant params = map.value(QStringLiteral("params"));
            // A string list is converted item by item because the dispatcher takes a list of
            // variants. Parameters of any other type, or none at all, leave the list empty and the
            // method is called without arguments.
            QVariantList list;
            if (params.userType() == QMetaType::QVariantList)
                list = params.toList();
            else if (params.userType() == QMetaType::QStringList)
                for (const QString& s : params.toStringList())
                    list.append(s);
            server->postCall(this, map.value(QStringLiteral("id")),
                             map.value(QStringLiteral("method")).toString(), list);
        } else {
            callError(JSONRPC::INVALID_REQUEST_ERROR, QVariant());
        }
        if (!socket)
            return;
    }
    // Bytes that never meet a separator would otherwise pile up for ever.
    if (buffer.size() > maxBuffer) {
        qWarning() << "Client::onReadyRead: receive buffer beyond" << maxBuffer
                   << "bytes, disconnecting" << socket->peerAddress().toString();
        buffer.clear();
        searched = 0;
        socket->abort();
        emit disconnected();
        return;
    }
    // All connections together may not hold more than the server-wide total:
    // the one holding the most goes.
    if (!server->enforceReceiveTotal(this))
        return;
    // Bytes may have come in while the messages were handled. They are read in a new turn of the
    // event loop, which lets other connections have theirs; with this client as context, the timer
    // lapses if the client is deleted first.
    if (socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &Client::onReadyRead);
}

// Logs and nothing more: the connection is taken down through the socket's disconnected signal.
void Client::onSocketError(QAbstractSocket::SocketError)
{
    if (socket)
        qWarning() << "Client::onSocketError:" << socket->errorString() << "from"
                   << socket->peerAddress().toString();
}

// --- ThreadAdapter

JSONRPCAdapter* JSONRPCServer::ThreadAdapter::adapterForMethod(const QString& name)
{
    // Called from dispatching threads while this adapter's own thread may be adding or removing.
    // The lock ends on return, so the adapter found can be deleted right after; postCall checks
    // for that. When several know the name, the one registered first is taken.
    QMutexLocker locker(&mutex);
    for (JSONRPCAdapter* adapter : qAsConst(adapters))
        if (adapter->callable(name))
            return adapter;
    return nullptr;
}

// Must run in this adapter's thread, since the new JSONRPCAdapter becomes its child;
// JSONRPCServer::addCallable queues the call when it comes from elsewhere.
void JSONRPCServer::ThreadAdapter::addCallable(QObject* obj)
{
    QMutexLocker locker(&mutex);
    auto* adapter = new JSONRPCAdapter(this);
    adapter->setSubject(obj, {});
    adapters.append(adapter);
    // One connection per registration: each removes one adapter, so an
    // object registered twice leaves no adapter behind with a dangling subject.
    connect(obj, &QObject::destroyed, this, &ThreadAdapter::removeCallable);
}

// Runs in this adapter's thread, as postCall does, so an adapter cannot disappear between
// postCall's check and its invoke. Takes away one registration at a time. An object removed by
// request keeps its destroyed connection, so its later end comes here once more and, with no
// registration left, is just logged.
void JSONRPCServer::ThreadAdapter::removeCallable(QObject* obj)
{
    QMutexLocker locker(&mutex);
    for (int i = 0; i < adapters.size(); ++i) {
        if (adapters.at(i)->subject() == obj) {
            delete adapters.takeAt(i);
            return;
        }
    }
    qWarning() << "callable not registered:" << obj;
}

JSONRPCServer::ThreadAdapter::~ThreadAdapter()
{
    // Lets go of the adapter's own reference to calls that will not run any more. The dispatching
    // side still holds its reference, and the last of the two frees the call.
    QMutexLocker locker(&mutex);
    for (RPCCall* call : qAsConst(queued))
        call->release();
    queued.clear();
}

void JSONRPCServer::ThreadAdapter::queueCall(RPCCall* call)
{
    {
        QMutexLocker locker(&mutex);
        // Entered before the event is posted: the adapter's thread may run postCall at once, and
        // an entry added after that would stay behind and be released a second time by the
        // destructor.
        queued.insert(call);
    }
    // Queued even when the callable shares the server's thread. The dispatcher holds the server
    // mutex here, and a direct run would end in onCallFinished, which locks that same mutex.
    QMetaObject::invokeMethod(this, "postCall", Qt::QueuedConnection, Q_ARG(RPCCall*, call));
}

// Runs one queued call in the callable's thread, then wakes the synchronous caller or emits
// callFinished. The adapter's reference is given up last, because the other side may drop its own
// as soon as it is told.
void JSONRPCServer::ThreadAdapter::postCall(RPCCall* call)
{
    {
        QMutexLocker locker(&mutex);
        queued.remove(call);
        // The adapter was looked up at dispatch and may have been deleted while the call was
        // queued. The pointer is compared with the live ones before it is used.
        if (!adapters.contains(call->adapter)) {
            qWarning() << "postCall: adpater is gone, discarding call";
            call->discarded = true;
            if (!call->semaphore)
                emit callFinished(call);
            call->release();
            return;
        }
    }
    // Time between dispatch and now, the wait in this thread's event queue. More than 50 ms means
    // the thread was busy with something else.
    const qint64 latency = call->timer.elapsed();
    if (latency > 50)
        qWarning() << "postCall"
                   << " invoke of" << LogQuote::bounded(call->method) << "latency=" << latency;
    bool ok = true;
    {
        // Scoped to the invoke: the pointer leads into the call, which may be freed by the release
        // below. The adapter's mutex is no longer held here, so a callable may register or look up
        // others.
        RunningCallPeer peer(&call->peer);
        call->result = call->adapter->invoke(call->id, call->method, call->params, &ok);
    }
    if (!ok)
        call->error = call->adapter->lastError();
    if (call->semaphore)
        call->semaphore->release();
    else
        emit callFinished(call);
    call->release();
}

// --- JSONRPCServerPrivate

JSONRPCServer::JSONRPCServerPrivate::JSONRPCServerPrivate(JSONRPCServer* server)
    : QObject(server)
    , verbose(Settings::getValue<bool>(Settings::SECTION_DEBUG + Settings::RPC_VERBOSE))
    , maxBuffer(Settings::getValue<int>(Settings::SECTION_NETWORK
                                        + Settings::RPC_MAX_RECEIVE_BUFFER))
    , maxSendQueue(Settings::getValue<int>(Settings::SECTION_NETWORK
                                           + Settings::RPC_MAX_SEND_QUEUE))
    , maxTotalReceive(Settings::getValue<int>(Settings::SECTION_NETWORK
                                              + Settings::RPC_MAX_TOTAL_RECEIVE))
{
    qRegisterMetaType<RPCCall*>("RPCCall*");
    connect(this, &JSONRPCServerPrivate::loopbackResult, server, &JSONRPCServer::loopbackResult);
}

JSONRPCServer::JSONRPCServerPrivate::~JSONRPCServerPrivate()
{
    qDeleteAll(clients);
    clients.clear();
    // Gives up the dispatching side's reference for calls still unanswered. A callFinished already
    // queued to this object will not be delivered any more, so onCallFinished cannot do it.
    for (RPCCall* call : qAsConst(pending))
        call->release();
    pending.clear();
    // An adapter of another thread may be running a call right now, so that thread deletes it when
    // it is back in its event loop. A call it finishes until then finds no receiver for
    // callFinished and is freed by the adapter's own release.
    for (ThreadAdapter* adapter : qAsConst(threadAdapters)) {
        if (adapter->thread() == QThread::currentThread())
            delete adapter;
        else
            adapter->deleteLater();
    }
}

void JSONRPCServer::JSONRPCServerPrivate::createTcpServer()
{
    tcpServer = new QTcpServer(this);
    connect(tcpServer, &QTcpServer::newConnection, this, &JSONRPCServerPrivate::onNewConnection);
    AcceptGuard::keepAccepting(tcpServer);
}

JSONRPCServer::ThreadAdapter* JSONRPCServer::JSONRPCServerPrivate::findAdapter(
    const QString& method, JSONRPCAdapter** adapter)
{
    for (ThreadAdapter* threadAdapter : qAsConst(threadAdapters)) {
        if (JSONRPCAdapter* found = threadAdapter->adapterForMethod(method)) {
            *adapter = found;
            return threadAdapter;
        }
    }
    *adapter = nullptr;
    return nullptr;
}

// Looks the method up and queues the call, all under the server mutex; the answer comes later
// through onCallFinished. For an unknown method a network peer gets an error at once, while an
// in-process caller gets no loopbackResult.
void JSONRPCServer::JSONRPCServerPrivate::postCall(Client* client, const QVariant& id,
                                                   const QString& method,
                                                   const QVariantList& params)
{
    QMutexLocker locker(&mutex);
    JSONRPCAdapter* adapter = nullptr;
    ThreadAdapter* threadAdapter = findAdapter(method, &adapter);
    if (!threadAdapter) {
        qWarning() << "postCall"
                   << " methodNotFound:" << LogQuote::bounded(method);
        // LOOPBACK_CLIENT has no object behind it, so it must be ruled out before the pointer is
        // followed.
        if (client != LOOPBACK_CLIENT)
            client->callError(JSONRPC::METHOD_NOT_FOUND_ERROR, id);
        return;
    }
    auto* call = new RPCCall;
    call->adapter = adapter;
    call->client = client;
    if (client != LOOPBACK_CLIENT)
        call->peer = client->peer;
    call->id = id;
    call->method = method;
    call->params = params;
    call->timer.start();
    // One reference for the pending set, one for the thread adapter. Both must be counted before
    // the call is queued, or the adapter's release could free it while this side still uses it.
    call->references.storeRelaxed(2);
    pending.insert(call);
    if (verbose)
        qDebug() << "postCall:" << LogQuote::bounded(method);
    threadAdapter->queueCall(call);
}

void JSONRPCServer::JSONRPCServerPrivate::removeCallable(QObject* callable)
{
    QMutexLocker locker(&mutex);
    // Looked up by the object's present thread. An object moved to another thread after it was
    // registered would not be found under its old adapter.
    ThreadAdapter* threadAdapter = threadAdapters.value(callable->thread());
    if (!threadAdapter) {
        qWarning() << "removeCallable: couldn't find thread-adapter for callable";
        return;
    }
    // Runs at once when the callable lives in the current thread; otherwise it is queued, and the
    // callable can still be called until its thread gets to it.
    QMetaObject::invokeMethod(threadAdapter, "removeCallable", Qt::AutoConnection,
                              Q_ARG(QObject*, callable));
}

void JSONRPCServer::JSONRPCServerPrivate::onNewConnection()
{
    // One newConnection signal may stand for several waiting connections, so all are taken.
    while (tcpServer && tcpServer->hasPendingConnections()) {
        QTcpSocket* socket = tcpServer->nextPendingConnection();
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto* client = new Client(socket, this, maxBuffer);
        client->peer = socket->peerAddress();
        connect(socket, &QTcpSocket::readyRead, client, &Client::onReadyRead);
        connect(socket, &QTcpSocket::errorOccurred, client, &Client::onSocketError);
        connect(socket, &QTcpSocket::disconnected, client, &Client::disconnected);
        clients.append(client);
        connect(client, &Client::disconnected, this, &JSONRPCServerPrivate::onClientDisconnect);
    }
}

// Adds up the receive buffers and drops the largest until the sum fits. With a total of 100 and
// buffers of 60, 40 and 30, the sum is 130; the 60 goes, 70 remains and the loop ends. If the 60
// was the reader's, the result is false and the reader must stop using its socket.
bool JSONRPCServer::JSONRPCServerPrivate::enforceReceiveTotal(Client* reader)
{
    qint64 total = 0;
    for (Client* client : qAsConst(clients))
        total += client->buffer.size();
    bool readerGone = false;
    while (total > maxTotalReceive) {
        Client* largest = nullptr;
        for (Client* client : qAsConst(clients))
            if (!largest || client->buffer.size() > largest->buffer.size())
                largest = client;
        // No connection, or none that holds anything: dropping more would free nothing, and the
        // loop could not end otherwise.
        if (!largest || largest->buffer.isEmpty())
            break;
        qWarning() << "JSONRPCServer: receive buffers beyond" << maxTotalReceive
                   << "bytes in all, disconnecting the peer holding" << largest->buffer.size()
                   << (largest->socket ? largest->socket->peerAddress().toString() : QString());
        total -= largest->buffer.size();
        largest->buffer.clear();
        largest->searched = 0;
        if (largest->socket)
            largest->socket->abort();
        // Leads straight to onClientDisconnect, which takes the client off the list, so the next
        // round picks another one. The object itself lives until the event loop runs again, which
        // keeps the comparison and the reader valid.
        emit largest->disconnected();
        readerGone = readerGone || largest == reader;
    }
    return !readerGone;
}

void JSONRPCServer::JSONRPCServerPrivate::onClientDisconnect()
{
    auto* client = qobject_cast<Client*>(sender());
    // A client may report its end more than once (send failure, socket).
    if (!client || !clients.removeOne(client))
        return;
    // Not deleted at once: the signal may come from inside the client's own send() or
    // onReadyRead(), which still use its members.
    client->deleteLater();
}

void JSONRPCServer::JSONRPCServerPrivate::onCallFinished(RPCCall* call)
{
    {
        // Held for the removal alone. Sending an answer or emitting loopbackResult may lead back
        // into the server, which would lock the mutex again.
        QMutexLocker locker(&mutex);
        pending.remove(call);
    }
    if (call->discarded) {
        // The peer's own time-out handles a call nobody could run.
    } else if (call->client == LOOPBACK_CLIENT) {
        emit loopbackResult(call->id, call->result);
    } else if (clients.contains(call->client)) {
        if (call->error == JSONRPC::NO_ERROR)
            call->client->send(JSONRPC::buildResult(call->result, call->id));
        else
            call->client->callError(call->error, call->id);
    } else {
        qWarning() << "onCallFinished"
                   << " client is gone!";
    }
    // The reference that postCall took for the pending set.
    call->release();
}

// --- JSONRPCServer

JSONRPCServer::JSONRPCServer(QObject* parent)
    : QObject(parent)
    , d(new JSONRPCServerPrivate(this))
{
    // The parent's methods are callable from the start, without a registration of their own.
    if (parent)
        addCallable(parent);
}

JSONRPCServer::~JSONRPCServer()
{
    delete d;
}

// Can be called again to change the port: the same QTcpServer stops listening and starts anew, and
// connections accepted earlier stay open.
void JSONRPCServer::setPort(quint16 port)
{
    if (d->tcpServer && d->tcpServer->isListening())
        d->tcpServer->close();
    if (!d->tcpServer)
        d->createTcpServer();
    if (!d->tcpServer->listen(QHostAddress::AnyIPv4, port))
        qWarning() << "JSONRPCServerPrivate::setPort: failed to start listening on port:" << port;
}

// Takes over a descriptor that already listens. Unlike setPort it replaces the QTcpServer, and the
// sockets accepted through the old one, being its children, go with it.
void JSONRPCServer::setListenSocket(int socketDescriptor)
{
    // A previous server is replaced whether it listens or not.
    if (d->tcpServer) {
        d->tcpServer->close();
        delete d->tcpServer.data();
    }
    d->createTcpServer();
    if (!d->tcpServer->setSocketDescriptor(socketDescriptor))
        qWarning() << "setListenSocket"
                   << " failed to set socket descriptor!";
}

quint16 JSONRPCServer::port() const
{
    // Without a server object the answer is 65535; with one that does not listen it is 0.
    return d->tcpServer ? d->tcpServer->serverPort() : 65535;
}

void JSONRPCServer::addCallable(QObject* callable)
{
    QMutexLocker locker(&d->mutex);
    QThread* thread = callable->thread();
    ThreadAdapter* threadAdapter = d->threadAdapters.value(thread);
    if (!threadAdapter) {
        // Made without a parent, as moveToThread requires. One adapter serves all callables of a
        // thread and stays in the map until the server is destroyed.
        threadAdapter = new ThreadAdapter;
        threadAdapter->moveToThread(thread);
        connect(threadAdapter, &ThreadAdapter::callFinished, d,
                &JSONRPCServerPrivate::onCallFinished);
        d->threadAdapters.insert(thread, threadAdapter);
    }
    // From another thread the registration waits for that thread's event loop; until it has run,
    // the callable's methods are not found.
    if (threadAdapter->thread() == QThread::currentThread())
        threadAdapter->addCallable(callable);
    else
        QMetaObject::invokeMethod(threadAdapter, "addCallable", Qt::QueuedConnection,
                                  Q_ARG(QObject*, callable));
}

void JSONRPCServer::removeCallable(QObject* callable)
{
    d->removeCallable(callable);
}

// Meaningful inside a method while it runs for a call, in the thread that runs it. An in-process
// call that was queued gives a null address, as does asking outside a call.
QHostAddress JSONRPCServer::callerAddress()
{
    return runningCallPeer ? *runningCallPeer : QHostAddress();
}

void JSONRPCServer::notify(QString aMethod, QVariantList aArgs)
{
    if (d->clients.isEmpty())
        return;
    QVariantMap message;
    message.insert(QStringLiteral("method"), aMethod);
    message.insert(QStringLiteral("params"), aArgs);
    // There is no id in the message, which is how JSONRPCClient tells a notification from an
    // answer.
    message.insert(QStringLiteral("error"), QVariant());
    const QString text = JSON::VariantToJSON(message);
    // A copy, because a send that fails takes its client off d->clients during the loop. Such
    // clients are deleted later, so the pointers stay valid here.
    const QList<Client*> clients = d->clients;
    for (Client* client : clients)
        client->send(text);
}

void JSONRPCServer::call(QVariant id, QString method, QVariantList args)
{
    d->postCall(LOOPBACK_CLIENT, id, method, args);
}

// Returns the method's result, or an invalid variant when the method is unknown or the wait runs
// out.
QVariant JSONRPCServer::synchronousCall(const QString& method, const QList<QVariant>& params)
{
    QMutexLocker locker(&d->mutex);
    JSONRPCAdapter* adapter = nullptr;
    ThreadAdapter* threadAdapter = d->findAdapter(method, &adapter);
    if (!threadAdapter) {
        qWarning() << "syncCall: methodNotFound:" << LogQuote::bounded(method);
        return QVariant();
    }
    // Waiting for a call queued to one's own thread would block the event loop that has to run it,
    // so it is invoked directly. The mutex is let go first, since the callable may use the server.
    // callerAddress() keeps the address of the call this one is made from, if any.
    if (threadAdapter->thread() == QThread::currentThread()) {
        locker.unlock();
        bool ok = true;
        const QVariant result = adapter->invoke(QVariant(), method, params, &ok);
        if (!ok) {
            qWarning() << "loopback synchronousCall failed:" << LogQuote::bounded(method);
            return QVariant();
        }
        return result;
    }

    auto* call = new RPCCall;
    call->adapter = adapter;
    call->client = LOOPBACK_CLIENT;
    call->method = method;
    call->params = params;
    call->semaphore = new QSemaphore(0);
    call->references.storeRelaxed(2); // this caller and the thread adapter
    call->timer.start();
    threadAdapter->queueCall(call);
    // Waiting under the server mutex would stall every dispatch and
    // registration for as long as the callable takes.
    locker.unlock();
    QVariant result;
    // The result is read after the semaphore was acquired, when the adapter's thread has finished
    // writing it. After 5000 ms the caller gives up, but the method may still run: the release
    // below takes the count from 2 to 1, and the adapter frees the call once it is done with it.
    if (call->semaphore->tryAcquire(1, 5000))
        result = call->result;
    else
        qWarning() << "synchronous loopback cross-thread call timed out";
    call->release();
    return result;
}

#include "JSONRPCServer.moc"
