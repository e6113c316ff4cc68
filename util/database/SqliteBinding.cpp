/*
 * Moves values from Qt variants into raw SQLite statements and turns SQLite's result codes back
 * into QSqlError. A caller unwraps the statement from a query's handle, binds each position, steps
 * it, and asks for the error if a code was bad. Handles are checked by type name before they are
 * cast, so another driver's handle yields a neutral answer. Error texts come from the connection's
 * latest call, so they must be read before the next one.
 */
#include "SqliteBinding.h"

#include <QCoreApplication>
#include <QSqlDriver>

#include <sqlite3.h>

namespace SqliteBinding {

sqlite3_stmt* statement(const QVariant& handle)
{
    // The variant holds the pointer itself, so data() is the address of a pointer and is
    // dereferenced once.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt* const*>(handle.data());
}

int bind(sqlite3_stmt* statement, int position, const QVariant& value)
{
    // The statement keeps the text and blob pointers: the caller's values
    // outlive its step, after which the bindings are cleared.
    if (value.isNull())
        return sqlite3_bind_null(statement, position);
    switch (value.userType()) {
    case QMetaType::QByteArray: {
        const QByteArray* bytes = static_cast<const QByteArray*>(value.constData());
        return sqlite3_bind_blob(statement, position, bytes->constData(), bytes->size(),
                                 SQLITE_STATIC);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(statement, position, value.toInt());
    case QMetaType::Double:
        return sqlite3_bind_double(statement, position, value.toDouble());
    // An unsigned int goes as 64 bits: 4000000000 does not fit a signed int but stays positive
    // here.
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(statement, position, value.toLongLong());
    case QMetaType::QString: {
        const QString* text = static_cast<const QString*>(value.constData());
        return sqlite3_bind_text16(statement, position, text->utf16(),
                                   int(text->size() * sizeof(QChar)), SQLITE_STATIC);
    }
    // The converted text dies when this function returns, so SQLite must copy it; the cases above
    // point into the caller's variant instead.
    default: {
        const QString text = value.toString();
        return sqlite3_bind_text16(statement, position, text.utf16(),
                                   int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
    }
    }
}

int bind(sqlite3_stmt* statement, int position, const QVariant& value, QByteArray& textBuffer)
{
    if (value.userType() != QMetaType::QString || value.isNull())
        return bind(statement, position, value);
    const QString* text = static_cast<const QString*>(value.constData());
    const int size = text->size();
    const ushort* units = text->utf16();
    // One unit from 0x80 up sends the whole text the UTF-16 way: "Cafe" becomes 4 bytes in the
    // buffer, "Café" 8 bytes of UTF-16 with the buffer untouched.
    for (int i = 0; i < size; ++i) {
        if (units[i] >= 0x80)
            return bind(statement, position, value);
    }
    // An empty text is bound as one, not as NULL (a resize to 0 would also
    // give the buffer's memory away).
    if (size == 0)
        return sqlite3_bind_text(statement, position, "", 0, SQLITE_STATIC);
    // Resizing down keeps the capacity: after the first rows, no allocation.
    textBuffer.resize(size);
    // Taken after the resize, which may move the memory; the binding keeps this pointer.
    char* bytes = textBuffer.data();
    for (int i = 0; i < size; ++i)
        bytes[i] = char(units[i]);
    return sqlite3_bind_text(statement, position, bytes, size, SQLITE_STATIC);
}

QSqlError connectionError(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return QSqlError();
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.data());
    const int code = connection ? sqlite3_extended_errcode(connection) : SQLITE_OK;
    // ROW and DONE are ordinary outcomes of a step, so they count as no error.
    if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE)
        return QSqlError();
    return QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(connection)),
                     QSqlError::TransactionError, QString::number(code));
}

bool inTransaction(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return true;
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.data());
    // Autocommit is off exactly while a transaction is open. Without a connection the answer is
    // true too, which makes Transaction::end attempt its rollback.
    return !connection || sqlite3_get_autocommit(connection) == 0;
}

QSqlError error(sqlite3_stmt* statement, int code)
{
    // Without a statement there is no connection to ask, so the message is SQLite's general text
    // for the code.
    sqlite3* connection = statement ? sqlite3_db_handle(statement) : nullptr;
    const QString message = connection ? QString::fromUtf8(sqlite3_errmsg(connection))
                                       : QString::fromUtf8(sqlite3_errstr(code));
    return QSqlError(QCoreApplication::translate("QSQLiteResult", "Unable to fetch row"), message,
                     QSqlError::ConnectionError, QString::number(code));
}

}
