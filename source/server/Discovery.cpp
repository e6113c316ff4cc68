/*
 * Announces this node on the network, finds other nodes and settles which one is master. init()
 * picks one of two ways to listen, UPnP or broadcast datagrams; both lead a node that calls itself
 * master to gotMaster(). The election only emits signals: the role itself changes when the owner
 * calls becomeMaster(), stopBeingMaster() or becomeSlave(). weAreMaster and master hold the
 * outcome, and each role change renews the broadcast announcement. The map of sources is filled
 * from broadcasts and guarded by sourceLock.
 */
#include "Discovery.h"

#include "Application.h"
#include "Broadcast.h"
#include "DiscoveryPrivate.h"
#include "HTTPServer.h"
#include "LogQuote.h"
#include "Node.h"
#include "NodeFactory.h"
#include "Settings.h"
#include "SSDPAdvertise.h"
#include "StatusReport.h"
#include "UPnPDeviceProvider.h"
#include "UPnPServiceImplementation.h"

#include "upnp/SSDPListener.h"
#include "upnp/UPnPDevice.h"
#include "upnp/UPnPService.h"
#include "upnp/UPnPURNs.h"

#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSet>

#include <cmath>
#include <functional>

// The device description and service descriptions live in the library.
static void initDeviceResources()
{
    // Q_INIT_RESOURCE can't be used inside a namespace, so this function stands apart from the
    // anonymous one below.
    Q_INIT_RESOURCE(upnp);
}

namespace {

const char MASTER_FLAG[] = "master";
const char SOURCE_FLAG[] = "source";
const char TRACER_TYPE[] = "tracer";
const int ELECTION_BASE_MS = 8000;
const int ELECTION_SPREAD_MS = 4000;

QSharedPointer<Node> findMasterInFactory()
{
    NodeFactory* factory = NodeFactory::instance();
    const QList<QUuid> ids = factory->getAllNodeIds();
    for (const QUuid& id : ids) {
        // Our own node may carry the master flag too, but the search is for another master.
        if (id == Application::id())
            continue;
        const QSharedPointer<Node> node = factory->getNode(id);
        if (node && node->hasFlag(QString::fromLatin1(MASTER_FLAG)))
            return node;
    }
    return QSharedPointer<Node>();
}

// The announced flags: the text members of a list; anything else has none.
QSet<QString> flagsOf(const QVariant& value)
{
    QSet<QString> flags;
    // A single text is refused as well: QVariant would otherwise have to guess how to make a list
    // of it.
    if (value.type() != QVariant::List && value.type() != QVariant::StringList)
        return flags;
    for (const QVariant& flag : value.toList()) {
        if (flag.type() == QVariant::String)
            flags.insert(flag.toString());
    }
    return flags;
}

// A port is a whole number from 1 to 65535; as 16 bits, 70000 would name
// port 4464 and send the log somewhere else entirely.
bool portOf(const QVariant& value, quint16* port)
{
    // Only number types count, so a port sent as the text "5000" is refused.
    switch (int(value.type())) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double: {
        const double number = value.toDouble();
        // Checked as a double, before the cast can wrap: 5000 passes, while 5000.5, 0 and 65536
        // fail, and so does NaN, which differs from itself.
        if (std::floor(number) != number || number < 1 || number > 65535)
            return false;
        *port = quint16(number);
        return true;
    }
    default:
        return false;
    }
}

// Loads a service description resource into the service.
bool loadServiceDescription(UPnPService* service, const QString& resource)
{
    QFile file(resource);
    QDomDocument document;
    // The second argument turns namespace processing on, so elements are known by local name and
    // namespace.
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file, true)) {
        qWarning() << "Discovery: unreadable service description" << resource;
        return false;
    }
    service->parseServiceDescription(document);
    return true;
}

}

Discovery::Discovery()
    : DiscoveryPart(nullptr)
    , d(new DiscoveryPrivate)
{
    // Queued signals need their argument types registered by name; a QUuid or QHostAddress could
    // not be delivered across threads otherwise.
    qRegisterMetaType<QUuid>("QUuid");
    qRegisterMetaType<QHostAddress>("QHostAddress");
    initDeviceResources();
    StatusReport::registerReportable(this);
}

Discovery::~Discovery()
{
    // A started endpoint says byebye as it goes.
    delete d->broadcast;
    releaseUPnP();
    delete d;
}

// Takes the UPnP side down in order of dependence: advertiser, listener, published services,
// provider, device. Each pointer is set to null afterwards, so it can run on a half-built setup
// and run twice; initUPnP(), shutdown() and the destructor all rely on that.
void Discovery::releaseUPnP()
{
    if (d->ssdpListener) {
        // Before the shutdown, so that no signal of the listener reaches this object while its
        // parts are being freed.
        QObject::disconnect(d->ssdpListener, nullptr, this, nullptr);
        d->ssdpListener->shutdown();
    }
    // The advertiser says byebye for the device, which must still be there.
    delete d->ssdpAdvertiser;
    d->ssdpAdvertiser = nullptr;
    delete d->ssdpListener;
    d->ssdpListener = nullptr;
    if (d->deviceProvider) {
        // The provider lets go of each implementation before qDeleteAll frees them.
        for (UPnPServiceImplementation* implementation : d->deviceProvider->publishedServices())
            d->deviceProvider->unpublishService(implementation);
    }
    qDeleteAll(d->implementations);
    d->implementations.clear();
    delete d->deviceProvider;
    d->deviceProvider = nullptr;
    // A service out of the device is not freed with it.
    if (d->masterService && d->device && !d->device->services().contains(d->masterService))
        delete d->masterService;
    d->masterService = nullptr;
    delete d->device;
    d->device = nullptr;
}

// --- configuration

void Discovery::setAdvertisementType(const QString& type)
{
    // The provider's path was built from the old type in initUPnP() and stays; only the broadcast
    // announcement takes the new one.
    if (d->ssdpAdvertiser)
        qWarning() << "setAdvertisementType too late, SSDPAdvertise exists!";
    d->advertisementType = type;
    updateBroadcastPayload();
}

QString Discovery::advertisementType() const
{
    return d->advertisementType;
}

void Discovery::setAdvertisementName(const QString& name)
{
    d->advertisementName = name;
    // The device is renamed while it is withdrawn, then announced afresh. Before initUPnP() the
    // name is only stored, and initUPnP() gives it to the device.
    if (d->ssdpAdvertiser && d->deviceProvider) {
        d->ssdpAdvertiser->removeRoot(d->deviceProvider);
        d->device->setName(name);
        d->ssdpAdvertiser->addRoot(d->deviceProvider);
    }
}

QString Discovery::advertisementName() const
{
    return d->advertisementName;
}

void Discovery::setFlags(const QStringList& flags)
{
    d->flags = flags;
    updateBroadcastPayload();
}

void Discovery::setRPCPort(quint16 port)
{
    // Kept as well as passed on: init() hands the stored port to the endpoint it creates, so the
    // port may be set before or after init().
    d->rpcPort = port;
    if (d->broadcast)
        d->broadcast->setRPCPort(port);
}

void Discovery::setHTTPServer(HTTPServer* server)
{
    // Needed before init() when UPnP is on, since initUPnP() fails without a server. With
    // broadcasts, its port is announced if it is there.
    d->httpServer = server;
}

void Discovery::setHoldMasterElection(bool hold)
{
    d->holdElection = hold;
}

void Discovery::setCanBeMaster(bool canBeMaster)
{
    if (canBeMaster == d->canBeMaster)
        return;
    d->canBeMaster = canBeMaster;
    // Only a signal: weAreMaster stays set until stopBeingMaster() or becomeSlave() is called.
    if (!canBeMaster && d->weAreMaster) {
        qWarning() << "Discovery::reset():can no longer be master, but we are: emitting "
                      "lostMasterElection";
        emit lostMasterElection();
    }
}

// --- life cycle

bool Discovery::init()
{
    d->electionTimer.setSingleShot(true);
    // Unique, because init() may run again on the same object and the slot must not fire twice for
    // one time-out.
    connect(&d->electionTimer, &QTimer::timeout, this, &Discovery::onElectionTimeout,
            Qt::UniqueConnection);

    delete d->broadcast;
    d->broadcast = new Broadcast;
    d->broadcast->setRPCPort(d->rpcPort);
    // Also starts the endpoint, so this node is announced in both modes.
    updateBroadcastPayload();

    // With UPnP on, the endpoint's received signal is not connected: other nodes are then found
    // through the SSDP listener alone.
    if (Settings::getValue<bool>(Settings::SECTION_NETWORK + Settings::USE_UPNP))
        return initUPnP();

    connect(d->broadcast, &Broadcast::received, this, &Discovery::onBroadcastReceived);
    connect(NodeFactory::instance(), &NodeFactory::foundNode, this, &Discovery::onFoundNode,
            Qt::UniqueConnection);
    connect(NodeFactory::instance(), &NodeFactory::disconnected, this, &Discovery::onNodeDisconnect,
            Qt::UniqueConnection);
    // After the connections, so that no answer to the query is missed.
    d->broadcast->sendQuery();
    return true;
}

bool Discovery::initUPnP()
{
    if (!d->httpServer)
        return false;
    // Clears what an earlier init left, including one that returned early below with only some of
    // the parts built.
    releaseUPnP();
    d->ssdpListener = new SSDPListener;
    d->ssdpAdvertiser = new SSDPAdvertise;

    QFile description(QStringLiteral(":deviceDescription"));
    if (!description.open(QIODevice::ReadOnly)) {
        qWarning() << "Discovery::initUPnP: no device description";
        return false;
    }
    d->device = UPnPDevice::initFromDescription(&description, Application::id().toString());
    if (!d->device)
        return false;
    d->device->setName(d->advertisementName);

    d->masterService = d->device->getService(UPNP_MASTER_SERVICE_URN);
    // The description holds the master service from the start. It is taken out here so that it
    // isn't announced, and kept in d->masterService for becomeMaster() to put back.
    if (d->masterService) {
        loadServiceDescription(d->masterService, QStringLiteral(":masterSCPD"));
        d->device->removeService(d->masterService);
    }
    UPnPService* source = d->device->getService(UPNP_SOURCE_SERVICE_URN);
    if (source)
        loadServiceDescription(source, QStringLiteral(":sourceSCPD"));

    // The type becomes the path on the HTTP server: "computerSource" gives "/computerSource/".
    d->deviceProvider = new UPnPDeviceProvider(
        d->device, QLatin1Char('/') + d->advertisementType + QLatin1Char('/'), d->httpServer);
    if (source) {
        UPnPServiceImplementation* implementation = new UPnPServiceImplementation(source);
        d->implementations.append(implementation);
        d->deviceProvider->publishService(implementation);
    }

    d->ssdpAdvertiser->advertiseOnSuitable();
    // A negative setting counts as 0; cast straight to unsigned, -1 would become 4294967295.
    d->ssdpAdvertiser->setAdvertisementValidity(unsigned(qMax(
        0, Settings::getValue<int>(Settings::SECTION_NETWORK + Settings::UPNP_ADVERT_VALIDITY))));
    // Added once the source service is published and the validity is set, so the first
    // announcement already has both.
    d->ssdpAdvertiser->addRoot(d->deviceProvider);

    // Keeps our own device out of what the listener finds.
    d->ssdpListener->setIgnoredUUID(Application::id().toString());
    connect(d->ssdpListener, &SSDPListener::servicesChanged, this, &Discovery::onServicesChanged);
    connect(d->ssdpListener, &SSDPListener::networkChanged, this, &Discovery::onNetworkChanged);
    // Both bind the SSDP port: a search sent to our address reaches only
    // one of them, and the listener does not answer searches.
    connect(d->ssdpListener, &SSDPListener::unicastReceived, d->ssdpAdvertiser,
            &SSDPAdvertise::handleUnicastDatagram);
    d->ssdpListener->init();
    NodeFactory::instance()->setSSDPListener(d->ssdpListener);
    return true;
}

void Discovery::shutdown()
{
    // An election still running must not be won after the shutdown. The null broadcast pointer
    // tells the other methods that there is nothing left to update or query.
    d->electionTimer.stop();
    delete d->broadcast;
    d->broadcast = nullptr;
    releaseUPnP();
}

// --- queries

bool Discovery::haveMaster() const
{
    // True for either role. d->master holds another node, so it can be null while this node is
    // master itself.
    return d->weAreMaster || !d->master.isNull();
}

bool Discovery::weAreMaster() const
{
    return d->weAreMaster;
}

QSharedPointer<Node> Discovery::master() const
{
    if (d->weAreMaster) {
        // Our own loopback node; only looked up when one is registered, so
        // that no search for it starts.
        NodeFactory* factory = NodeFactory::instance();
        return factory->haveNode(Application::id()) ? factory->getNode(Application::id())
                                                    : QSharedPointer<Node>();
    }
    return d->master;
}

QList<QUuid> Discovery::onlineSourceNodes() const
{
    // The listener's findings replace the broadcast map whenever UPnP is running; ids come from
    // the device that offers each source service.
    if (d->ssdpListener) {
        QList<UPnPService*> services;
        d->ssdpListener->findMatchingServices(UPNP_SOURCE_SERVICE_URN, services);
        QList<QUuid> ids;
        for (UPnPService* service : qAsConst(services))
            ids.append(QUuid(service->parent()->uuid()));
        return ids;
    }
    QMutexLocker lock(&d->sourceLock);
    return d->sources.keys();
}

QHostAddress Discovery::ipForSource(QUuid id) const
{
    // Held until the address has been copied out, as announcements and disconnects change the map.
    QMutexLocker lock(&d->sourceLock);
    const auto it = d->sources.constFind(id);
    if (it == d->sources.constEnd()) {
        qWarning() << "Discovery::ipForSource: unknown:" << id.toString();
        return QHostAddress();
    }
    return it.value();
}

QHostAddress Discovery::traceHost() const
{
    return d->tracerAddress;
}

quint16 Discovery::tracePort() const
{
    return d->tracerPort;
}

const QTimer* Discovery::electionTimer() const
{
    return &d->electionTimer;
}

UPnPDeviceProvider* Discovery::deviceProvider() const
{
    return d->deviceProvider;
}

SSDPAdvertise* Discovery::advertiser() const
{
    return d->ssdpAdvertiser;
}

QVariant Discovery::statusReport()
{
    QVariantMap report;
    report.insert(QStringLiteral("label"), QStringLiteral("Discovery"));
    report.insert(QStringLiteral("hasMaster"), haveMaster());
    report.insert(QStringLiteral("isMaster"), weAreMaster());
    report.insert(QStringLiteral("rpc-port"), int(d->rpcPort));
    report.insert(QStringLiteral("broadcast-started"), d->broadcast && d->broadcast->isStarted());
    // These entries describe another node as master, so they are left out while this node holds
    // the role without one.
    if (d->master) {
        report.insert(QStringLiteral("master"), d->master->id().toString());
        report.insert(QStringLiteral("master-name"), d->master->name());
    }
    if (d->weAreMaster) {
        QVariantList sources;
        QMutexLocker lock(&d->sourceLock);
        for (auto it = d->sources.constBegin(); it != d->sources.constEnd(); ++it) {
            QVariantMap source;
            source.insert(QStringLiteral("label"), QStringLiteral("Source"));
            source.insert(QStringLiteral("uuid"), it.key().toString());
            source.insert(QStringLiteral("host"), it.value().toString());
            sources.append(source);
        }
        report.insert(QStringLiteral("sources"), sources);
    }
    return report;
}

// --- announcement

void Discovery::updateBroadcastPayload()
{
    // Before init() and after shutdown() there is no endpoint; init() sends whatever the setters
    // stored meanwhile.
    if (!d->broadcast)
        return;
    QVariantMap payload;
    payload.insert(QStringLiteral("type"), d->advertisementType);
    // A list of texts: a QStringList would travel as a data-stream object.
    QVariantList flags;
    for (const QString& flag : qAsConst(d->flags))
        flags.append(flag);
    // Derived from the role each time, so the flags given to setFlags() need no change when the
    // role does.
    if (d->weAreMaster)
        flags.append(QString::fromLatin1(MASTER_FLAG));
    payload.insert(QStringLiteral("flags"), flags);
    if (d->httpServer)
        payload.insert(QStringLiteral("http-port"), int(d->httpServer->port()));
    d->broadcast->setBroadcastMessage(payload);
    d->broadcast->start();
}

// --- election and role

void Discovery::startElection()
{
    if (!d->canBeMaster) {
        qWarning() << "==we can't be master, ignoring startElection";
        return;
    }
    updateBroadcastPayload();
    // Without elections there is no waiting and no query: the owner hears of the win inside this
    // call.
    if (!d->holdElection) {
        emit wonMasterElection();
        return;
    }
    // Waits 8000 to 11999 ms. The random part keeps nodes that start together from all winning at
    // the same moment; a timer already running starts over.
    d->electionTimer.start(ELECTION_BASE_MS
                           + int(QRandomGenerator::global()->bounded(ELECTION_SPREAD_MS)));
    if (d->ssdpListener)
        d->ssdpListener->searchURN(UPNP_MASTER_SERVICE_URN);
    if (d->broadcast)
        d->broadcast->sendQuery();
}

void Discovery::onElectionTimeout()
{
    // A win needs elections held, no master known and the right to be one, all checked now, since
    // each can have changed while the timer ran.
    if (!d->holdElection)
        qWarning() << "Discovery::onElectionTimeout: elections disabled, broken logic";
    else if (haveMaster())
        qWarning() << "Discovery::onElectionTimeout: should have stopped election already - have "
                      "master";
    else if (d->canBeMaster)
        emit wonMasterElection();
    else
        qWarning() << "Discovery::onElectionTimeout: we can't be master";
}

// Handles a node that calls itself master, from whichever way it was heard. It ends a running
// election first, then treats the node as a rival, ignores it beside an existing master, or
// accepts it.
void Discovery::gotMaster(QSharedPointer<Node> node)
{
    d->electionTimer.stop();
    // Without elections, a node that merely can be master already counts as a rival to the one
    // heard; with them, only an acting master does.
    const bool rival = d->holdElection ? d->weAreMaster : (d->weAreMaster || d->canBeMaster);
    if (rival) {
        if (node->id() == Application::id())
            return;
        gotAlternateMaster(node);
        return;
    }
    // The first master stays until it disconnects, says goodbye or loses its flag; a second one is
    // only logged.
    if (d->master) {
        if (d->master != node)
            qWarning() << "== have existing master" << LogQuote::bounded(d->master->name())
                       << "but heard from master:" << LogQuote::bounded(node->name());
        return;
    }
    // Sent before the node is stored, so the owner can give up its own claim before foundMaster
    // arrives.
    emit lostMasterElection();
    setMaster(node);
}

void Discovery::gotAlternateMaster(QSharedPointer<Node> node)
{
    qWarning() << "== discovered an alternate master on the network!"
               << LogQuote::bounded(node->name());
    // Without elections the roles are fixed by configuration, so the conflict is logged and
    // nothing changes.
    if (!d->holdElection)
        return;
    // The smaller id wins. Both masters compare the same two ids, so exactly one of them yields
    // without further messages.
    if (node->id() < Application::id()) {
        qWarning() << "\tlost tie-breaker to the other master";
        emit lostMasterElection();
        setMaster(node);
    } else {
        qWarning() << "\tbut we won the tie-breaker";
        // Announces us again, so that the other master hears of us and can make the same
        // comparison.
        if (d->ssdpAdvertiser)
            d->ssdpAdvertiser->notify();
    }
}

void Discovery::becomeMaster()
{
    // Refused without the right to be master or while another master is stored; the role and the
    // announcement then stay as they were.
    if (!d->canBeMaster) {
        qWarning() << "\n==becomeMaster: we CANNOT be master - broken logic";
        return;
    }
    if (d->master) {
        qWarning() << "have existing master, this is a really bad idea";
        return;
    }
    d->weAreMaster = true;
    // The device is withdrawn while the master service is added and comes back with it, so its
    // announcements match its services. Without UPnP these parts are null and only the broadcast
    // flag changes.
    if (d->ssdpAdvertiser && d->deviceProvider && d->masterService) {
        d->ssdpAdvertiser->removeRoot(d->deviceProvider);
        UPnPServiceImplementation* implementation
            = new UPnPServiceImplementation(d->masterService);
        d->implementations.append(implementation);
        d->deviceProvider->publishService(implementation);
        d->device->addService(d->masterService);
        d->ssdpAdvertiser->addRoot(d->deviceProvider);
    }
    updateBroadcastPayload();
}

void Discovery::stopBeingMaster()
{
    if (!d->weAreMaster)
        return;
    d->weAreMaster = false;
    if (d->ssdpAdvertiser && d->deviceProvider) {
        // Null when the master service was not published; the device is then withdrawn and added
        // again unchanged.
        UPnPServiceImplementation* implementation
            = d->deviceProvider->serviceImplementation(UPNP_MASTER_SERVICE_URN);
        d->ssdpAdvertiser->removeRoot(d->deviceProvider);
        if (implementation) {
            d->deviceProvider->unpublishService(implementation);
            // The service itself lives on in d->masterService, so this node can become master
            // again later; only its implementation is deleted.
            d->device->removeService(implementation->service());
            d->implementations.removeAll(implementation);
            delete implementation;
        }
        d->ssdpAdvertiser->addRoot(d->deviceProvider);
    }
    updateBroadcastPayload();
}

void Discovery::becomeSlave()
{
    d->weAreMaster = false;
    updateBroadcastPayload();
    // A master that is already known is taken at once instead of at its next announcement.
    const QSharedPointer<Node> found = findMasterInFactory();
    if (found)
        setMaster(found);
}

// The one place that stores a new master or, given a null node, drops the old one. Owners hear
// lostMaster for the old node before foundMaster for the new one, and nothing when the node is the
// same.
void Discovery::setMaster(QSharedPointer<Node> node)
{
    if (node == d->master)
        return;
    if (d->master) {
        if (node && d->master->hasFlag(QString::fromLatin1(MASTER_FLAG)))
            qWarning() << "setMaster:" << LogQuote::bounded(node->name())
                       << "with existing master:" << LogQuote::bounded(d->master->name());
        // Otherwise a later disconnect of the old node would clear the new master in
        // onMasterDisconnect().
        QObject::disconnect(d->master.data(), nullptr, this, nullptr);
        emit lostMaster();
    }
    d->master = node;
    if (node) {
        connect(node.data(), &Node::disconnected, this, &Discovery::onMasterDisconnect);
        emit foundMaster();
    }
}

void Discovery::onMasterDisconnect()
{
    qWarning() << "\n == master disconnected! == ";
    if (d->master)
        QObject::disconnect(d->master.data(), nullptr, this, nullptr);
    // Cleared before the signal, so that a slot asking master() doesn't get the dead connection's
    // node.
    d->master.clear();
    emit lostMaster();
}

void Discovery::onFoundNode(QUuid id)
{
    const QSharedPointer<Node> node = NodeFactory::instance()->getNode(id);
    if (!node)
        return;
    if (node->hasFlag(QString::fromLatin1(MASTER_FLAG)))
        gotMaster(node);
    // The master announced itself without its flag: another flagged node takes its place, or a
    // null result drops it.
    if (node == master() && !node->hasFlag(QString::fromLatin1(MASTER_FLAG))) {
        qWarning() << "== Master lost mastership! ==";
        setMaster(findMasterInFactory());
    }
}

void Discovery::onNetworkChanged()
{
    // On a changed network another master may be in reach, so a node able to be master runs the
    // election again.
    if (d->canBeMaster)
        startElection();
    if (d->ssdpListener)
        d->ssdpListener->searchURN(UPNP_SOURCE_SERVICE_URN);
}

void Discovery::onServicesChanged()
{
    emit sourcesChanged();
    if (!d->ssdpListener)
        return;
    // A service counts once its description has come, which happens after
    // the listener reported the device: look again then.
    std::function<void(UPnPDevice*)> watch = [&](UPnPDevice* device) {
        for (UPnPService* service : device->services()) {
            // This slot runs many times over the same devices; the unique connection keeps one
            // load from calling it once for each earlier run.
            if (!service->hasDescription())
                connect(service, &UPnPService::loadedDescription, this,
                        &Discovery::onServicesChanged, Qt::UniqueConnection);
        }
        // Services can sit in nested devices; the std::function lets the lambda call itself for
        // those.
        for (UPnPDevice* embedded : device->embeddedDevices())
            watch(embedded);
    };
    for (UPnPDevice* root : d->ssdpListener->rootDevices())
        watch(root);
    QList<UPnPService*> masters;
    d->ssdpListener->findMatchingServices(UPNP_MASTER_SERVICE_URN, masters);
    if (masters.isEmpty())
        return;
    // One master is enough here: the first match is taken, and gotMaster() decides what it means
    // for us.
    const QSharedPointer<Node> node
        = NodeFactory::instance()->nodeForUPnPDevice(masters.first()->parent());
    if (node)
        gotMaster(node);
}

// --- broadcast reception

void Discovery::onBroadcastReceived(QVariant data, QHostAddress sender)
{
    // Datagrams come from anyone on the network: only a map is a message.
    if (data.type() != QVariant::Map) {
        qWarning() << "Discovery: ignoring a datagram that is not a map from" << sender.toString();
        return;
    }
    QVariantMap message = data.toMap();
    // The address the datagram really came from replaces a missing or different one in the
    // message, so everything below works with the sender's own.
    if (QHostAddress(message.value(QStringLiteral("ip")).toString()) != sender)
        message.insert(QStringLiteral("ip"), sender.toString());

    // Announcements carry no action; only queries and goodbyes do.
    if (!message.contains(QStringLiteral("action"))) {
        handleAnnouncement(message, sender);
        return;
    }
    const QString action = message.value(QStringLiteral("action")).toString();
    if (action == QLatin1String("query")) {
        if (d->broadcast)
            d->broadcast->replyTo(sender);
    } else if (action == QLatin1String("byebye")) {
        handleBroadcastByebye(message);
    } else {
        qWarning() << "unrecognized action:" << LogQuote::bounded(action);
    }
}

void Discovery::handleAnnouncement(const QVariantMap& message, const QHostAddress& sender)
{
    const QString ip = message.value(QStringLiteral("ip")).toString();
    const QVariant dataValue = message.value(QStringLiteral("data"));
    if (dataValue.type() != QVariant::Map) {
        qWarning() << "Discovery: ignoring an announcement without a data map from"
                   << LogQuote::bounded(ip);
        return;
    }
    // Text that is no uuid parses to a null one, so missing and malformed ids are both caught
    // below.
    const QUuid id(message.value(QStringLiteral("uuid")).toString());
    if (id.isNull()) {
        qWarning() << "Discovery: ignoring an announcement without a valid uuid from"
                   << LogQuote::bounded(ip);
        return;
    }
    // Our own announcement, heard back: we are not another node.
    if (id == Application::id())
        return;

    const QVariantMap data = dataValue.toMap();
    const QString type = data.value(QStringLiteral("type")).toString();
    const QSet<QString> flags = flagsOf(data.value(QStringLiteral("flags")));
    const bool isMaster = flags.contains(QString::fromLatin1(MASTER_FLAG));

    if (flags.contains(QString::fromLatin1(SOURCE_FLAG))) {
        // A repeated announcement overwrites the address, so a source that moved is found at its
        // new one. The lock ends with this block, before the factory is called.
        QMutexLocker lock(&d->sourceLock);
        d->sources.insert(id, QHostAddress(ip));
    }

    NodeFactory* factory = NodeFactory::instance();
    // Known nodes are passed on even without the master flag, as that is how a master that gave up
    // its role is noticed in onFoundNode(). Unknown nodes that aren't master need no node object.
    if (factory->haveNode(id) || isMaster)
        factory->receivedNode(message, sender);

    // The factory signals nothing for a node it holds unchanged: a master
    // that said byebye but kept its connection is taken back here when it
    // announces again.
    if (isMaster && !d->weAreMaster && !d->master && factory->haveNode(id)) {
        // The stored node must still be connected and flagged, because the announcement alone does
        // not prove that its connection lives.
        const QSharedPointer<Node> node = factory->getNode(id);
        if (node && node->isConnected() && node->hasFlag(QString::fromLatin1(MASTER_FLAG)))
            gotMaster(node);
    }

    if (type == QLatin1String(TRACER_TYPE)) {
        quint16 port = 0;
        if (!portOf(data.value(QStringLiteral("port")), &port)) {
            qWarning() << "Discovery: ignoring a tracer with an invalid port:"
                       << LogQuote::bounded(data.value(QStringLiteral("port")).toString());
            return;
        }
        // A tracer repeats its announcement; only a new id or port counts as a change. All three
        // fields are set before the signal, since its slots read traceHost() and tracePort().
        if (id != d->tracerId || port != d->tracerPort) {
            d->tracerAddress = QHostAddress(ip);
            d->tracerPort = port;
            d->tracerId = id;
            emit tracerChanged();
        }
    }
}

void Discovery::handleBroadcastByebye(const QVariantMap& message)
{
    const QUuid id(message.value(QStringLiteral("uuid")).toString());
    if (id.isNull()) {
        qWarning() << "Discovery: ignoring a byebye without a valid uuid from"
                   << LogQuote::bounded(message.value(QStringLiteral("ip")).toString());
        return;
    }
    bool removed = false;
    {
        QMutexLocker lock(&d->sourceLock);
        // The result is carried out of the locked block: a slot of sourcesChanged may call
        // onlineSourceNodes(), which takes the same lock.
        removed = d->sources.remove(id) > 0;
    }
    if (removed)
        emit sourcesChanged();
    // A null node drops the master and emits lostMaster. Its connection may go on, in which case
    // handleAnnouncement() takes it back when it announces again.
    if (d->master && d->master->id() == id)
        setMaster(QSharedPointer<Node>());
}

// Concerns the map of sources only; a lost master is handled by onMasterDisconnect(), connected to
// that node itself.
void Discovery::onNodeDisconnect(QUuid id)
{
    bool removed = false;
    {
        QMutexLocker lock(&d->sourceLock);
        if (d->sources.contains(id)) {
            qWarning() << "== source disconnected" << id.toString();
            d->sources.remove(id);
            removed = true;
        }
    }
    // Outside the lock for the same reason as in handleBroadcastByebye(), and silent for a node
    // that was no source.
    if (removed)
        emit sourcesChanged();
}
