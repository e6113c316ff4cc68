#include "HTTPServerIdleWindow.h"

HTTPServerIdleWindow::HTTPServerIdleWindow(qint64 timeoutMs)
    : m_timeoutMs(timeoutMs)
{
}

void HTTPServerIdleWindow::setTimeout(qint64 timeoutMs)
{
    m_timeoutMs = timeoutMs;
}

void HTTPServerIdleWindow::record(qint64 now, int idle)
{
    // Every start time whose fewest was at least the new count now has the
    // new count as its fewest: those steps become one, from the earliest.
    qint64 since = now;
    while (!m_steps.isEmpty() && m_steps.last().idle >= idle) {
        since = m_steps.last().since;
        m_steps.removeLast();
    }
    m_steps.append({since, idle});
}

int HTTPServerIdleWindow::unusedThroughout(qint64 now)
{
    const qint64 start = now - m_timeoutMs;
    while (m_steps.size() >= 2 && m_steps.at(1).since <= start)
        m_steps.removeFirst();
    if (m_steps.isEmpty() || m_steps.first().since > start)
        return 0;
    return m_steps.first().idle;
}

void HTTPServerIdleWindow::threadsEnded(int count)
{
    for (Step& step : m_steps)
        step.idle = qMax(0, step.idle - count);
}

qint64 HTTPServerIdleWindow::nextChange() const
{
    if (m_steps.size() >= 2)
        return m_steps.at(1).since + m_timeoutMs;
    if (m_steps.size() == 1 && m_steps.first().idle > 0)
        return m_steps.first().since + m_timeoutMs;
    return -1;
}
