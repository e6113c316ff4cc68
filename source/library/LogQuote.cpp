/*
 * Shortens a long text for the log and states its length.
 */
#include "LogQuote.h"

QString LogQuote::bounded(QString const& text, int maxLength)
{
    if (text.size() <= maxLength)
        return text;
    return text.left(maxLength) + QStringLiteral("... (%1 characters)").arg(text.size());
}
