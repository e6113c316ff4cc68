#pragma once

#include "JSONRPC.h"

#include <QHostAddress>
#include <QObject>
#include <QVariant>

// The calling end of one JSON-RPC connection. The socket lives in a thread
// of its own; answers and notifications come back as signals in the thread
// that owns the client. Notifications also invoke the slot or signal of the
// same name on every subscriber.
class JSONRPCClient : public QObject
{
    Q_OBJECT
public:
    class JSONRPCClientPrivate;

    explicit JSONRPCClient(QObject* parent = nullptr);
    ~JSONRPCClient() override;

    bool connectToServerAsync(const QHostAddress& address, quint16 port);
    // The call id, or 0 when the client is not connected and nothing was sent.
    quint16 call(const QString& method, const QVariantList& params);
    // The result; an invalid variant after an error answer, a lost connection
    // or the RPC time-out.
    QVariant synchronousCall(const QString& method, const QVariantList& params);

    // Whether an answer from the peer is on its way in: bytes of a message
    // arrived since the last time this was asked and its rest is awaited,
    // or messages that arrived are still being read. Whatever the peer
    // sent after them (the answer to a heartbeat) cannot come sooner. For
    // one asker, in the client's thread.
    bool answerComingIn();

    void addSubscriber(QObject* subject, QString prefix = QString());
    void removeSubscriber(QObject* subject);
    // Notifications that arrive from now on call nobody.
    void removeAllSubscribers();

signals:
    void connected();
    void result(quint16 id, QVariant value);
    void error(quint16 id, JSONRPC::Error error);
    void disconnected();
    void notify(QString method, QVariantList args);

private:
    JSONRPCClientPrivate* d;
};

// The bytes of a compiled-in resource, uncompressed; empty when there is none.
QByteArray getResourceData(const QString& path);
