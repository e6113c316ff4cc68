#pragma once

#include <QVector>
#include <QtGlobal>

// How many of the connection pool's threads went unused for a whole idle
// time-out: the fewest the pool had idle at any moment of the time-out that
// ends now. Fed with every change of the idle count and when it happened
// (milliseconds of one steady clock), so a thread counts as unused from the
// moment it came back, not from some later tick.
class HTTPServerIdleWindow
{
public:
    explicit HTTPServerIdleWindow(qint64 timeoutMs = 60000);

    void setTimeout(qint64 timeoutMs);
    qint64 timeout() const { return m_timeoutMs; }

    // The pool has had `idle` unused threads since `now`.
    void record(qint64 now, int idle);
    // The fewest idle threads of the whole time-out before now; 0 while
    // the record does not reach that far back.
    int unusedThroughout(qint64 now);
    // `count` of those unused threads were ended.
    void threadsEnded(int count);
    // When unusedThroughout() may next grow without a new record; -1 when
    // it can't.
    qint64 nextChange() const;

private:
    struct Step
    {
        qint64 since;
        int idle;
    };
    // For each start time, the fewest idle threads from then to the latest
    // record: rising in both time and count, so at most one step per count.
    // The last step holds the current count.
    QVector<Step> m_steps;
    qint64 m_timeoutMs;
};
