/*
 * Carries node calls to the JSON-RPC server of the same process and passes notifications on to
 * subscribers. A call with a callback is recorded in a table under a fresh id before it is queued
 * on the server; the server's loopbackResult signal brings that id back, and the entry tells which
 * slot to invoke. Subscribers are wrapped in adapters, and a notification goes to those adapters
 * that know a method of its name. The mutex covers the call table, not the adapters, name or
 * flags.
 */
#include "LoopbackNode.h"

#include "Application.h"
#include "JSONRPCAdapter.h"
#include "JSONRPCServer.h"
#include "NotificationCenter.h"

#include <QDebug>
#include <QMetaObject>
#include <QMutexLocker>
#include <QRandomGenerator>

namespace {

// Ids from generateCallId start with "callback_", so this one never matches a table entry and
// onLoopbackResult drops the result.
const QString NO_CALLBACK_ID = QStringLiteral("loopback-call-no-callback");

}

LoopbackNode::LoopbackNode(QString type, JSONRPCServer* server)
    : Node(nullptr)
    , m_type(type)
    , m_server(server)
{
    connect(m_server, &JSONRPCServer::loopbackResult, this, &LoopbackNode::onLoopbackResult);
    // Fetched once here; infoData() and hardwareVersion() answer from this copy later, without
    // another call.
    m_info
        = timedSynchronousCall("LoopbackNode::LoopbackNode:", QStringLiteral("nodeInfo")).toMap();
    m_name = m_info.value(QStringLiteral("name")).toString();
    connect(NotificationCenter::instance(), &NotificationCenter::notified, this,
            &LoopbackNode::onNotify);
}

LoopbackNode::~LoopbackNode()
{
    // The adapters are created without a parent, so the node must delete them. Those already
    // removed have left the list and are not deleted twice.
    qDeleteAll(m_adapters);
}

// --- calls

void LoopbackNode::call(const QString& method, const QVariantList& params)
{
    // Queued, so this returns before the method runs and the caller learns nothing of its outcome.
    // The method is found by name, so the argument types must match the server's invokable call().
    QMetaObject::invokeMethod(m_server, "call", Qt::QueuedConnection,
                              Q_ARG(QVariant, QVariant(NO_CALLBACK_ID)), Q_ARG(QString, method),
                              Q_ARG(QVariantList, params));
}

QVariant LoopbackNode::synchronousCall(const QString& method, const QVariantList& params)
{
    return m_server->synchronousCall(method, params);
}

// The caller must hold m_mutex, and keep it until the id is inserted, or two threads could pick
// the same one. With 3 calls outstanding the limit is 400, giving callback_0 to callback_399.
QString LoopbackNode::generateCallId() const
{
    // The range grows with the outstanding calls, so it always has free ids.
    const quint32 limit = quint32(100 * m_calls.size() + 100);
    QString id;
    do {
        id = QStringLiteral("callback_%1").arg(QRandomGenerator::global()->bounded(limit));
    } while (m_calls.contains(id));
    return id;
}

void LoopbackNode::callWithCallback(const QString& method, const QVariantList& params,
                                    QObject* receiver, const char* slot, QVariant userData)
{
    QString id;
    {
        QMutexLocker locker(&m_mutex);
        id = generateCallId();
        // Stored before the call is queued, so that even an immediate result finds its entry. The
        // QPointer turns null if the receiver is destroyed while waiting.
        m_calls.insert(id, AsyncCall {QPointer<QObject>(receiver), slot, userData});
    }
    QMetaObject::invokeMethod(m_server, "call", Qt::QueuedConnection, Q_ARG(QVariant, QVariant(id)),
                              Q_ARG(QString, method), Q_ARG(QVariantList, params));
}

void LoopbackNode::onLoopbackResult(QVariant id, QVariant result)
{
    AsyncCall call;
    {
        QMutexLocker locker(&m_mutex);
        const QString key = id.toString();
        if (!m_calls.contains(key))
            return;
        // Taking the entry out means an id is served once. The lock ends before the callback is
        // invoked, so a slot that starts another callWithCallback() does not block on it.
        call = m_calls.take(key);
    }
    if (!invokeCallback(call.receiver, call.slot, call.userData, result))
        qWarning() << "failed to invoke callback:" << call.slot << " on " << call.receiver.data();
}

// --- subscribers

void LoopbackNode::addSubscriber(QObject* subscriber)
{
    if (!subscriber)
        return;
    auto* adapter = new JSONRPCAdapter;
    adapter->setSubject(subscriber,
                        QFlags<QMetaMethod::MethodType>(QMetaMethod::Signal | QMetaMethod::Slot));
    m_adapters.append(adapter);
    // Adding a subscriber twice creates two adapters but, being unique, one destroyed connection.
    connect(subscriber, &QObject::destroyed, this, &LoopbackNode::onSubscriberDeleted,
            Qt::UniqueConnection);
}

void LoopbackNode::removeSubscriber(QObject* subscriber)
{
    bool found = false;
    // Walks backwards so that takeAt() does not shift entries still to be visited, and goes on
    // after a match because a subscriber may have several adapters.
    for (int i = m_adapters.size() - 1; i >= 0; --i) {
        if (m_adapters.at(i)->subject() == subscriber) {
            m_adapters.takeAt(i)->deleteLater();
            found = true;
        }
    }
    if (found) {
        QObject::disconnect(subscriber, &QObject::destroyed, this,
                            &LoopbackNode::onSubscriberDeleted);
    } else {
        qWarning() << "LoopbackNode::removeSubscriber: didn't find adapter for subject:"
                   << subscriber;
    }
}

void LoopbackNode::onSubscriberDeleted(QObject* s)
{
    removeSubscriber(s);
}

void LoopbackNode::onNotify(QString name, QVariantList args)
{
    if (name == QLatin1String("nodeRenamed")) {
        // The name is refreshed before the adapters are served, so a subscriber handling this
        // notification already reads the new one.
        m_name = timedSynchronousCall("LoopbackNode::onNotify:", QStringLiteral("name")).toString();
        emit renamed();
    }
    // A copy, since an invoked method may add or remove subscribers. One added during the loop
    // first hears the next notification.
    const QList<JSONRPCAdapter*> adapters = m_adapters;
    for (JSONRPCAdapter* adapter : adapters) {
        // An adapter removed meanwhile is only scheduled for deletion.
        if (m_adapters.contains(adapter) && adapter->subject() && adapter->callable(name))
            adapter->invoke(QVariant(), name, args);
    }
}

void LoopbackNode::addFlag(QString flag)
{
    m_flags.insert(flag);
}

// --- accessors

QString LoopbackNode::name() const
{
    return m_name;
}

QUuid LoopbackNode::id() const
{
    return Application::id();
}

QString LoopbackNode::type() const
{
    return m_type;
}

quint16 LoopbackNode::httpPort() const
{
    return 0;
}

QVariant LoopbackNode::infoData(QString key) const
{
    return m_info.value(key);
}

QString LoopbackNode::softwareVersion() const
{
    return Application::version();
}

QString LoopbackNode::hardwareVersion() const
{
    return m_info.value(QStringLiteral("hardware-version")).toString();
}

bool LoopbackNode::hasFlag(QString flag) const
{
    return m_flags.contains(flag);
}

QHostAddress LoopbackNode::address() const
{
    return QHostAddress(QHostAddress::LocalHost);
}

bool LoopbackNode::isLocal() const
{
    return true;
}

bool LoopbackNode::isConnected() const
{
    return true;
}
