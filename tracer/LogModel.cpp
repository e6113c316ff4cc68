/*
 * Turns syslog datagrams into table rows and serves them to views. fromSyslogBytes() reads the
 * priority, then parses the rest itself or hands the datagram to parseRFC3164Bytes(); an accepted
 * entry gets its sender's address and is appended, a refused one leaves only a warning. Marks and
 * notes skip the parsing and are told apart by negative severities, which no parsed line can have.
 * Each change of m_entries stands between the begin and end calls by which attached views and
 * proxies keep their own row state right.
 */
#include "LogModel.h"

#include <QBrush>
#include <QDebug>
#include <QSize>

namespace {

// The bytes before the first blank, taken off the front of bytes with the
// blank; with no blank, an empty word and bytes as they were.
QByteArray nextWord(QByteArray& bytes)
{
    // Two blanks in a row give an empty word, as only one blank is taken off each time.
    const int blank = bytes.indexOf(' ');
    if (blank < 0) {
        qWarning() << "nextWord: no word matched in" << bytes;
        return QByteArray();
    }
    const QByteArray word = bytes.left(blank);
    bytes.remove(0, blank + 1);
    return word;
}

// A message text: UTF-8 up to the first zero byte, without the white space
// (the line feed among it) around it.
QString messageText(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero >= 0 ? bytes.left(zero) : bytes).trimmed();
}

const int LOG_MESSAGE_COLUMN = 3;
const int LINE_HEIGHT = 20;

}

LogModel::LogModel()
    : m_headerPattern(QStringLiteral("^(\\S*)\\s(\\S*)\\[(\\d*)\\]\\:"))
{
}

int LogModel::rowCount(const QModelIndex& parent) const
{
    // A cell has no children: a valid parent must give 0, or the table would look like a tree.
    return parent.isValid() ? 0 : m_entries.size();
}

int LogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant LogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    // The message column is far wider than the view: its title stands at
    // its start, where it is seen, not in its middle.
    if (role == Qt::TextAlignmentRole && section == LOG_MESSAGE_COLUMN)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        return QStringLiteral("Time");
    case 1:
        return QStringLiteral("Host");
    case 2:
        return QStringLiteral("App");
    case 3:
        return QStringLiteral("Message");
    default:
        return QVariant();
    }
}

QVariant LogModel::data(const QModelIndex& index, int role) const
{
    if (index.row() < 0 || index.row() >= m_entries.size())
        return QVariant();
    const Entry& entry = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0:
            return entry.timestamp;
        case 1:
            if (entry.host.isEmpty())
                return entry.address.toString();
            // Both values go into one arg() call, so a "%1" inside the host name, which comes from
            // the network, is not taken for a place to fill.
            return QStringLiteral("%1/%2").arg(entry.address.toString(), entry.host);
        case 2:
            return entry.app;
        case 3:
            return entry.message;
        default:
            return QVariant();
        }
    // The same for every column. LogFilterProxyModel compares this bare address, as the display
    // text may have the host name added.
    case Qt::ToolTipRole:
    case Qt::UserRole:
        return entry.address.toString();
    case Qt::BackgroundRole:
        if (entry.severity == MARK_SEVERITY)
            return QBrush(Qt::magenta);
        if (entry.severity == NOTE_SEVERITY)
            return QBrush(Qt::lightGray);
        if (entry.severity >= 5 && entry.severity <= 7)
            return QVariant();
        // What is left are severities 0 to 4, the more urgent ones.
        return QBrush(QColor(255, 159, 63));
    case Qt::SizeHintRole:
        if (index.column() != LOG_MESSAGE_COLUMN)
            return QVariant();
        if (!entry.multiLine)
            return QSize(1000, LINE_HEIGHT);
        // One line more than there are line feeds: two line feeds give 20 * 2 + 20 = 60 pixels.
        // The multiLine flag spares the count for single lines.
        return QSize(1000, LINE_HEIGHT * entry.message.count(QLatin1Char('\n')) + LINE_HEIGHT);
    default:
        return QVariant();
    }
}

void LogModel::addEntry(const QByteArray& datagram, const QHostAddress& sender)
{
    Entry entry;
    if (!fromSyslogBytes(datagram, entry))
        return;
    entry.address = sender;
    appendEntry(entry);
}

void LogModel::addEntries(const QVector<Datagram>& datagrams)
{
    QList<Entry> entries;
    entries.reserve(datagrams.size());
    for (const Datagram& datagram : datagrams) {
        Entry entry;
        // A refused datagram may leave the entry half filled, so it is dropped whole and the
        // others still go in.
        if (!fromSyslogBytes(datagram.bytes, entry))
            continue;
        entry.address = datagram.sender;
        entries.append(entry);
    }
    appendEntries(entries);
}

void LogModel::addMark(const QString& text)
{
    Entry entry;
    entry.message = text;
    entry.severity = MARK_SEVERITY;
    appendEntry(entry);
}

void LogModel::addNote(const QString& text)
{
    Entry entry;
    entry.message = text;
    entry.severity = NOTE_SEVERITY;
    appendEntry(entry);
}

void LogModel::appendEntry(const Entry& entry)
{
    beginInsertRows(QModelIndex(), m_entries.size(), m_entries.size());
    m_entries.append(entry);
    endInsertRows();
}

void LogModel::appendEntries(const QList<Entry>& entries)
{
    // The last row given below is inclusive: 3 entries after 10 rows make 10 to 12. With no
    // entries it would lie before the first, which Qt does not allow.
    if (entries.isEmpty())
        return;
    beginInsertRows(QModelIndex(), m_entries.size(), m_entries.size() + entries.size() - 1);
    m_entries.append(entries);
    endInsertRows();
}

void LogModel::clear()
{
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

bool LogModel::fromSyslogBytes(const QByteArray& datagram, Entry& entry) const
{
    // nextWord() eats its argument, so it works on a copy; the BSD parser and the warnings need
    // the datagram whole.
    QByteArray rest = datagram;
    const QByteArray first = nextWord(rest);
    if (!first.startsWith('<')) {
        qWarning() << "bad syslog priority:" << first;
        return false;
    }
    // For "<13>Oct" close is 3 and the digits are "13": facility 13 >> 3 = 1, severity 13 & 7 = 5.
    // That word does not end with '>', so the BSD parser takes over.
    const int close = first.indexOf('>');
    // Text that is not a number (a sign included) counts as priority 0.
    const uint pri = first.mid(1, close < 0 ? -1 : close - 1).toUInt();
    entry.facility = int(pri >> 3);
    entry.severity = int(pri & 7);

    // The BSD layout has the time stamp right after the priority.
    if (!first.endsWith('>'))
        return parseRFC3164Bytes(datagram, entry);

    const QByteArray version = nextWord(rest);
    if (version != "1") {
        qWarning() << "bad syslog version:" << version;
        qDebug() << datagram;
        return false;
    }
    entry.timestamp = QString::fromLatin1(nextWord(rest));
    entry.host = QString::fromLatin1(nextWord(rest));
    entry.app = QString::fromLatin1(nextWord(rest));
    bool ok = false;
    const int pid = nextWord(rest).toInt(&ok, 10);
    if (ok)
        entry.pid = pid;
    // ok serves both numbers: after a bad process id this word is not read, and the check below
    // refuses the line. It also catches a header that ends early, since nextWord() then returns an
    // empty word, which is no number.
    const int msgId = ok ? nextWord(rest).toInt(&ok, 10) : -1;
    if (!ok) {
        qWarning() << "bad syslog header" << datagram;
        return false;
    }
    entry.msgId = msgId;
    entry.message = messageText(rest);
    entry.multiLine = entry.message.contains(QLatin1Char('\n'));
    return true;
}

bool LogModel::parseRFC3164Bytes(const QByteArray& datagram, Entry& entry) const
{
    const int close = datagram.indexOf('>');
    if (close < 0) {
        qWarning() << "parseRFC3164Bytes: couldn't find '>'" << datagram;
        return false;
    }
    QByteArray rest = datagram.mid(close + 1);
    // The BSD time stamp has a fixed width, as in "Oct 11 22:14:15": 15 characters, then one blank
    // that goes with it.
    entry.timestamp = QString::fromLatin1(rest.left(15));
    rest.remove(0, 16);
    entry.message = messageText(rest);

    // "web cron[42]: done" gives host "web", app "cron" and pid 42. Text that fits neither this
    // nor the kernel form is still accepted, whole, with app empty and pid -1.
    const QRegularExpressionMatch header = m_headerPattern.match(entry.message);
    if (header.hasMatch()) {
        entry.host = header.captured(1);
        entry.app = header.captured(2);
        // The brackets may be empty; toInt() then gives 0.
        entry.pid = header.captured(3).toInt();
        entry.message.remove(0, header.capturedLength(0));
    } else if (entry.message.startsWith(QLatin1String("kernel:"))) {
        entry.pid = 0;
        entry.app = QStringLiteral("kernel");
        entry.message.remove(0, 7);
    }
    // Set only after the header is cut off, because the blank in the pattern can also match a line
    // feed, which then no longer counts towards the row's height.
    entry.multiLine = entry.message.contains(QLatin1Char('\n'));
    return true;
}
