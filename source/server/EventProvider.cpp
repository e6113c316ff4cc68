#include "EventProvider.h"

#include "LogQuote.h"
#include "UPnPServiceImplementation.h"
#include "UPnPSubscription.h"

#include "upnp/HTTPServerRequest.h"

#include <QDateTime>
#include <QDebug>
#include <QHash>

#include <algorithm>

namespace {

void answerGranted(HTTPServerRequest* request, UPnPSubscription* subscription)
{
    request->setResponseStatus(200);
    request->setResponseHeader("DATE", QDateTime::currentDateTime().toString());
    request->setResponseHeader("TIMEOUT",
                               QStringLiteral("Second-%1").arg(subscription->timeoutSeconds()));
    request->setResponseHeader("SID", QStringLiteral("uuid:") + subscription->id());
    request->startResponse();
}

void answerStatus(HTTPServerRequest* request, int code, const QByteArray& reason = QByteArray())
{
    request->setResponseStatus(code, reason);
    request->startResponse();
}

}

EventProvider::EventProvider(const QString& path, UPnPServiceImplementation* implementation)
    : m_path(path)
    , m_implementation(implementation)
{
}

EventProvider::~EventProvider() = default;

bool EventProvider::canAccept(HTTPServerRequest* request)
{
    return request->urn().path() == m_path;
}

void EventProvider::handleRequest(HTTPServerRequest* request)
{
    const QByteArray method = request->method();
    if (method == "SUBSCRIBE") {
        if (request->hasHeader("SID"))
            processRenew(request);
        else
            processSubscribe(request);
    } else if (method == "UNSUBSCRIBE") {
        processUnsubscribe(request);
    } else {
        qWarning() << "UPnPServiceImplementation EventProvider: bad HTTP method:"
                   << LogQuote::bounded(method);
        // Answered, so that the client is not left waiting on the connection.
        request->setResponseHeader("Allow", "SUBSCRIBE, UNSUBSCRIBE");
        answerStatus(request, 405, "Method Not Allowed");
    }
}

QHostAddress EventProvider::subscriberAddress(HTTPServerRequest* request)
{
    const QHostAddress peer = request->peerAddress();
    bool isIPv4 = false;
    const quint32 ipv4 = peer.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4) : peer;
}

QList<QUrl> EventProvider::acceptableCallbacks(const QByteArray& value,
                                               const QHostAddress& subscriber)
{
    QList<QUrl> accepted;
    for (const QByteArray& piece : value.split('>')) {
        const QUrl url = QUrl::fromEncoded(piece.mid(1));
        if (!url.isValid())
            continue;
        // Events go to the subscriber itself only, by plain http: a
        // callback elsewhere would let anyone aim our NOTIFYs at a third
        // party, or at services on this machine's other addresses.
        const QHostAddress host(url.host());
        if (url.scheme() != QLatin1String("http")
            || host.protocol() != QAbstractSocket::IPv4Protocol || host != subscriber
            || !url.userInfo().isEmpty()) {
            qWarning() << "ignoring callback URL" << LogQuote::of(url) << "of subscriber"
                       << subscriber;
            continue;
        }
        accepted.append(url);
    }
    return accepted;
}

bool EventProvider::makeRoomFor(const QHostAddress& subscriber)
{
    // Each address holds at most its share of the table. When the table is
    // full, a newcomer holding fewer than the address holding the most
    // takes the place of that address's oldest subscription: any host finds
    // room, whether the table was filled from one address, many addresses of
    // one network, or as many networks. The count is per address, not per
    // network: the hosts of a home network share one.
    QHash<QHostAddress, QList<UPnPSubscription*>> byAddress;
    const QList<UPnPSubscription*> live = m_implementation->subscriptions();
    for (UPnPSubscription* subscription : live)
        byAddress[subscription->subscriber()].append(subscription);
    const int own = byAddress.value(subscriber).size();
    if (own >= UPnPServiceImplementation::MaxSubscriptionsPerSubscriber)
        return false;
    if (live.size() < UPnPServiceImplementation::MaxSubscriptions)
        return true;
    UPnPSubscription* evicted = nullptr;
    int largest = 0;
    for (const QList<UPnPSubscription*>& held : qAsConst(byAddress)) {
        UPnPSubscription* oldest = *std::min_element(
            held.constBegin(), held.constEnd(), [](UPnPSubscription* a, UPnPSubscription* b) {
                return a->creationOrder() < b->creationOrder();
            });
        // Of equal shares, the one with the oldest subscription gives way.
        if (held.size() > largest
            || (held.size() == largest && oldest->creationOrder() < evicted->creationOrder())) {
            largest = held.size();
            evicted = oldest;
        }
    }
    if (!evicted || largest <= own)
        return false;
    qWarning() << "subscription" << evicted->id() << "of" << evicted->subscriber()
               << "ended to make room for" << subscriber;
    evicted->unsubscribe();
    return true;
}

void EventProvider::processSubscribe(HTTPServerRequest* request)
{
    const QHostAddress subscriber = subscriberAddress(request);
    const QList<QUrl> callbacks = acceptableCallbacks(request->header("CALLBACK"), subscriber);
    if (callbacks.isEmpty()) {
        qWarning() << "SUBSCRIBE from" << subscriber << "without a usable callback";
        answerStatus(request, 412);
        return;
    }
    if (!makeRoomFor(subscriber)) {
        qWarning() << "SUBSCRIBE from" << subscriber << "refused: too many subscriptions";
        answerStatus(request, 503, "Service Unavailable");
        return;
    }

    UPnPSubscription* subscription = m_implementation->createSubscription();
    subscription->setSubscriber(subscriber);
    if (request->hasHeader("TIMEOUT"))
        subscription->setTimeout(request->header("TIMEOUT"));
    for (const QUrl& url : callbacks)
        subscription->addCallbackUrl(url);
    qDebug() << "processing subscribe: sid is " << subscription->id();
    // The initial event follows the answer, once that has gone out.
    QObject::connect(request, &HTTPServerRequest::responseComplete, subscription,
                     &UPnPSubscription::event);
    answerGranted(request, subscription);
    qDebug() << "started subscribe reponse";
}

namespace {

// The subscription a renewal or cancellation names, if its sender made it.
UPnPSubscription* namedSubscription(UPnPServiceImplementation* implementation,
                                    HTTPServerRequest* request)
{
    const QString id = QString::fromLatin1(request->header("SID").mid(5));
    UPnPSubscription* subscription = implementation->findSubscriptionForSID(id);
    // Ids are easily guessed: only the subscriber may renew or end its own.
    if (subscription && subscription->subscriber() != EventProvider::subscriberAddress(request)) {
        qWarning() << "subscription" << LogQuote::bounded(id) << "named by"
                   << request->peerAddress() << "which did not make it";
        return nullptr;
    }
    return subscription;
}

}

void EventProvider::processRenew(HTTPServerRequest* request)
{
    UPnPSubscription* subscription = namedSubscription(m_implementation, request);
    if (!subscription) {
        answerStatus(request, 412);
        return;
    }
    if (request->hasHeader("TIMEOUT"))
        subscription->setTimeout(request->header("TIMEOUT"));
    subscription->renew();
    answerGranted(request, subscription);
}

void EventProvider::processUnsubscribe(HTTPServerRequest* request)
{
    UPnPSubscription* subscription = namedSubscription(m_implementation, request);
    if (!subscription) {
        answerStatus(request, 412);
        return;
    }
    subscription->unsubscribe();
    answerStatus(request, 200);
}
