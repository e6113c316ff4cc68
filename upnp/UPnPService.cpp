/*
 * Turns a device description's service entry and the SCPD it points to into callable actions and
 * state variables, and keeps one event subscription for however many listeners there are.
 * parseDeviceServiceElement stores the URLs and may start the SCPD fetch; its reply goes through
 * onSCPDGetFinished to parseServiceDescription, which fills the two maps that action(),
 * stateVariable() and invoke() search. subscribe() and unsubscribe() share a count, and a grant
 * passed to subscribed() starts the renewal timer.
 */
#include "UPnPService.h"

#include "LogQuote.h"
#include "UPnPAction.h"
#include "UPnPDevice.h"
#include "UPnPDomHelpers.h"
#include "UPnPEventCallbackListener.h"
#include "UPnPInvocation.h"
#include "UPnPStateVariable.h"

#include <QDebug>
#include <QNetworkReply>

using namespace UPnPDom;

// The device is kept as a plain pointer and not made the QObject parent here, so it must outlive
// the service's use of it.
UPnPService::UPnPService(UPnPDevice* device, const UPnPURN& urn)
    : m_device(device)
{
    setURN(urn);
    // One grant gives one renewal; the timer runs again only after another call to subscribed().
    m_renewTimer.setSingleShot(true);
    connect(&m_renewTimer, &QTimer::timeout, this, &UPnPService::onSubscriptionRenewTimeout);
}

UPnPService::~UPnPService()
{
    // The event listener must not keep a pointer to a service that is gone.
    if (UPnPEventCallbackListener* listener = UPnPEventCallbackListener::existingInstance())
        listener->forget(this);
}

QNetworkAccessManager* UPnPService::netManager()
{
    return UPnPDevice::netManager();
}

QUrl UPnPService::controlUrl() const
{
    return m_device->resolveUrl(m_controlURL);
}

QUrl UPnPService::eventUrl() const
{
    return m_device->resolveUrl(m_eventURL);
}

bool UPnPService::parseServiceURN(const QString& text, UPnPURN& urn)
{
    // urn is overwritten even when the answer is false, as for a device URN.
    urn = UPnPURN(text);
    return urn.isComplete() && urn.isService();
}

void UPnPService::parseDeviceServiceElement(const QDomElement& e, bool fetch)
{
    m_serviceId = childText(e, QStringLiteral("serviceId"));
    m_scpdURL = QUrl(childText(e, QStringLiteral("SCPDURL")).trimmed());
    m_eventURL = QUrl(childText(e, QStringLiteral("eventSubURL")).trimmed());
    m_controlURL = QUrl(childText(e, QStringLiteral("controlURL")).trimmed());
    if (fetch) {
        QNetworkReply* reply = m_device->get(m_scpdURL);
        if (reply)
            connect(reply, &QNetworkReply::finished, this, &UPnPService::onSCPDGetFinished);
    }
}

void UPnPService::onSCPDGetFinished()
{
    QNetworkReply* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    // Deferred because the reply is still emitting finished(); doing it before the error check
    // covers both paths.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qWarning() << "encountered error retrieving SCPD for " << urn().type();
        qWarning() << reply->errorString();
        qWarning() << LogQuote::of(reply->url());
        return;
    }
    QDomDocument document;
    document.setContent(reply->readAll(), true);
    parseServiceDescription(document);
    emit loadedDescription();
}

void UPnPService::parseServiceDescription(const QDomDocument& document)
{
    m_scpd = document;
    const QDomElement rootElement = document.documentElement();
    if (!hasName(rootElement, QStringLiteral("scpd"))) {
        qWarning() << "service description root is not <scpd>:"
                   << LogQuote::bounded(rootElement.tagName());
        return;
    }
    // Variables go in before actions, so their map is filled when the UPnPAction constructors
    // receive this service.
    const QDomElement table = firstChild(rootElement, QStringLiteral("serviceStateTable"));
    for (QDomElement e = firstChild(table, QStringLiteral("stateVariable")); !e.isNull();
         e = nextSibling(e, QStringLiteral("stateVariable"))) {
        // The variable is a QObject child of this service, which deletes it; the map holds a plain
        // pointer.
        UPnPStateVariable* variable = UPnPStateVariable::createFromSCPD(this, e);
        m_stateVariables.insert(variable->name(), variable);
    }
    const QDomElement actionList = firstChild(rootElement, QStringLiteral("actionList"));
    for (QDomElement e = firstChild(actionList, QStringLiteral("action")); !e.isNull();
         e = nextSibling(e, QStringLiteral("action"))) {
        UPnPAction* action = new UPnPAction(this, e);
        m_actions.insert(action->name(), action);
    }
    m_hasDescription = true;
}

// QDomDocument copies share their data, so the element belongs to the caller's document. It is not
// inserted there; that is left to the caller.
QDomElement UPnPService::buildServiceElement(QDomDocument document) const
{
    QDomElement service = document.createElement(QStringLiteral("service"));
    appendTextElement(service, QStringLiteral("serviceType"), urn().toString());
    appendTextElement(service, QStringLiteral("serviceId"), m_serviceId);
    appendTextElement(
        service, QStringLiteral("SCPDURL"), QString::fromLatin1(m_scpdURL.toEncoded()));
    appendTextElement(
        service, QStringLiteral("controlURL"), QString::fromLatin1(m_controlURL.toEncoded()));
    appendTextElement(
        service, QStringLiteral("eventSubURL"), QString::fromLatin1(m_eventURL.toEncoded()));
    return service;
}

UPnPAction* UPnPService::action(const QString& name) const
{
    UPnPAction* found = m_actions.value(name);
    if (!found)
        qWarning() << "no such action:" << name << " on service " << urn().type();
    return found;
}

UPnPStateVariable* UPnPService::stateVariable(const QString& name) const
{
    UPnPStateVariable* found = m_stateVariables.value(name);
    if (!found)
        qWarning() << "no such state variable:" << name << " on service " << urn().type();
    return found;
}

// Returns null for an unknown action, so callers must check before using the result.
UPnPInvocation* UPnPService::invoke(const QString& action, const QMap<QString, QVariant>& arguments)
{
    UPnPAction* found = m_actions.value(action);
    if (!found) {
        qWarning() << "no such action: " << action << " on service " << urn().type();
        return nullptr;
    }
    return found->invoke(arguments);
}

UPnPInvocation* UPnPService::invoke(const QString& action, const QList<QVariant>& arguments)
{
    UPnPAction* found = m_actions.value(action);
    if (!found) {
        qWarning() << "no such action: " << action << " on service " << urn().type();
        return nullptr;
    }
    return found->invoke(arguments);
}

// With two callers the listener is asked once; the first unsubscribe() leaves a count of 1 and the
// second ends the subscription.
void UPnPService::subscribe()
{
    ++m_subscriptionCount;
    if (m_subscriptionCount == 1) {
        qDebug() << "service " << m_serviceId << " subscribing";
        UPnPEventCallbackListener::instance()->subscribe(this);
    }
}

void UPnPService::unsubscribe()
{
    // An unpaired call must not drive the count below zero, which would
    // make the next subscriber's interest go unnoticed.
    if (m_subscriptionCount <= 0) {
        qWarning() << "UPnPService::unsubscribe: service" << m_serviceId << "has no subscribers";
        return;
    }
    --m_subscriptionCount;
    if (m_subscriptionCount == 0) {
        qDebug() << "service " << m_serviceId << " terminating subscription";
        // The renewal belongs to the subscription and ends with it.
        m_renewTimer.stop();
        // The id is cleared after this call so that subscriptionId() still answers during it.
        UPnPEventCallbackListener::instance()->unsubscribe(this);
        m_subscriptionId.clear();
    }
}

// A grant of 1800 seconds renews after 900000 ms, 15 minutes; one of 0 is treated as 1800. The
// 64-bit product and the one-day cap keep the value within the timer's int: 5000000 seconds times
// 500 would overflow 32 bits.
void UPnPService::subscribed(const QString& sid, int seconds)
{
    m_subscriptionId = sid;
    if (seconds <= 0)
        seconds = DefaultSubscriptionSeconds;
    // Renew at half the granted time so that the renewal arrives while the
    // subscription still stands, even when the device or the network is slow.
    const qint64 ms = qMin<qint64>(qint64(seconds) * 500, 24LL * 3600 * 1000);
    m_renewTimer.start(int(ms));
}

void UPnPService::onSubscriptionRenewTimeout()
{
    // subscribed() starts the timer without looking at the count, so a grant that comes after the
    // last unsubscribe() ends here.
    if (m_subscriptionCount <= 0)
        return;
    UPnPEventCallbackListener::instance()->renew(this);
}
