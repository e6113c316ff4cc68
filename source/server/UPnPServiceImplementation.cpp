/*
 * Holds the current values of one service's state variables, answers plain Get and Set actions
 * from them, and keeps the subscriptions that are told of changes. A write through setStateValue
 * stores the value and, for an evented variable, starts a short timer; when it fires, one message
 * with the evented values goes out through eventWithXMLData, to which each subscription has
 * connected itself. Subscriptions stay in the map until their object is destroyed, so one that has
 * ended is still there but is hidden from lookups.
 */
#include "UPnPServiceImplementation.h"

#include "EventProvider.h"
#include "LogQuote.h"
#include "SOAPProvider.h"
#include "UPnPSubscription.h"

#include "upnp/UPnPAction.h"
#include "upnp/UPnPService.h"
#include "upnp/UPnPStateVariable.h"

#include <QDebug>
#include <QDomDocument>
#include <QMetaMethod>

UPnPServiceImplementation::UPnPServiceImplementation(UPnPService* service)
    : m_service(service)
{
    const QMap<QString, UPnPStateVariable*> variables = service->stateVariables();
    for (UPnPStateVariable* variable : variables) {
        // Skipping them here also keeps them out of m_evented, so they never appear in an event
        // message.
        if (variable->name().startsWith(UPNP_SV_ARG_PREFIX))
            continue;
        m_values.insert(variable->name(), variable->defaultValue());
        if (variable->sendEvents())
            m_evented.append(variable);
    }
    m_eventTimer.setSingleShot(true);
    // Each evented write starts the 10 ms again, so a burst becomes one message: writes at 0, 4
    // and 8 ms give a single event at about 18 ms, with the last values.
    m_eventTimer.setInterval(10);
    connect(&m_eventTimer, &QTimer::timeout, this, &UPnPServiceImplementation::onEventTimeout);
}

UPnPServiceImplementation::~UPnPServiceImplementation()
{
    const QList<UPnPSubscription*> remaining = m_subscriptions.values();
    m_subscriptions.clear();
    for (UPnPSubscription* subscription : remaining) {
        // Deleting a subscription emits destroyed, which would call onSubscriberDestroyed on this
        // half-destroyed object; the connection is cut first.
        disconnect(subscription, nullptr, this, nullptr);
        delete subscription;
    }
}

QVariant UPnPServiceImplementation::stateValue(const QString& name) const
{
    // An unknown name gives an invalid QVariant, which becomes empty text in an event message.
    return m_values.value(name);
}

void UPnPServiceImplementation::setStateValue(const QString& name, const QVariant& value)
{
    qDebug() << "set " << name << "=" << LogQuote::of(value);
    m_values.insert(name, value);
    // A name the service does not declare is still stored, but raises no event. The new value is
    // not compared with the old one, so writing the same value again also sends an event.
    UPnPStateVariable* variable = m_service->stateVariable(name);
    if (variable && variable->sendEvents())
        m_eventTimer.start();
}

bool UPnPServiceImplementation::isGetter(UPnPAction* action) const
{
    const QString name = action->name();
    if (!name.startsWith(QLatin1String("Get")) || !action->inArgs().isEmpty()
        || action->outArgs().size() != 1)
        return false;
    const UPnPStateVariable* variable = action->outArgs().first().relatedStateVariable;
    // For "GetVolume" the part after the prefix is "Volume", and the out-argument must be tied to
    // a variable of just that name. An argument typed by another variable makes this false, and
    // call() then answers 501 unless a subclass handles the action.
    return variable && name.mid(3) == variable->name();
}

bool UPnPServiceImplementation::isSetter(UPnPAction* action) const
{
    const QString name = action->name();
    if (!name.startsWith(QLatin1String("Set")) || action->inArgs().size() != 1
        || !action->outArgs().isEmpty())
        return false;
    const UPnPStateVariable* variable = action->inArgs().first().relatedStateVariable;
    return variable && name.mid(3) == variable->name();
}

int UPnPServiceImplementation::getStateCall(UPnPAction* action, const QList<QVariant>&,
                                            QList<QVariant>& out)
{
    // Relies on isGetter having accepted the action: the out-argument and its variable are used
    // unchecked. The virtual stateValue lets a subclass supply the value.
    out.append(stateValue(action->outArgs().first().relatedStateVariable->name()));
    return 0;
}

int UPnPServiceImplementation::setStateCall(UPnPAction* action, const QList<QVariant>& in,
                                            QList<QVariant>&)
{
    // value(0) gives an invalid QVariant for an empty argument list, where first() would be
    // undefined.
    setStateValue(action->inArgs().first().relatedStateVariable->name(), in.value(0));
    return 0;
}

int UPnPServiceImplementation::call(UPnPAction* action, const QList<QVariant>& in,
                                    QList<QVariant>& out)
{
    if (isGetter(action))
        return getStateCall(action, in, out);
    if (isSetter(action))
        return setStateCall(action, in, out);
    // 501 is the UPnP error "Action Failed".
    return 501;
}

SOAPProvider* UPnPServiceImplementation::createProviderForPath(const QString& path)
{
    return new SOAPProvider(path, this);
}

EventProvider* UPnPServiceImplementation::createEventProviderForPath(const QString& path)
{
    return new EventProvider(path, this);
}

UPnPSubscription* UPnPServiceImplementation::createSubscription()
{
    // The size is only a first guess, since removals leave gaps: with sub0 and sub2 left, the size
    // 2 gives sub2, which is taken, so the new id is sub3. Ended subscriptions still in the map
    // keep their ids reserved.
    int number = m_subscriptions.size();
    while (m_subscriptions.contains(QStringLiteral("sub%1").arg(number)))
        ++number;
    const QString id = QStringLiteral("sub%1").arg(number);
    auto* subscription = new UPnPSubscription(this, id);
    connect(subscription, &QObject::destroyed, this,
            &UPnPServiceImplementation::onSubscriberDestroyed);
    m_subscriptions.insert(id, subscription);
    return subscription;
}

UPnPSubscription* UPnPServiceImplementation::findSubscriptionForSID(const QString& id) const
{
    UPnPSubscription* subscription = m_subscriptions.value(id);
    // An ended subscription waits for its deferred deletion: it is gone
    // for the control points already.
    if (!subscription || subscription->hasEnded()) {
        qWarning() << "unknown subscription:" << LogQuote::bounded(id);
        return nullptr;
    }
    return subscription;
}

QList<UPnPSubscription*> UPnPServiceImplementation::subscriptions() const
{
    QList<UPnPSubscription*> live;
    for (UPnPSubscription* subscription : m_subscriptions) {
        if (!subscription->hasEnded())
            live.append(subscription);
    }
    return live;
}

void UPnPServiceImplementation::onSubscriberDestroyed()
{
    // Only the pointer is compared: when destroyed is emitted the UPnPSubscription part is already
    // gone, so its id can no longer be asked for.
    QObject* gone = sender();
    for (auto it = m_subscriptions.begin(); it != m_subscriptions.end();) {
        if (it.value() == gone)
            it = m_subscriptions.erase(it);
        else
            ++it;
    }
}

void UPnPServiceImplementation::onEventTimeout()
{
    static const QMetaMethod signal
        = QMetaMethod::fromSignal(&UPnPServiceImplementation::eventWithXMLData);
    // Spares building the XML when nobody would receive it. The values are kept, and a later
    // subscriber gets them through its own event() call.
    if (!isSignalConnected(signal)) {
        qDebug() << "event timeout, no subscribers, skipping emission";
        return;
    }
    qDebug() << "UPnPServiceImplementation:onEventTimeout";
    emit eventWithXMLData(eventXMLBytes());
}

QByteArray UPnPServiceImplementation::eventXMLBytes() const
{
    QDomDocument document;
    QDomElement root = document.createElementNS(UPNP_EVENT_NS, QStringLiteral("e:propertyset"));
    document.appendChild(root);
    // Every evented variable is written, changed or not, so the same body serves as a subscriber's
    // first full state and as a later update.
    for (UPnPStateVariable* variable : m_evented) {
        QDomElement property
            = document.createElementNS(UPNP_EVENT_NS, QStringLiteral("e:property"));
        root.appendChild(property);
        QDomElement value = document.createElement(variable->name());
        property.appendChild(value);
        value.appendChild(document.createTextNode(stateValue(variable->name()).toString()));
    }
    return document.toByteArray(1);
}
