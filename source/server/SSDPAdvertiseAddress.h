#pragma once

#include <QHostAddress>
#include <QString>

// One local IPv4 address that SSDP advertises on, with what is needed to
// keep its traffic on its own network: the subnet and the interface.
struct SSDPAdvertiseAddress
{
    QHostAddress ip;
    int prefixLength = 32;
    int interfaceIndex = 0;
    QString interfaceName;

    bool inSubnet(const QHostAddress& other) const
    {
        return other.protocol() == QAbstractSocket::IPv4Protocol
            && other.isInSubnet(ip, prefixLength);
    }
    bool operator==(const SSDPAdvertiseAddress& other) const
    {
        return ip == other.ip && prefixLength == other.prefixLength
            && interfaceIndex == other.interfaceIndex;
    }
};
