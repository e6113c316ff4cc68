/*
 * Keeps the lists of rooms and sources, the master and the tracer, from one of two feeds. In UPnP
 * mode the listener's signals lead to lookups of services and devices, which the node factory
 * turns into nodes; in broadcast mode announcements go to the node factory or set the tracer. The
 * factory's own signals update the same state in both modes, so an id is looked for in a list
 * before it is appended. The master changes only in gotMaster() and onMasterDisconnect(). init()
 * starts the chosen feed and shutdown() deletes it.
 */
#include "Discovery.h"

#include "AnnouncedPort.h"
#include "Broadcast.h"
#include "DiscoveryPrivate.h"
#include "LogQuote.h"
#include "Node.h"
#include "NodeFactory.h"
#include "SSDPListener.h"
#include "Settings.h"
#include "StatusReport.h"
#include "UPnPDevice.h"
#include "UPnPService.h"
#include "UPnPURNs.h"

#include <QDebug>
#include <QNetworkInterface>

namespace {

const int MASTER_SEARCH_INTERVAL_MS = 30000;
const QString PELLOR_DEVICE_TYPE = QStringLiteral("Pellor");
const QString PELLOR_NODE_TYPE = QStringLiteral("pellor");
const QString TRACER_TYPE = QStringLiteral("tracer");
const QString MASTER_FLAG = QStringLiteral("master");
const QString SOURCE_FLAG = QStringLiteral("source");

// Static, so it can be set before init() and holds for every Discovery in the process.
bool s_discoveryNetworkless = false;

QStringList uuidTexts(const QList<QUuid>& ids)
{
    QStringList texts;
    for (const QUuid& id : ids)
        texts.append(id.toString());
    return texts;
}

}

Discovery::Discovery(QObject* parent)
    : QObject(parent)
    , d(new DiscoveryPrivate)
{
    // Registered with the meta-type system so that queued signals can carry these types as
    // arguments.
    qRegisterMetaType<QUuid>("QUuid");
    qRegisterMetaType<QHostAddress>("QHostAddress");
    StatusReport::registerReportable(this);
}

Discovery::~Discovery()
{
    delete d;
}

void Discovery::setNetworkless(bool networkless)
{
    s_discoveryNetworkless = networkless;
}

bool Discovery::init()
{
    NodeFactory* factory = NodeFactory::instance();
    // The unique connections keep a repeated init() from running the slots twice for one signal.
    connect(factory, &NodeFactory::disconnected, this, &Discovery::onNodeDisconnected,
            Qt::UniqueConnection);
    connect(factory, &NodeFactory::foundNode, this, &Discovery::onFoundNode, Qt::UniqueConnection);
    // Must stay below the connects: the factory's signals are the only input in this mode.
    if (s_discoveryNetworkless)
        return true;
    d->masterSearchTimer.setInterval(MASTER_SEARCH_INTERVAL_MS);
    if (Settings::getValue<bool>(Settings::SECTION_NETWORK + Settings::USE_UPNP))
        initUPnP();
    else
        initBroadcast();
    return true;
}

bool Discovery::initBroadcast()
{
    // A repeated init() replaces the old object, and deleting that one also ends its connection to
    // this object.
    delete d->broadcast;
    d->broadcast = new Broadcast;
    connect(d->broadcast, &Broadcast::received, this, &Discovery::onBroadcastReceived);
    // Sent after the connect, so the slot is in place when answers come in.
    d->broadcast->sendQuery();
    return true;
}

bool Discovery::initUPnP()
{
    delete d->listener;
    d->listener = new SSDPListener;
    const int index
        = Settings::getValue<int>(Settings::SECTION_NETWORK + Settings::SSDP_IFACE_INDEX);
    // With a negative index, or one that names no interface, setInterface() is not called and
    // discovery goes on all the same.
    if (index >= 0) {
        const QNetworkInterface iface = QNetworkInterface::interfaceFromIndex(index);
        if (iface.isValid())
            d->listener->setInterface(iface);
        else
            qWarning() << "network interface index:" << index << "not found";
    }
    connect(d->listener, &SSDPListener::servicesChanged, this, &Discovery::onServicesChanged);
    connect(d->listener, &SSDPListener::networkChanged, this, &Discovery::onNetworkChanged);
    connect(d->listener, &SSDPListener::devicesChanged, this, &Discovery::onDevicesChanged);
    d->listener->init();
    NodeFactory::instance()->setSSDPListener(d->listener);
    connect(&d->masterSearchTimer, &QTimer::timeout, this, &Discovery::onNoMasterTimeout,
            Qt::UniqueConnection);
    d->masterSearchTimer.start();
    // Sends the first searches right away. The timer's first one follows 30 seconds later and asks
    // for the master service alone.
    onNetworkChanged();
    return true;
}

void Discovery::shutdown()
{
    if (d->listener) {
        // The listener signals once more as it drops its devices; there is
        // nothing left to look at then.
        disconnect(d->listener, nullptr, this, nullptr);
        d->listener->shutdown();
    }
    delete d->broadcast;
    // Cleared because the destructor of DiscoveryPrivate deletes both pointers again, and because
    // the UPnP slots take a null listener as the sign to do nothing.
    d->broadcast = nullptr;
    delete d->listener;
    d->listener = nullptr;
}

// --- accessors

QSharedPointer<Node> Discovery::master() const
{
    return d->master;
}

bool Discovery::haveMaster() const
{
    return !d->master.isNull();
}

QString Discovery::lastMasterName() const
{
    return d->master ? d->master->name() : d->lastMasterName;
}

QList<QUuid> Discovery::rooms() const
{
    return d->rooms;
}

QList<QUuid> Discovery::sources() const
{
    return d->sources;
}

QSharedPointer<Node> Discovery::localSource() const
{
    NodeFactory* factory = NodeFactory::instance();
    for (const QUuid& id : qAsConst(d->sources)) {
        // An id the factory has no node for is passed over and does not end the search.
        if (!factory->haveNode(id))
            continue;
        const QSharedPointer<Node> node = factory->getNode(id);
        if (node && node->isLocal())
            return node;
    }
    return QSharedPointer<Node>();
}

void Discovery::callOnAllRooms(const QString& method, const QVariantList& params)
{
    NodeFactory* factory = NodeFactory::instance();
    // Loops over a copy, so that a call which leads to a change of d->rooms cannot disturb the
    // iteration.
    const QList<QUuid> rooms = d->rooms;
    for (const QUuid& id : rooms) {
        if (!factory->haveNode(id))
            continue;
        if (const QSharedPointer<Node> node = factory->getNode(id))
            node->call(method, params);
    }
}

QHostAddress Discovery::traceHost() const
{
    return d->tracerAddress;
}

quint16 Discovery::tracePort() const
{
    return d->tracerPort;
}

QVariant Discovery::statusReport()
{
    QVariantMap report;
    report.insert(QStringLiteral("label"), QStringLiteral("Discovery"));
    report.insert(QStringLiteral("hasMaster"), haveMaster());
    // The id is reported only while a master is held, whereas "master-name" below falls back to
    // the one last lost.
    if (d->master)
        report.insert(QStringLiteral("master"), d->master->id().toString());
    report.insert(QStringLiteral("master-name"), lastMasterName());
    report.insert(QStringLiteral("broadcast-started"), d->broadcast && d->broadcast->isStarted());
    report.insert(QStringLiteral("sources"), uuidTexts(d->sources));
    report.insert(QStringLiteral("rooms"), uuidTexts(d->rooms));
    return report;
}

// --- UPnP mode

void Discovery::onNetworkChanged()
{
    if (!d->listener)
        return;
    d->listener->searchURN(UPNP_MASTER_SERVICE_URN);
    d->listener->searchURN(UPNP_SOURCE_SERVICE_URN);
    d->listener->searchURN(UPNP_PELLOR_URN);
}

void Discovery::onNoMasterTimeout()
{
    if (d->listener)
        d->listener->searchURN(UPNP_MASTER_SERVICE_URN);
}

void Discovery::lookForMaster()
{
    if (!d->listener)
        return;
    QList<UPnPService*> services;
    d->listener->findMatchingServices(UPNP_MASTER_SERVICE_URN, services);
    // The first Master service of a player: one offered by a device of
    // another type (a desktop source) is never taken, and must not hide
    // a player's behind it either.
    for (UPnPService* service : qAsConst(services)) {
        UPnPDevice* device = service->parent();
        if (!device || device->urn().type() != PELLOR_DEVICE_TYPE)
            continue;
        // The first player's service ends the search even when the factory gives no node for it;
        // the next change of services starts a new one.
        if (const QSharedPointer<Node> node = NodeFactory::instance()->nodeForUPnPDevice(device))
            gotMaster(node);
        return;
    }
}

void Discovery::onServicesChanged()
{
    if (!d->listener)
        return;
    // Done on each change, since devices that came in after the last walk may have services
    // without a description.
    watchUndescribedServices();
    lookForMaster();
    QList<UPnPService*> services;
    d->listener->findMatchingServices(UPNP_SOURCE_SERVICE_URN, services);
    // Gathers the batch into one signal: three new sources emit sourcesChanged() once, no new one
    // emits nothing. Ids are only added here; they leave in onNodeDisconnected() and
    // handleBroadcastByebye().
    bool added = false;
    for (UPnPService* service : qAsConst(services)) {
        const QSharedPointer<Node> node
            = NodeFactory::instance()->nodeForUPnPDevice(service->parent());
        if (node && !d->sources.contains(node->id())) {
            d->sources.append(node->id());
            added = true;
        }
    }
    if (added)
        emit sourcesChanged();
}

void Discovery::onDevicesChanged()
{
    if (!d->listener)
        return;
    watchUndescribedServices();
    QList<UPnPDevice*> devices;
    d->listener->findMatchingDevices(UPNP_PELLOR_URN, devices);
    bool added = false;
    for (UPnPDevice* device : qAsConst(devices)) {
        const QSharedPointer<Node> node = NodeFactory::instance()->nodeForUPnPDevice(device);
        if (node && !d->rooms.contains(node->id())) {
            d->rooms.append(node->id());
            added = true;
        }
    }
    if (added)
        emit roomsChanged();
}

// A service counts only once its own description is in, and the listener
// says nothing when that happens after the device's: without this a master
// whose descriptions came in that order would not be seen until some other
// device changed.
void Discovery::watchUndescribedServices()
{
    QList<UPnPDevice*> devices;
    for (UPnPDevice* root : d->listener->rootDevices())
        devices.append(root);
    // Walks the device tree without recursion: the device taken from the front puts its embedded
    // devices at the end, until none is left.
    while (!devices.isEmpty()) {
        UPnPDevice* device = devices.takeFirst();
        devices.append(device->embeddedDevices());
        for (UPnPService* service : device->services()) {
            // Later walks meet the same services again; without the unique connection each walk
            // would add one more call of the slot.
            if (!service->hasDescription())
                connect(service, &UPnPService::loadedDescription, this,
                        &Discovery::onServicesChanged, Qt::UniqueConnection);
        }
    }
}

// --- both modes

void Discovery::onFoundNode(QUuid uuid)
{
    NodeFactory* factory = NodeFactory::instance();
    if (!factory->haveNode(uuid))
        return;
    const QSharedPointer<Node> node = factory->getNode(uuid);
    if (!node)
        return;
    // The checks from here on are independent, as one node can be master, source and room at once.
    if (node->hasFlag(MASTER_FLAG))
        gotMaster(node);
    // The held master has lost its flag, so another flagged node is looked for. Because the flag
    // is gone, gotMaster() lets that node through, emitting lostMaster() and then foundMaster().
    // With no other flagged node it gets null and emits lostMaster() alone.
    if (node == d->master && !node->hasFlag(MASTER_FLAG)) {
        QSharedPointer<Node> other;
        const QList<QUuid> ids = factory->getAllNodeIds();
        for (const QUuid& id : ids) {
            const QSharedPointer<Node> candidate = factory->getNode(id);
            if (candidate && candidate->hasFlag(MASTER_FLAG)) {
                other = candidate;
                break;
            }
        }
        if (other)
            qDebug() << "\tbut we have another master:" << other->name();
        gotMaster(other);
    }
    if (node->hasFlag(SOURCE_FLAG) && !d->sources.contains(uuid)) {
        d->sources.append(uuid);
        emit sourcesChanged();
    }
    if (node->type() == PELLOR_NODE_TYPE && !d->rooms.contains(uuid)) {
        d->rooms.append(uuid);
        emit roomsChanged();
        emit foundPellor();
    }
}

// Takes node as the master, or drops the master when node is null. A held master wins while it has
// its flag: with A held and flagged, B is only reported as a duplicate and A stays; once A's flag
// is gone, A is dropped and B taken.
void Discovery::gotMaster(QSharedPointer<Node> node)
{
    // The same node reported again, or null while no master is held, changes nothing and emits
    // nothing.
    if (node == d->master)
        return;
    if (d->master) {
        if (node && d->master->hasFlag(MASTER_FLAG)) {
            qWarning() << "gotMaster:" << node->name() << " with existing master "
                       << d->master->name();
            emit foundDuplicateMaster(node->id());
            return;
        }
        // Saved before the reset, since lastMasterName() falls back to this text once the node is
        // let go.
        d->lastMasterName = d->master->name();
        // onMasterDisconnect() does not check which node signalled, so a former master left
        // connected would take its successor down with it.
        disconnect(d->master.data(), nullptr, this, nullptr);
        // Reset before the signal, so that slots of lostMaster() already see haveMaster() return
        // false.
        d->master.reset();
        emit lostMaster();
    }
    d->master = node;
    if (!node)
        return;
    connect(node.data(), &Node::disconnected, this, &Discovery::onMasterDisconnect);
    d->masterSearchTimer.stop();
    emit foundMaster();
}

void Discovery::onMasterDisconnect()
{
    if (!d->master)
        return;
    d->lastMasterName = d->master->name();
    disconnect(d->master.data(), nullptr, this, nullptr);
    d->master.reset();
    // Takes up the repeated search that gotMaster() stopped. Only initUPnP() connects the timeout
    // to a slot.
    d->masterSearchTimer.start();
    emit lostMaster();
}

// removeAll() returns how many entries went, so a node that is in neither list emits nothing. The
// master is left alone here, as its own disconnected signal leads to onMasterDisconnect().
void Discovery::onNodeDisconnected(QUuid uuid)
{
    if (d->rooms.removeAll(uuid) > 0)
        emit roomsChanged();
    if (d->sources.removeAll(uuid) > 0)
        emit sourcesChanged();
}

// --- broadcast mode

void Discovery::onBroadcastReceived(QVariant data, QHostAddress sender)
{
    QVariantMap map = data.toMap();
    const QHostAddress announced(map.value(QStringLiteral("ip")).toString());
    // The address the datagram came from replaces the announced one. That covers a missing or
    // unreadable "ip" too, which parses to a null address and so differs from the sender.
    if (announced != sender)
        map.insert(QStringLiteral("ip"), sender.toString());

    // A map without "action" is an announcement. The type inside "data" tells a tracer, handled
    // here, from a node, which goes to the node factory.
    if (!map.contains(QStringLiteral("action"))) {
        const QUuid id(map.value(QStringLiteral("uuid")).toString());
        const QVariantMap payload = map.value(QStringLiteral("data")).toMap();
        if (payload.value(QStringLiteral("type")).toString() != TRACER_TYPE) {
            NodeFactory::instance()->receivedNode(map, sender);
            return;
        }
        // A port that is no port names no tracer; cut to 16 bits it would
        // name some other one.
        quint16 port = 0;
        if (!readAnnouncedPort(payload.value(QStringLiteral("port")), &port)) {
            int dropped = 0;
            if (d->unusableWarnings.admit(sender, "ignoring tracer with port", &dropped)) {
                qWarning() << "onBroadcastReceived: ignoring tracer with port:"
                           << LogQuote::bounded(payload.value(QStringLiteral("port")).toString())
                           << DatagramWarnings::Dropped {dropped};
            }
            return;
        }
        if (id != d->tracerId || port != d->tracerPort) {
            // The log goes to the host the announcement came from: an
            // announced "ip" would let any datagram send it to a third host.
            d->tracerAddress = sender;
            d->tracerId = id;
            d->tracerPort = port;
            emit tracerChanged();
        }
        return;
    }

    const QString action = map.value(QStringLiteral("action")).toString();
    // A known action that needs no reaction; returning here keeps it out of the warning below.
    if (action == QLatin1String("query"))
        return;
    if (action == QLatin1String("byebye")) {
        handleBroadcastByebye(map);
        return;
    }
    int dropped = 0;
    if (d->unusableWarnings.admit(sender, "unrecognized action", &dropped)) {
        qWarning() << "onBroadcastReceived"
                   << "unrecognized action:" << LogQuote::bounded(action)
                   << DatagramWarnings::Dropped {dropped};
    }
}

void Discovery::handleBroadcastByebye(const QVariantMap& map)
{
    const QUuid id(map.value(QStringLiteral("uuid")).toString());
    if (d->rooms.removeAll(id) > 0)
        emit roomsChanged();
    if (d->sources.removeAll(id) > 0)
        emit sourcesChanged();
    // Goes through gotMaster() with null, so that the name is kept for lastMasterName() and
    // lostMaster() is emitted.
    if (d->master && d->master->id() == id)
        gotMaster(QSharedPointer<Node>());
}
