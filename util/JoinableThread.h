#pragma once

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>

// A QThread that can be joined for good. Qt 5's wait() returns as soon as
// run() and Qt's own clean-up are done, while the system thread still runs
// its last steps (thread-local destructors, Qt's per-thread data, the
// runtime's own clean-up); a program that exits then has that thread run
// while the exit frees what it uses. join() waits for the system thread's
// end too.
class JoinableThread : public QThread
{
    Q_OBJECT
public:
    explicit JoinableThread(QObject* parent = nullptr);

    // True once the thread has ended, or never ran; false when the deadline
    // passed first.
    bool join(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

private:
    // The system's id of the latest run, set from the thread itself.
    std::atomic<qint64> m_systemId {0};
};
