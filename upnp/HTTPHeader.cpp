/*
 * Keeps header fields as an ordered list of name and value pairs and turns them to and from head
 * text. Lookups scan that list from the front, so the first of several equal names wins and order
 * survives a round trip. Parsing hands the first line to the subclass through parseStartLine() and
 * reads the rest as fields; toString() asks startLine() for the first line in the same way. The
 * valid flag is raised by parse() only after the last field has passed.
 */
#include "HTTPHeader.h"

namespace {

// Heads larger than this are not HTTP we speak; refusing them keeps a
// hostile datagram or peer from making us hold arbitrary amounts of text.
const int MaxHeadLength = 64 * 1024;
const int MaxFieldCount = 256;

}

HTTPHeader::HTTPHeader() = default;
HTTPHeader::~HTTPHeader() = default;

bool HTTPHeader::hasKey(const QString& key) const
{
    for (const auto& field : m_values) {
        if (field.first.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString HTTPHeader::value(const QString& key) const
{
    for (const auto& field : m_values) {
        if (field.first.compare(key, Qt::CaseInsensitive) == 0)
            return field.second;
    }
    return QString();
}

QStringList HTTPHeader::allValues(const QString& key) const
{
    QStringList result;
    for (const auto& field : m_values) {
        if (field.first.compare(key, Qt::CaseInsensitive) == 0)
            result.append(field.second);
    }
    return result;
}

QStringList HTTPHeader::keys() const
{
    QStringList result;
    for (const auto& field : m_values)
        result.append(field.first);
    return result;
}

// The replaced field keeps its place in the list: setting B in A, B, C, b gives A, B, C with the
// new value in B. The stored spelling of the name stays too.
void HTTPHeader::setValue(const QString& key, const QString& value)
{
    for (int i = 0; i < m_values.size(); ++i) {
        if (m_values.at(i).first.compare(key, Qt::CaseInsensitive) == 0) {
            m_values[i].second = value;
            // Runs backwards so that a removal shifts only entries already looked at; stopping
            // above i spares the field just set.
            for (int j = m_values.size() - 1; j > i; --j) {
                if (m_values.at(j).first.compare(key, Qt::CaseInsensitive) == 0)
                    m_values.removeAt(j);
            }
            return;
        }
    }
    m_values.append(qMakePair(key, value));
}

void HTTPHeader::addValue(const QString& key, const QString& value)
{
    m_values.append(qMakePair(key, value));
}

// Takes out the first match only; a repeated field then shows its next value.
void HTTPHeader::removeValue(const QString& key)
{
    for (int i = 0; i < m_values.size(); ++i) {
        if (m_values.at(i).first.compare(key, Qt::CaseInsensitive) == 0) {
            m_values.removeAt(i);
            return;
        }
    }
}

void HTTPHeader::removeAllValues(const QString& key)
{
    for (int i = m_values.size() - 1; i >= 0; --i) {
        if (m_values.at(i).first.compare(key, Qt::CaseInsensitive) == 0)
            m_values.removeAt(i);
    }
}

bool HTTPHeader::hasContentLength() const
{
    return hasKey(QStringLiteral("content-length"));
}

// An absent field yields a null string, which fails the conversion and so shares the -1 of "abc"
// and "-3".
qint64 HTTPHeader::contentLength() const
{
    bool ok = false;
    const qint64 length = value(QStringLiteral("content-length")).trimmed().toLongLong(&ok);
    return (ok && length >= 0) ? length : -1;
}

void HTTPHeader::setContentLength(qint64 length)
{
    setValue(QStringLiteral("Content-Length"), QString::number(length));
}

QString HTTPHeader::contentType() const
{
    return value(QStringLiteral("content-type"));
}

void HTTPHeader::setContentType(const QString& type)
{
    setValue(QStringLiteral("Content-Type"), type);
}

void HTTPHeader::setVersion(int major, int minor)
{
    m_major = major;
    m_minor = minor;
}

bool HTTPHeader::parseVersion(const QString& text, int& major, int& minor)
{
    // "HTTP/" digit "." digit; anything longer is a protocol we don't speak.
    if (text.length() != 8 || !text.startsWith(QLatin1String("HTTP/")) || text.at(6) != '.'
        || !text.at(5).isDigit() || !text.at(7).isDigit())
        return false;
    major = text.at(5).digitValue();
    minor = text.at(7).digitValue();
    return true;
}

QString HTTPHeader::toString() const
{
    QString text = startLine();
    text += QLatin1String("\r\n");
    for (const auto& field : m_values) {
        text += field.first;
        text += QLatin1String(": ");
        text += field.second;
        text += QLatin1String("\r\n");
    }
    text += QLatin1String("\r\n");
    return text;
}

// A failure part way leaves the fields read so far in the list, so callers must go by the result
// or isValid().
bool HTTPHeader::parse(const QString& text)
{
    m_values.clear();
    m_valid = false;
    if (text.size() > MaxHeadLength)
        return false;

    QStringList lines;
    int pos = 0;
    while (pos < text.size()) {
        int end = text.indexOf(QLatin1Char('\n'), pos);
        // The last line may lack its line feed; it then runs to the end of the text, and pos moves
        // past the end to stop the loop.
        if (end < 0)
            end = text.size();
        QString line = text.mid(pos, end - pos);
        pos = end + 1;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty()) {
            // The empty line ends the head (leading empty lines before the
            // start line are tolerated, as HTTP asks of a server).
            if (lines.isEmpty())
                continue;
            break;
        }
        lines.append(line);
    }
    if (lines.isEmpty())
        return false;
    if (!parseStartLine(lines.takeFirst()))
        return false;

    for (const QString& line : qAsConst(lines)) {
        // at(0) is within range because empty lines were never collected.
        if (line.at(0) == QLatin1Char(' ') || line.at(0) == QLatin1Char('\t')) {
            if (m_values.isEmpty())
                return false;
            m_values.last().second += QLatin1Char(' ') + line.trimmed();
            continue;
        }
        const int colon = line.indexOf(QLatin1Char(':'));
        // Refuses both a missing colon (-1) and an empty name (0). Only the first colon splits, so
        // "HOST: a:80" keeps "a:80" as its value.
        if (colon <= 0)
            return false;
        const QString name = line.left(colon).trimmed();
        if (name.isEmpty() || name.contains(QLatin1Char(' ')) || name.contains(QLatin1Char('\t')))
            return false;
        // Checked before appending: field 256 still fits, field 257 fails the whole head.
        if (m_values.size() >= MaxFieldCount)
            return false;
        m_values.append(qMakePair(name, line.mid(colon + 1).trimmed()));
    }
    m_valid = true;
    return true;
}
