/*
 * Races a one-shot timer against the answer and signals whichever comes first.
 */
#include "DbReplicationCall.h"

DbReplicationCall::DbReplicationCall(const QString& method, int timeoutMs, QObject* parent)
    : QObject(parent)
    , m_method(method)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DbReplicationCall::timedOut);
    m_timer.start(timeoutMs);
}

void DbReplicationCall::onAnswer(QVariant value)
{
    // The timer is inactive once fired or stopped, so late or repeated answers are dropped.
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    emit answered(value);
}
