#pragma once

#include "JSONRPC.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QVariant>

// A peer of the system that is called by JSON-RPC: a player, the master, the
// desktop source or this program itself. Everything above the messaging
// layer reaches peers through this interface only.
class Node : public QObject
{
    Q_OBJECT
public:
    explicit Node(QObject* parent = nullptr);
    ~Node() override;

    virtual QString name() const = 0;
    virtual QUuid id() const = 0;
    virtual QString type() const = 0;
    virtual quint16 httpPort() const = 0;
    virtual QVariant infoData(QString key) const = 0;
    virtual QString softwareVersion() const = 0;
    virtual QString hardwareVersion() const = 0;
    virtual bool hasFlag(QString flag) const = 0;
    virtual QHostAddress address() const = 0;
    virtual bool isLocal() const = 0;
    virtual bool isConnected() const = 0;

    // Sends a call; its answer is not kept.
    virtual void call(const QString& method, const QVariantList& params) = 0;
    // The result, or an invalid QVariant after an error answer, a lost
    // connection or the RPC time-out.
    virtual QVariant synchronousCall(const QString& method, const QVariantList& params) = 0;
    // When the result arrives, the receiver's slot, given by its plain name
    // ("onGotNodeInfo"), is invoked with (userData, result) when userData is
    // valid, else with (result) alone. A receiver deleted meanwhile is not
    // invoked.
    virtual void callWithCallback(const QString& method, const QVariantList& params,
                                  QObject* receiver, const char* slot,
                                  QVariant userData = QVariant())
        = 0;
    // Notifications of the node invoke the subscriber's signal or slot of the
    // same name.
    virtual void addSubscriber(QObject* subscriber) = 0;
    virtual void removeSubscriber(QObject* subscriber) = 0;

    // The third dot-separated field of the software version; 0 when there
    // are fewer than three fields or it is not a number.
    int softwareRevision() const;

    // For a node whose peer fails as the one it is taken for (no answers
    // as it, or its downloads failing; the caller logs which): moves it
    // to another address that announced its id, connecting there (connected()
    // follows, or disconnected() after the control returns to the event
    // loop). False, and nothing done, when there is no other address.
    virtual bool tryOtherAddress() { return false; }

public slots:
    virtual void disconnect();

protected:
    // A callWithCallback call waiting for its answer: whose slot to invoke,
    // and with what user data.
    struct PendingCallback
    {
        QPointer<QObject> receiver;
        // The caller's text, kept without copying: callers pass literals.
        const char* slot = nullptr;
        QVariant userData;
    };

    // Invokes a callback slot by its plain name with (userData, result), or
    // (result) alone when userData is invalid; false when that failed.
    static bool invokeCallback(QObject* receiver, const char* slot, const QVariant& userData,
                               const QVariant& result);

    // A synchronousCall with no parameters that logs, after `what`, how long
    // it kept this thread waiting when that was long enough for the user to
    // notice.
    QVariant timedSynchronousCall(const char* what, const QString& method);

signals:
    void dataChanged();
    void error(quint16 id, JSONRPC::Error error);
    void connected();
    void disconnected();
    void renamed();
    void infoChanged();
};
