#pragma once

#include <QHostAddress>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QObject>
#include <QVariant>

// Whether an interface can carry our broadcasts: valid, up, running, able to
// broadcast, with an IPv4 address entry that has a broadcast address. The
// first such entry is copied to `entry` when given.
bool checkInterfaceValid(QNetworkInterface iface, QNetworkAddressEntry* entry = nullptr);

// One usable network interface of the broadcast endpoint: its IPv4 address,
// where to broadcast, and how many announcements went out on it.
class BroadcastInterface : public QObject
{
    Q_OBJECT
public:
    explicit BroadcastInterface(const QNetworkInterface& iface, QObject* parent = nullptr);

    // Whether the interface is still there and usable, judged from the
    // system's current view of it; refreshes address and broadcast.
    bool checkValid();

    Q_INVOKABLE QVariant statusReport() const;

    QNetworkInterface networkInterface() const { return m_interface; }
    QHostAddress address() const { return m_address; }
    QHostAddress broadcast() const { return m_broadcast; }
    int sendCount() const { return m_sendCount; }
    void countSend() { ++m_sendCount; }

private:
    QNetworkInterface m_interface;
    QHostAddress m_address;
    QHostAddress m_broadcast;
    int m_sendCount = 0;
};
