#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QUuid>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class Node;

// The client's view of the audio network: the master, the rooms (players),
// the music sources and the tracer, heard by broadcast or, with
// network/use-upnp, by SSDP. It announces nothing. A second master is
// reported (foundDuplicateMaster), never resolved here.
class Discovery : public QObject
{
    Q_OBJECT
public:
    class DiscoveryPrivate;

    explicit Discovery(QObject* parent);
    ~Discovery() override;

    bool init();
    // Test seam: set before init(), discovery opens no socket and listens
    // to nothing on the network; it hears only of the nodes the node
    // factory reports, which a test hands it (NodeFactory::addNode): the
    // master by its "master" flag, rooms by the type "pellor", sources by
    // their "source" flag, the local source by Node::isLocal().
    static void setNetworkless(bool networkless);
    void shutdown();

    QSharedPointer<Node> master() const;
    bool haveMaster() const;
    // The current master's name, else the name of the master last lost.
    QString lastMasterName() const;

    QList<QUuid> rooms() const;
    QList<QUuid> sources() const;
    // The first known source that runs on this computer.
    QSharedPointer<Node> localSource() const;
    // Sends the call to every known room without waiting for answers.
    void callOnAllRooms(const QString& method, const QVariantList& params);

    QHostAddress traceHost() const;
    quint16 tracePort() const;

    Q_INVOKABLE QVariant statusReport();

signals:
    void foundMaster();
    void lostMaster();
    void roomsChanged();
    void sourcesChanged();
    void tracerChanged();
    void foundPellor();
    void foundDuplicateMaster(QUuid id);

private slots:
    void onNetworkChanged();
    void onServicesChanged();
    void onMasterDisconnect();
    void onNoMasterTimeout();
    void onDevicesChanged();
    void onNodeDisconnected(QUuid uuid);
    void onBroadcastReceived(QVariant data, QHostAddress sender);
    void onFoundNode(QUuid uuid);

private:
    bool initBroadcast();
    bool initUPnP();
    void lookForMaster();
    void gotMaster(QSharedPointer<Node> node);
    void handleBroadcastByebye(const QVariantMap& map);
    void watchUndescribedServices();

    DiscoveryPrivate* d;
};
