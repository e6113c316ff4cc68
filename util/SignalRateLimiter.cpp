/*
 * Counts activations and holds back their signal until a pause or a long enough burst ends the
 * wait. The overloads taking a value store it and go on to the plain activate(), which either
 * fires at once or leaves a single-shot timer running. Both ways end in onTimeout(), which clears
 * the clocks and the count, then picks the signal overload by the type of the stored value. That
 * value outlives the firing, so a later plain activate() sends it again.
 */
#include "SignalRateLimiter.h"

SignalRateLimiter::SignalRateLimiter(QObject* parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(m_quietTime);
    m_timer.setObjectName(QStringLiteral("signalRateLimiter timeout"));
    connect(&m_timer, &QTimer::timeout, this, &SignalRateLimiter::onQuietTimer);
}

void SignalRateLimiter::setQuietTime(int ms)
{
    m_quietTime = ms;
    m_timer.setInterval(ms);
}

void SignalRateLimiter::setMinimumInterval(int ms)
{
    m_minimumInterval = ms;
}

void SignalRateLimiter::activate()
{
    ++m_count;
    if (m_quietTime == 0) {
        onTimeout();
        return;
    }
    if (m_minimumInterval > 0 && !m_burstClock.isValid())
        m_burstClock.start();
    // With both times at 100 and activations every 40 ms from 0, the one at 120 fires with a count
    // of 4.
    if (m_burstClock.isValid() && m_burstClock.elapsed() > m_minimumInterval) {
        m_timer.stop();
        onTimeout();
        return;
    }
    m_quietClock.start();
    if (!m_timer.isActive())
        m_timer.start(m_quietTime);
}

void SignalRateLimiter::onQuietTimer()
{
    // Activations came while the timer ran: the quiet time counts from the
    // last of them.
    const qint64 quiet = m_quietClock.isValid() ? m_quietClock.elapsed() : m_quietTime;
    // If the last activation was 20 ms ago and the quiet time is 100, the timer runs 80 more.
    if (quiet < m_quietTime) {
        m_timer.start(int(m_quietTime - quiet));
        return;
    }
    onTimeout();
}

void SignalRateLimiter::activate(int value)
{
    m_value = value;
    activate();
}

void SignalRateLimiter::activate(double value)
{
    m_value = value;
    activate();
}

void SignalRateLimiter::activate(bool value)
{
    m_value = value;
    activate();
}

void SignalRateLimiter::activate(QString value)
{
    m_value = value;
    activate();
}

void SignalRateLimiter::activate(QTime value)
{
    m_value = value;
    activate();
}

void SignalRateLimiter::onTimeout()
{
    // Reset before emitting, so that a slot calling activate() in turn starts a new burst.
    const int count = m_count;
    m_quietClock.invalidate();
    m_burstClock.invalidate();
    m_count = 0;
    switch (m_value.userType()) {
    case QMetaType::Bool:
        emit fired(m_value.toBool());
        emit firedN(count, m_value.toBool());
        break;
    case QMetaType::Int:
        emit fired(m_value.toInt());
        emit firedN(count, m_value.toInt());
        break;
    case QMetaType::Double:
        emit fired(m_value.toDouble());
        emit firedN(count, m_value.toDouble());
        break;
    case QMetaType::QString:
        emit fired(m_value.toString());
        emit firedN(count, m_value.toString());
        break;
    case QMetaType::QTime:
        emit fired(m_value.toTime());
        emit firedN(count, m_value.toTime());
        break;
    default:
        emit fired();
        emit firedN(count);
        break;
    }
}
