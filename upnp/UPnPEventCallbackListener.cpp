/*
 * Runs event subscriptions from request to shutdown. A request goes out through one shared HTTP
 * client, and its id is filed in m_pendingRequests with the service and the kind of request;
 * onSubscribeResponse() takes the entry out again and, when a subscription is granted, files the
 * SID in m_subscriptions. That map then decides which service an incoming event belongs to,
 * whether a renewal is allowed and whether the listener may go away. Services are held as plain
 * pointers, so forget() has to be called before a service known here is destroyed.
 */
#include "UPnPEventCallbackListener.h"

#include "CallbackProvider.h"
#include "HTTPClient.h"
#include "HTTPRequestHeader.h"
#include "HTTPServer.h"
#include "LogQuote.h"
#include "UPnPDevice.h"
#include "UPnPDomHelpers.h"
#include "UPnPService.h"
#include "UPnPStateVariable.h"

#include <QDebug>
#include <QDomDocument>
#include <QTcpSocket>
#include <QTimer>

using namespace UPnPDom;

// Set by instance() and cleared before the object goes, either in onDelayedShutdown() or in the
// destructor.
UPnPEventCallbackListener* UPnPEventCallbackListener::s_instance = nullptr;

// Creates the listener on first use, which also starts its server. Because an idle listener
// deletes itself, callers should ask again each time and not keep the pointer.
UPnPEventCallbackListener* UPnPEventCallbackListener::instance()
{
    if (!s_instance)
        s_instance = new UPnPEventCallbackListener();
    return s_instance;
}

UPnPEventCallbackListener* UPnPEventCallbackListener::existingInstance()
{
    return s_instance;
}

UPnPEventCallbackListener::UPnPEventCallbackListener()
{
    qDebug() << "creating event callback listener";
    // Port 0 lets the system pick a free port, so the real number has to be read back through
    // port() once the server has started.
    m_callbackServer = new HTTPServer(QHostAddress::AnyIPv4, 0);
    m_callbackProvider = new CallbackProvider(this);
    m_callbackServer->registerProvider(m_callbackProvider);
    m_callbackServer->start();
}

UPnPEventCallbackListener::~UPnPEventCallbackListener()
{
    if (s_instance == this)
        s_instance = nullptr;
    // The server is stopped and deleted before the provider registered with it, so it cannot
    // outlive an object it may still call.
    m_callbackServer->stop();
    m_callbackServer->unregisterProvider(m_callbackProvider);
    delete m_callbackServer;
    delete m_callbackProvider;
}

quint16 UPnPEventCallbackListener::port() const
{
    return m_callbackServer->port();
}

// Accepts the value with or without the "Second-" prefix, in any letter case. "Second-1800" gives
// 1800, "Second-infinite" gives 86400, and "Second-100000" is cut to 86400 as well. Text that is
// no number, zero and negative numbers give 0.
int UPnPEventCallbackListener::parseTimeout(const QString& value)
{
    QString rest = value.trimmed();
    if (rest.startsWith(QLatin1String("Second-"), Qt::CaseInsensitive))
        rest = rest.mid(7);
    if (rest.compare(QLatin1String("infinite"), Qt::CaseInsensitive) == 0)
        return InfiniteSeconds;
    bool ok = false;
    // Parsed in 64 bits so that a number too large for an int is still read and then capped, not
    // rejected.
    const qint64 seconds = rest.toLongLong(&ok, 10);
    if (!ok || seconds <= 0)
        return 0;
    return int(qMin<qint64>(seconds, InfiniteSeconds));
}

// Finds the local address by opening a TCP connection to the device and asking the socket which
// address the system chose, which matters on a host with several interfaces. This blocks the
// calling thread for up to a second. A failure is not cached, so the next call tries again.
QHostAddress UPnPEventCallbackListener::resolveLocalAddressForDevice(UPnPDevice* device)
{
    // Embedded devices share the location of their root, so one cached entry serves the whole
    // tree.
    UPnPDevice* root = device->root();
    const auto cached = m_localAddresses.constFind(root);
    if (cached != m_localAddresses.constEnd())
        return cached.value();

    const QUrl location = root->location();
    QTcpSocket probe;
    probe.connectToHost(location.host(), quint16(location.port(80)));
    if (!probe.waitForConnected(1000)) {
        qWarning() << "UPnPEventCallbackListener::resolveLocalAddressForDevice:"
                   << "unable to connect to device at " << location;
        return QHostAddress();
    }
    // Has to be read before abort(), which resets the socket's addresses.
    const QHostAddress address = probe.localAddress();
    probe.abort();
    qDebug() << "found local address:" << address << location;
    m_localAddresses.insert(root, address);
    // The cache is keyed by the device object: it must not outlive it.
    connect(root, &QObject::destroyed, this, [this, root]() { m_localAddresses.remove(root); });
    return address;
}

QUrl UPnPEventCallbackListener::callbackUrl(UPnPDevice* device)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(resolveLocalAddressForDevice(device).toString());
    url.setPort(port());
    url.setPath(QStringLiteral("/event-callback"));
    qDebug() << "final callback URL is:" << url;
    return url;
}

// One client serves all requests. The early return also keeps the signal from being connected
// twice, which would run onSubscribeResponse() twice for each answer.
void UPnPEventCallbackListener::ensureClient()
{
    if (m_eventClient)
        return;
    m_eventClient = new HTTPClient(this);
    connect(m_eventClient, &HTTPClient::requestFinished, this,
        &UPnPEventCallbackListener::onSubscribeResponse);
}

// The encoded path and query for the request line: a URL ending in "/evt?x=1" gives "/evt?x=1",
// and one without a path gives "/".
static QString requestTarget(const QUrl& url)
{
    QString target = QString::fromLatin1(url.path(QUrl::FullyEncoded).toLatin1());
    if (target.isEmpty())
        target = QStringLiteral("/");
    if (url.hasQuery())
        target += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    return target;
}

// Names the port even when the URL leaves it out: host "player" alone becomes "player:80", the
// same default that sendRequest() connects to.
static QString hostField(const QUrl& url)
{
    return QStringLiteral("%1:%2").arg(url.host()).arg(url.port(80));
}

// Returns the id under which the client will report the answer. The caller must file it in
// m_pendingRequests before control returns to the event loop, since an answer with an unknown id
// is dropped.
int UPnPEventCallbackListener::sendRequest(const QUrl& eventUrl, HTTPRequestHeader& header)
{
    ensureClient();
    qDebug() << "request header:" << header.toString();
    return m_eventClient->request(eventUrl.host(), quint16(eventUrl.port(80)), header);
}

// Only asks for a subscription: m_subscriptions stays unchanged until the device answers with a
// SID. Building the callback URL may block while the local address is looked up.
void UPnPEventCallbackListener::subscribe(UPnPService* service)
{
    const QUrl eventUrl = service->eventUrl();
    HTTPRequestHeader header(QStringLiteral("SUBSCRIBE"), requestTarget(eventUrl));
    // GENA wants the callback URL between angle brackets. CALLBACK and NT belong to a first
    // subscription; a renewal sends the SID in their place.
    header.setValue(QStringLiteral("CALLBACK"),
        QLatin1Char('<') + QString::fromLatin1(callbackUrl(service->parent()).toEncoded())
            + QLatin1Char('>'));
    header.setValue(QStringLiteral("TIMEOUT"), QStringLiteral("Second-%1").arg(RequestedSeconds));
    header.setValue(QStringLiteral("NT"), QStringLiteral("upnp:event"));
    header.setValue(QStringLiteral("HOST"), hostField(eventUrl));
    PendingRequest pending;
    pending.service = service;
    pending.kind = RequestKind::Subscribe;
    m_pendingRequests.insert(sendRequest(eventUrl, header), pending);
}

void UPnPEventCallbackListener::renew(UPnPService* service)
{
    const QString sid = service->subscriptionId();
    // The SID must still be filed under this very service, so a stale SID, or one now held by
    // another service, is not renewed.
    if (sid.isEmpty() || m_subscriptions.value(sid) != service) {
        qWarning() << "renew: service not subscribed yet!";
        return;
    }
    const QUrl eventUrl = service->eventUrl();
    HTTPRequestHeader header(QStringLiteral("SUBSCRIBE"), requestTarget(eventUrl));
    header.setValue(QStringLiteral("TIMEOUT"), QStringLiteral("Second-%1").arg(RequestedSeconds));
    header.setValue(QStringLiteral("SID"), sid);
    header.setValue(QStringLiteral("HOST"), hostField(eventUrl));
    PendingRequest pending;
    pending.service = service;
    pending.kind = RequestKind::Renew;
    m_pendingRequests.insert(sendRequest(eventUrl, header), pending);
}

// Takes the URL and the SID instead of a service, and leaves pending.service null, so the request
// can finish after the service has gone.
void UPnPEventCallbackListener::sendUnsubscribe(const QUrl& eventUrl, const QString& sid)
{
    HTTPRequestHeader header(QStringLiteral("UNSUBSCRIBE"), requestTarget(eventUrl));
    header.setValue(QStringLiteral("SID"), sid);
    header.setValue(QStringLiteral("HOST"), hostField(eventUrl));
    PendingRequest pending;
    pending.kind = RequestKind::Unsubscribe;
    m_pendingRequests.insert(sendRequest(eventUrl, header), pending);
}

// Covers both states a service can be in: requests in flight are marked, so that their answer is
// handled as unwanted, and a subscription already granted is ended at the device. The service
// pointer stays in the pending entry, because its event URL is needed if a SID still arrives.
void UPnPEventCallbackListener::unsubscribe(UPnPService* service)
{
    for (auto it = m_pendingRequests.begin(); it != m_pendingRequests.end(); ++it) {
        if (it->service == service)
            it->cancelled = true;
    }
    // A reverse search by value; it gives an empty string when the service holds no SID.
    const QString sid = m_subscriptions.key(service);
    if (sid.isEmpty()) {
        qWarning() << "service not reigstered with event listener!";
    } else {
        m_subscriptions.remove(sid);
        // Tell the device, so that it stops sending events for a
        // subscription nobody listens to any more.
        sendUnsubscribe(service->eventUrl(), sid);
    }
    scheduleShutdownIfIdle();
}

void UPnPEventCallbackListener::forget(UPnPService* service)
{
    for (auto it = m_pendingRequests.begin(); it != m_pendingRequests.end(); ++it) {
        if (it->service == service) {
            // Unlike in unsubscribe(), the pointer is cleared too: the answer may arrive after the
            // service is destroyed and must not reach it.
            it->service = nullptr;
            it->cancelled = true;
        }
    }
    const QString sid = m_subscriptions.key(service);
    if (!sid.isEmpty()) {
        m_subscriptions.remove(sid);
        scheduleShutdownIfIdle();
    }
}

void UPnPEventCallbackListener::scheduleShutdownIfIdle()
{
    if (!m_subscriptions.isEmpty())
        return;
    qDebug() << "last service unsubscribed, scheduling deletion of event listener";
    // The wait lets a new subscription reuse this listener and its port. Several timers may be
    // running at once, which does no harm because onDelayedShutdown() checks the state again.
    QTimer::singleShot(1000, this, &UPnPEventCallbackListener::onDelayedShutdown);
}

void UPnPEventCallbackListener::onDelayedShutdown()
{
    if (!m_subscriptions.isEmpty()) {
        qDebug() << "event listener, cancelling shutdown";
        return;
    }
    // An UNSUBSCRIBE (or a subscription) still on its way is let finish.
    if (m_eventClient && m_eventClient->hasPendingRequests()) {
        QTimer::singleShot(1000, this, &UPnPEventCallbackListener::onDelayedShutdown);
        return;
    }
    // Cleared before the deferred deletion, so that an instance() call in between creates a new
    // listener and does not return the one about to go.
    if (s_instance == this)
        s_instance = nullptr;
    deleteLater();
}

void UPnPEventCallbackListener::onSubscribeResponse(int id, bool error)
{
    const auto found = m_pendingRequests.find(id);
    if (found == m_pendingRequests.end())
        return;
    // Copied, because erasing the entry invalidates the iterator and what it points to.
    const PendingRequest pending = found.value();
    m_pendingRequests.erase(found);

    if (error) {
        qWarning() << "subscription request failed!:" << m_eventClient->errorString();
        return;
    }
    const HTTPResponseHeader response = m_eventClient->lastResponse();
    // Handled before the SID is looked at: the subscription has already left m_subscriptions, so
    // the result matters for the log alone.
    if (pending.kind == RequestKind::Unsubscribe) {
        if (response.statusCode() != 200)
            qDebug() << "unsubscribe answered" << response.statusCode()
                     << LogQuote::bounded(response.reasonPhrase());
        return;
    }
    if (response.statusCode() != 200) {
        qWarning().nospace() << "subscription request failed: (" << response.statusCode() << ")"
                             << " " << LogQuote::bounded(response.reasonPhrase());
        return;
    }
    qDebug() << "subscription response headers:" << LogQuote::bounded(response.toString());
    const QString sid = response.value(QStringLiteral("SID")).trimmed();
    if (sid.isEmpty()) {
        qWarning() << "subscription returned empty SID";
        return;
    }
    UPnPService* service = pending.service;
    if (pending.cancelled || !service) {
        // Nobody wants these events any more: release the subscription the
        // device has just granted, unless it belongs to someone else.
        if (!m_subscriptions.contains(sid) && service)
            sendUnsubscribe(service->eventUrl(), sid);
        return;
    }
    // Three cases: the SID is already this service's, which is a renewal; it belongs to another
    // service, whose entry must not be overwritten; or it is new and gets filed.
    UPnPService* holder = m_subscriptions.value(sid);
    if (holder == service) {
        qDebug() << "renewed subscription for:" << LogQuote::bounded(sid);
    } else if (holder) {
        qWarning() << "passed non-unique SID value! " << LogQuote::bounded(sid);
        return;
    } else {
        qDebug() << "subscribed with SID:" << LogQuote::bounded(sid);
        m_subscriptions.insert(sid, service);
    }
    // Called after the SID is filed, so renew() and processEventForSID() already accept it. The
    // seconds are 0 when the answer names no usable time.
    service->subscribed(sid, parseTimeout(response.value(QStringLiteral("TIMEOUT"))));
}

// The result tells whether the SID is known, not whether the body held a usable value.
bool UPnPEventCallbackListener::processEventForSID(const QString& sid, const QByteArray& body)
{
    UPnPService* service = m_subscriptions.value(sid);
    if (!service) {
        qWarning() << "event-listener: unknown SID:" << LogQuote::bounded(sid);
        return false;
    }
    applyEventBody(service, body);
    return true;
}

void UPnPEventCallbackListener::applyEventBody(UPnPService* target, const QByteArray& body)
{
    // A receiver of a change may end the subscription, or the device.
    QPointer<UPnPService> service = target;
    QDomDocument document;
    // Namespace processing is on, so a prefixed "e:property" is found by its local name
    // "property".
    document.setContent(body, true);
    const QDomElement root = document.documentElement();
    for (QDomElement property = firstChild(root, QStringLiteral("property")); !property.isNull();
         property = nextSibling(property, QStringLiteral("property"))) {
        if (!service)
            return;
        const QDomElement valueElement = property.firstChildElement();
        if (valueElement.isNull()) {
            qWarning() << "missing value element below <property>";
            continue;
        }
        const QString name = valueElement.localName().isEmpty() ? valueElement.tagName()
                                                                : valueElement.localName();
        UPnPStateVariable* variable = service->stateVariable(name);
        if (!variable)
            continue;
        // The text is converted to the variable's own type before it is set: for an integer
        // variable "25" becomes the number 25, while "abc" fails and leaves the old value in
        // place.
        QVariant value(valueElement.text());
        if (variable->variantType() != QVariant::Invalid
            && value.convert(int(variable->variantType()))) {
            variable->setValue(value);
        } else {
            qWarning() << "couldn't convert argument to specified type";
        }
    }
    // Emitted once per body, after all its properties, so receivers see the variables updated
    // together.
    if (service)
        emit service->evented();
}
