#include "ReplicationBackoff.h"

#include <algorithm>

void ReplicationBackoff::forMaster(const QUuid& id)
{
    if (id == m_master)
        return;
    startOver();
    m_master = id;
    m_networkId.clear();
}

void ReplicationBackoff::forNetwork(const QString& networkId)
{
    if (networkId == m_networkId)
        return;
    if (!m_networkId.isEmpty())
        startOver();
    m_networkId = networkId;
}

int ReplicationBackoff::addSetback(int firstMs, int maxMs)
{
    ++m_setbacks;
    const qint64 delay
        = std::min<qint64>(qint64(std::max(firstMs, 1)) << std::min(m_setbacks - 1, 20), maxMs);
    m_waitEnd = QDeadlineTimer(delay, Qt::PreciseTimer);
    m_waiting = true;
    return int(delay);
}

qint64 ReplicationBackoff::remainingWait() const
{
    return m_waiting ? std::max<qint64>(0, m_waitEnd.remainingTime()) : 0;
}

bool ReplicationBackoff::waitOver() const
{
    return m_waiting && m_waitEnd.hasExpired();
}

void ReplicationBackoff::endWait()
{
    m_waiting = false;
}

void ReplicationBackoff::cloned()
{
    if (!m_clonedSinceChanges)
        m_setbacks = 0;
    m_clonedSinceChanges = true;
}

void ReplicationBackoff::followedChanges()
{
    startOver();
}

void ReplicationBackoff::startOver()
{
    m_setbacks = 0;
    m_clonedSinceChanges = false;
    m_behind = false;
    m_cloneRunning = false;
    endWait();
}
