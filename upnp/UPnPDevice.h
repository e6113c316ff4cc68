/*
 * Keeps the data of one device description and links it into a tree: a device points to its parent
 * and lists its embedded devices, while its services sit in a map keyed by URN. Static members
 * hold what all devices share, namely the table of root devices and the network manager. The links
 * between devices and services are plain pointers, which do not clear themselves when their target
 * is destroyed, so code that keeps one needs a signal such as QObject::destroyed to know when to
 * drop it.
 */
#pragma once

#include "UPnPResource.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class UPnPService;

// One UPnP device, root or embedded, as read from its description document
// (or built from the desktop source's own description file), with its
// services and embedded devices. Root devices are registered by UUID.
class UPnPDevice : public UPnPResource
{
    Q_OBJECT
public:
    static const QString UPNP_DEVICE_DESCRIPTION_NS;
    static const QString UPNP_SERVICE_DESCRIPTION_NS;

    UPnPDevice(const QString& uuid, UPnPDevice* parent);
    ~UPnPDevice() override;

    QString name() const override { return m_friendlyName; }
    UPnPDevice* parent() const override { return m_parent; }
    // Virtual, so a subclass can supply another UUID. A call made while this class's own
    // constructor or destructor runs still gets m_uuid.
    virtual QString uuid() const { return m_uuid; }

    UPnPDevice* root() const;
    bool onLocalHost() const;

    // The event listener connects to the host and port of the root's location to learn which local
    // address faces the device.
    QUrl location() const { return m_location; }
    void setLocation(const QUrl& location);
    // Returns a copy of the list, so a caller can loop over it while devices are added or removed.
    // The devices themselves are shared, and one may be destroyed during such a loop.
    QList<UPnPDevice*> embeddedDevices() const { return m_embedded; }
    bool hasDescription() const { return m_hasDescription; }
    QString friendlyName() const { return m_friendlyName; }
    QString modelDescription() const { return m_modelDescription; }
    QString modelName() const { return m_modelName; }
    QString modelNumber() const { return m_modelNumber; }
    QUrl modelURL() const { return m_modelURL; }
    QString serialNumber() const { return m_serialNumber; }
    QUrl manufacturerURL() const { return m_manufacturerURL; }
    QUrl urlBase() const { return m_urlBase; }
    QUrl iconURL() const { return m_iconURL; }
    QByteArray iconData() const { return m_iconData; }
    QByteArray iconFormat() const { return m_iconFormat; }
    QUrl presentationURL() const { return m_presentationURL; }
    // A reference to the member itself, as a QTimer cannot be copied; it is valid no longer than
    // the device. Being const, it can be read but not restarted.
    const QTimer& expiryTimer() const { return m_expiryTimer; }
    bool isDeleting() const { return m_deleting; }

    void setName(const QString& name);
    void setIconData(const QByteArray& data, const QByteArray& format);
    void refreshExpiryTime(int seconds);

    static void setNetworkAccessManager(QNetworkAccessManager* manager);
    static QNetworkAccessManager* netManager();
    static UPnPDevice* findDeviceForUUID(const QString& uuid);
    static UPnPDevice* parseDeviceDescription(
        const QDomDocument& document, const QUrl& location, bool fetch);
    static UPnPDevice* initFromDescription(QIODevice* source, const QString& uuid);
    static bool parseDeviceURN(const QString& text, UPnPURN& urn);
    static QList<UPnPDevice*> rootDevices();

    UPnPDevice* findDescendantForUUID(const QString& uuid);
    void addEmbeddedDevice(UPnPDevice* child);
    void addService(UPnPService* service);
    void setService(const UPnPURN& urn);
    void removeService(UPnPService* service);
    UPnPService* getService(const UPnPURN& urn) const;
    UPnPService* getService(const QString& type) const;
    QList<UPnPService*> services() const;
    void findMatching(const UPnPURN& urn, QList<UPnPDevice*>& out);
    void findMatchingServices(const UPnPURN& urn, QList<UPnPService*>& out);

    QUrl resolveUrl(const QUrl& url) const;
    QNetworkReply* get(const QUrl& url);

    QDomDocument buildDeviceDescription(const QUrl& urlBase);
    QDomElement buildDeviceElement(QDomDocument& document);

    void beginDelete();
    void receivedByeBye();

signals:
    void loadedDescription();
    void descriptionChanged();
    void embeddedChanged();
    void servicesChanged();
    void addedService(UPnPService* s);
    void loadedIcon();
    void expired();
    void byeBye();
    void willBeDeleted();

public slots:
    void expireAndDeleteNow();

private slots:
    void onIconGetFinished();
    void onAdvertistmentExpired();

private:
    void parseDeviceElement(const QDomElement& e, bool fetch);
    void removeEmbeddedDevice(UPnPDevice* child);

    QUrl m_location;
    UPnPDevice* m_parent = nullptr;
    QList<UPnPDevice*> m_embedded;
    bool m_hasDescription = false;
    QString m_uuid;
    QString m_friendlyName;
    QString m_modelDescription;
    QString m_modelName;
    QString m_modelNumber;
    QUrl m_modelURL;
    QString m_serialNumber;
    QUrl m_manufacturerURL;
    QUrl m_urlBase;
    // Holds at most one service per URN: inserting a second under an equal key replaces the first
    // pointer without deleting that service.
    QMap<UPnPURN, UPnPService*> m_services;
    QUrl m_iconURL;
    QByteArray m_iconData;
    QByteArray m_iconFormat;
    QUrl m_presentationURL;
    QTimer m_expiryTimer;
    bool m_deleting = false;

    // Plain pointers keyed by UUID. An entry does not clear itself, so a root has to leave the map
    // before it is destroyed.
    static QMap<QString, UPnPDevice*> static_roots;
    // Reads as null once the manager has been destroyed, wherever that happens.
    static QPointer<QNetworkAccessManager> static_netManager;
};
