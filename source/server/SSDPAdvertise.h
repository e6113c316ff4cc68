#pragma once

#include <QHostAddress>
#include <QObject>

class QNetworkInterface;
class SSDPAdvertisePrivate;
class UPnPDeviceProvider;

// Makes root devices known on the local IPv4 networks by SSDP: NOTIFY
// ssdp:alive at random moments within half the advertisement lifetime,
// ssdp:byebye when a root is withdrawn and when the advertiser goes, and
// unicast answers to M-SEARCH. Follows the computer's interfaces by polling.
class SSDPAdvertise : public QObject
{
    Q_OBJECT
public:
    SSDPAdvertise();
    ~SSDPAdvertise() override;

    void addRoot(UPnPDeviceProvider* root);
    void removeRoot(UPnPDeviceProvider* root);
    void advertiseOnSuitable();
    void advertiseOnInterface(const QNetworkInterface& iface);
    void notify();
    void setAdvertisementValidity(unsigned int seconds);
    // A datagram that another socket on the SSDP port received for one of
    // our addresses: answered as if our own socket had.
    void handleUnicastDatagram(const QByteArray& datagram, const QHostAddress& sender,
                               quint16 senderPort, const QHostAddress& destination);

    SSDPAdvertisePrivate* internals() const { return d; }

private:
    SSDPAdvertisePrivate* d;
};
