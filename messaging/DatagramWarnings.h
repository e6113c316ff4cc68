#pragma once

#include <QDebug>
#include <QHash>
#include <QHostAddress>
#include <QString>

#include <functional>

// Warnings about datagrams that cannot be used (not JSON, nested too deep,
// an action nobody knows, members missing or of the wrong kind). Anyone on
// the LAN can send such datagrams many times a second, and a warning for
// each would fill the log: each kind of warning is logged at most once a
// minute per sender address, and the one logged says how many of its kind
// from that sender were held back since the last one.
//
// The records are bounded: a LAN may have many senders, and a forged
// source address costs nothing. Once MAX_RECORDS senders and kinds are
// held, the records whose minute is over go; while it stays full, every
// further sender shares one record per kind.
class DatagramWarnings
{
public:
    static constexpr qint64 INTERVAL_MS = 60000;
    static constexpr int MAX_RECORDS = 1024;

    // clock: milliseconds on a monotonic clock; none: the process's own.
    explicit DatagramWarnings(std::function<qint64()> clock = {});

    // Whether a warning of this kind about a datagram from sender goes to
    // the log now. When it does, *dropped (when given) is how many of its
    // kind from that sender were held back since the last one logged.
    bool admit(const QHostAddress& sender, const char* kind, int* dropped = nullptr);

    // What a logged warning says of those held back before it: empty for
    // none, else "(N more not logged since the last)".
    static QString droppedNote(int dropped);
    // The note as the last item of a warning being written: nothing at
    // all (not even a space) when none was held back.
    struct Dropped
    {
        int count;
    };

    int recordCount() const { return m_records.size(); }

private:
    struct Record
    {
        qint64 loggedAt = 0;
        int dropped = 0;
    };
    void sweep(qint64 now);

    std::function<qint64()> m_clock;
    QHash<QString, Record> m_records;
};

QDebug operator<<(QDebug debug, DatagramWarnings::Dropped dropped);
