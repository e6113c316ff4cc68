/*
 * Declares a Node whose answers come partly from the server, partly from Application and partly
 * from constants. Two private slots bring traffic back: one matches results to m_calls, the other
 * hands notifications to m_adapters.
 */
#pragma once

#include "Node.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QVariantMap>

class JSONRPCAdapter;
class JSONRPCServer;

// The node that stands for this program: calls go to the program's own
// JSON-RPC server in process, and the program's own notifications reach the
// subscribers. Always connected.
class LoopbackNode : public Node
{
    Q_OBJECT
public:
    using AsyncCall = PendingCallback;

    LoopbackNode(QString type, JSONRPCServer* server);
    ~LoopbackNode() override;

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

    void call(const QString& method, const QVariantList& params) override;
    QVariant synchronousCall(const QString& method, const QVariantList& params) override;
    void callWithCallback(const QString& method, const QVariantList& params, QObject* receiver,
                          const char* slot, QVariant userData = QVariant()) override;
    void addSubscriber(QObject* subscriber) override;
    void removeSubscriber(QObject* subscriber) override;

    void addFlag(QString flag);

private slots:
    void onLoopbackResult(QVariant id, QVariant result);
    void onNotify(QString name, QVariantList args);
    void onSubscriberDeleted(QObject* s);

private:
    QString generateCallId() const;

    QString m_type;
    // Not owned, and used without a null check, so it must be valid from construction on and
    // outlive the calls made through this node.
    JSONRPCServer* m_server;
    QString m_name;
    QVariantMap m_info;
    QSet<QString> m_flags;
    // Held while m_calls is read or changed, and released before a callback is invoked.
    mutable QMutex m_mutex;
    // Outstanding calls by id; an entry stays until its result arrives.
    QMap<QString, AsyncCall> m_calls;
    // Owned. One entry per addSubscriber() call, so a subscriber can appear more than once.
    QList<JSONRPCAdapter*> m_adapters;
};
