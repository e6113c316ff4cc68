/*
 * Shortens quoted values for log lines, adding the full original length only when something was
 * cut, and streams an excerpt without quotation marks.
 */
#include "LogQuote.h"

#include "DeviceText.h"

QString LogQuote::bounded(QString const& text, int maxLength)
{
    if (text.size() <= maxLength)
        return text;
    return DeviceText::cut(text, maxLength) + QStringLiteral("... (%1 characters)").arg(text.size());
}

QByteArray LogQuote::bounded(QByteArray const& bytes, int maxLength)
{
    if (bytes.size() <= maxLength)
        return bytes;
    return bytes.left(maxLength) + "... (" + QByteArray::number(bytes.size()) + " bytes)";
}

QDebug operator<<(QDebug debug, LogQuote::Excerpt const& excerpt)
{
    // Restores the caller's quoting on return, so noquote() affects this excerpt alone.
    QDebugStateSaver saver(debug);
    debug.noquote() << excerpt.text;
    return debug;
}
