#include "RPCNode.h"

#include "AnnouncedPort.h"
#include "Application.h"
#include "DeviceText.h"
#include "JSONRPCClient.h"
#include "LogQuote.h"
#include "Settings.h"
#include "StringUtils.h"
#include "UPnPDevice.h"
#include "UPnPURN.h"

#include <QDebug>
#include <QMutexLocker>
#include <QNetworkInterface>
#include <QUrl>

namespace {

// The last revision of the player software that knows only "heartbeat".
const int LAST_PLAIN_HEARTBEAT_REVISION = 15471;
const int MAX_MISSED_HEARTBEATS = 4;
// How many beats in a row an answer still coming in excuses: a 64 MiB
// answer reaches a loaded machine in about two minutes; a peer that sends
// a message a byte at a time for longer is dropped like a silent one.
const int MAX_EXCUSED_HEARTBEATS = 75;
const int CONNECT_TIMEOUT_MS = 20000;
// Other hosts announcing a node's id are remembered up to this many; the
// addresses a node left, up to LEFT_ADDRESSES.
const int OTHER_ADDRESSES = 8;
const int LEFT_ADDRESSES = 64;

// Says what is wrong with an announcement: in the log, or in *problem when
// the caller logs it.
template<typename T>
void refuseAnnouncement(QString* problem, const char* what, const char* missing, const T& value)
{
    if (!problem) {
        qWarning() << what << missing << LogQuote::of(value);
        return;
    }
    problem->clear();
    QDebug(problem) << what << missing << LogQuote::of(value);
    *problem = problem->trimmed();
}

// Whether the announcement names the peer's address and id; when it does
// not, says so after `what`.
bool namesAddressAndId(const QVariantMap& announcement, const char* what, QString* problem)
{
    if (announcement.contains(QStringLiteral("ip"))
        && announcement.contains(QStringLiteral("uuid")))
        return true;
    refuseAnnouncement(problem, what, "missing data:", announcement);
    return false;
}

// Whether the ports the announcement names, if it names any, are ports;
// when one is not, says so after `what`.
bool namesUsablePorts(const QVariantMap& announcement, const char* what, QString* problem)
{
    quint16 port = 0;
    const QVariant rpc = announcement.value(QStringLiteral("port"));
    if (announcement.contains(QStringLiteral("port")) && !readAnnouncedPort(rpc, &port)) {
        refuseAnnouncement(problem, what, "unusable port:", rpc);
        return false;
    }
    const QVariantMap data = announcement.value(QStringLiteral("data")).toMap();
    const QVariant http = data.value(QStringLiteral("http-port"));
    if (data.contains(QStringLiteral("http-port")) && !readAnnouncedPort(http, &port)) {
        refuseAnnouncement(problem, what, "unusable http-port:", http);
        return false;
    }
    return true;
}

}

RPCNode::RPCNode(QObject* parent)
    : Node(parent)
    , m_port(portFor(QVariantMap()))
{
    qRegisterMetaType<JSONRPC::Error>("JSONRPC::Error");
    m_heartbeatTimer.setObjectName(QStringLiteral("RPC-heartbeat"));
    m_heartbeatTimer.setSingleShot(false);
    m_heartbeatTimer.setInterval(
        Settings::getValue<int>(Settings::SECTION_NETWORK + Settings::HEARTBEAT_TIME));
    connect(&m_heartbeatTimer, &QTimer::timeout, this, &RPCNode::doHeartbeat);

    m_connectTimer.setObjectName(QStringLiteral("RPC connect timeout"));
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, &RPCNode::onConnectTimeout);
}

RPCNode::~RPCNode() = default;

// --- announcements

quint16 RPCNode::portFor(const QVariantMap& announcement)
{
    if (announcement.contains(QStringLiteral("port"))) {
        quint16 port = 0;
        readAnnouncedPort(announcement.value(QStringLiteral("port")), &port);
        return port;
    }
    return quint16(Settings::getValue<int>(Settings::SECTION_NETWORK + Settings::CONTROL_PORT));
}

bool RPCNode::initFromBroadcast(const QVariantMap& announcement, QString* problem)
{
    if (!namesAddressAndId(announcement, "initFromBroadcast:", problem)
        || !namesUsablePorts(announcement, "initFromBroadcast:", problem))
        return false;
    m_uuid = QUuid(announcement.value(QStringLiteral("uuid")).toString());
    const QVariantMap data = announcement.value(QStringLiteral("data")).toMap();
    if (!data.contains(QStringLiteral("type"))) {
        refuseAnnouncement(problem, "initFromBroadcast:", "missing payload data:", data);
        return false;
    }
    m_type = data.value(QStringLiteral("type")).toString();
    return heardBroadcast(announcement, problem);
}

bool RPCNode::heardBroadcast(const QVariantMap& announcement, QString* problem)
{
    if (!namesAddressAndId(announcement, "heardBroadcast:", problem))
        return false;
    // Cut to 16 bits, a port out of range names another one: such an
    // announcement is as broken as one without an address.
    if (!namesUsablePorts(announcement, "heardBroadcast:", problem))
        return false;
    const QHostAddress address(announcement.value(QStringLiteral("ip")).toString());
    const quint16 port
        = announcement.contains(QStringLiteral("port")) ? portFor(announcement) : m_port;
    // While there is a connection the node is the peer at its other end:
    // another host announcing this node's id (a player's settings copied to
    // another, or on purpose) neither moves the address that callers reach
    // it at (the master's database is fetched from it) away from the peer
    // its calls go to, nor changes its flags. Once the connection is gone,
    // the next announcement names where to connect.
    if (m_client && (address != m_address || port != m_port)) {
        heardFromOtherAddress(address, port);
        return true;
    }
    if (!m_client) {
        m_address = address;
        m_port = port;
    }
    setBroadcastData(announcement.value(QStringLiteral("data")).toMap());
    if (m_client)
        return true;
    return startRPC();
}

void RPCNode::setBroadcastData(const QVariantMap& data)
{
    const QSet<QString> flags = stringSetFromVariant(data.value(QStringLiteral("flags")));
    if (flags == m_flags)
        return;
    if (data.contains(QStringLiteral("http-port")))
        readAnnouncedPort(data.value(QStringLiteral("http-port")), &m_httpPort);
    m_flags = flags;
    emit dataChanged();
}

bool RPCNode::initWithDevice(UPnPDevice* device)
{
    if (!device)
        return false;
    // An embedded device has no description URL of its own: its root's is
    // the one it came in, and names the host to call.
    QUrl location = device->location();
    if (location.isEmpty())
        location = device->root()->location();
    m_address = QHostAddress(location.host());
    m_uuid = QUuid(device->uuid());
    m_type = device->urn().type();
    connect(device, &UPnPDevice::willBeDeleted, this, &RPCNode::onDeviceDeleted);
    return startRPC();
}

void RPCNode::onDeviceDeleted()
{
    qWarning() << "onDeviceDeleted"
               << "\nRPCNode:" << name() << " saw UPnP device go away";
    qWarning() << "onDeviceDeleted"
               << "NOT doing RPC disconnection here, since it's not desired.";
}

void RPCNode::heardFromOtherAddress(const QHostAddress& address, quint16 port)
{
    if (m_leftAddresses.contains(address))
        return;
    for (OtherAddress& other : m_otherAddresses) {
        if (other.address == address) {
            other.port = port;
            return;
        }
    }
    // Bounded: anyone on the LAN can announce any id from many addresses.
    if (m_otherAddresses.size() >= OTHER_ADDRESSES)
        return;
    m_otherAddresses.append(OtherAddress {address, port});
    qWarning() << "RPCNode:" << m_uuid.toString() << "is reached at" << m_address.toString()
               << m_port << "; the same id announced by" << address.toString() << port
               << "is not taken";
}

bool RPCNode::tryOtherAddress()
{
    if (m_otherAddresses.isEmpty())
        return false;
    const OtherAddress next = m_otherAddresses.takeFirst();
    // The caller says why it leaves this address.
    qWarning().noquote()
        << QStringLiteral("RPCNode: \"%1\" at %2 %3 left for %4 %5, which announced %6 as well")
               .arg(name(), m_address.toString())
               .arg(m_port)
               .arg(next.address.toString())
               .arg(next.port)
               .arg(m_uuid.toString());
    if (m_leftAddresses.size() >= LEFT_ADDRESSES)
        m_leftAddresses.removeFirst();
    m_leftAddresses.append(m_address);
    m_heartbeatTimer.stop();
    m_connectTimer.stop();
    m_connected = false;
    // A refusal at the new address counts as one for the node factory.
    m_hasConnected = false;
    m_nodeInfoCallId = 0;
    dropClient();
    m_address = next.address;
    m_port = next.port;
    // The caller may be one that goes with the node's disconnection: it
    // hears of a failure only once the control is back in the event loop.
    if (!startRPC())
        QMetaObject::invokeMethod(this, &RPCNode::onDisconnected, Qt::QueuedConnection);
    return true;
}

// --- connecting

bool RPCNode::startRPC()
{
    if (m_client)
        return true;
    m_client = new JSONRPCClient(this);
    connect(m_client, &JSONRPCClient::connected, this, &RPCNode::onConnected);
    m_excusedHeartbeats = 0;
    m_connectTimer.start(CONNECT_TIMEOUT_MS);
    if (!m_client->connectToServerAsync(m_address, m_port)) {
        qWarning() << "RPCNode: failed to connect to " << m_address << m_port;
        m_connectTimer.stop();
        delete m_client;
        m_client = nullptr;
        m_connected = false;
        return false;
    }
    connect(m_client, &JSONRPCClient::result, this, &RPCNode::onResult);
    connect(m_client, &JSONRPCClient::disconnected, this, &RPCNode::onDisconnected);
    connect(m_client, &JSONRPCClient::error, this, &RPCNode::onError);
    // Only the two node-layer notifications reach the node itself: were the
    // node a subscriber, a peer could run any of its slots by name.
    connect(m_client, &JSONRPCClient::notify, this, &RPCNode::onNotify);
    return true;
}

void RPCNode::onConnected()
{
    if (!m_client)
        return;
    m_nodeInfoCallId = m_client->call(QStringLiteral("nodeInfo"), QVariantList());
}

void RPCNode::gotNodeInfo(const QVariant& value)
{
    m_connectTimer.stop();
    m_connected = true;
    m_hasConnected = true;
    m_info = DeviceText::names(value.toMap());
    m_heartbeatCallId = 0;
    m_missedHeartbeats = 0;
    m_excusedHeartbeats = 0;
    m_nodeInfoCallId = 0;
    m_heartbeatTimer.start();
    for (QObject* subscriber : qAsConst(m_subscribers))
        m_client->addSubscriber(subscriber);
    emit connected();
}

void RPCNode::onConnectTimeout()
{
    // The first answer ("nodeInfo") may be long and still coming in on a
    // loaded machine: the wait goes on a beat at a time, as long as it may
    // for any answer.
    if (m_client && m_client->answerComingIn() && m_excusedHeartbeats < MAX_EXCUSED_HEARTBEATS) {
        ++m_excusedHeartbeats;
        m_connectTimer.start(m_heartbeatTimer.interval());
        return;
    }
    qWarning() << "RPC connection timeout, connecting to" << m_address << m_port;
    m_connected = false;
    m_nodeInfoCallId = 0;
    dropClient();
    emit disconnected();
}

void RPCNode::dropClient()
{
    if (m_client) {
        // Answers still queued from the old connection must not reach this
        // node: their ids are reused by the next connection.
        QObject::disconnect(m_client, nullptr, this, nullptr);
        // Nor do its notifications reach the subscribers: they may be gone
        // by then (released as the node disconnected, when it no longer
        // unsubscribes them from this connection) or subscribed to another.
        m_client->removeAllSubscribers();
        m_client->deleteLater();
        m_client = nullptr;
    }
    m_heartbeatCallId = 0;
    // A callback waiting on a lost connection can never be answered; kept,
    // it would receive the answer to a later call that reuses its id.
    QMutexLocker locker(&m_mutex);
    m_callbacks.clear();
}

// --- heartbeats

void RPCNode::doHeartbeat()
{
    if (m_missedHeartbeats > MAX_MISSED_HEARTBEATS) {
        qWarning() << "doHeartbeat"
                   << "RPCNode:" << name() << "has missed too many heartbeats, will disconenct";
        onDisconnected();
        return;
    }
    // The peer answers in order: behind a long answer still coming in (a
    // list of a million messages can take a loaded machine a minute to read),
    // the answer to the heartbeat cannot come sooner. A peer that is
    // sending is alive; one that stops, or sends nothing, counts its
    // misses as ever. Asked at every beat, so that it covers one interval.
    const bool answerComingIn = m_client && m_client->answerComingIn();
    const bool excused = m_heartbeatCallId != 0 && answerComingIn && m_excusedHeartbeats < MAX_EXCUSED_HEARTBEATS;
    if (excused)
        ++m_excusedHeartbeats;
    if (m_heartbeatCallId != 0 && !excused) {
        ++m_missedHeartbeats;
        qWarning() << "doHeartbeat"
                   << "RPCNode:" << name() << "missed heartbeat:" << m_heartbeatCallId;
    }
    if (!m_client)
        return;
    const QStringList parts = softwareVersion().split(QLatin1Char('.'));
    bool ok = false;
    const int revision = parts.size() == 3 ? parts.at(2).toInt(&ok, 10) : 0;
    if (ok && revision > LAST_PLAIN_HEARTBEAT_REVISION) {
        m_heartbeatCallId = m_client->call(QStringLiteral("heartbeatFrom"),
                                           QVariantList {Application::id().toString()});
    } else {
        m_heartbeatCallId = m_client->call(QStringLiteral("heartbeat"), QVariantList());
    }
}

// --- answers

void RPCNode::onResult(quint16 cid, QVariant value)
{
    if (cid != 0 && cid == m_heartbeatCallId) {
        m_heartbeatCallId = 0;
        m_missedHeartbeats = 0;
        m_excusedHeartbeats = 0;
        return;
    }
    if (cid != 0 && cid == m_nodeInfoCallId) {
        gotNodeInfo(value);
        m_nodeInfoCallId = 0;
        return;
    }
    CallbackData callback;
    {
        QMutexLocker locker(&m_mutex);
        if (!m_callbacks.contains(cid))
            return;
        callback = m_callbacks.take(cid);
    }
    if (!callback.receiver) {
        qWarning() << "onResult"
                   << "RPCNode::onResult: callback object is NULL, abandoning";
        return;
    }
    if (!invokeCallback(callback.receiver, callback.slot, callback.userData, value))
        qWarning() << "failed to invoke:" << callback.slot << " on " << callback.receiver.data();
}

void RPCNode::onError(quint16 cid, JSONRPC::Error error)
{
    {
        // The call is over: its id may come round again.
        QMutexLocker locker(&m_mutex);
        m_callbacks.remove(cid);
    }
    emit Node::error(cid, error);
}

void RPCNode::onNotify(QString method, QVariantList args)
{
    if (method == QLatin1String("nodeInfoChanged") && args.size() == 1)
        nodeInfoChanged(args.at(0).toMap());
    else if (method == QLatin1String("nodeRenamed") && args.size() == 1)
        nodeRenamed(args.at(0).toString());
}

// --- calls

void RPCNode::call(const QString& method, const QVariantList& params)
{
    if (!m_client) {
        qWarning() << "Node::call: tried to call method '" << method << "' without a valid RPC";
        return;
    }
    m_client->call(method, params);
}

QVariant RPCNode::synchronousCall(const QString& method, const QVariantList& params)
{
    if (!m_client) {
        qWarning() << "Node::call: tried to call method '" << method << "' without a valid RPC";
        return QVariant();
    }
    return m_client->synchronousCall(method, params);
}

void RPCNode::callWithCallback(const QString& method, const QVariantList& params, QObject* receiver,
                               const char* slot, QVariant userData)
{
    if (!m_client) {
        qWarning() << "Node::callWithCallback: tried to call method '" << method
                   << "'without a valid RPC";
        return;
    }
    QMutexLocker locker(&m_mutex);
    const quint16 cid = m_client->call(method, params);
    // Id 0: nothing was sent, so nothing will answer.
    if (cid == 0)
        return;
    m_callbacks.insert(cid, CallbackData {QPointer<QObject>(receiver), slot, userData});
}

int RPCNode::pendingCallbacks() const
{
    QMutexLocker locker(&m_mutex);
    return m_callbacks.size();
}

// --- subscribers

void RPCNode::addSubscriber(QObject* subscriber)
{
    if (!subscriber || m_subscribers.contains(subscriber))
        return;
    connect(subscriber, &QObject::destroyed, this, &RPCNode::onSubscriberDestroyed);
    m_subscribers.append(subscriber);
    // A connection still waiting for its node information takes every
    // subscriber when it arrives; subscribing now as well would deliver
    // each notification twice.
    if (m_client && m_connected)
        m_client->addSubscriber(subscriber);
}

void RPCNode::removeSubscriber(QObject* subscriber)
{
    if (!m_subscribers.removeOne(subscriber))
        return;
    QObject::disconnect(subscriber, &QObject::destroyed, this, &RPCNode::onSubscriberDestroyed);
    if (m_client && m_connected)
        m_client->removeSubscriber(subscriber);
}

void RPCNode::onSubscriberDestroyed()
{
    removeSubscriber(sender());
}

// --- notifications from the peer

void RPCNode::nodeInfoChanged(QVariantMap info)
{
    if (info.value(QStringLiteral("id")).toString() != m_uuid.toString())
        return;
    m_info = DeviceText::names(info);
    emit infoChanged();
}

void RPCNode::nodeRenamed(QString id)
{
    if (id != m_uuid.toString())
        return;
    const QVariant newName = timedSynchronousCall("RPCNode::nodeRenamed:", QStringLiteral("name"));
    // A call that failed or timed out says nothing about the new name: keep
    // the one we know rather than blank it.
    if (newName.isValid())
        m_info.insert(QStringLiteral("name"), DeviceText::name(newName.toString()));
    emit renamed();
    emit dataChanged();
}

// --- disconnection

void RPCNode::onDisconnected()
{
    m_heartbeatTimer.stop();
    m_connectTimer.stop();
    m_connected = false;
    m_nodeInfoCallId = 0;
    emit disconnected();
    dropClient();
}

void RPCNode::disconnect()
{
    onDisconnected();
}

// --- accessors

QString RPCNode::name() const
{
    return m_info.value(QStringLiteral("name")).toString();
}

QUuid RPCNode::id() const
{
    return m_uuid;
}

QString RPCNode::type() const
{
    return m_type;
}

quint16 RPCNode::httpPort() const
{
    return m_httpPort;
}

QVariant RPCNode::infoData(QString key) const
{
    return m_info.value(key);
}

QString RPCNode::softwareVersion() const
{
    return m_info.value(QStringLiteral("version")).toString();
}

QString RPCNode::hardwareVersion() const
{
    return m_info.value(QStringLiteral("hardware-version")).toString();
}

bool RPCNode::hasFlag(QString flag) const
{
    return m_flags.contains(flag);
}

QHostAddress RPCNode::address() const
{
    return m_address;
}

bool RPCNode::isLocal() const
{
    if (m_address.isNull())
        return false;
    return QNetworkInterface::allAddresses().contains(m_address);
}

bool RPCNode::isConnected() const
{
    return m_connected;
}
