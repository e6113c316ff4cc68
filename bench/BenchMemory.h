#pragma once

// The benches' look at their own memory: resident sizes from
// /proc/self/status and a fresh start of the peak.

#include <QByteArray>
#include <QFile>

#include <cstdio>
#include <malloc.h>

inline double mib(qint64 bytes)
{
    return bytes / 1048576.0;
}

// A line of /proc/self/status in bytes ("VmHWM:", "VmRSS:").
inline qint64 statusBytes(const char* name)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(int(qstrlen(name))).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Makes the peak resident size start again from the present one, after
// handing back what the last run freed, so that one run's leftovers are
// not the next one's headroom.
inline void resetPeakRss()
{
    malloc_trim(0);
    QFile refs("/proc/self/clear_refs");
    if (!refs.open(QIODevice::WriteOnly) || refs.write("5") != 1)
        std::fprintf(stderr, "cannot reset the peak RSS: figures include earlier peaks\n");
}
