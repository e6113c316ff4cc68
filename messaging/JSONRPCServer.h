#pragma once

#include <QHostAddress>
#include <QObject>
#include <QVariant>

// Serves JSON-RPC over TCP: requests are answered by the invokable methods
// of registered objects (callables), each call running in its callable's
// thread; answers to calls served by one thread leave in request order.
// Notifications go to every connected client.
class JSONRPCServer : public QObject
{
    Q_OBJECT
public:
    class ThreadAdapter;
    class JSONRPCServerPrivate;

    explicit JSONRPCServer(QObject* parent = nullptr);
    ~JSONRPCServer() override;

    void setPort(quint16 port);
    void setListenSocket(int socketDescriptor);
    quint16 port() const;

    void addCallable(QObject* callable);
    void removeCallable(QObject* callable);

    Q_INVOKABLE void call(QVariant id, QString method, QVariantList args);
    QVariant synchronousCall(const QString& method, const QList<QVariant>& params);

    // For a method while it runs: the address of the peer whose call it
    // serves. Null for a call made within this program, and outside any call.
    static QHostAddress callerAddress();

public slots:
    void notify(QString aMethod, QVariantList aArgs);

signals:
    void loopbackResult(QVariant id, QVariant result);

private:
    JSONRPCServerPrivate* d;
};
