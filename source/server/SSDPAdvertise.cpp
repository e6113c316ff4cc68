#include "SSDPAdvertise.h"

#include "SSDPAdvertiseInterface.h"
#include "SSDPAdvertisePrivate.h"

SSDPAdvertise::SSDPAdvertise()
    : QObject(nullptr)
    , d(new SSDPAdvertisePrivate)
{
}

SSDPAdvertise::~SSDPAdvertise()
{
    delete d;
}

void SSDPAdvertise::addRoot(UPnPDeviceProvider* root)
{
    d->addRootDevice(root);
}

void SSDPAdvertise::removeRoot(UPnPDeviceProvider* root)
{
    d->removeRootDevice(root);
}

void SSDPAdvertise::advertiseOnSuitable()
{
    d->startPolling();
}

void SSDPAdvertise::advertiseOnInterface(const QNetworkInterface& iface)
{
    d->setChosenInterface(iface);
}

void SSDPAdvertise::notify()
{
    d->onNotifyTimeout();
}

void SSDPAdvertise::setAdvertisementValidity(unsigned int seconds)
{
    d->setAdvertLifetime(int(qMin(seconds, 0x7fffffffu)));
}

void SSDPAdvertise::handleUnicastDatagram(const QByteArray& datagram, const QHostAddress& sender,
                                          quint16 senderPort, const QHostAddress& destination)
{
    if (SSDPAdvertiseInterface* iface = d->interfaceForAddress(destination))
        iface->handleDatagram(datagram, sender, senderPort);
}
