#pragma once

#include <QtGlobal>

// One process known by its id and its start time (clock ticks after boot, as
// /proc/<pid>/stat gives it). Process ids are reused: it is signalled only
// while the id still names the process that started at that time.
class RecordedProcess
{
public:
    RecordedProcess(qint64 pid, quint64 startTime);

    // The start time of the process with that id; false when there is none
    // (or it has ended and waits to be reaped).
    static bool startTimeOf(qint64 pid, quint64* startTime);

    // Whether the id still names that process, alive.
    bool isRunning() const;
    // Sends the signal while it is still that process; false otherwise.
    bool signal(int signalNumber) const;
    // Waits up to timeoutMs for it to end; true when it has.
    bool waitForEnd(int timeoutMs) const;

private:
    qint64 m_pid;
    quint64 m_startTime;
};
