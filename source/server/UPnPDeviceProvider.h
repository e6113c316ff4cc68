#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class HTTPServer;
class UPnPDevice;
class UPnPServiceImplementation;
class UPnPURN;

// Serves one UPnP device tree on an HTTP server: the device description,
// the service descriptions and the icon under a base path, and the control
// and event paths of every service whose implementation is published.
// Documents are made on first request and kept until the device changes.
class UPnPDeviceProvider : public QObject
{
    Q_OBJECT
public:
    class UPnPDeviceProviderPrivate;

    UPnPDeviceProvider(UPnPDevice* device, const QString& basePath, HTTPServer* server);
    ~UPnPDeviceProvider() override;

    UPnPDevice* device() const;
    QString basePath() const;
    QString descriptionPath() const;
    QUrl ssdpLocationForHost(const QHostAddress& address) const;

    UPnPServiceImplementation* serviceImplementation(const UPnPURN& urn) const;
    void publishService(UPnPServiceImplementation* implementation);
    void unpublishService(UPnPServiceImplementation* implementation);
    QList<UPnPServiceImplementation*> publishedServices() const;

    // Answers kept in the cache (for the status and tests).
    int cacheSize() const;

public slots:
    void flushCache();

private:
    UPnPDeviceProviderPrivate* d;
};
