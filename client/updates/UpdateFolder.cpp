/*
 * Provides a private folder for downloads and a fresh file in it. createFile() calls path() for
 * each file, so the folder is checked again before every use. It then tries numbered names until
 * one can be created exclusively, and gives the open descriptor to the caller's QFile. Both
 * methods report failure as an empty string and keep no state between calls.
 */
#include "UpdateFolder.h"

#include "util/Platform.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString UpdateFolder::path()
{
    const QString cache = userCachedDataPath();
    if (cache.isEmpty() || !QDir().mkpath(cache)) {
        qWarning() << "update folder: no cache folder to hold it";
        return QString();
    }
    const QString folder = cache + QStringLiteral("/updates");
    const QByteArray native = QFile::encodeName(folder);
    // EEXIST is accepted because the folder normally remains from an earlier run; whatever holds
    // the name is examined below.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        qWarning() << "update folder: cannot make" << folder << strerror(errno);
        return QString();
    }
    // Downloads wait here until they are checked: the folder must be ours
    // alone, never a link to somewhere else.
    struct stat status;
    // lstat() examines a link itself, so a link to a directory fails S_ISDIR here, where stat()
    // would follow it and pass.
    if (::lstat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode)
        || status.st_uid != ::geteuid()) {
        qWarning() << "update folder: not a folder of this user:" << folder;
        return QString();
    }
    if ((status.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0) {
        qWarning() << "update folder: cannot make it private:" << folder << strerror(errno);
        return QString();
    }
    return folder;
}

QString UpdateFolder::createFile(const QUrl& url, QFile* file)
{
    const QString folder = path();
    if (folder.isEmpty())
        return QString();
    const QFileInfo last(url.path());
    const QString base = folder + QLatin1Char('/') + last.baseName() + QLatin1Char('_');
    // baseName() stops at the first dot and completeSuffix() takes the rest: "/fw/app-1.2.dmg" is
    // first tried as "app-1_0.2.dmg".
    const QString suffix = QLatin1Char('.') + last.completeSuffix();
    for (qint64 n = 0;; ++n) {
        const QString name = base + QString::number(n) + suffix;
        // Exclusive and without following links: a name that exists, even
        // as a dangling link, is never written through.
        const int fd = ::open(QFile::encodeName(name).constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            file->setFileName(name);
            // The QFile closes the descriptor only once open() has succeeded; until then closing
            // it and removing the empty file is up to us.
            if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
                ::close(fd);
                ::unlink(QFile::encodeName(name).constData());
                qWarning() << "update folder: cannot open" << name;
                return QString();
            }
            return name;
        }
        // Only a taken name is worth another number. Another error, such as a full disk, would
        // recur for each N and the loop would not end.
        if (errno != EEXIST) {
            qWarning() << "update folder: cannot create" << name << strerror(errno);
            return QString();
        }
    }
}
