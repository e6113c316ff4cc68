#pragma once

#include <QString>

class QFileDevice;
class QSqlError;

// A write to this computer's disk that failed: what the system said, and
// whether the disk (or the user's share of it) was full. The master is not
// at fault, and a clone of its file would fail the same way: the replica
// the client has is kept.
struct LocalWriteError
{
    QString text;
    bool diskFull = false;

    bool isNull() const { return text.isEmpty(); }

    static LocalWriteError ofErrno(int error);
    // The error the file last met.
    static LocalWriteError ofFile(const QFileDevice& file);
    // The error of an SQLite statement when it is one of the disk (full,
    // failing, read-only, not to be opened); null for any other (a
    // constraint, a value the table refuses).
    static LocalWriteError ofSql(const QSqlError& error);
};

// Writes the whole block to the file descriptor; null when all of it was
// written. A write cut short by a full disk reports no error itself: the
// rest is written again, and the write that fails gives the cause.
LocalWriteError writeWhole(int descriptor, const char* data, qint64 size);
