#include "DeezerString.h"

namespace {
int hexValue(ushort c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}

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
        int unit = 0;
        bool valid = i + 5 < length;
        for (int k = 2; valid && k <= 5; ++k) {
            const int h = hexValue(raw[i + k].unicode());
            if (h < 0)
                valid = false;
            else
                unit = unit * 16 + h;
        }
        if (!valid || unit < 0x20 || unit == '"' || unit == '\\') {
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
