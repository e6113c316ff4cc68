#pragma once

#include <QString>

// The desktop source process this client started last, kept in a file under
// the system data folder so that a later run of the client can stop it too:
// its process id and the start time that tells it apart from a later process
// given the same id.
class LocalSourceRecord
{
public:
    // The record's file.
    static QString filePath();

    // Reads the record; false when there is none or it does not read as one.
    bool load();
    // Replaces the record; false when it could not be written.
    bool save(qint64 pid, quint64 startTime);
    // Drops the record.
    static void remove();

    qint64 pid() const { return m_pid; }
    quint64 startTime() const { return m_startTime; }

private:
    qint64 m_pid = 0;
    quint64 m_startTime = 0;
};
