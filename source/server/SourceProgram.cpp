/*
 * Sets up the program's identity and settings, and carries out the uninstall mode. An uninstall
 * passes through four steps, each of which ends it on failure: the target path is checked, the
 * script is read from the program's resources, it is written to a new file in the temporary
 * folder, and that file is started detached with the target as its argument.
 */
#include "SourceProgram.h"

#include "Application.h"
#include "Platform.h"
#include "ProgramStores.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char ORGANISATION_DOMAIN[] = "orvane.net";
// The leading colon makes this a Qt resource path, so the script is read from the program itself
// and not from disk.
const char SCRIPT_RESOURCE[] = ":mac_uninstall.sh";
const char SCRIPT_TEMPLATE[] = "orvane_uninstall_%1.sh";
const int SCRIPT_NAME_TRIES = 100;

// write() may take only part of the data: of 1000 bytes it may accept 600, after which data moves
// on by 600 and left is 400. An interrupted call is repeated; a result of zero counts as failure,
// which keeps the loop from spinning. Empty input succeeds without a write.
bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

// Creates the script as a new file: a name that exists (a planted file or
// link included) is never opened, another number is drawn instead.
QString writeScript(const QByteArray& script)
{
    const QDir temp = QDir::temp();
    for (int attempt = 0; attempt < SCRIPT_NAME_TRIES; ++attempt) {
        const quint32 number = QRandomGenerator::global()->bounded(quint32(0x7fffffff));
        const QString path
            = temp.absoluteFilePath(QString::fromLatin1(SCRIPT_TEMPLATE).arg(number));
        const QByteArray native = QFile::encodeName(path);
        // O_EXCL makes the open fail when the name exists. Mode 0500 lets only the owner read and
        // run the file; this descriptor can still write, because permissions are checked at the
        // open.
        const int fd = ::open(native.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0500);
        if (fd < 0) {
            // Only a taken name is worth another try. Other errors, such as a missing folder,
            // would hit the next number as well.
            if (errno == EEXIST)
                continue;
            qWarning() << "uninstall: cannot create the script" << path << ":" << strerror(errno);
            return QString();
        }
        // The umask must not take the owner's bits away.
        const bool ok = writeAll(fd, script) && ::fchmod(fd, 0500) == 0;
        // Closed before the path is returned, since a file still open for writing cannot be
        // executed on some systems. The result counts too: a write error may show only at the
        // close.
        const bool closed = ::close(fd) == 0;
        if (!ok || !closed) {
            qWarning() << "uninstall: cannot write the script" << path << ":" << strerror(errno);
            ::unlink(native.constData());
            return QString();
        }
        return path;
    }
    qWarning() << "uninstall: no free script name in" << temp.absolutePath();
    return QString();
}

}

void dumpInfo(QCoreApplication* app)
{
    // Kept as a dynamic property of the application object, readable wherever that object is.
    app->setProperty("start-time", QDateTime::currentDateTime());
    // The identity is in place before the settings store is created and before the lines below log
    // it.
    QCoreApplication::setApplicationName(QString::fromLatin1(ProgramStores::SOURCE_APPLICATION));
    QCoreApplication::setOrganizationName(QString::fromLatin1(ProgramStores::SOURCE_ORGANISATION));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(ORGANISATION_DOMAIN));
    QCoreApplication::setApplicationVersion(Application::softwareVersion());
    Settings::init(QSettings::UserScope, QString());

    qDebug() << "application info:";
    qDebug() << " > " << QCoreApplication::applicationName();
    qDebug() << " > " << QCoreApplication::organizationName();
    qDebug() << " > " << QCoreApplication::organizationDomain();
    qDebug() << " > " << QCoreApplication::applicationVersion();
    qDebug() << "application id:" << Application::id().toString();
    qDebug() << Settings::dumpStorageInfo();
    qDebug() << "system data path:" << systemDataPath();
}

// The first check that fails supplies the reason, and an empty reason means the path is accepted.
// The reason is optional: the caller may pass null.
bool isUninstallTarget(const QString& path, QString* reason)
{
    static const QStringList programs
        = {QStringLiteral("Orvane"), QStringLiteral("OrvaneSource"), QStringLiteral("Tracer")};
    const QFileInfo info(path);
    QString why;
    if (path.isEmpty())
        why = QStringLiteral("no program path given");
    else if (QDir::cleanPath(path) == QLatin1String("/"))
        why = QStringLiteral("the root folder is not a program");
    else if (!info.exists())
        why = QStringLiteral("no such file");
    else if (info.isDir())
        why = QStringLiteral("a folder is not a program");
    else if (!info.isFile())
        why = QStringLiteral("not a regular file");
    else if (!programs.contains(info.fileName()))
        why = QStringLiteral("not one of our programs (Orvane, OrvaneSource, Tracer)");
    if (reason)
        *reason = why;
    return why.isEmpty();
}

// Returns 2 when the target is refused and 1 when a later step fails.
int runUninstallMode(const QStringList& arguments)
{
    qWarning() << "asked to perform uninstall";

    // The script removes files beside the path it is given: only one of our
    // own programs may name that folder.
    const QString target = arguments.value(2);
    QString reason;
    if (!isUninstallTarget(target, &reason)) {
        qWarning() << "uninstall refused:" << target << ":" << reason;
        return 2;
    }

    QFile resource(QString::fromLatin1(SCRIPT_RESOURCE));
    if (!resource.open(QIODevice::ReadOnly)) {
        qWarning() << "uninstall: cannot read the uninstall script:" << resource.errorString();
        return 1;
    }
    const QByteArray script = resource.readAll();

    const QString path = writeScript(script);
    if (path.isEmpty())
        return 1;
    qDebug() << "uninstall script at " << path;

    // The path is made absolute, so it does not depend on the script's working folder. As a list
    // item it stays one argument even with spaces in it.
    if (!QProcess::startDetached(path, QStringList {QFileInfo(target).absoluteFilePath()})) {
        qWarning() << "uninstall: cannot start the script" << path;
        // A script that never started would otherwise be left in the temporary folder.
        QFile::remove(path);
        return 1;
    }
    return 0;
}
