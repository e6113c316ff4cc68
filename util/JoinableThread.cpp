#include "JoinableThread.h"

#include "ThreadCount.h"

JoinableThread::JoinableThread(QObject* parent)
    : QThread(parent)
{
    // started() is emitted in the new thread, before run().
    connect(
        this, &QThread::started, this, [this] { m_systemId = currentSystemThreadId(); },
        Qt::DirectConnection);
}

bool JoinableThread::join(QDeadlineTimer deadline)
{
    if (!wait(deadline))
        return false;
    // What is left takes moments: the system lists the thread until it has
    // ended, so its listing is watched (Qt 5 starts its threads detached:
    // there is no system join to call).
    const qint64 id = m_systemId;
    while (systemThreadExists(id)) {
        if (deadline.hasExpired())
            return false;
        QThread::usleep(200);
    }
    return true;
}
