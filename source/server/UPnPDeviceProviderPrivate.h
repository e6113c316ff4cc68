#pragma once

#include "UPnPDeviceProvider.h"

#include "upnp/HTTPResourceProvider.h"
#include "upnp/HTTPServer.h"

#include <QByteArray>
#include <QMap>
#include <QMultiMap>
#include <QPair>
#include <QPointer>

class UPnPService;

class UPnPDeviceProvider::UPnPDeviceProviderPrivate : public HTTPResourceProvider
{
public:
    struct CacheEntry
    {
        QByteArray contentType;
        QByteArray data;
    };
    // The local address a request came in on and its path: each interface
    // has a description of its own, and a query string names no other
    // document (keyed by the whole URL, every query would add an entry).
    using CacheKey = QPair<QString, QString>;

    UPnPDeviceProviderPrivate(UPnPDevice* device, const QString& basePath, HTTPServer* server);
    ~UPnPDeviceProviderPrivate() override;

    bool canAccept(HTTPServerRequest* request) override;
    void handleRequest(HTTPServerRequest* request) override;

    QString resolvePath(const QUrl& url) const;
    UPnPService* findServiceForPath(const QString& path) const;
    static CacheKey cacheKey(HTTPServerRequest* request);
    bool sendFromCache(HTTPServerRequest* request);
    void sendAndCache(HTTPServerRequest* request, const QByteArray& contentType,
                      const QByteArray& data);

    UPnPDevice* device;
    QString basePath;
    QString descriptionPath;
    QString iconPath;
    // Not owned; may go first when its owner tears down in another order.
    QPointer<HTTPServer> server;
    QList<UPnPServiceImplementation*> published;
    QMultiMap<UPnPServiceImplementation*, HTTPResourceProvider*> providers;
    QMap<CacheKey, CacheEntry> cache;
};
