#pragma once

#include "TestNetwork.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QList>
#include <QUdpSocket>
#include <QVariantMap>

namespace OrvaneTest {

// Every datagram on the broadcast port, as another node of this host hears
// it, with the time it was read (ms since construction).
class BroadcastHearer
{
public:
    BroadcastHearer()
    {
        m_clock.start();
        m_socket.bind(QHostAddress(QHostAddress::AnyIPv4), 50002,
            QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
        QObject::connect(&m_socket, &QUdpSocket::readyRead, [this] {
            while (m_socket.hasPendingDatagrams()) {
                QByteArray datagram(int(m_socket.pendingDatagramSize()), '\0');
                m_socket.readDatagram(datagram.data(), datagram.size());
                heard << QJsonDocument::fromJson(datagram).toVariant().toMap();
                times << m_clock.elapsed();
            }
        });
    }
    bool isBound() const { return m_socket.state() == QAbstractSocket::BoundState; }
    void send(const QVariantMap& message)
    {
        m_socket.writeDatagram(QJsonDocument::fromVariant(message).toJson(QJsonDocument::Compact),
            QHostAddress(TestNetwork::broadcast(0)), 50002);
    }
    qint64 elapsed() const { return m_clock.elapsed(); }
    // The indexes of the tracer announcements naming this log port.
    QList<int> announcements(quint16 port) const
    {
        QList<int> found;
        for (int i = 0; i < heard.size(); ++i) {
            const QVariantMap data = heard.at(i).value("data").toMap();
            if (data.value("type") == "tracer" && data.value("port").toInt() == port)
                found << i;
        }
        return found;
    }
    // The messages of that action, from the sender "ip" given or any.
    int count(const QString& action, const QString& ip = QString()) const
    {
        int found = 0;
        for (const QVariantMap& message : heard)
            found += message.value("action").toString() == action
                && (ip.isNull() || message.value("ip").toString() == ip);
        return found;
    }

    QList<QVariantMap> heard;
    QList<qint64> times;

private:
    QUdpSocket m_socket;
    QElapsedTimer m_clock;
};

// The senders ("ip") of the tracer announcements heard, each once.
inline QStringList tracerAnnouncers(const BroadcastHearer& hearer)
{
    QStringList ips;
    for (const QVariantMap& message : hearer.heard) {
        const QString ip = message.value("ip").toString();
        if (message.value("data").toMap().value("type") == "tracer" && !ips.contains(ip))
            ips << ip;
    }
    return ips;
}

}
