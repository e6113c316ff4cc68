/*
 * Chooses the IPv4 interface for SSDP and prepares UDP sockets for its multicast group.
 * selectSSDPInterface() yields an address, which ssdpSetInterface() uses for sending and
 * ssdpAddMembership() for receiving; both map it back to its interface by searching the current
 * ones. A null or AnyIPv4 address means no particular interface and leaves the choice to the
 * system.
 */
#include "SSDP.h"

#include <QDebug>
#include <QUdpSocket>

const int SSDP_PORT = 1900;
const char* const SSDP_HOST = "239.255.255.250";
const int SSDP_SEND_TRIES = 3;
const int SSDP_SEND_INTERVAL_MSEC = 400;
const QString SSDP_ALIVE = QStringLiteral("ssdp:alive");
const QString SSDP_BYE_BYE = QStringLiteral("ssdp:byebye");

namespace {

// The interface that carries this IPv4 address; invalid when none does.
QNetworkInterface interfaceForAddress(const QHostAddress& address)
{
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : all) {
        const QList<QNetworkAddressEntry> entries = iface.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            if (entry.ip() == address)
                return iface;
        }
    }
    return QNetworkInterface();
}

bool isAny(const QHostAddress& address)
{
    return address.isNull() || address == QHostAddress(QHostAddress::AnyIPv4);
}

}

void setupMulticastTTL(QUdpSocket* socket)
{
    // A TTL of 4 lets a datagram cross a few routers but not travel further. setSocketOption()
    // reports no result, so the value is read back to notice a failure.
    socket->setSocketOption(QAbstractSocket::MulticastTtlOption, 4);
    if (socket->socketOption(QAbstractSocket::MulticastTtlOption).toInt() != 4)
        qWarning() << "failed to set multicast TTL";
}

void setupMulticastSocket(QUdpSocket* socket, bool loopback)
{
    socket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, loopback ? 1 : 0);
    if (socket->socketOption(QAbstractSocket::MulticastLoopbackOption).toInt()
        != (loopback ? 1 : 0))
        qWarning() << "failed to enable multicast loopback";
    setupMulticastTTL(socket);
}

// When no interface carries the address any more, the group is joined on the system's default
// interface instead of failing. The socket must already be bound, as Qt requires for joining.
bool ssdpAddMembership(QUdpSocket* socket, const QHostAddress& interfaceAddress)
{
    const QHostAddress group(QString::fromLatin1(SSDP_HOST));
    bool ok;
    if (isAny(interfaceAddress)) {
        ok = socket->joinMulticastGroup(group);
    } else {
        const QNetworkInterface iface = interfaceForAddress(interfaceAddress);
        ok = iface.isValid() ? socket->joinMulticastGroup(group, iface)
                             : socket->joinMulticastGroup(group);
    }
    if (!ok) {
        qWarning() << "failed to add multicast membership";
        return false;
    }
    qDebug() << "added membership okay:" << interfaceAddress.toString();
    return true;
}

// Unlike ssdpAddMembership(), this has no fallback: an address that no interface carries gives
// false. Without a particular address there is nothing to set, which counts as success.
bool ssdpSetInterface(QUdpSocket* socket, const QHostAddress& interfaceAddress)
{
    if (isAny(interfaceAddress))
        return true;
    const QNetworkInterface iface = interfaceForAddress(interfaceAddress);
    if (iface.isValid())
        socket->setMulticastInterface(iface);
    if (!iface.isValid() || !socket->multicastInterface().isValid()) {
        qWarning() << "failed to add multicast interface binding";
        return false;
    }
    return true;
}

// Gives the first IPv4 address of an interface that is up, running and able to multicast, all
// three at once; otherwise a null address.
QHostAddress getIP4Multicast(const QNetworkInterface& iface)
{
    const QNetworkInterface::InterfaceFlags needed
        = QNetworkInterface::IsUp | QNetworkInterface::IsRunning | QNetworkInterface::CanMulticast;
    if ((iface.flags() & needed) != needed)
        return QHostAddress();
    const QList<QNetworkAddressEntry> entries = iface.addressEntries();
    for (const QNetworkAddressEntry& entry : entries) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
            return entry.ip();
    }
    return QHostAddress();
}

// The first suitable interface in the system's order wins. If there is none the result is AnyIPv4,
// not null, so callers can still bind to it.
QHostAddress selectSSDPInterface()
{
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : all) {
        if (!iface.isValid() || (iface.flags() & QNetworkInterface::IsLoopBack))
            continue;
        // Skipped by name prefix even when up and able to multicast: vmnet8, for instance, is
        // never chosen.
        if (iface.name().startsWith(QLatin1String("vmnet"))
            || iface.name().startsWith(QLatin1String("vnic")))
            continue;
        const QHostAddress address = getIP4Multicast(iface);
        if (!address.isNull())
            return address;
    }
    return QHostAddress(QHostAddress::AnyIPv4);
}
