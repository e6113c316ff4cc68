#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QUuid>
#include <QVariantMap>

#include <functional>

class JSONRPCServer;
class Node;
class UPnPDevice;

// The registry of the nodes this program knows, by UUID: remote nodes made
// from broadcast announcements or UPnP devices, and the program's own
// loopback node. Reports nodes that connected or changed (foundNode) and
// nodes that disconnected, which then leave the registry; ignores for 60
// seconds the UUIDs whose announcements were unusable, and, after a node's
// connection was refused, the announcements naming its address and port
// for a wait that doubles with each further refusal (ConnectBackoff).
class NodeFactory : public QObject
{
    Q_OBJECT
public:
    class NodeFactoryPrivate;

    // The process-wide factory. Tests may make factories of their own.
    static NodeFactory* instance();
    // For a program's exit, once its window or server is gone: disconnects
    // every node, which ends the nodes' connection threads, and deletes the
    // process-wide factory.
    static void releaseInstance();
    explicit NodeFactory(QObject* parent = nullptr);
    ~NodeFactory() override;

    QSharedPointer<Node> getNode(const QUuid& id) const;
    bool haveNode(const QUuid& id) const;
    QList<QUuid> getAllNodeIds() const;
    QSharedPointer<Node> nodeForHost(const QHostAddress& host) const;
    void disconnectFromNode(const QUuid& id);
    QSharedPointer<Node> nodeForUPnPDevice(UPnPDevice* device);
    QSharedPointer<Node> addLoopback(QString name, JSONRPCServer* server);
    // A node made in this process by other means (a test's stand-in for a
    // player or the master), known by its id and reported as found; its
    // disconnected() takes it out as a remote node's does.
    void addNode(const QSharedPointer<Node>& node);
    // The SSDP listener whose devices stand behind UPnP nodes: its signal
    // devicesChanged() is watched and its invokable searchUUID(QString)
    // looks for a missing node.
    void setSSDPListener(QObject* listener);

    // Milliseconds on a monotonic clock, for the blacklist and the waits
    // after refusals; tests replace it.
    void setClock(std::function<qint64()> clock);

public slots:
    // An announcement heard from sender, the address the datagram came
    // from as the socket reports it (null when it came by other means).
    // Warnings about unusable announcements go to the log at most once a
    // minute per sender: by that address, never by anything the sender
    // wrote, which anyone can vary at will.
    void receivedNode(QVariantMap announcement, QHostAddress sender = QHostAddress());

signals:
    void foundNode(const QUuid& id);
    void disconnected(const QUuid& id);

private:
    NodeFactoryPrivate* d;
};
