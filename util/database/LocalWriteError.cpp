/*
 * Turns errno values, QFileDevice errors and SQLite errors into one form. A null result means
 * there is no disk error to report, and isNull() looks at the text alone, so whatever sets
 * diskFull has to set a text too.
 */
#include "LocalWriteError.h"

#include <QFileDevice>
#include <QSqlError>

#include <cerrno>
#include <sqlite3.h>
#include <unistd.h>

LocalWriteError LocalWriteError::ofErrno(int error)
{
    LocalWriteError failure;
    failure.text = qt_error_string(error);
    failure.diskFull = error == ENOSPC || error == EDQUOT;
    return failure;
}

LocalWriteError LocalWriteError::ofFile(const QFileDevice& file)
{
    LocalWriteError failure;
    failure.text = file.errorString();
    // Qt files a full disk under "resource error"; a file that could not
    // be made for it says so only in its text.
    failure.diskFull = file.error() == QFileDevice::ResourceError
        || failure.text == qt_error_string(ENOSPC) || failure.text == qt_error_string(EDQUOT);
    return failure;
}

LocalWriteError LocalWriteError::ofSql(const QSqlError& error)
{
    bool numeric = false;
    // SQLite may report an extended code, whose low byte is the primary one: 778 (a failed write)
    // & 0xff is 10, SQLITE_IOERR.
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
    LocalWriteError failure;
    if (!numeric)
        return failure;
    switch (code) {
    case SQLITE_FULL:
        failure.diskFull = true;
        // Goes on to set the text, without which a full disk would count as no error.
        Q_FALLTHROUGH();
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
        failure.text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
        break;
    default:
        break;
    }
    return failure;
}

LocalWriteError writeWhole(int descriptor, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return LocalWriteError::ofErrno(errno);
        }
        // No progress and no errno: trying again could loop forever, so it ends as an I/O error.
        if (written == 0)
            return LocalWriteError::ofErrno(EIO);
        data += written;
        size -= written;
    }
    return LocalWriteError();
}
