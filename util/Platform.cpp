#include "Platform.h"

#include "DocumentOpener.h"
#include "PrivilegedRunner.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The folder of ours inside the user's cache folder.
const char CACHE_FOLDER_PREFIX[] = "net.orvane";

PrivilegedRunner* s_runner = nullptr;
DocumentOpener* s_opener = nullptr;
// Set by the first granted authorize(); a refusal clears it so that the next
// privileged run asks again.
bool global_auth = false;

PrivilegedRunner* runner()
{
    static PrivilegedRunner pkexecRunner;
    return s_runner ? s_runner : &pkexecRunner;
}

DocumentOpener* opener()
{
    static DocumentOpener xdgOpener;
    return s_opener ? s_opener : &xdgOpener;
}

QString unquote(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2
        && ((value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            || (value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\''))))) {
        const bool doubleQuoted = value.startsWith(QLatin1Char('"'));
        value = value.mid(1, value.size() - 2);
        if (doubleQuoted) {
            QString plain;
            for (int i = 0; i < value.size(); ++i) {
                if (value.at(i) == QLatin1Char('\\') && i + 1 < value.size())
                    ++i;
                plain.append(value.at(i));
            }
            value = plain;
        }
    }
    return value;
}

// PRETTY_HOSTNAME of /etc/machine-info, where the desktop keeps the name the
// user gave the computer.
QString prettyHostName()
{
    QFile file(QStringLiteral("/etc/machine-info"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith("PRETTY_HOSTNAME="))
            return unquote(QString::fromUtf8(trimmed.mid(int(strlen("PRETTY_HOSTNAME=")))));
    }
    return QString();
}

}

QString computerName()
{
    const QString pretty = prettyHostName();
    if (!pretty.isEmpty())
        return pretty;
    return QSysInfo::machineHostName();
}

QString fullUserName()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer(size_t(size), '\0');
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return QString::fromLocal8Bit(qgetenv("USER"));
    // The first comma-separated field of GECOS is the full name.
    const QString gecos = QString::fromLocal8Bit(found->pw_gecos ? found->pw_gecos : "");
    const QString fullName = gecos.section(QLatin1Char(','), 0, 0).trimmed();
    if (!fullName.isEmpty())
        return fullName;
    return QString::fromLocal8Bit(found->pw_name);
}

QString userName()
{
    return fullUserName();
}

QString getFullPath(const QString& path)
{
    const QByteArray utf8 = path.toUtf8();
    if (utf8.isEmpty() || utf8.size() >= 2048)
        return QString();
    return QString::fromUtf8(utf8).normalized(QString::NormalizationForm_C);
}

QString systemDataPath()
{
    const QString base
        = getFullPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    if (base.isNull())
        return QString();
    return base + QLatin1Char('/') + QCoreApplication::organizationName();
}

QString userCachedDataPath()
{
    const QString base
        = getFullPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
    if (base.isNull())
        return QString();
    // One folder per program below a name of ours: a disk cache may empty
    // its folder, and that must never be the user's whole cache.
    QString name = QString::fromLatin1(CACHE_FOLDER_PREFIX);
    QString application = QCoreApplication::applicationName();
    application.remove(QLatin1Char('/'));
    if (!application.isEmpty() && application != QLatin1String(".")
        && application != QLatin1String(".."))
        name += QLatin1Char('.') + application;
    return base + QLatin1Char('/') + name;
}

QString itmlPath()
{
    const QString folder = QDir::homePath() + QStringLiteral("/Music/iTunes/");
    for (const char* name : { "iTunes Music Library.xml", "iTunes Library.xml" }) {
        const QString path = folder + QLatin1String(name);
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

bool installUpdate(const QString& path)
{
    qDebug() << "install update: will open:" << path;
    // The caller tells the user when the installer could not be opened.
    return opener()->open(path);
}

bool openUrl(const QString& url)
{
    qDebug() << "open url:" << url;
    return opener()->open(url);
}

void authorize(const QString& prompt)
{
    int status = 0;
    global_auth = runner()->authorize(prompt, &status);
    if (!global_auth)
        qWarning() << "failed to authorize: " << status;
}

namespace {

// Starts the tool through the runner; the child's pid, or -1.
qint64 startPrivileged(const QString& tool, const QStringList& arguments)
{
    qDebug() << "Auth exec:" << tool << " with args: " << arguments;
    int status = 0;
    const qint64 pid = runner()->start(tool, arguments, &status);
    if (pid <= 0) {
        qWarning() << "AEWP failure: " << status;
        return -1;
    }
    return pid;
}

}

bool authExec(const QString& tool, const QStringList& arguments)
{
    return startPrivileged(tool, arguments) > 0;
}

bool executeCommand(const QString& prompt, const QString& tool, const QStringList& arguments)
{
    if (!global_auth) {
        qDebug() << "authorising to run " << tool;
        authorize(prompt);
        if (!global_auth)
            return false;
    }

    const qint64 pid = startPrivileged(tool, arguments);
    if (pid <= 0) {
        qWarning() << "auth exec failed.";
        return false;
    }

    // Wait for our own child only: waiting for any child would collect
    // processes that QProcess and others started and are waiting for.
    int childStatus = 0;
    pid_t reaped;
    do {
        reaped = waitpid(pid_t(pid), &childStatus, 0);
    } while (reaped < 0 && errno == EINTR);
    if (reaped < 0) {
        const int error = errno;
        // Without the child's status nothing says the tool ran.
        qWarning() << "wait failed, errno=" << error << "\n\t" << strerror(error);
        return false;
    }
    if (WIFSIGNALED(childStatus)) {
        qWarning() << "child process didn't exit cleanly: " << reaped;
        return false;
    }
    if (WIFEXITED(childStatus) && runner()->refusedAtStart(WEXITSTATUS(childStatus))) {
        // The rights were refused when the tool was to start: the tool never
        // ran, and the next run asks again.
        qWarning() << "failed to authorize: " << WEXITSTATUS(childStatus);
        global_auth = false;
        return false;
    }
    return true;
}

void triggerUninstall()
{
    qWarning() << "user uninstall request triggered";
    // The installed program itself stands in for the application bundle.
    const QString bundlePath = QCoreApplication::applicationFilePath();
    qDebug() << "our bundle path" << bundlePath;

    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/OrvaneSource");
    if (!QFileInfo::exists(tool)) {
        qWarning() << "OrvaneSource binary not found at" << tool;
        return;
    }
    executeCommand(QStringLiteral("Orvane needs your permission to uninstall itself."), tool,
        QStringList { QStringLiteral("uninstall"), bundlePath });
}

bool makeNetConnection(const QString& share, const QString& user, const QString& password,
    const QList<ConnectionTarget>& targets, bool flag)
{
    Q_UNUSED(share)
    Q_UNUSED(user)
    Q_UNUSED(password)
    Q_UNUSED(targets)
    Q_UNUSED(flag)
    qWarning() << "OS X: makeNetConnection: this shouldn't be called";
    return false;
}

bool closeNetConnection(const QString& share, bool flag)
{
    Q_UNUSED(share)
    Q_UNUSED(flag)
    qWarning() << "OS X: closeNetConnection: this shouldn't be called";
    return false;
}

void setPrivilegedRunner(PrivilegedRunner* runner)
{
    s_runner = runner;
    global_auth = false;
}

void setDocumentOpener(DocumentOpener* opener)
{
    s_opener = opener;
}
