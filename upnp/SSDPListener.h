#pragma once

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QNetworkInterface>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>

class HTTPRequestHeader;
class QNetworkAccessManager;
class QNetworkReply;
class QUdpSocket;
class UPnPDevice;
class UPnPService;
class UPnPURN;

// The SSDP control point: joins the SSDP group on one IPv4 interface, sends
// M-SEARCH requests and turns advertisements and search responses into
// UPnP devices. Lists the root devices of type MediaServer it has found.
class SSDPListener : public QObject
{
    Q_OBJECT
public:
    // Description fetches in flight at once; more wait for the next
    // advertisement.
    static constexpr int MaxActiveRequests = 8;
    // Bytes of one device description, at most.
    static constexpr qint64 MaxDescriptionSize = 512 * 1024;
    // Milliseconds a description fetch may take.
    static constexpr int DescriptionTimeoutMsec = 10000;
    // Longest advertisement lifetime honoured (a day); larger max-age
    // values are cut to it.
    static constexpr int MaxAgeSeconds = 86400;

    explicit SSDPListener(QObject* parent = nullptr);
    ~SSDPListener() override;

    void init();
    void shutdown();
    void setInterface(const QNetworkInterface& iface);
    void setInterfacePollInterval(int ms);
    void setIgnoredUUID(const QString& uuid) { m_ignoredUUID = uuid; }

    void search(const QString& target);
    void searchURN(const UPnPURN& urn);
    void searchService(const QString& type, int version);
    void searchAll();
    // Invokable: the node factory asks for a missing node by name.
    Q_INVOKABLE void searchUUID(const QString& uuid);

    void findMatchingServices(const UPnPURN& urn, QList<UPnPService*>& out);
    void findMatchingDevices(const UPnPURN& urn, QList<UPnPDevice*>& out);

    QList<UPnPDevice*> rootDevices() const { return m_rootDevices; }
    QHostAddress interfaceAddress() const { return m_interfaceAddress; }
    bool isRunning() const { return m_multicastSocket != nullptr; }
    QList<QStringList> pendingSearches() const { return m_pendingSearches; }

    // One datagram as it came in on the multicast socket or the search
    // socket, with the address it came from.
    void handleMulticastDatagram(const QByteArray& datagram, const QHostAddress& sender);
    void handleSearchDatagram(const QByteArray& datagram, const QHostAddress& sender);

signals:
    void foundRootDevice(UPnPDevice* dev);
    void rootDevicesChanged();
    void devicesChanged();
    void servicesChanged();
    void networkChanged();
    // A datagram sent to one of this computer's addresses rather than to
    // the group: with several sockets on the SSDP port the kernel hands it
    // to one of them only, maybe this one, so it is passed on to whoever
    // answers searches.
    void unicastReceived(const QByteArray& datagram, const QHostAddress& sender,
                         quint16 senderPort, const QHostAddress& destination);

private slots:
    void onReadyRead();
    void onSearchReadyRead();
    void onDeviceWillBeDeleted();
    void onDoSearch();
    void onDoPollInterfaces();
    void onDeviceDescriptionGetFinished();

private:
    bool doInit();
    void doShutdown();
    void processNotify(HTTPRequestHeader& header, const QHostAddress& sender);
    void processByeBye(const QString& nt, UPnPDevice* device);
    bool isIgnored(const QString& usn) const;
    UPnPDevice* findDevice(const QString& usn, const QString& cacheControl);
    void parseItem(const QString& target, UPnPDevice* device, const QUrl& location,
        const QHostAddress& sender);
    void updateDeviceLocation(UPnPDevice* device, const QUrl& location, const QHostAddress& sender);
    bool isUrlRequested(const QUrl& url) const;

    QUdpSocket* m_multicastSocket = nullptr;
    QUdpSocket* m_searchSocket = nullptr;
    QTimer m_pollTimer;
    QHostAddress m_interfaceAddress;
    QList<UPnPDevice*> m_rootDevices;
    // Devices of other types whose description was read: kept so that their
    // advertisements are not fetched again, freed with the root devices.
    QList<QPointer<UPnPDevice>> m_otherDevices;
    QString m_ignoredUUID;
    QTimer m_searchTimer;
    QList<QStringList> m_pendingSearches;
    QNetworkAccessManager* m_netManager;
    QList<QNetworkReply*> m_activeRequests;
    QNetworkInterface m_interface;
};
