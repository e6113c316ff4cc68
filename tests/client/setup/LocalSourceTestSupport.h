#pragma once

#include "LocalSourceRecord.h"
#include "RecordedProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

#include <cerrno>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace LocalSourceTest {

// Every log line with the time it was written, passed on to the previous
// handler too (so that QTest::ignoreMessage still sees them).
class TimedLog
{
public:
    struct Line
    {
        qint64 at;
        QtMsgType type;
        QString text;
    };

    TimedLog()
    {
        QMutexLocker lock(&mutex());
        lines().clear();
        clock().start();
        previous() = qInstallMessageHandler(&TimedLog::handler);
    }
    ~TimedLog() { qInstallMessageHandler(previous()); }

    static qint64 now() { return clock().elapsed(); }
    // When the first line containing the text was written; -1 when none was.
    qint64 timeOf(const QString& text) const
    {
        QMutexLocker lock(&mutex());
        for (const Line& line : qAsConst(lines()))
            if (line.text.contains(text))
                return line.at;
        return -1;
    }
    bool contains(const QString& text) const { return timeOf(text) >= 0; }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        {
            QMutexLocker lock(&mutex());
            lines().append(Line {clock().elapsed(), type, text});
        }
        if (previous())
            previous()(type, context, text);
    }
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static QList<Line>& lines()
    {
        static QList<Line> l;
        return l;
    }
    static QElapsedTimer& clock()
    {
        static QElapsedTimer c;
        return c;
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler p = nullptr;
        return p;
    }
};

// The detached programs this test starts are re-parented to it rather than
// to init, so that it can see how they ended.
inline bool becomeSubreaper()
{
    return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}

// Waits for a re-parented program to end and reaps it: its wait status, or
// -1 when it is no child of ours or did not end in time.
inline int reap(qint64 pid, int timeoutMs = 30000)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid_t(pid), &status, WNOHANG);
        if (done == pid_t(pid))
            return status;
        if (done < 0 && errno != EINTR)
            return -1;
        if (waited.elapsed() > timeoutMs)
            return -1;
        QThread::msleep(10);
    }
}

inline bool exitedWith(int status, int code)
{
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

inline bool killedBy(int status, int signalNumber)
{
    return status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == signalNumber;
}

// The process the record names, or 0.
inline qint64 recordedPid()
{
    LocalSourceRecord record;
    return record.load() ? record.pid() : 0;
}

inline bool haveRecord()
{
    return QFile::exists(LocalSourceRecord::filePath());
}

inline bool isRunning(qint64 pid)
{
    quint64 ignored = 0;
    return RecordedProcess::startTimeOf(pid, &ignored);
}

inline bool writeFile(const QString& path, const QByteArray& bytes, bool executable)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    if (executable)
        return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

}
