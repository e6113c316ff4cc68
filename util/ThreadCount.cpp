/*
 * Reads the threads of this process from /proc/self/task, which has one directory per thread,
 * named by its system id. Counting lists the directories, names come from the comm file in each,
 * and the existence test looks for the id's directory.
 */
#include "ThreadCount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_LINUX
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {
QString tasksPath()
{
    return QStringLiteral("/proc/self/task");
}
}

int runningThreadCount()
{
    const QDir tasks(tasksPath());
    if (!tasks.exists())
        return -1;
    return int(tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

QStringList runningThreadNames()
{
    QStringList names;
    for (const QFileInfo& task :
         QDir(tasksPath()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(task.filePath() + QStringLiteral("/comm"));
        // A thread that ended since the listing has no name left to read.
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll().trimmed());
    }
    return names;
}

qint64 currentSystemThreadId()
{
#ifdef Q_OS_LINUX
    return qint64(::syscall(SYS_gettid));
#else
    return 0;
#endif
}

bool systemThreadExists(qint64 id)
{
    // The check on id turns away the 0 that currentSystemThreadId() gives off Linux.
    return id > 0 && QFileInfo::exists(tasksPath() + QLatin1Char('/') + QString::number(id));
}
