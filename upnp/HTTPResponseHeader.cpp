/*
 * Adds the status line to the shared header code: parse() calls in here for the first line,
 * toString() for writing it.
 */
#include "HTTPResponseHeader.h"

HTTPResponseHeader::HTTPResponseHeader() = default;

HTTPResponseHeader::HTTPResponseHeader(int code, const QString& reason, int major, int minor)
{
    setStatusLine(code, reason, major, minor);
}

HTTPResponseHeader::HTTPResponseHeader(const QString& text)
{
    parse(text);
}

void HTTPResponseHeader::setStatusLine(int code, const QString& reason, int major, int minor)
{
    m_code = code;
    m_reason = reason;
    setVersion(major, minor);
    setValid(true);
}

bool HTTPResponseHeader::parseStartLine(const QString& line)
{
    // Runs of white space become single blanks, so the two searches below find the word borders.
    const QString simplified = line.simplified();
    const int firstBlank = simplified.indexOf(QLatin1Char(' '));
    if (firstBlank < 0)
        return false;
    int major = 0;
    int minor = 0;
    if (!parseVersion(simplified.left(firstBlank), major, minor))
        return false;
    int secondBlank = simplified.indexOf(QLatin1Char(' '), firstBlank + 1);
    // The reason may be missing: in "HTTP/1.1 200" secondBlank becomes 12, the code is the three
    // characters from 9, and the reason comes out empty.
    if (secondBlank < 0)
        secondBlank = simplified.size();
    const QString codeText = simplified.mid(firstBlank + 1, secondBlank - firstBlank - 1);
    bool ok = false;
    const int code = codeText.toInt(&ok);
    if (!ok || codeText.size() != 3 || code < 100)
        return false;
    m_code = code;
    m_reason = simplified.mid(secondBlank + 1);
    setVersion(major, minor);
    return true;
}

QString HTTPResponseHeader::startLine() const
{
    // The reason must go in last, since a later arg() would replace a "%1" inside it.
    return QStringLiteral("HTTP/%1.%2 %3 %4")
        .arg(majorVersion())
        .arg(minorVersion())
        .arg(m_code)
        .arg(m_reason);
}
