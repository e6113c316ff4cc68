#include "JSONRPCClient.h"

#include "JSON.h"
#include "JSONRPCAdapter.h"
#include "JoinableThread.h"
#include "LogExcerpt.h"
#include "LogQuote.h"
#include "Settings.h"

#include <QAtomicInteger>
#include <QDeadlineTimer>
#include <QDebug>
#include <QLocale>
#include <QMetaEnum>
#include <QMutex>
#include <QMutexLocker>
#include <QResource>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QWaitCondition>

class SocketListener;

class JSONRPCClient::JSONRPCClientPrivate : public JoinableThread
{
    Q_OBJECT
public:
    // A synchronous caller waiting for the answer to one call id.
    struct Waiter
    {
        QWaitCondition condition;
        QVariant result;
        bool done = false;
    };

    explicit JSONRPCClientPrivate(JSONRPCClient* client);
    ~JSONRPCClientPrivate() override;

    bool isConnected() const;
    quint16 callId();
    QByteArray createJSON(quint16 id, const QString& method, const QVariantList& params);
    quint16 writeCall(const QString& method, const QVariantList& params);
    QVariant synchronousCall(const QString& method, const QVariantList& params);
    // Hands an answer (or, with valid false, its absence) to the waiter of id.
    void handOver(quint16 id, const QVariant& value, bool valid);
    // Ends every wait at once: the connection is gone.
    void releaseWaiters();
    // Hands a request to the connection thread, while it takes them.
    void post(quint16 id, const QByteArray& json);

    JSONRPCClient* client;
    QTcpSocket* socket = nullptr;
    QHostAddress address;
    quint16 port = 0;
    quint16 nextCallId = 1;
    QMutex waitMutex;
    QMap<quint16, Waiter*> waiters;
    bool live = false; // guarded by waitMutex: a connection thread runs
    mutable QMutex mutex;
    bool verbose;
    int maxBuffer;
    qint64 maxSendQueue;
    QList<JSONRPCAdapter*> subscribers;
    // What tells a peer still sending from a silent one (answerComingIn):
    // reads that brought bytes, whether part of a message waits for its
    // rest, and whether messages that arrived are being read now. The
    // connection thread writes them; the owner reads them.
    QAtomicInteger<quint64> reads;
    QAtomicInt partWaiting;
    QAtomicInt takingIn;
    // Whether the socket is connected, as the connection thread last saw
    // it. The owner asks this, never the socket: the socket and its layer
    // below are the connection thread's, which tears them down when the
    // peer goes, whatever the owner is doing (asked of the socket while
    // that happened, the owner called into a socket layer being deleted).
    QAtomicInt socketConnected;
    // Whether the connection thread's receiver of requests is there. A
    // request posted to it while the thread ends and destroys it would
    // never be delivered nor freed.
    QMutex writeMutex;
    bool writable = false; // guarded by writeMutex
    quint64 readsSeen = 0; // the owner's thread only

signals:
    void write(quint16 id, QByteArray json);
    void error(quint16 id, JSONRPC::Error error);
    void result(quint16 id, QVariant value);
    void connected();
    void disconnected();
    void notify(QString method, QVariantList params);

public slots:
    void processNotification(QString aMethod, QVariantList aParams);

protected:
    void run() override;
};

class SocketListener : public QObject
{
    Q_OBJECT
public:
    explicit SocketListener(JSONRPCClient::JSONRPCClientPrivate* d)
        : d(d)
    {
    }

    JSONRPCClient::JSONRPCClientPrivate* d;
    QByteArray buffer;
    int searched = 0;
    bool ended = false;

signals:
    void error(quint16 id, JSONRPC::Error error);
    void result(quint16 id, QVariant value);
    void notify(QString method, QVariantList params);
    void disconnected();

public slots:
    void onWrite(quint16 id, QByteArray json);
    void onResult(quint16 cid, QVariant value);
    void onReadyRead();
    void onError(QAbstractSocket::SocketError error);
    void onStateChanged(QAbstractSocket::SocketState state);
    void onDisconnected();
};

template<typename Enum>
static QString enumName(const char* enumName, Enum value, const char* fallback)
{
    const QMetaObject& meta = QAbstractSocket::staticMetaObject;
    const QMetaEnum metaEnum = meta.enumerator(meta.indexOfEnumerator(enumName));
    const char* key = metaEnum.valueToKey(int(value));
    return QStringLiteral("QAbstractSocket::") + QLatin1String(key ? key : fallback);
}

// --- SocketListener (connection thread)

void SocketListener::onWrite(quint16 id, QByteArray json)
{
    QTcpSocket* socket = d->socket;
    if (!socket)
        return;
    // A peer that never reads would have the requests pile up here without
    // end; as the server does for its answers, the queue is capped (the same
    // setting, network/rpc-max-send-queue). The call
    // that does not fit is not sent, and its caller hears so at once.
    if (socket->bytesToWrite() + json.size() > d->maxSendQueue) {
        qWarning() << "SocketListener::onWrite: more than" << d->maxSendQueue
                   << "bytes waiting for a peer that does not read, dropping call" << id;
        d->handOver(id, QVariant(), false);
        emit error(id, JSONRPC::SEND_QUEUE_FULL_ERROR);
        return;
    }
    // Only the size: a request may carry a password or cookies.
    if (d->verbose)
        qDebug() << d->client->objectName() << "SocketListener::onWrite:" << json.size() << "bytes";
    socket->write(json);
    socket->flush();
}

void SocketListener::onResult(quint16 cid, QVariant value)
{
    d->handOver(cid, value, true);
}

void SocketListener::onReadyRead()
{
    QTcpSocket* socket = d->socket;
    if (!socket)
        return;
    const int before = buffer.size();
    buffer += socket->readAll();
    if (buffer.size() != before)
        d->reads.fetchAndAddRelaxed(1);
    const QList<QByteArray> messages = JSONRPC::takeMessages(buffer, searched);
    d->partWaiting.storeRelease(!buffer.isEmpty());
    d->takingIn.storeRelease(!messages.isEmpty());
    for (const QByteArray& message : messages) {
        bool whole = false;
        const QVariantMap map
            = JSON::JSONToVariant(JSONRPC::messageText(message), &whole).toMap();
        // What came before a lexical error is no answer to act on.
        if (map.isEmpty() || !whole) {
            qWarning() << "JSONRPCClientPrivate::onReadyRead: incomplete JSON";
            continue;
        }
        if (d->verbose)
            qDebug() << "received:" << LogQuote::of(map);
        const QVariant id = map.value(QStringLiteral("id"));
        const QVariant errorValue = map.value(QStringLiteral("error"));
        if (!id.isValid() || id.isNull()) {
            emit notify(map.value(QStringLiteral("method")).toString(),
                        map.value(QStringLiteral("params")).toList());
        } else if (!errorValue.isValid() || errorValue.isNull()) {
            emit result(quint16(id.toUInt()), map.value(QStringLiteral("result")));
        } else {
            const QVariantMap detail = errorValue.toMap();
            const JSONRPC::Error rpcError(detail.value(QStringLiteral("code")).toInt(),
                                          detail.value(QStringLiteral("message")).toString());
            qWarning() << "JSONRPCClientPrivate::onReadyRead: found an error:"
                       << LogQuote::bounded(rpcError.message) << rpcError.code;
            // A synchronous caller gets no result for this call: let it go now.
            d->handOver(quint16(id.toUInt()), QVariant(), false);
            emit error(quint16(id.toUInt()), rpcError);
        }
    }
    d->takingIn.storeRelease(0);
    // Bytes that never meet a separator would otherwise pile up for ever.
    if (buffer.size() > d->maxBuffer) {
        qWarning() << "JSONRPCClientPrivate::onReadyRead: receive buffer beyond" << d->maxBuffer
                   << "bytes, disconnecting";
        buffer.clear();
        searched = 0;
        socket->abort();
        onDisconnected();
        return;
    }
    if (socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &SocketListener::onReadyRead);
}

void SocketListener::onError(QAbstractSocket::SocketError socketError)
{
    qWarning() << enumName("SocketError", socketError, "UnknownSocketError");
    // Any error ends the connection, one that never came about (refused,
    // unreachable) too: the owner hears of it now instead of waiting out
    // its own time-out with a client that is already gone.
    onDisconnected();
}

void SocketListener::onStateChanged(QAbstractSocket::SocketState state)
{
    d->socketConnected.storeRelease(state == QAbstractSocket::ConnectedState);
    if (d->verbose)
        qDebug() << enumName("SocketState", state, "UnconnectedState");
}

void SocketListener::onDisconnected()
{
    if (ended)
        return;
    ended = true;
    d->socketConnected.storeRelease(0);
    d->releaseWaiters();
    QThread::currentThread()->quit();
    emit disconnected();
}

// --- JSONRPCClientPrivate

JSONRPCClient::JSONRPCClientPrivate::JSONRPCClientPrivate(JSONRPCClient* client)
    : JoinableThread(client)
    , client(client)
    , verbose(Settings::getValue<bool>(Settings::SECTION_DEBUG + Settings::RPC_VERBOSE))
    , maxBuffer(Settings::getValue<int>(Settings::SECTION_NETWORK
                                        + Settings::RPC_MAX_RECEIVE_BUFFER))
    , maxSendQueue(Settings::getValue<int>(Settings::SECTION_NETWORK
                                           + Settings::RPC_MAX_SEND_QUEUE))
{
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
    qRegisterMetaType<QUuid>("QUuid");
    qRegisterMetaType<QVariant>("QVariant");
    qRegisterMetaType<JSONRPC::Error>("JSONRPC::Error");
}

JSONRPCClient::JSONRPCClientPrivate::~JSONRPCClientPrivate()
{
    if (isRunning()) {
        qWarning() << "~JSONRPCClientPrivate \twhile running";
        exit(-1);
    }
    // A connection that ended by itself may still have its thread on the
    // way out: that thread is joined too. So is one still taking in a large
    // answer (tens of megabytes take seconds to parse): it leaves its loop
    // once that is done, and a thread destroyed while it runs would abort
    // the program.
    join();
    qDeleteAll(subscribers);
    subscribers.clear();
}

bool JSONRPCClient::JSONRPCClientPrivate::isConnected() const
{
    return isRunning() && socketConnected.loadAcquire();
}

quint16 JSONRPCClient::JSONRPCClientPrivate::callId()
{
    QMutexLocker locker(&mutex);
    quint16 id = nextCallId;
    if (id == 0)
        id = 1;
    nextCallId = quint16(id + 1);
    return id;
}

QByteArray JSONRPCClient::JSONRPCClientPrivate::createJSON(quint16 id, const QString& method,
                                                           const QVariantList& params)
{
    QVariantMap request;
    request.insert(QStringLiteral("method"), method);
    request.insert(QStringLiteral("id"), int(id));
    request.insert(QStringLiteral("params"), params);
    const QString text = JSON::VariantToJSON(request);
    if (text.isEmpty()) {
        // The method and a short masked excerpt: "addSource" carries a
        // share's password.
        QString described;
        QDebug(&described) << request;
        qWarning() << "JSONRPCClient::JSONRPCClientPrivate::createJSON: failed to create JSON for:"
                   << method << LogExcerpt::of(described);
        return QByteArray();
    }
    return text.toUtf8() + JSONRPC::SEPARATOR;
}

quint16 JSONRPCClient::JSONRPCClientPrivate::writeCall(const QString& method,
                                                       const QVariantList& params)
{
    const quint16 id = callId();
    post(id, createJSON(id, method, params));
    return id;
}

void JSONRPCClient::JSONRPCClientPrivate::handOver(quint16 id, const QVariant& value, bool valid)
{
    QMutexLocker locker(&waitMutex);
    Waiter* waiter = waiters.value(id);
    if (!waiter)
        return;
    waiter->result = valid ? value : QVariant();
    waiter->done = true;
    waiter->condition.wakeAll();
}

void JSONRPCClient::JSONRPCClientPrivate::post(quint16 id, const QByteArray& json)
{
    QMutexLocker locker(&writeMutex);
    if (writable)
        emit write(id, json);
}

void JSONRPCClient::JSONRPCClientPrivate::releaseWaiters()
{
    QMutexLocker locker(&waitMutex);
    live = false;
    for (Waiter* waiter : qAsConst(waiters)) {
        waiter->done = true;
        waiter->condition.wakeAll();
    }
}

QVariant JSONRPCClient::JSONRPCClientPrivate::synchronousCall(const QString& method,
                                                              const QVariantList& params)
{
    const quint16 id = callId();
    const QByteArray json = createJSON(id, method, params);

    Waiter waiter;
    QMutexLocker locker(&waitMutex);
    if (!live) {
        // No connection to wait on: nothing could ever answer.
        qWarning() << "JSONRPCClient: synchronous call without connection:" << method;
        return QVariant();
    }
    waiters.insert(id, &waiter);
    post(id, json);

    const int timeout = Settings::getValue<int>(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT);
    QDeadlineTimer deadline(timeout);
    while (!waiter.done) {
        if (!waiter.condition.wait(&waitMutex, deadline))
            break;
    }
    waiters.remove(id);
    if (!waiter.done) {
        qWarning() << "JSONRPCClient: synchronous call timed out:" << method;
        return QVariant();
    }
    return waiter.result;
}

void JSONRPCClient::JSONRPCClientPrivate::processNotification(QString aMethod,
                                                              QVariantList aParams)
{
    const QList<JSONRPCAdapter*> adapters = subscribers;
    bool handled = false;
    for (JSONRPCAdapter* adapter : adapters) {
        if (adapter->callable(aMethod)) {
            adapter->invoke(QVariant(), aMethod, aParams);
            handled = true;
        }
    }
    if (!handled && verbose)
        qWarning() << "notification has no handler:" << LogQuote::bounded(aMethod);
    emit notify(aMethod, aParams);
}

void JSONRPCClient::JSONRPCClientPrivate::run()
{
    SocketListener listener(this);
    connect(&listener, &SocketListener::result, &listener, &SocketListener::onResult);
    {
        QMutexLocker locker(&mutex);
        socket = new QTcpSocket;
        connect(socket, &QTcpSocket::disconnected, &listener, &SocketListener::onDisconnected);
        connect(socket, &QTcpSocket::readyRead, &listener, &SocketListener::onReadyRead);
        connect(socket, &QTcpSocket::errorOccurred, &listener, &SocketListener::onError);
        connect(socket, &QTcpSocket::stateChanged, &listener, &SocketListener::onStateChanged);
        connect(this, &JSONRPCClientPrivate::write, &listener, &SocketListener::onWrite);
        connect(&listener, &SocketListener::error, this, &JSONRPCClientPrivate::error);
        connect(&listener, &SocketListener::result, this, &JSONRPCClientPrivate::result);
        connect(&listener, &SocketListener::disconnected, this, &JSONRPCClientPrivate::disconnected);
        connect(socket, &QTcpSocket::connected, client, &JSONRPCClient::connected);
        connect(&listener, &SocketListener::notify, this, &JSONRPCClientPrivate::processNotification);
        // Small requests each waiting for an answer: do not let Nagle hold them.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket->connectToHost(address, port, QIODevice::ReadWrite);
    }
    {
        QMutexLocker locker(&writeMutex);
        writable = true;
    }
    if (verbose)
        qDebug() << "JSONRPCClientPrivate::run: entering event loop";
    exec();
    if (verbose)
        qDebug() << "JSONRPCClientPrivate::run: leaving event loop";
    {
        QMutexLocker locker(&writeMutex);
        writable = false;
    }
    socketConnected.storeRelease(0);
    releaseWaiters();
    QMutexLocker locker(&mutex);
    // Closed before its signals are cut, so that the end of a live
    // connection (on restart or teardown) still reaches the node layer as
    // disconnected().
    socket->flush();
    socket->close();
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->abort();
    socket->disconnect();
    delete socket;
    socket = nullptr;
    if (verbose)
        qDebug() << "JSONRPCClientPrivate::run: socket destroyed";
}

// --- JSONRPCClient

JSONRPCClient::JSONRPCClient(QObject* parent)
    : QObject(parent)
    , d(new JSONRPCClientPrivate(this))
{
    connect(d, &JSONRPCClientPrivate::error, this, &JSONRPCClient::error);
    connect(d, &JSONRPCClientPrivate::result, this, &JSONRPCClient::result);
    connect(d, &JSONRPCClientPrivate::disconnected, this, &JSONRPCClient::disconnected);
    connect(d, &JSONRPCClientPrivate::notify, this, &JSONRPCClient::notify);
}

JSONRPCClient::~JSONRPCClient()
{
    delete d;
}

bool JSONRPCClient::connectToServerAsync(const QHostAddress& address, quint16 port)
{
    if (d->isRunning()) {
        d->quit();
        d->wait();
    }
    d->address = address;
    d->port = port;
    {
        QMutexLocker locker(&d->waitMutex);
        d->live = true;
    }
    d->start();
    return true;
}

bool JSONRPCClient::answerComingIn()
{
    const quint64 reads = d->reads.loadAcquire();
    const bool arrived = reads != d->readsSeen;
    d->readsSeen = reads;
    return d->takingIn.loadAcquire() || (arrived && d->partWaiting.loadAcquire());
}

quint16 JSONRPCClient::call(const QString& method, const QVariantList& params)
{
    if (!d->isConnected()) {
        qWarning() << "JSONRPCClient::call: client not connected to server" << method;
        return 0;
    }
    if (d->verbose)
        qDebug() << objectName() << "JSONRPCClient::call:" << method;
    return d->writeCall(method, params);
}

QVariant JSONRPCClient::synchronousCall(const QString& method, const QVariantList& params)
{
    if (d->verbose)
        qDebug() << "JSONRPCClient::synchronousCall:" << method;
    return d->synchronousCall(method, params);
}

void JSONRPCClient::addSubscriber(QObject* subject, QString prefix)
{
    QMutexLocker locker(&d->mutex);
    auto* adapter = new JSONRPCAdapter;
    adapter->setSubject(subject, QFlags<QMetaMethod::MethodType>(QMetaMethod::Signal
                                                                 | QMetaMethod::Slot));
    adapter->setPrefix(prefix);
    d->subscribers.append(adapter);
}

void JSONRPCClient::removeSubscriber(QObject* subject)
{
    QMutexLocker locker(&d->mutex);
    bool found = false;
    for (int i = d->subscribers.size() - 1; i >= 0; --i) {
        if (d->subscribers.at(i)->subject() == subject) {
            d->subscribers.takeAt(i)->deleteLater();
            found = true;
        }
    }
    if (!found)
        qWarning() << "removeSubscriber: didn't find adapter for subject:" << subject;
}

void JSONRPCClient::removeAllSubscribers()
{
    QMutexLocker locker(&d->mutex);
    // Later: a notification being handed out may hold them.
    for (JSONRPCAdapter* adapter : qAsConst(d->subscribers))
        adapter->deleteLater();
    d->subscribers.clear();
}

QByteArray getResourceData(const QString& path)
{
    QResource resource(path, QLocale());
    if (!resource.isValid()) {
        qWarning() << "getResourceData: resource is invalid:" << path;
        return QByteArray();
    }
    return resource.uncompressedData();
}

#include "JSONRPCClient.moc"
