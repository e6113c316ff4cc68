#include "ConnectBackoff.h"

ConnectBackoff::ConnectBackoff(std::function<qint64()> clock)
    : m_clock(std::move(clock))
{
}

QString ConnectBackoff::key(const QHostAddress& address, quint16 port)
{
    return address.toString() + QLatin1Char('/') + QString::number(port);
}

bool ConnectBackoff::mayConnect(const QHostAddress& address, quint16 port)
{
    const auto it = m_records.constFind(key(address, port));
    return it == m_records.constEnd() || m_clock() >= it->retryAt;
}

qint64 ConnectBackoff::refused(const QHostAddress& address, quint16 port)
{
    const qint64 now = m_clock();
    if (m_records.size() >= m_sweepAt)
        sweep(now);
    Record& record = m_records[key(address, port)];
    // A refusal long after the last wait ended starts again from the first
    // delay: the peer may have been away for a while.
    if (record.delay > 0 && now - record.retryAt > MAX_DELAY_MS)
        record.delay = 0;
    record.delay = record.delay == 0 ? FIRST_DELAY_MS : qMin(2 * record.delay, MAX_DELAY_MS);
    record.retryAt = now + record.delay;
    return record.delay;
}

void ConnectBackoff::connected(const QHostAddress& address, quint16 port)
{
    m_records.remove(key(address, port));
}

void ConnectBackoff::sweep(qint64 now)
{
    // Records otherwise go only when their peer connects: refusals from
    // ever new ports would pile them up.
    for (auto it = m_records.begin(); it != m_records.end();) {
        if (now - it->retryAt > MAX_DELAY_MS)
            it = m_records.erase(it);
        else
            ++it;
    }
    m_sweepAt = qMax(1024, 2 * m_records.size());
}
