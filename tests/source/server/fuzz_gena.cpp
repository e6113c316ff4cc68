// GENA request fields from arbitrary bytes, one per line: TIMEOUT,
// CALLBACK, SID and NT. Each goes through the provider as a subscription,
// a renewal and a cancellation, and through the readers directly.

#include "FuzzService.h"

#include "source/server/EventProvider.h"
#include "source/server/UPnPSubscription.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UPnPServiceImplementation* impl = FuzzService::implementation();
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    // Fields go by position, and value() gives an empty array for a line that is not there, so
    // short input still yields all four. simplified() also drops a trailing carriage return.
    const QList<QByteArray> lines = input.split('\n');
    const QByteArray timeout = lines.value(0).simplified();
    const QByteArray callback = lines.value(1).simplified();
    const QByteArray sid = lines.value(2).simplified();
    const QByteArray nt = lines.value(3).simplified();

    EventProvider provider(QStringLiteral("/svc/event"), impl);
    // With the two methods below these make four requests: the first head has no SID and asks for
    // a new subscription, the second names an existing one by SID. UNSUBSCRIBE is tried with both.
    const QList<QList<QPair<QByteArray, QByteArray>>> heads {
        {{"TIMEOUT", timeout}, {"CALLBACK", callback}, {"NT", nt}},
        {{"TIMEOUT", timeout}, {"SID", sid}},
    };
    for (const QByteArray& method : {QByteArray("SUBSCRIBE"), QByteArray("UNSUBSCRIBE")}) {
        for (const auto& headers : heads) {
            HTTPServerRequestPrivate* request
                = FuzzService::request(method + " /svc/event HTTP/1.1", headers, QByteArray());
            HTTPServerRequest* pub = request->publicRequest();
            provider.handleRequest(pub);
            delete pub;
            delete request;
        }
    }

    (void)EventProvider::acceptableCallbacks(callback, QHostAddress::LocalHost);
    // A bare subscription lets the timeout be read even where the provider would refuse the
    // request for another field. In the lookup below, mid(5) cuts the five characters of "uuid:";
    // a shorter SID gives an empty string.
    UPnPSubscription* subscription = impl->createSubscription();
    subscription->setTimeout(timeout);
    (void)subscription->timeoutSeconds();
    for (const QUrl& url : EventProvider::acceptableCallbacks(callback, QHostAddress::LocalHost))
        subscription->addCallbackUrl(url);
    (void)impl->findSubscriptionForSID(QString::fromLatin1(sid.mid(5)));
    delete subscription;
    return 0;
}
