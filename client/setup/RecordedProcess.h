#pragma once

#include <QtGlobal>

#include <QByteArray>

// One process known by its id and its start time (clock ticks after boot, as
// /proc/<pid>/stat gives it), and optionally by its program's name. Process
// ids are reused: it is signalled only while the id still names the process
// that started at that time, runs as this user and, when a name is given,
// runs the program of that name.
class RecordedProcess
{
public:
    // name: the process's command name as the kernel keeps it (the file
    // name of the program it runs, cut to 15 bytes); empty for any.
    RecordedProcess(qint64 pid, quint64 startTime, const QByteArray& name = QByteArray());

    // The start time of the process with that id; false when there is none
    // (or it has ended and waits to be reaped).
    static bool startTimeOf(qint64 pid, quint64* startTime);

    // Whether the id still names that process, alive, of this user and
    // (when given) of that name.
    bool isRunning() const;
    // Sends the signal while it is still that process; false otherwise.
    bool signal(int signalNumber) const;
    // Waits up to timeoutMs for it to end; true when it has.
    bool waitForEnd(int timeoutMs) const;

private:
    qint64 m_pid;
    quint64 m_startTime;
    QByteArray m_name;
};
