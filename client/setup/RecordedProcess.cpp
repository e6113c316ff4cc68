#include "RecordedProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const int RECORDED_PROCESS_POLL_MS = 10;

// A descriptor that keeps naming the process it was opened for: a signal
// sent through it never reaches a later process given the same id. -1 with
// errno ENOSYS where the kernel has none.
int openRecordedProcessFd(qint64 pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
#else
    Q_UNUSED(pid);
    errno = ENOSYS;
    return -1;
#endif
}

bool signalRecordedProcessFd(int fd, int signalNumber)
{
#ifdef SYS_pidfd_send_signal
    return ::syscall(SYS_pidfd_send_signal, fd, signalNumber, nullptr, 0) == 0;
#else
    Q_UNUSED(fd);
    Q_UNUSED(signalNumber);
    errno = ENOSYS;
    return false;
#endif
}

}

RecordedProcess::RecordedProcess(qint64 pid, quint64 startTime)
    : m_pid(pid)
    , m_startTime(startTime)
{
}

bool RecordedProcess::startTimeOf(qint64 pid, quint64* startTime)
{
    if (pid <= 1)
        return false;
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = file.readAll();
    // The command name in parentheses may itself hold blanks and
    // parentheses: the numbered fields follow the last ')'.
    const int nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0)
        return false;
    const QList<QByteArray> fields = stat.mid(nameEnd + 2).split(' ');
    // fields[0] is the state (field 3 of the line), the start time field 22.
    if (fields.size() < 20)
        return false;
    const QByteArray state = fields.at(0);
    if (state == "Z" || state == "X" || state == "x")
        return false;
    bool ok = false;
    const quint64 ticks = fields.at(19).toULongLong(&ok);
    if (!ok)
        return false;
    *startTime = ticks;
    return true;
}

bool RecordedProcess::isRunning() const
{
    quint64 now = 0;
    return startTimeOf(m_pid, &now) && now == m_startTime;
}

bool RecordedProcess::signal(int signalNumber) const
{
    if (m_pid <= 1)
        return false;
    const int fd = openRecordedProcessFd(m_pid);
    if (fd < 0 && errno != ENOSYS)
        return false; // gone
    // Opened first, checked second: a descriptor opened for an earlier
    // process of that id finds it ended, one for a later process fails the
    // check.
    bool sent = false;
    if (isRunning())
        sent = fd >= 0 ? signalRecordedProcessFd(fd, signalNumber)
                       : ::kill(pid_t(m_pid), signalNumber) == 0;
    if (fd >= 0)
        ::close(fd);
    return sent;
}

bool RecordedProcess::waitForEnd(int timeoutMs) const
{
    QElapsedTimer waited;
    waited.start();
    while (isRunning()) {
        if (waited.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(RECORDED_PROCESS_POLL_MS);
    }
    return true;
}
