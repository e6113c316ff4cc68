/*
 * Keeps the waiting state between attempts to download from one master. A setback sets a deadline
 * that grows up to a cap, and endWait() is called when the next attempt is made; after an
 * unreadable file it also leaves a permission that takeCloneOwed() consumes. A sign of change
 * shortens only the wait after an unreadable file, and one heard earlier is held in m_signPending
 * until such a file comes or a new download starts.
 */
#include "ReplicationBackoff.h"

#include <algorithm>

void ReplicationBackoff::forMaster(const QUuid& id)
{
    if (id == m_master)
        return;
    startOver();
    m_master = id;
    m_networkId.clear();
    m_heardRevision = -1;
}

void ReplicationBackoff::forNetwork(const QString& networkId)
{
    if (networkId == m_networkId)
        return;
    // The first network id learned for a master is no change, so setbacks counted before it was
    // known stay.
    if (!m_networkId.isEmpty())
        startOver();
    m_networkId = networkId;
}

int ReplicationBackoff::addSetback(int firstMs, int maxMs)
{
    ++m_setbacks;
    // With firstMs 1000, the third setback gives 1000 << 2 = 4000 ms. Capping the shift at 20
    // keeps the 64-bit value from overflowing.
    const qint64 delay
        = std::min<qint64>(qint64(std::max(firstMs, 1)) << std::min(m_setbacks - 1, 20), maxMs);
    m_waitEnd = QDeadlineTimer(delay, Qt::PreciseTimer);
    m_waiting = true;
    m_unreadableWait = false;
    return int(delay);
}

int ReplicationBackoff::addUnreadable(int firstMs, int maxMs, int shortMs)
{
    ++m_setbacks;
    ++m_unreadable;
    // The last cut led to another unreadable file, so the next cut wait doubles.
    if (m_cutBySign) {
        ++m_falseSigns;
        m_cutBySign = false;
    }
    const qint64 delay
        = std::min<qint64>(qint64(std::max(firstMs, 1)) << std::min(m_unreadable - 1, 20), maxMs);
    m_waitEnd = QDeadlineTimer(delay, Qt::PreciseTimer);
    m_waiting = true;
    m_unreadableWait = true;
    m_signTaken = false;
    if (m_signPending) {
        // The file came from before the sign.
        m_signPending = false;
        cutWait(shortMs);
    }
    return int(delay);
}

bool ReplicationBackoff::masterMayHaveChanged(int shortMs)
{
    if (!m_waiting || !m_unreadableWait) {
        m_signPending = true;
        return false;
    }
    if (m_signTaken)
        return false;
    cutWait(shortMs);
    return true;
}

void ReplicationBackoff::cutWait(int shortMs)
{
    m_signTaken = true;
    m_cutBySign = true;
    const qint64 cut = qint64(std::max(shortMs, 1)) << std::min(m_falseSigns, 20);
    // A cut never lengthens the wait: with shortMs 5000 and two false signs it is 20000 ms,
    // ignored if less remains.
    if (cut < remainingWait())
        m_waitEnd = QDeadlineTimer(cut, Qt::PreciseTimer);
}

bool ReplicationBackoff::revisionHeard(int revision)
{
    const bool changed = revision != m_heardRevision;
    m_heardRevision = revision;
    return changed;
}

bool ReplicationBackoff::takeCloneOwed()
{
    const bool owed = m_cloneOwed;
    m_cloneOwed = false;
    return owed;
}

void ReplicationBackoff::cloneStarted()
{
    m_cloneRunning = true;
    m_cloneOwed = false;
    m_signPending = false;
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
    if (m_waiting && m_unreadableWait)
        m_cloneOwed = true;
    m_waiting = false;
    m_unreadableWait = false;
}

void ReplicationBackoff::cloned()
{
    if (!m_clonedSinceChanges)
        m_setbacks = 0;
    m_clonedSinceChanges = true;
    // The master's file opened: the series of unreadable ones is over.
    m_unreadable = 0;
    m_falseSigns = 0;
    m_cutBySign = false;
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
    m_unreadable = 0;
    m_falseSigns = 0;
    m_cutBySign = false;
    m_signTaken = false;
    m_signPending = false;
    endWait();
    // Must follow endWait(), which sets this flag when it ends a wait after an unreadable file.
    m_cloneOwed = false;
}
