/*
 * Keeps one node per UUID and decides which announcements and UPnP devices become nodes.
 * receivedNode() puts an announcement through the blacklist, the registry, the back-off and the
 * node caps before it builds an RPCNode; getNode() answers from the registry and otherwise may
 * start a UPnP search, whose result comes later through foundNode. The private object d holds this
 * state and listens to the nodes, so that a node's disconnected() signal is what takes it out of
 * the registry. Bans, back-off and log limits are measured on one replaceable clock.
 */
#include "NodeFactory.h"

#include "Application.h"
#include "ConnectBackoff.h"
#include "DatagramWarnings.h"
#include "LogQuote.h"
#include "LoopbackNode.h"
#include "RPCNode.h"
#include "Settings.h"
#include "StatusReport.h"
#include "UPnPDevice.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QMap>
#include <QPointer>
#include <QTimer>

namespace {

const qint64 BLACKLIST_SECONDS = 60;
const int SSDP_SEARCH_TIMEOUT_MS = 5000;

// Nodes leave the registry while they are emitting: delete them only when
// control is back in the event loop.
void deleteNodeLater(Node* node)
{
    node->deleteLater();
}

}

// A child of the factory and so deleted with it. Several slots find the node through sender(), so
// they work only when run by a signal, or called from a slot that was.
class NodeFactory::NodeFactoryPrivate : public QObject
{
    Q_OBJECT
public:
    struct BlacklistEntry
    {
        qint64 at; // on the monotonic clock
        QDateTime stamp; // for the status report only
    };

    explicit NodeFactoryPrivate(NodeFactory* factory);

    bool isBlacklisted(const QUuid& id);
    void blacklist(const QUuid& id);
    // Logs (at a bounded rate) why no node is made of an announcement, and
    // keeps its id out for a while.
    void refuse(const QUuid& id, const QVariantMap& announcement, const QHostAddress& sender,
                const char* what, const QString& problem);
    void doUPnPSearch(const QUuid& id);
    QSharedPointer<Node> nodeForUPnPDevice(UPnPDevice* device);
    bool underNodeCap(const QHostAddress& address);
    void registerNode(const QUuid& id, RPCNode* node);

    Q_INVOKABLE QVariant statusReport();

    // This reference keeps a node alive when no caller holds one.
    QMap<QUuid, QSharedPointer<Node>> nodes;
    // Turns null when the listener is deleted; getNode() then starts no searches.
    QPointer<QObject> listener;
    // Ids waiting for their device, all under the one searchTimer.
    QList<QUuid> pendingSearches;
    QTimer searchTimer;
    QMap<QUuid, BlacklistEntry> blacklisted;
    int sweepBlacklistAt = 1024;
    // Returns milliseconds. The back-off and the log limit call it through this member each time,
    // so a clock given to setClock() reaches them too.
    std::function<qint64()> clock;
    QElapsedTimer monotonic;
    ConnectBackoff backoff {[this] { return clock(); }};
    // Announcements no node can be made of: logged at most once a minute
    // per sender, as anyone on the LAN can send them at any rate.
    DatagramWarnings refusedWarnings {[this] { return clock(); }};
    // Reset when a registered node leaves, so that the next overflow is logged again.
    bool capWarned = false;

signals:
    void disconnected(QUuid id);
    void nodeChanged(QUuid id);

public slots:
    void onDisconnected();
    void onNodeChanged();
    void onNodeConnected();
    void onUPnPDevicesChanged();

private slots:
    void onSSDPSearchTimeout();
};

NodeFactory::NodeFactoryPrivate::NodeFactoryPrivate(NodeFactory* factory)
    : QObject(factory)
{
    monotonic.start();
    clock = [this] { return monotonic.elapsed(); };
    searchTimer.setSingleShot(true);
    searchTimer.setInterval(SSDP_SEARCH_TIMEOUT_MS);
    connect(&searchTimer, &QTimer::timeout, this, &NodeFactoryPrivate::onSSDPSearchTimeout);
}

bool NodeFactory::NodeFactoryPrivate::isBlacklisted(const QUuid& id)
{
    auto it = blacklisted.find(id);
    if (it == blacklisted.end())
        return false;
    // A monotonic clock: a change of the wall clock neither lifts nor
    // prolongs a ban.
    const qint64 seconds = (clock() - it->at) / 1000;
    // Whole seconds are compared: 60,999 ms counts as 60 and the ban holds, 61,000 ms counts as 61
    // and lifts it.
    if (seconds <= BLACKLIST_SECONDS)
        return true;
    blacklisted.erase(it);
    return false;
}

void NodeFactory::NodeFactoryPrivate::refuse(const QUuid& id, const QVariantMap& announcement,
                                             const QHostAddress& sender, const char* what,
                                             const QString& problem)
{
    const QVariant ip = announcement.value(QStringLiteral("ip"));
    int dropped = 0;
    // The limit is on the log only: the id is banned below even when nothing is written.
    if (refusedWarnings.admit(sender, what, &dropped)) {
        if (!problem.isEmpty())
            qWarning().noquote() << problem;
        qWarning() << what;
        qWarning() << " == BLACKLISTING:" << id.toString() << LogQuote::bounded(ip.toString())
                   << DatagramWarnings::Dropped {dropped};
    }
    blacklist(id);
}

void NodeFactory::NodeFactoryPrivate::blacklist(const QUuid& id)
{
    // Entries otherwise go only when their id comes again: a stream of
    // unusable announcements with ever new ids would pile them up.
    if (blacklisted.size() >= sweepBlacklistAt) {
        const qint64 now = clock();
        for (auto it = blacklisted.begin(); it != blacklisted.end();) {
            if ((now - it->at) / 1000 > BLACKLIST_SECONDS)
                it = blacklisted.erase(it);
            else
                ++it;
        }
        // Doubling what is left keeps full sweeps rare: with 800 entries still banned the next
        // sweep comes at 1600, with 300 at 1024.
        sweepBlacklistAt = qMax(1024, 2 * blacklisted.size());
    }
    blacklisted.insert(id, BlacklistEntry {clock(), QDateTime::currentDateTime()});
}

bool NodeFactory::NodeFactoryPrivate::underNodeCap(const QHostAddress& address)
{
    const int maxNodes = Settings::getValue<int>(Settings::SECTION_NETWORK + Settings::MAX_NODES);
    const int maxPerAddress
        = Settings::getValue<int>(Settings::SECTION_NETWORK + Settings::MAX_NODES_PER_ADDRESS);
    // Every registered node counts, the loopback included. With a limit of 4 per address, an
    // address with three nodes may get a fourth, but no fifth.
    int sameAddress = 0;
    for (const QSharedPointer<Node>& node : qAsConst(nodes)) {
        if (node->address() == address)
            ++sameAddress;
    }
    if (nodes.size() < maxNodes && sameAddress < maxPerAddress)
        return true;
    // Once per episode: a flood would otherwise flood the log as well.
    if (!capWarned) {
        qWarning() << "NodeFactory::receivedNode: too many nodes (" << nodes.size() << "in all,"
                   << sameAddress << "at" << address.toString()
                   << "), ignoring announcements of new nodes";
        capWarned = true;
    }
    return false;
}

// Takes over a node that was already initialised, so signals emitted during the initialisation are
// not heard here. Nothing is reported either: nodeForUPnPDevice() does that itself, while an
// announced node is reported once it connects or its data changes.
void NodeFactory::NodeFactoryPrivate::registerNode(const QUuid& id, RPCNode* node)
{
    connect(node, &Node::disconnected, this, &NodeFactoryPrivate::onDisconnected);
    connect(node, &Node::dataChanged, this, &NodeFactoryPrivate::onNodeChanged);
    nodes.insert(id, QSharedPointer<Node>(node, deleteNodeLater));
}

void NodeFactory::NodeFactoryPrivate::doUPnPSearch(const QUuid& id)
{
    if (!listener || pendingSearches.contains(id))
        return;
    // Listed before the listener is asked: the call below is direct, so a devicesChanged() emitted
    // inside it already finds the id pending.
    pendingSearches.append(id);
    // Restarts the wait for all pending ids: with one search at 0 s and another at 3 s, both are
    // given up at 8 s.
    searchTimer.start();
    if (!QMetaObject::invokeMethod(listener, "searchUUID", Qt::DirectConnection,
                                   Q_ARG(QString, id.toString(QUuid::WithoutBraces))))
        qWarning() << "NodeFactory::doUPnPSearch: the listener has no searchUUID(QString)";
}

QSharedPointer<Node> NodeFactory::NodeFactoryPrivate::nodeForUPnPDevice(UPnPDevice* device)
{
    if (!device)
        return QSharedPointer<Node>();
    const QUuid id(device->uuid());
    // Comes before the check for our own id, so a registered loopback is returned for this
    // program's own device.
    if (nodes.contains(id))
        return nodes.value(id);
    if (id == Application::id())
        return QSharedPointer<Node>();
    if (!device->hasDescription()) {
        qWarning() << "nodeForUPnPDevice: no description yet for " << device->uuid();
        // Kept pending, so that the next devicesChanged() tries this device again.
        pendingSearches.append(id);
        searchTimer.start();
        return QSharedPointer<Node>();
    }
    // The parent is the factory, not this object: releaseInstance() looks among the factory's
    // children for nodes that are still held elsewhere.
    auto* node = new RPCNode(parent());
    if (!node->initWithDevice(device)) {
        qWarning() << "failed to build Node for UPnPDevice " << device->name();
        delete node;
        return QSharedPointer<Node>();
    }
    registerNode(id, node);
    emit nodeChanged(id);
    // Read from the registry again: if a listener of nodeChanged made the node leave, the caller
    // gets null.
    return nodes.value(id);
}

void NodeFactory::NodeFactoryPrivate::onUPnPDevicesChanged()
{
    // A copy, as the loop changes pendingSearches.
    const QList<QUuid> pending = pendingSearches;
    for (const QUuid& id : pending) {
        UPnPDevice* device = UPnPDevice::findDeviceForUUID(id.toString(QUuid::WithoutBraces));
        if (!device)
            continue;
        // Must precede the call below, which lists the id again when the device has no description
        // yet; removing it afterwards would lose that retry.
        pendingSearches.removeAll(id);
        nodeForUPnPDevice(device);
    }
}

void NodeFactory::NodeFactoryPrivate::onSSDPSearchTimeout()
{
    for (const QUuid& id : qAsConst(pendingSearches))
        qWarning() << "failed to find node via UPnP:" << id.toString();
    // Once forgotten, an id can be searched for again by the next getNode(); doUPnPSearch()
    // ignores ids still listed.
    pendingSearches.clear();
}

void NodeFactory::NodeFactoryPrivate::onNodeChanged()
{
    auto* node = qobject_cast<Node*>(sender());
    if (!node) {
        qWarning() << "NodeFactoryPrivate::onNodeChanged: sender is not a Node";
        return;
    }
    emit nodeChanged(node->id());
}

void NodeFactory::NodeFactoryPrivate::onNodeConnected()
{
    if (auto* node = qobject_cast<RPCNode*>(sender()))
        backoff.connected(node->address(), node->port());
    // A plain call inside this slot, so sender() still gives the node there.
    onNodeChanged();
}

void NodeFactory::NodeFactoryPrivate::onDisconnected()
{
    auto* node = qobject_cast<Node*>(sender());
    if (!node) {
        qWarning() << "NodeFactoryPrivate::onDisconnected: sender is not a Node";
        return;
    }
    const QUuid id = node->id();
    // Only the registered node of that id: an old one still winding down
    // must not take its successor out of the registry.
    if (!nodes.contains(id) || nodes.value(id).data() != node) {
        qWarning() << "NodeFactory::onDisconnected for node not in map:" << id.toString();
        return;
    }
    // A connection refused, or dropped before the node answered, makes the
    // node's next announcements wait before they connect again.
    auto* remote = qobject_cast<RPCNode*>(node);
    // isConnected() would not serve here: an RPCNode clears it before it emits disconnected().
    if (remote && !remote->hasConnected()) {
        const qint64 wait = backoff.refused(remote->address(), remote->port());
        qWarning() << "NodeFactory: no connection to" << remote->address().toString()
                   << remote->port() << "; its announcements wait" << wait << "ms";
    }
    // Emitted before the removal, so that listeners can still look the node up by its id.
    emit disconnected(id);
    nodes.remove(id);
    capWarned = false;
    // Left in place, the device would let the next getNode() build a node for the departed peer
    // from it.
    if (UPnPDevice* device = UPnPDevice::findDeviceForUUID(id.toString(QUuid::WithoutBraces)))
        device->expireAndDeleteNow();
}

// The "blacklist" entry is left out when there are no bans. Lapsed bans may still be listed, as
// they go only when their id is looked up or a sweep runs.
QVariant NodeFactory::NodeFactoryPrivate::statusReport()
{
    QVariantMap report;
    report.insert(QStringLiteral("label"), QStringLiteral("NodeFactory"));
    if (!blacklisted.isEmpty()) {
        QVariantList list;
        for (auto it = blacklisted.constBegin(); it != blacklisted.constEnd(); ++it) {
            QVariantMap entry;
            entry.insert(QStringLiteral("node"), it.key().toString());
            entry.insert(QStringLiteral("expiry"), it->stamp.toString());
            list.append(entry);
        }
        report.insert(QStringLiteral("blacklist"), list);
    }
    return report;
}

// --- NodeFactory

namespace {
NodeFactory* processFactory = nullptr;
}

// Made on first use and without a lock, so the first call must not race another. A call after
// releaseInstance() makes a new factory.
NodeFactory* NodeFactory::instance()
{
    if (!processFactory)
        processFactory = new NodeFactory;
    return processFactory;
}

void NodeFactory::releaseInstance()
{
    NodeFactory* factory = processFactory;
    processFactory = nullptr;
    if (!factory)
        return;
    // Every remote node reads its connection on a thread of its own: the
    // connections end and their threads are joined here, before the exit
    // frees what they use.
    for (const QUuid& id : factory->getAllNodeIds())
        factory->disconnectFromNode(id);
    // Nodes that left the registry only have their deletion posted. It is carried out here, as no
    // event loop need run after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A node someone still holds is theirs now: their last pointer deletes it.
    for (Node* node : factory->findChildren<Node*>(QString(), Qt::FindDirectChildrenOnly))
        node->setParent(nullptr);
    delete factory;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

NodeFactory::NodeFactory(QObject* parent)
    : QObject(parent)
    , d(new NodeFactoryPrivate(this))
{
    // Qt needs the type registered to carry a QUuid through queued connections.
    qRegisterMetaType<QUuid>("QUuid");
    connect(d, &NodeFactoryPrivate::disconnected, this, &NodeFactory::disconnected);
    // Every later change of a node arrives as foundNode too, so receivers must accept the same id
    // repeatedly.
    connect(d, &NodeFactoryPrivate::nodeChanged, this, &NodeFactory::foundNode);
    StatusReport::registerReportable(d);
}

NodeFactory::~NodeFactory()
{
    // The nodes' signals must not reach a factory that is going away.
    for (const QSharedPointer<Node>& node : qAsConst(d->nodes))
        QObject::disconnect(node.data(), nullptr, d, nullptr);
    d->nodes.clear();
}

void NodeFactory::setClock(std::function<qint64()> clock)
{
    // Bans already noted keep times of the former clock, so a replacement belongs before the first
    // announcement. An empty function would throw when called.
    d->clock = std::move(clock);
}

// Does not wait: null can mean that a search has just begun, and foundNode then tells when the
// node is there.
QSharedPointer<Node> NodeFactory::getNode(const QUuid& id) const
{
    if (id.isNull())
        return QSharedPointer<Node>();
    // Comes before the blacklist check: a registered node stays reachable even while its id is
    // banned for a bad announcement.
    if (d->nodes.contains(id))
        return d->nodes.value(id);
    if (d->isBlacklisted(id))
        return QSharedPointer<Node>();
    if (!d->listener) {
        qWarning() << "NodeFactory::getNode: (without SSDP) failed to find a node for id:"
                   << id.toString();
        return QSharedPointer<Node>();
    }
    if (UPnPDevice* device = UPnPDevice::findDeviceForUUID(id.toString(QUuid::WithoutBraces))) {
        qWarning() << "No node for" << id.toString() << ", but found in the UPnP device map!";
        return d->nodeForUPnPDevice(device);
    }
    d->doUPnPSearch(id);
    qWarning() << "NodeFactory::getNode: failed to find a node for id:" << id.toString();
    return QSharedPointer<Node>();
}

bool NodeFactory::haveNode(const QUuid& id) const
{
    // Unlike getNode(), this never starts a search.
    return d->nodes.contains(id);
}

QList<QUuid> NodeFactory::getAllNodeIds() const
{
    return d->nodes.keys();
}

QSharedPointer<Node> NodeFactory::nodeForHost(const QHostAddress& host) const
{
    // The map is ordered by UUID, so of several nodes at one address the one with the lowest UUID
    // is returned.
    for (const QSharedPointer<Node>& node : qAsConst(d->nodes)) {
        if (node->address() == host)
            return node;
    }
    return QSharedPointer<Node>();
}

void NodeFactory::disconnectFromNode(const QUuid& id)
{
    // This reference keeps the node alive through disconnect(), during which the registry drops
    // its own.
    const QSharedPointer<Node> node = d->nodes.value(id);
    if (node)
        node->disconnect();
}

void NodeFactory::receivedNode(QVariantMap announcement, QHostAddress sender)
{
    const QUuid id(announcement.value(QStringLiteral("uuid")).toString());
    if (id.isNull())
        return;
    // Also silences announcements for a node that is already registered, until the ban ends.
    if (d->isBlacklisted(id))
        return;
    if (d->nodes.contains(id)) {
        // Null for a node of another type, such as the loopback under this program's own id: its
        // announcements end here without effect.
        auto* node = qobject_cast<RPCNode*>(d->nodes.value(id).data());
        QString problem;
        // A refusal bans the id but leaves the node registered. The problem text stays empty when
        // the data was usable and only the connection could not be started.
        if (node && !node->heardBroadcast(announcement, &problem))
            d->refuse(id, announcement, sender, "node rejected broadcast data", problem);
        return;
    }
    const QHostAddress address(announcement.value(QStringLiteral("ip")).toString());
    // Asked before a node is built, since initFromBroadcast() starts connecting at once.
    if (!d->backoff.mayConnect(address, RPCNode::portFor(announcement)))
        return;
    if (!d->underNodeCap(address))
        return;
    auto* node = new RPCNode(this);
    // Connected before the initialisation, which starts the connection; the other signals follow
    // in registerNode().
    connect(node, &Node::connected, d, &NodeFactoryPrivate::onNodeConnected);
    QString problem;
    if (!node->initFromBroadcast(announcement, &problem)) {
        d->refuse(id, announcement, sender, "failed to build Node for broadcast data", problem);
        // Never registered, so no one else holds it and it can be deleted directly.
        delete node;
        return;
    }
    d->registerNode(id, node);
}

QSharedPointer<Node> NodeFactory::nodeForUPnPDevice(UPnPDevice* device)
{
    return d->nodeForUPnPDevice(device);
}

QSharedPointer<Node> NodeFactory::addLoopback(QString name, JSONRPCServer* server)
{
    const QSharedPointer<Node> node(new LoopbackNode(name, server));
    // Being under our own id, it also stops our own broadcasts from making a remote node. Its
    // signals are not connected and foundNode is not emitted.
    d->nodes.insert(Application::id(), node);
    return node;
}

void NodeFactory::addNode(const QSharedPointer<Node>& node)
{
    if (!node)
        return;
    // Unique connections let the same node be added twice without its signals being handled twice.
    connect(node.data(), &Node::disconnected, d, &NodeFactoryPrivate::onDisconnected,
            Qt::UniqueConnection);
    connect(node.data(), &Node::dataChanged, d, &NodeFactoryPrivate::onNodeChanged,
            Qt::UniqueConnection);
    // Replaces a node already known by this id; onDisconnected() then ignores the old one's
    // signal.
    d->nodes.insert(node->id(), node);
    emit foundNode(node->id());
}

void NodeFactory::setSSDPListener(QObject* listener)
{
    // Without this, a replaced listener would go on triggering lookups, and one set twice would
    // trigger each of them twice.
    if (d->listener)
        QObject::disconnect(d->listener, nullptr, d, nullptr);
    d->listener = listener;
    // Connected by name, as the listener is known only as a QObject; a missing signal shows up
    // only at run time, as a Qt warning.
    if (listener)
        connect(listener, SIGNAL(devicesChanged()), d, SLOT(onUPnPDevicesChanged()));
}

#include "NodeFactory.moc"
