/*
 * Serves a device tree over HTTP: its description, its icon and the service descriptions of the
 * root and embedded devices. The private object is the resource provider the server calls;
 * canAccept() claims a path, and handleRequest() answers from the cache or builds the reply and
 * stores it. The public object empties that cache whenever the device reports a change. It also
 * publishes service implementations, registering a control and an event provider for each, at
 * paths resolved against the same base path.
 */
#include "UPnPDeviceProvider.h"

#include "EventProvider.h"
#include "LogQuote.h"
#include "SOAPProvider.h"
#include "UPnPDeviceProviderPrivate.h"
#include "UPnPServiceImplementation.h"

#include "upnp/HTTPServer.h"
#include "upnp/HTTPServerRequest.h"
#include "upnp/UPnPDevice.h"
#include "upnp/UPnPService.h"

#include <QDebug>
#include <QDomDocument>
#include <QQueue>

namespace {

const QByteArray XML_CONTENT_TYPE = QByteArrayLiteral("text/xml; charset=\"utf-8\"");
const int INDENT = 1;

}

// --- private part

UPnPDeviceProvider::UPnPDeviceProviderPrivate::UPnPDeviceProviderPrivate(
    UPnPDevice* device, const QString& basePath, HTTPServer* server)
    : device(device)
    , basePath(basePath)
    , descriptionPath(basePath + QStringLiteral("DD"))
    , server(server)
{
    // The icon is placed under the base path whether or not its URL starts with a slash: with base
    // "/ds/", both "icon.png" and "/icon.png" give "/ds/icon.png".
    iconPath = basePath + device->iconURL().path();
    if (device->iconURL().path().startsWith(QLatin1Char('/')))
        iconPath = basePath + device->iconURL().path().mid(1);
    // Registration comes last, when the paths that canAccept() compares are set. Without a server
    // the object still works but receives no requests from one.
    if (server)
        server->registerProvider(this);
}

UPnPDeviceProvider::UPnPDeviceProviderPrivate::~UPnPDeviceProviderPrivate()
{
    if (server)
        server->unregisterProvider(this);
}

// Scheme and host only make the base a full URL; just the path is returned. With base "/ds/",
// "scpd.xml" becomes "/ds/scpd.xml", while "/scpd.xml" stays as it is, outside the base.
QString UPnPDeviceProvider::UPnPDeviceProviderPrivate::resolvePath(const QUrl& url) const
{
    QUrl base;
    base.setScheme(QStringLiteral("http"));
    base.setHost(QStringLiteral("localhost"));
    base.setPath(basePath);
    return base.resolved(url).path();
}

// Walks the tree breadth first, so the root's services are tried before those of embedded devices.
// The first match wins; null means no service description has this path.
UPnPService* UPnPDeviceProvider::UPnPDeviceProviderPrivate::findServiceForPath(
    const QString& path) const
{
    QQueue<UPnPDevice*> queue;
    queue.enqueue(device);
    while (!queue.isEmpty()) {
        UPnPDevice* current = queue.dequeue();
        for (UPnPService* service : current->services()) {
            if (resolvePath(service->scpdURL()) == path)
                return service;
        }
        for (UPnPDevice* embedded : current->embeddedDevices())
            queue.enqueue(embedded);
    }
    return nullptr;
}

UPnPDeviceProvider::UPnPDeviceProviderPrivate::CacheKey
UPnPDeviceProvider::UPnPDeviceProviderPrivate::cacheKey(HTTPServerRequest* request)
{
    const QUrl url = request->urn();
    // The host belongs to the key because the description is built from the host the requester
    // used: a device reached under two host names gets two entries. A query plays no part.
    return CacheKey(url.host(), url.path());
}

bool UPnPDeviceProvider::UPnPDeviceProviderPrivate::canAccept(HTTPServerRequest* request)
{
    if (request->method() != "GET")
        return false;
    // A cached path was valid when it was stored, so the walk over the device tree can be skipped.
    if (cache.contains(cacheKey(request)))
        return true;
    const QString path = request->urn().path();
    if (path == descriptionPath || path == iconPath)
        return true;
    return findServiceForPath(path) != nullptr;
}

bool UPnPDeviceProvider::UPnPDeviceProviderPrivate::sendFromCache(HTTPServerRequest* request)
{
    const auto it = cache.constFind(cacheKey(request));
    // On a miss the request is left untouched, and handleRequest() goes on to build the reply.
    if (it == cache.constEnd())
        return false;
    request->setResponseStatus(200);
    request->setContentType(it->contentType);
    request->setResponseData(it->data);
    request->startResponse();
    return true;
}

void UPnPDeviceProvider::UPnPDeviceProviderPrivate::sendAndCache(
    HTTPServerRequest* request, const QByteArray& contentType, const QByteArray& data)
{
    // Only replies with status 200 come through here. A 404 is not stored, so requests for unknown
    // paths add no entries.
    cache.insert(cacheKey(request), CacheEntry { contentType, data });
    request->setResponseStatus(200);
    request->setContentType(contentType);
    request->setResponseData(data);
    request->startResponse();
}

void UPnPDeviceProvider::UPnPDeviceProviderPrivate::handleRequest(HTTPServerRequest* request)
{
    if (sendFromCache(request))
        return;
    const QUrl url = request->urn();
    const QString path = url.path();
    if (path == descriptionPath) {
        // The base as the requester reached us, without any query.
        QUrl urlBase;
        urlBase.setScheme(url.scheme());
        urlBase.setHost(url.host());
        urlBase.setPort(url.port());
        urlBase.setPath(basePath);
        sendAndCache(request, XML_CONTENT_TYPE,
                     device->buildDeviceDescription(urlBase).toByteArray(INDENT));
        return;
    }
    if (path == iconPath) {
        sendAndCache(request, device->iconFormat(), device->iconData());
        return;
    }
    // Tried last because it searches the whole tree, while the description and the icon need only
    // a string comparison.
    if (UPnPService* service = findServiceForPath(path)) {
        sendAndCache(request, XML_CONTENT_TYPE, service->scpd().toByteArray(INDENT));
        return;
    }
    qWarning() << "device provider couldn't handle:" << LogQuote::of(url);
    request->setResponseStatus(404);
    request->startResponse();
}

// --- public part

UPnPDeviceProvider::UPnPDeviceProvider(UPnPDevice* device, const QString& basePath,
                                       HTTPServer* server)
    : QObject(nullptr)
{
    // The base must end in a slash, or resolving a relative URL would replace its last segment. An
    // empty base becomes "/", "/ds" becomes "/ds/", and "/ds/" stays.
    QString base = basePath.isEmpty() ? QStringLiteral("/") : basePath;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    d = new UPnPDeviceProviderPrivate(device, base, server);
    // Cached replies hold finished XML and icon data, so each of these changes makes them stale.
    connect(device, &UPnPDevice::descriptionChanged, this, &UPnPDeviceProvider::flushCache);
    connect(device, &UPnPDevice::embeddedChanged, this, &UPnPDeviceProvider::flushCache);
    connect(device, &UPnPDevice::servicesChanged, this, &UPnPDeviceProvider::flushCache);
}

UPnPDeviceProvider::~UPnPDeviceProvider()
{
    // The private destructor also takes the provider off the HTTP server.
    delete d;
}

UPnPDevice* UPnPDeviceProvider::device() const
{
    return d->device;
}

QString UPnPDeviceProvider::basePath() const
{
    return d->basePath;
}

QString UPnPDeviceProvider::descriptionPath() const
{
    return d->descriptionPath;
}

QUrl UPnPDeviceProvider::ssdpLocationForHost(const QHostAddress& address) const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address.toString());
    // Without a server the URL carries no port.
    if (d->server)
        url.setPort(d->server->port());
    url.setPath(d->descriptionPath);
    return url;
}

// Searches in publishing order and returns the first match, or null when nothing published fits.
UPnPServiceImplementation* UPnPDeviceProvider::serviceImplementation(const UPnPURN& urn) const
{
    for (UPnPServiceImplementation* implementation : qAsConst(d->published)) {
        if (implementation->service()->urn().matches(urn))
            return implementation;
    }
    return nullptr;
}

void UPnPDeviceProvider::publishService(UPnPServiceImplementation* implementation)
{
    UPnPService* service = implementation->service();
    // The service may sit on an embedded device, as long as the root of its tree is this
    // provider's device. A service without a parent is refused.
    if (!service || !service->parent() || service->parent()->root() != d->device) {
        qWarning() << "UPnPDeviceProvider::publishService:"
                   << "service does not belong to the same device tree!";
        return;
    }
    // A second publish would create another pair of providers for the same paths.
    if (d->published.contains(implementation)) {
        qWarning() << "duplicate publish of service implementation";
        return;
    }
    d->published.append(implementation);
    HTTPResourceProvider* control
        = implementation->createProviderForPath(d->resolvePath(service->controlURL()));
    // The control and event providers share one key, so the container must hold several values per
    // key. They are recorded even without a server, because unpublishService() deletes them from
    // here.
    d->providers.insert(implementation, control);
    if (d->server)
        d->server->registerProvider(control);
    HTTPResourceProvider* events
        = implementation->createEventProviderForPath(d->resolvePath(service->eventURL()));
    d->providers.insert(implementation, events);
    if (d->server)
        d->server->registerProvider(events);
}

void UPnPDeviceProvider::unpublishService(UPnPServiceImplementation* implementation)
{
    // The removal doubles as the lookup: zero removed means it was not published, and nothing else
    // is touched.
    if (d->published.removeAll(implementation) == 0) {
        qWarning() << "unpublishService: service not found";
        return;
    }
    const QList<HTTPResourceProvider*> owned = d->providers.values(implementation);
    for (HTTPResourceProvider* provider : owned) {
        // Taken off the server before it is deleted, so the server keeps no pointer to a deleted
        // provider. The implementation itself is not deleted.
        if (d->server)
            d->server->unregisterProvider(provider);
        delete provider;
    }
    d->providers.remove(implementation);
}

QList<UPnPServiceImplementation*> UPnPDeviceProvider::publishedServices() const
{
    return d->published;
}

int UPnPDeviceProvider::cacheSize() const
{
    return d->cache.size();
}

// Drops the entries of every host at once; the next request for each path builds its reply anew.
void UPnPDeviceProvider::flushCache()
{
    d->cache.clear();
}
