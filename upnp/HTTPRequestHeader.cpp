#include "HTTPRequestHeader.h"

HTTPRequestHeader::HTTPRequestHeader() = default;

HTTPRequestHeader::HTTPRequestHeader(
    const QString& method, const QString& path, int major, int minor)
{
    setRequest(method, path, major, minor);
}

HTTPRequestHeader::HTTPRequestHeader(const QString& text)
{
    parse(text);
}

void HTTPRequestHeader::setRequest(const QString& method, const QString& path, int major, int minor)
{
    m_method = method;
    m_path = path;
    setVersion(major, minor);
    setValid(true);
}

bool HTTPRequestHeader::parseStartLine(const QString& line)
{
    const QStringList words = line.simplified().split(QLatin1Char(' '));
    if (words.size() != 3)
        return false;
    int major = 0;
    int minor = 0;
    if (!parseVersion(words.at(2), major, minor))
        return false;
    m_method = words.at(0);
    m_path = words.at(1);
    setVersion(major, minor);
    return true;
}

QString HTTPRequestHeader::startLine() const
{
    // Built by plain joining: chained arg() would substitute a "%1" to "%4"
    // that a path or method holds (an escaped "/" in an event URL is "%2F").
    return m_method + QLatin1Char(' ') + m_path + QLatin1String(" HTTP/")
        + QString::number(majorVersion()) + QLatin1Char('.') + QString::number(minorVersion());
}
