#pragma once

#include "DiscoveryPart.h"

#include <QHostAddress>
#include <QSharedPointer>
#include <QVariant>

class Node;
class QTimer;
class SSDPAdvertise;
class UPnPDeviceProvider;

// The desktop source's discovery: announces the node by UDP broadcast,
// answers queries, follows the first master it hears, records the other
// nodes that offer music, notices a tracer, and runs the master election
// of a node that may become master (a lower UUID wins a clash).
class Discovery : public DiscoveryPart
{
    Q_OBJECT
public:
    class DiscoveryPrivate;

    Discovery();
    ~Discovery() override;

    void setAdvertisementType(const QString& type) override;
    QString advertisementType() const override;
    void setAdvertisementName(const QString& name) override;
    QString advertisementName() const override;
    void setFlags(const QStringList& flags) override;
    void setRPCPort(quint16 port) override;
    void setHTTPServer(HTTPServer* server) override;
    void setHoldMasterElection(bool hold) override;
    void setCanBeMaster(bool canBeMaster) override;

    bool init() override;
    void shutdown() override;

    bool haveMaster() const override;
    bool weAreMaster() const override;
    QSharedPointer<Node> master() const override;
    QList<QUuid> onlineSourceNodes() const override;
    QHostAddress ipForSource(QUuid id) const override;
    QHostAddress traceHost() const override;
    quint16 tracePort() const override;

    // The election timer, while an election runs (for status and tests).
    const QTimer* electionTimer() const;
    // UPnP mode's device provider and advertiser; null in broadcast mode.
    UPnPDeviceProvider* deviceProvider() const;
    SSDPAdvertise* advertiser() const;

    Q_INVOKABLE QVariant statusReport();

public slots:
    void startElection() override;
    void becomeMaster() override;
    void becomeSlave() override;
    void stopBeingMaster() override;

private slots:
    void onNetworkChanged();
    void onServicesChanged();
    void onMasterDisconnect();
    void onNodeDisconnect(QUuid id);
    void onElectionTimeout();
    void onBroadcastReceived(QVariant data, QHostAddress sender);
    void onFoundNode(QUuid id);

private:
    void updateBroadcastPayload();
    bool initUPnP();
    // Withdraws and frees the UPnP device, its advertiser and listener.
    void releaseUPnP();
    void gotMaster(QSharedPointer<Node> node);
    void gotAlternateMaster(QSharedPointer<Node> node);
    void setMaster(QSharedPointer<Node> node);
    void handleBroadcastByebye(const QVariantMap& message);
    void handleAnnouncement(const QVariantMap& message, const QHostAddress& sender);

    DiscoveryPrivate* d;
};
