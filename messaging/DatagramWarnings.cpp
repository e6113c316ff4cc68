/*
 * Keeps one record per sender address and kind: when a warning was last let through and how many
 * were held back since. admit finds, makes or updates the record and answers whether to log, and
 * calls sweep when the table is full. The count it hands out becomes text in droppedNote, which
 * the stream operator adds to a warning.
 */
#include "DatagramWarnings.h"

#include <QElapsedTimer>

#include <memory>

namespace {

// Senders past the bound share one record per kind under this name.
const QString OTHER_SENDERS = QStringLiteral("other senders");

}

DatagramWarnings::DatagramWarnings(std::function<qint64()> clock)
    : m_clock(std::move(clock))
{
    if (!m_clock) {
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        m_clock = [started] { return started->elapsed(); };
    }
}

bool DatagramWarnings::admit(const QHostAddress& sender, const char* kind, int* dropped)
{
    const qint64 now = m_clock();
    const QString kindText = QString::fromLatin1(kind);
    QString key = sender.toString() + QLatin1Char('|') + kindText;
    auto it = m_records.find(key);
    if (it == m_records.end()) {
        if (m_records.size() >= MAX_RECORDS)
            sweep(now);
        if (m_records.size() >= MAX_RECORDS) {
            key = OTHER_SENDERS + QLatin1Char('|') + kindText;
            it = m_records.find(key);
        }
        // Inserting the shared record can take the table past MAX_RECORDS, by one for each kind.
        if (it == m_records.end()) {
            m_records.insert(key, Record {now, 0});
            if (dropped)
                *dropped = 0;
            return true;
        }
    }
    // With a warning logged at 0 ms, those at 10000 and 59999 are counted; one at 60000 is logged
    // and reports 2.
    if (now - it->loggedAt < INTERVAL_MS) {
        ++it->dropped;
        return false;
    }
    if (dropped)
        *dropped = it->dropped;
    it->loggedAt = now;
    it->dropped = 0;
    return true;
}

void DatagramWarnings::sweep(qint64 now)
{
    // A record whose minute is over lets the next warning through anyway;
    // dropping it loses only the count of those held back in its minute.
    for (auto it = m_records.begin(); it != m_records.end();) {
        if (now - it->loggedAt >= INTERVAL_MS)
            it = m_records.erase(it);
        else
            ++it;
    }
}

QString DatagramWarnings::droppedNote(int dropped)
{
    if (dropped <= 0)
        return QString();
    return QStringLiteral("(%1 more not logged since the last)").arg(dropped);
}

QDebug operator<<(QDebug debug, DatagramWarnings::Dropped dropped)
{
    if (dropped.count > 0) {
        // The saver puts back the quoting that noquote turns off, for what the caller writes next.
        const QDebugStateSaver saver(debug);
        debug.noquote() << DatagramWarnings::droppedNote(dropped.count);
    }
    return debug;
}
