#include "DeezerString.h"

#include "StringUtils.h"

QString QDeezerString(const QString& text)
{
    // One pass over the text: restarting from the start after each escape
    // took quadratic time and decoded escapes that replacements produced.
    const int length = text.size();
    const QChar* raw = text.constData();
    QString out;
    out.reserve(length);
    int i = 0;
    while (i < length) {
        const QChar c = raw[i];
        if (c.unicode() != '\\' || i + 1 >= length) {
            out += c;
            ++i;
            continue;
        }
        const ushort next = raw[i + 1].unicode();
        // A pair other than "\u" ("\\" above all) is copied whole.
        if (next != 'u') {
            out += c;
            out += raw[i + 1];
            i += 2;
            continue;
        }
        const int unit = i + 5 < length ? hexUnit(raw + i + 2) : -1;
        // -1 (not four hexadecimal digits) is below 0x20 too.
        if (unit < 0x20 || unit == '"' || unit == '\\') {
            out += c;
            out += raw[i + 1];
            i += 2;
            continue;
        }
        out += QChar(ushort(unit));
        i += 6;
    }
    return out;
}
