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
// The kernel keeps a command name of at most 15 bytes.
const int RECORDED_PROCESS_NAME_MAX = 15;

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

// The command name and real user id of a live process; false when there
// is none (or it has ended and waits to be reaped).
bool recordedProcessOwner(qint64 pid, QByteArray* name, uint* uid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const int nameStart = line.indexOf('(');
    const int nameEnd = line.lastIndexOf(')');
    if (nameStart < 0 || nameEnd < nameStart)
        return false;
    *name = line.mid(nameStart + 1, nameEnd - nameStart - 1);
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& statusLine : status.readAll().split('\n')) {
        if (!statusLine.startsWith("Uid:"))
            continue;
        // Real, effective, saved and file system ids: the real one says
        // whose process it is.
        bool ok = false;
        *uid = statusLine.mid(4).simplified().split(' ').value(0).toUInt(&ok);
        return ok;
    }
    return false;
}

}

RecordedProcess::RecordedProcess(qint64 pid, quint64 startTime, const QByteArray& name)
    : m_pid(pid)
    , m_startTime(startTime)
    , m_name(name.left(RECORDED_PROCESS_NAME_MAX))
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
    if (!startTimeOf(m_pid, &now) || now != m_startTime)
        return false;
    // A record can name a process of someone else or of another program
    // (written by hand, or copied from another account): that one is
    // none of ours to signal.
    QByteArray name;
    uint uid = 0;
    if (!recordedProcessOwner(m_pid, &name, &uid) || uid != ::getuid())
        return false;
    return m_name.isEmpty() || name == m_name;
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
