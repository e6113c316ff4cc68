#pragma once

#include <QAbstractTableModel>
#include <QHostAddress>
#include <QList>
#include <QVector>
#include <QRegularExpression>
#include <QString>

// The tracer's table: one row per received syslog line, plus the marks and
// notes the user inserts. Rows are only ever appended; clear() empties it.
class LogModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Entry
    {
        QString host;         // host name as the sender states it
        QHostAddress address; // the datagram's sender
        QString message;
        QString timestamp;    // exactly as sent
        QString app;
        int pid = -1;
        int facility = 0;
        int severity = 0;     // NOTE_SEVERITY for a note, MARK_SEVERITY for a mark
        int msgId = -1;
        bool multiLine = false;
    };

    static constexpr int NOTE_SEVERITY = -2;
    static constexpr int MARK_SEVERITY = -3;

    LogModel();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
        int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    struct Datagram
    {
        QByteArray bytes;
        QHostAddress sender;
    };

    // Parses the datagram and appends it when it is a syslog line.
    void addEntry(const QByteArray& datagram, const QHostAddress& sender);
    // The same for several at once, appended as one insert: a filter model
    // above re-maps its whole table on every insert.
    void addEntries(const QVector<Datagram>& datagrams);
    void addMark(const QString& text);
    void addNote(const QString& text);
    void appendEntry(const Entry& entry);
    void appendEntries(const QList<Entry>& entries);

    // The nodes' layout ("<PRI> 1 TIME HOST APP PROCID MSGID MESSAGE"), else
    // the BSD layout; each fills the entry and says whether it was accepted.
    bool fromSyslogBytes(const QByteArray& datagram, Entry& entry) const;
    bool parseRFC3164Bytes(const QByteArray& datagram, Entry& entry) const;

public slots:
    void clear();

private:
    QList<Entry> m_entries;
    // "HOST TAG[PID]:" at the start of a BSD message.
    QRegularExpression m_headerPattern;
};
