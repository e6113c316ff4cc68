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
    return QStringLiteral("%1 %2 HTTP/%3.%4")
        .arg(m_method, m_path)
        .arg(majorVersion())
        .arg(minorVersion());
}
