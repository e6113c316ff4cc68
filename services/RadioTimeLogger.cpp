/*
 * Forwards each piece of a log message to a QDebug that exists only when logging is enabled, so a
 * disabled line swallows everything.
 */
#include "RadioTimeLogger.h"

Logger::Line::Line(bool enabled)
{
    if (enabled)
        m_debug.reset(new QDebug(QtDebugMsg));
}

Logger::Line::~Line() = default;

Logger::Line& Logger::Line::operator<<(const QString& text)
{
    if (m_debug)
        *m_debug << text;
    return *this;
}

Logger::Line& Logger::Line::operator<<(const char* text)
{
    // Goes through the QString overload, so literals come out quoted.
    return *this << QString::fromUtf8(text);
}

Logger::Line& Logger::Line::operator<<(const QByteArray& bytes)
{
    if (m_debug)
        *m_debug << bytes;
    return *this;
}

Logger::Line& Logger::Line::operator<<(int number)
{
    if (m_debug)
        *m_debug << number;
    return *this;
}
