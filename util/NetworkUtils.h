#pragma once

#include <QHostAddress>
#include <QString>

class QNetworkAccessManager;

// Choosing the local address and interface that face a peer, and the two
// process-wide network access managers. Main thread only.

// The first address, on an interface that is up or running, whose subnet
// holds host (same protocol); a null address when none does.
QHostAddress localAddressForHost(const QHostAddress& host);
// Whether address is one of this computer's own: a loopback address or an
// address of one of its interfaces (an IPv4 address written in IPv6 form
// counts as the IPv4 address).
bool isAddressOfThisComputer(const QHostAddress& address);
// The hardware address of the interface that carries local, or "<invalid>".
QString hardwareAddressForLocal(const QHostAddress& local);
// Whether the interface with that index (all interfaces for an index below
// 0) is a usable, multicast-capable network device with an IPv4 address.
bool isThereAValidInterface(int index);

// The manager with the disk cache in userCachedDataPath() (none when that is
// empty), capped by the setting app-general/disk-cache-size.
QNetworkAccessManager* getCachedNetAccess();
// The manager without a cache.
QNetworkAccessManager* nam();
