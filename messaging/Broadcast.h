#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QVariant>
#include <QVariantMap>

#ifndef ORVANE_QHOSTADDRESS_METATYPE
#define ORVANE_QHOSTADDRESS_METATYPE
Q_DECLARE_METATYPE(QHostAddress)
#endif

class BroadcastInterface;

// The UDP broadcast endpoint through which a program announces itself, asks
// who is there, asks every node for a status report and says goodbye. Every
// datagram is one JSON object sent to the broadcast address of each usable
// IPv4 interface on the broadcast port (network/broadcast-port, 50002).
// Status requests are answered here; every other datagram heard is handed
// on by `received`.
class Broadcast : public QObject
{
    Q_OBJECT
public:
    class BroadcastPrivate;

    explicit Broadcast(QObject* parent = nullptr);
    ~Broadcast() override;

    // The announcement becomes {"uuid", "ip", "port", "version", "data"}.
    void setBroadcastMessage(const QVariantMap& data);
    void setRPCPort(quint16 port);

    void start();
    void stop();
    bool isStarted() const;

    // The current interface records in index order.
    QList<BroadcastInterface*> interfaces() const;

public slots:
    void sendQuery();
    void requestStatus();
    void replyTo(const QHostAddress& host);

signals:
    void received(QVariant data, QHostAddress sender);

private:
    BroadcastPrivate* d;
};
