/*
 * Small text helpers for shortening, hexadecimal input and output, sort keys and sets; only the
 * sort key function keeps state, a cache that lasts as long as the process.
 */
#include "StringUtils.h"

#include <QHash>

QString elideString(const QString& text, int n)
{
    if (text.size() <= n)
        return text;
    // The ellipsis comes on top, so a shortened text has n + 1 characters.
    return text.left(n) + QChar(0x2026);
}

int hexUnit(const QChar* digits)
{
    int unit = 0;
    for (int k = 0; k < 4; ++k) {
        const ushort c = digits[k].unicode();
        int value;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        else
            return -1;
        // Each digit shifts the earlier ones up by four bits: "00e9" gives 0, 0, 14, then 14 * 16
        // + 9 = 233.
        unit = unit * 16 + value;
    }
    return unit;
}

QString toPaddedHex(unsigned char byte)
{
    static const char digits[] = "0123456789abcdef";
    return QStringLiteral("%1%2")
        .arg(QLatin1Char(digits[(byte >> 4) & 0xf]))
        .arg(QLatin1Char(digits[byte & 0xf]));
}

QString prettyPrintBytes(const QByteArray& bytes, const QString& separator)
{
    QStringList parts;
    parts.reserve(bytes.size());
    for (char byte : bytes)
        parts.append(toPaddedHex(static_cast<unsigned char>(byte)));
    return parts.join(separator);
}

QString sanitizeForComparison(const QString& text)
{
    if (text.isNull())
        return text;
    // Sorting asks for the same texts over and over.
    static QHash<QString, QString> cache;
    const auto found = cache.constFind(text);
    if (found != cache.constEnd())
        return found.value();

    QString key = text.simplified().toLower();
    // The article goes only with its space: "  The  Beatles" becomes "beatles", while a bare "The"
    // stays "the".
    if (key.startsWith(QLatin1String("the ")))
        key = key.mid(4);
    key = key.trimmed();
    cache.insert(text, key);
    return key;
}

QSet<QString> stringSetFromVariant(const QVariant& value)
{
    QSet<QString> set;
    // Other types, a single string included, give an empty set.
    if (value.userType() != QMetaType::QVariantList && value.userType() != QMetaType::QStringList)
        return set;
    const QVariantList list = value.toList();
    for (const QVariant& element : list)
        set.insert(element.toString());
    return set;
}
