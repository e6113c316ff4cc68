/*
 * Brings a server node up and down in a fixed order and follows the election with its role. The
 * constructor makes only discovery; init() builds the RPC server, source manager and HTTP server,
 * connects discovery's signals, lets the subclass add its own parts and then starts things. Those
 * signals later reach the slots, which switch the role or hand the current master to the source
 * manager. shutdown() stops the parts and deletes them except discovery, which lives until the
 * destructor.
 */
#include "ServerBase.h"

#include "DiscoveryPart.h"
#include "HTTPResourceProvider.h"
#include "HTTPServer.h"
#include "JSONRPCServer.h"
#include "NamedNode.h"
#include "Node.h"
#include "NodeFactory.h"
#include "NotificationCenter.h"
#include "Settings.h"
#include "SourceManagerPart.h"

#include <QDebug>

namespace {

// Type given to the loopback node when there is no discovery to name one.
const char COMPUTER_SOURCE_TYPE[] = "computerSource";

}

ServerBase::ServerBase(const ServerParts& parts, QObject* parent)
    : QObject(parent)
    , m_parts(parts)
{
    // Made here rather than in init(), so discovery() already answers before init() runs.
    if (m_parts.discovery)
        m_discovery = m_parts.discovery();
}

ServerBase::~ServerBase()
{
    // Without shutdown(): release what init() made all the same.
    m_rateTimer.stop();
    // After shutdown() these three pointers are null and the provider list is empty, so nothing is
    // deleted twice.
    delete m_rpcServer;
    delete m_sourceManager;
    delete m_httpServer;
    qDeleteAll(m_providers);
    delete m_discovery;
}

bool ServerBase::init()
{
    m_rpcServer = new JSONRPCServer;
    m_rpcServer->setPort(
        quint16(Settings::getValue<int>(Settings::SECTION_NETWORK + Settings::CONTROL_PORT)));
    // Stores the port the server reports, not the configured value it was asked to use.
    Settings::setValue<int>(Settings::SECTION_GENERAL + Settings::RPC_PORT, m_rpcServer->port());

    if (m_parts.sourceManager) {
        m_sourceManager = m_parts.sourceManager();
        if (m_sourceManager && m_sourceManager->callable())
            m_rpcServer->addCallable(m_sourceManager->callable());
    }

    // Must exist before addProvider() is called, which ignores providers while there is no HTTP
    // server.
    m_httpServer = new HTTPServer(QHostAddress::AnyIPv4, HTTP_PORT);
    if (m_parts.artworkProvider)
        addProvider(m_parts.artworkProvider(m_sourceManager));

    connect(NotificationCenter::instance(), &NotificationCenter::notified, m_rpcServer,
            &JSONRPCServer::notify);

    if (m_discovery) {
        connect(m_discovery, &DiscoveryPart::wonMasterElection, this,
                &ServerBase::onWonMasterElection);
        connect(m_discovery, &DiscoveryPart::lostMasterElection, this,
                &ServerBase::onLostMasterElection);
        connect(m_discovery, &DiscoveryPart::foundMaster, this, &ServerBase::onFoundMaster);
        connect(m_discovery, &DiscoveryPart::lostMaster, this, &ServerBase::onLostMaster);
        connect(m_discovery, &DiscoveryPart::tracerChanged, this, &ServerBase::onTracerChanged);
    }

    // The subclass hook runs while both servers exist but before the HTTP server starts, so
    // providers it adds are registered by then.
    additionalInit();

    NodeFactory::instance()->addLoopback(m_discovery ? m_discovery->advertisementType()
                                                     : QString::fromLatin1(COMPUTER_SOURCE_TYPE),
                                         m_rpcServer);

    m_httpServer->start();

    // Discovery gets the HTTP server, the election settings and the RPC port before its own init()
    // below.
    if (m_discovery) {
        m_discovery->setHTTPServer(m_httpServer);
        m_discovery->setHoldMasterElection(
            Settings::getValue<bool>(Settings::SECTION_NETWORK + Settings::ELECT_MASTER));
        m_discovery->setCanBeMaster(canBeMaster());
        m_discovery->setRPCPort(m_rpcServer->port());
    }

    if (m_sourceManager)
        m_sourceManager->init();
    if (m_discovery)
        m_discovery->init();

    // With the base class's canBeMaster(), which is false, no election starts and the node becomes
    // a slave at once.
    if (canBeMaster())
        startElectionIfAny();
    else
        initAsSlave();

    m_rateTime.start();
    m_rateTimer.setInterval(RATE_INTERVAL_MS);
    connect(&m_rateTimer, &QTimer::timeout, this, &ServerBase::onRateCheck, Qt::UniqueConnection);
    m_rateTimer.start();
    return true;
}

bool ServerBase::shutdown()
{
    m_rateTimer.stop();
    // Discovery stops first, while the HTTP server it was given still exists.
    if (m_discovery)
        m_discovery->shutdown();
    if (m_sourceManager)
        m_sourceManager->shutdown();
    delete m_rpcServer;
    m_rpcServer = nullptr;
    delete m_sourceManager;
    m_sourceManager = nullptr;
    delete m_httpServer;
    m_httpServer = nullptr;
    // The providers outlive the server that asked them.
    qDeleteAll(m_providers);
    m_providers.clear();
    return true;
}

// Ownership passes only when the provider is appended; one turned away for lack of an HTTP server
// stays with the caller.
void ServerBase::addProvider(HTTPResourceProvider* provider)
{
    if (!provider || !m_httpServer)
        return;
    m_providers.append(provider);
    m_httpServer->registerProvider(provider);
}

void ServerBase::startElectionIfAny()
{
    if (m_discovery)
        m_discovery->startElection();
}

void ServerBase::onRateCheck()
{
    const qint64 elapsed = m_rateTime.elapsed();
    // The timer ticks every 50 ms, so a long gap means the event loop was held up: 100 ms passes
    // silently, 101 ms is logged.
    if (elapsed > 2 * m_rateTimer.interval())
        qWarning() << "main thread blocked for:" << elapsed;
    m_rateTime.restart();
}

void ServerBase::checkOnlineSources()
{
    // Only a master checks its sources; this node never is one.
    if (!m_discovery || !m_discovery->weAreMaster())
        return;
}

void ServerBase::finishMasterInit()
{
    if (canBeMaster()) {
        if (m_discovery) {
            // The switch comes before master() is read, so the source manager gets the master as
            // it stands afterwards.
            m_discovery->becomeMaster();
            if (m_sourceManager)
                m_sourceManager->setMaster(m_discovery->master());
        }
    } else {
        initAsSlave();
    }
}

void ServerBase::onWonMasterElection()
{
    initAsMaster();
}

void ServerBase::onLostMasterElection()
{
    initAsSlave();
}

void ServerBase::onFoundMaster()
{
    slaveSetMaster(m_discovery ? m_discovery->master() : QSharedPointer<Node>());
}

void ServerBase::onLostMaster()
{
    // The lost master is cleared before any new election. A node that cannot be master starts none
    // and has no master until foundMaster arrives.
    if (m_sourceManager)
        m_sourceManager->setMaster(QSharedPointer<Node>());
    if (canBeMaster())
        startElectionIfAny();
}

void ServerBase::onTracerChanged()
{
}

void ServerBase::onMasterDesignated()
{
    const bool can = canBeMaster();
    if (m_discovery)
        m_discovery->setCanBeMaster(can);
    if (can)
        startElectionIfAny();
}

void ServerBase::initAsMaster()
{
}

void ServerBase::initAsSlave()
{
    // A node that is already a slave stops here, so losing an election after starting as one
    // changes nothing.
    if (m_role == 1)
        return;
    deinit();
    // Set before becomeSlave(), so a signal that leads back here during that call returns at once.
    m_role = 1;
    if (m_discovery)
        m_discovery->becomeSlave();
}

void ServerBase::slaveSetMaster(QSharedPointer<Node> node)
{
    if (m_sourceManager)
        m_sourceManager->setMaster(node);
}

void ServerBase::deinit()
{
    // Without a role there is nothing to undo; the first initAsSlave() passes through here.
    if (m_role == 0)
        return;
    if (m_sourceManager)
        m_sourceManager->setMaster(QSharedPointer<Node>());
    m_role = 0;
}

bool ServerBase::canBeMaster() const
{
    return false;
}

void ServerBase::additionalInit()
{
}
