#pragma once

#include "ServerParts.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QTimer>

class DiscoveryPart;
class HTTPResourceProvider;
class HTTPServer;
class JSONRPCServer;
class NamedNode;
class Node;
class SourceManagerPart;

// A server node of the audio network: a JSON-RPC server, the source
// manager, an HTTP server on port 50003 with its providers, discovery with
// its election, a loopback node and a watchdog of the event loop; and the
// master/slave role logic that follows the election.
class ServerBase : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 HTTP_PORT = 50003;
    static constexpr int RATE_INTERVAL_MS = 50;

    explicit ServerBase(const ServerParts& parts, QObject* parent = nullptr);
    ~ServerBase() override;

    bool init();
    bool shutdown();

    JSONRPCServer* rpcServer() const { return m_rpcServer; }
    HTTPServer* httpServer() const { return m_httpServer; }
    SourceManagerPart* sourceManager() const { return m_sourceManager; }
    DiscoveryPart* discovery() const { return m_discovery; }
    // 0: no role yet, 1: slave.
    int role() const { return m_role; }

protected slots:
    void onRateCheck();
    void checkOnlineSources();
    virtual void finishMasterInit();
    void onWonMasterElection();
    void onLostMasterElection();
    void onFoundMaster();
    void onLostMaster();
    virtual void onTracerChanged();
    void onMasterDesignated();

protected:
    virtual void initAsMaster();
    virtual void initAsSlave();
    virtual void slaveSetMaster(QSharedPointer<Node> node);
    virtual void deinit();
    virtual bool canBeMaster() const;
    virtual void additionalInit();
    virtual NamedNode* admin() const = 0;

    // Registers a provider with the HTTP server; the server base owns it.
    void addProvider(HTTPResourceProvider* provider);
    void startElectionIfAny();

    ServerParts m_parts;

private:
    int m_role = 0;
    JSONRPCServer* m_rpcServer = nullptr;
    HTTPServer* m_httpServer = nullptr;
    SourceManagerPart* m_sourceManager = nullptr;
    DiscoveryPart* m_discovery = nullptr;
    QList<HTTPResourceProvider*> m_providers;
    QElapsedTimer m_rateTime;
    QTimer m_rateTimer;
};
