#pragma once

#include <QHash>
#include <QHostAddress>
#include <QString>

#include <functional>

// When a peer that refused our connection may be called again. Every
// announcement of a node that is not connected starts a connection: a host
// announcing a node whose port refuses, many times a second, would have us
// connect as often. After a refusal the next attempt waits FIRST_DELAY_MS,
// each further refusal twice as long, up to MAX_DELAY_MS; a connection that
// succeeds forgets the record. Peers are told apart by address and port.
class ConnectBackoff
{
public:
    static constexpr qint64 FIRST_DELAY_MS = 1000;
    static constexpr qint64 MAX_DELAY_MS = 128000;

    // clock: milliseconds on a monotonic clock.
    explicit ConnectBackoff(std::function<qint64()> clock);

    // False while the peer's wait after its last refusal runs.
    bool mayConnect(const QHostAddress& address, quint16 port);
    // Records a refusal; returns the wait until the next attempt.
    qint64 refused(const QHostAddress& address, quint16 port);
    void connected(const QHostAddress& address, quint16 port);

private:
    struct Record
    {
        qint64 delay = 0;
        qint64 retryAt = 0;
    };
    static QString key(const QHostAddress& address, quint16 port);
    void sweep(qint64 now);

    std::function<qint64()> m_clock;
    QHash<QString, Record> m_records;
    int m_sweepAt = 1024;
};
