#pragma once

#include <QHostAddress>
#include <QNetworkInterface>
#include <QString>

class QUdpSocket;

// SSDP constants and the multicast socket set-up shared by the listener and
// the desktop source's advertiser.
extern const int SSDP_PORT;
extern const char* const SSDP_HOST;
extern const int SSDP_SEND_TRIES;
extern const int SSDP_SEND_INTERVAL_MSEC;
extern const QString SSDP_ALIVE;
extern const QString SSDP_BYE_BYE;

void setupMulticastTTL(QUdpSocket* socket);
void setupMulticastSocket(QUdpSocket* socket, bool loopback);
bool ssdpAddMembership(QUdpSocket* socket, const QHostAddress& interfaceAddress);
bool ssdpSetInterface(QUdpSocket* socket, const QHostAddress& interfaceAddress);
QHostAddress getIP4Multicast(const QNetworkInterface& iface);
QHostAddress selectSSDPInterface();
