#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

class EventProvider;
class SOAPProvider;
class UPnPAction;
class UPnPService;
class UPnPStateVariable;
class UPnPSubscription;

// Variables whose names begin with this only type action arguments; they
// hold no value of the service.
inline const QString UPNP_SV_ARG_PREFIX = QStringLiteral("A_ARG_TYPE_");
inline const QString UPNP_EVENT_NS = QStringLiteral("urn:schemas-upnp-org:event-1-0");

// The server side of one UPnP service of our device: the current value of
// each state variable, the generic getter and setter actions, SOAP control
// and GENA eventing of the evented variables.
class UPnPServiceImplementation : public QObject
{
    Q_OBJECT
public:
    // Limits on GENA subscriptions, so that one control point (or many)
    // can't make us hold and feed an unbounded number of callbacks.
    static constexpr int MaxSubscriptionsPerSubscriber = 8;
    static constexpr int MaxSubscriptions = 64;

    explicit UPnPServiceImplementation(UPnPService* service);
    ~UPnPServiceImplementation() override;

    virtual QVariant stateValue(const QString& name) const;
    virtual void setStateValue(const QString& name, const QVariant& value);
    // 0, or a UPnP control error code. A success puts one value into out
    // for each out-argument of the action.
    virtual int call(UPnPAction* action, const QList<QVariant>& in, QList<QVariant>& out);

    bool isGetter(UPnPAction* action) const;
    bool isSetter(UPnPAction* action) const;
    int getStateCall(UPnPAction* action, const QList<QVariant>& in, QList<QVariant>& out);
    int setStateCall(UPnPAction* action, const QList<QVariant>& in, QList<QVariant>& out);

    // New providers for these paths; the caller registers and owns them.
    SOAPProvider* createProviderForPath(const QString& path);
    EventProvider* createEventProviderForPath(const QString& path);

    UPnPSubscription* createSubscription();
    // The live subscription with that id, or null.
    UPnPSubscription* findSubscriptionForSID(const QString& id) const;
    QList<UPnPSubscription*> subscriptions() const;
    QByteArray eventXMLBytes() const;

    UPnPService* service() const { return m_service; }
    QList<UPnPStateVariable*> eventedVariables() const { return m_evented; }

signals:
    void eventWithXMLData(const QByteArray& xml);

public slots:
    void onSubscriberDestroyed();
    void onEventTimeout();

private:
    UPnPService* m_service;
    QMap<QString, QVariant> m_values;
    QList<UPnPStateVariable*> m_evented;
    QMap<QString, UPnPSubscription*> m_subscriptions;
    QTimer m_eventTimer;
};
