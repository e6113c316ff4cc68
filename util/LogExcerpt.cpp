/*
 * Cuts an excerpt out of a text for the log and masks it from the first secret-like name onwards.
 * The search starts at the beginning of the text, not of the excerpt, so an excerpt that begins
 * inside a secret's value is masked as well.
 */
#include "LogExcerpt.h"

namespace {

const QString EXCERPT_MASK = QStringLiteral("***");

bool isExcerptNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-');
}

// Where the masked part begins: right after the first secret-like name
// found before limit (and its closing quote), or -1 when there is none.
int excerptMaskStart(const QString& text, int limit)
{
    static const char* const secretWords[] = {"token", "secret", "password", "key", "session", "sid"};
    int first = -1;
    int firstLength = 0;
    for (const char* word : secretWords) {
        const QLatin1String name(word);
        const int at = text.leftRef(limit).indexOf(name, 0, Qt::CaseInsensitive);
        // The earliest match wins, whatever the order of the words.
        if (at >= 0 && (first < 0 || at < first)) {
            first = at;
            firstLength = name.size();
        }
    }
    if (first < 0)
        return -1;
    int end = first + firstLength;
    // The rest of the name stays readable: for "token_id":"x" the mask begins at the colon.
    while (end < text.size() && isExcerptNameChar(text.at(end)))
        ++end;
    if (end < text.size() && (text.at(end) == QLatin1Char('"') || text.at(end) == QLatin1Char('\'')))
        ++end;
    return end;
}

}

namespace LogExcerpt {

QString of(const QString& text, int from, int maxLength)
{
    from = qBound(0, from, text.size());
    // Summed in 64 bits, since from plus maxLength could overflow an int.
    const int limit = int(qMin(qint64(text.size()), qint64(from) + qMax(0, maxLength)));
    const int mask = excerptMaskStart(text, limit);
    if (mask >= 0 && mask <= from)
        return EXCERPT_MASK;
    if (mask >= 0 && mask < limit)
        return text.mid(from, mask - from) + EXCERPT_MASK;
    QString excerpt = text.mid(from, limit - from);
    if (limit < text.size())
        excerpt += QStringLiteral("...");
    return excerpt;
}

}
