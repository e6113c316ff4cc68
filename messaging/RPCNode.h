#pragma once

#include "Node.h"

#include <QMap>
#include <QMutex>
#include <QSet>
#include <QTimer>
#include <QVariantMap>

class JSONRPCClient;
class UPnPDevice;

// The node of a peer reached over the network. It owns one JSON-RPC client
// connection, fetches the peer's "nodeInfo" right after connecting, keeps
// the connection alive with heartbeats and drops it after more than four
// missed ones (a beat while an answer is still coming in is not missed); a
// later announcement connects it again.
class RPCNode : public Node
{
    Q_OBJECT
public:
    using CallbackData = PendingCallback;

    explicit RPCNode(QObject* parent = nullptr);
    ~RPCNode() override;

    // Given problem, what is wrong with an announcement that is refused
    // goes there instead of the log (its caller logs at a bounded rate).
    bool initFromBroadcast(const QVariantMap& announcement, QString* problem = nullptr);
    bool heardBroadcast(const QVariantMap& announcement, QString* problem = nullptr);
    void setBroadcastData(const QVariantMap& data);
    bool initWithDevice(UPnPDevice* device);
    bool startRPC();
    // The port a node made from this announcement calls: the announced one,
    // else the control-port setting; 0 when the announced one is no port.
    static quint16 portFor(const QVariantMap& announcement);
    quint16 port() const { return m_port; }
    // Whether this node's connection ever got as far as the node information.
    bool hasConnected() const { return m_hasConnected; }

    QString name() const override;
    QUuid id() const override;
    QString type() const override;
    quint16 httpPort() const override;
    QVariant infoData(QString key) const override;
    QString softwareVersion() const override;
    QString hardwareVersion() const override;
    bool hasFlag(QString flag) const override;
    QHostAddress address() const override;
    bool isLocal() const override;
    bool isConnected() const override;
    bool tryOtherAddress() override;

    void call(const QString& method, const QVariantList& params) override;
    QVariant synchronousCall(const QString& method, const QVariantList& params) override;
    void callWithCallback(const QString& method, const QVariantList& params, QObject* receiver,
                          const char* slot, QVariant userData = QVariant()) override;
    void addSubscriber(QObject* subscriber) override;
    void removeSubscriber(QObject* subscriber) override;

    // Callbacks still waiting for their answer.
    int pendingCallbacks() const;

public slots:
    void disconnect() override;

private slots:
    void onResult(quint16 cid, QVariant value);
    void onError(quint16 cid, JSONRPC::Error error);
    void onNotify(QString method, QVariantList args);
    void onConnected();
    void onDisconnected();
    void onConnectTimeout();
    void doHeartbeat();
    void onDeviceDeleted();
    void onSubscriberDestroyed();
    void nodeRenamed(QString id);
    void nodeInfoChanged(QVariantMap info);

private:
    void gotNodeInfo(const QVariant& value);
    void dropClient();
    // Another host's announcement of this node's id while the node is
    // connected elsewhere: remembered (logged the first time), not taken.
    void heardFromOtherAddress(const QHostAddress& address, quint16 port);

    QUuid m_uuid;
    QVariantMap m_info;
    quint16 m_nodeInfoCallId = 0;
    QString m_type;
    QHostAddress m_address;
    quint16 m_port = 0;
    QSet<QString> m_flags;
    mutable QMutex m_mutex;
    bool m_connected = false;
    bool m_hasConnected = false;
    JSONRPCClient* m_client = nullptr;
    QList<QObject*> m_subscribers;
    quint16 m_httpPort = 50003;
    QTimer m_heartbeatTimer;
    quint16 m_heartbeatCallId = 0;
    int m_missedHeartbeats = 0;
    // Beats in a row not counted as missed while an answer came in.
    int m_excusedHeartbeats = 0;
    QMap<quint16, CallbackData> m_callbacks;
    QTimer m_connectTimer;

    struct OtherAddress
    {
        QHostAddress address;
        quint16 port;
    };
    // The addresses, first heard first, that announced this node's id while
    // it was connected elsewhere, each with the last port it announced.
    QList<OtherAddress> m_otherAddresses;
    // The addresses this node left because it did not answer as the node
    // there: not taken again.
    QList<QHostAddress> m_leftAddresses;
};
