#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QVariant>

// Short text transformations. Main thread only (sanitizeForComparison keeps
// a cache without a lock).

// At most n characters, else the first n and an ellipsis.
QString elideString(const QString& text, int n);
// The UTF-16 unit written as the four hexadecimal digits at `digits` (the
// XXXX of a "\uXXXX" escape), or -1 when they are not four such digits.
// The caller makes sure four characters are there.
int hexUnit(const QChar* digits);
// Two lower-case hexadecimal digits.
QString toPaddedHex(unsigned char byte);
// Every byte as two hexadecimal digits, joined with separator.
QString prettyPrintBytes(const QByteArray& bytes, const QString& separator);
// The key under which titles and names are sorted: white space simplified,
// lower case, without a leading "the ".
QString sanitizeForComparison(const QString& text);
// The text forms of a variant list's elements.
QSet<QString> stringSetFromVariant(const QVariant& value);
