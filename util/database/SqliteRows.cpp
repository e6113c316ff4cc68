#include "SqliteRows.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

namespace SqliteRows {

namespace {

// The driver asks SQLite for UTF-16, and SQLite's conversion differs from
// QString::fromUtf8 only where the bytes are not plain UTF-8: invalid or
// overlong sequences, encoded surrogates and noncharacters (each becomes
// U+FFFD, or a code point of its own, in SQLite; U+FFFD in Qt), and a
// leading byte order mark (kept by SQLite, dropped by Qt). Such a text is
// read the driver's way.
bool sameAsDriver(const char* bytes, int size, const QString& text)
{
    if (size >= 3 && quint8(bytes[0]) == 0xEF && quint8(bytes[1]) == 0xBB && quint8(bytes[2]) == 0xBF)
        return false;
    for (const QChar c : text) {
        if (c.unicode() == 0xFFFD || c.unicode() >= 0xFFFE)
            return false;
    }
    return true;
}

// Plain ASCII reads the same both ways, so it needs neither the UTF-8
// decoder nor the check of its result: the scan costs less than that check
// (about 7% of reading a table of ASCII texts whole).
bool isAscii(const char* bytes, int size)
{
    for (int i = 0; i < size; ++i) {
        if (quint8(bytes[i]) >= 0x80)
            return false;
    }
    return true;
}

QString driverText(sqlite3_stmt* statement, int column)
{
    const void* units = sqlite3_column_text16(statement, column);
    const int size = sqlite3_column_bytes16(statement, column) / int(sizeof(QChar));
    return QString(static_cast<const QChar*>(units), size);
}

QString text(sqlite3_stmt* statement, int column)
{
    const char* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    if (!bytes)
        return driverText(statement, column);
    if (isAscii(bytes, size))
        return QString::fromLatin1(bytes, size);
    QString decoded = QString::fromUtf8(bytes, size);
    if (!sameAsDriver(bytes, size, decoded))
        return driverText(statement, column);
    return decoded;
}

}

QVariant value(sqlite3_stmt* statement, int column, QSql::NumericalPrecisionPolicy policy)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                          sqlite3_column_bytes(statement, column));
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        switch (policy) {
        case QSql::LowPrecisionInt32:
            return sqlite3_column_int(statement, column);
        case QSql::LowPrecisionInt64:
            return qlonglong(sqlite3_column_int64(statement, column));
        default:
            return sqlite3_column_double(statement, column);
        }
    case SQLITE_NULL:
        return QVariant(QVariant::String);
    default:
        return text(statement, column);
    }
}

}
