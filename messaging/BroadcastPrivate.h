#pragma once

#include "Broadcast.h"
#include "DatagramWarnings.h"

#include <QAbstractSocket>
#include <QMap>
#include <QNetworkInterface>
#include <QTimer>
#include <QVariantMap>

class QUdpSocket;

class Broadcast::BroadcastPrivate : public QObject
{
    Q_OBJECT
public:
    explicit BroadcastPrivate(Broadcast* parent);
    ~BroadcastPrivate() override;

    bool send(QVariantMap message, const QHostAddress& from, const QHostAddress& to);
    void addInterface(const QNetworkInterface& iface);
    // Sends the message on every record; failures are only logged.
    void sendOnAll(const QVariantMap& message);
    // Logs what made a datagram unreadable (failed: nothing could be read
    // of it) or cut its reading short, at most once a minute per sender.
    void warnUnreadable(const QHostAddress& sender, const QByteArray& datagram, bool failed,
                        const QString& problem);

    Broadcast* q;
    QTimer timer;
    QVariantMap announcement;
    bool verbose = false;
    quint16 broadcastPort = 50002;
    quint16 rpcPort = 0;
    QMap<int, BroadcastInterface*> interfaces;
    bool started = false;
    int repeat = 0;
    QUdpSocket* socket = nullptr;
    DatagramWarnings unreadableWarnings;

public slots:
    void onTimeout();
    void onReadyRead();
    void onSocketError(QAbstractSocket::SocketError error);
    void doSendQuery();
    void doRequestStatus();
    void doReplyToQuery();
};
