/*
 * Takes Qt's messages in one process-wide handler, writes them to standard error unless they are
 * informational, and passes them as UTF-8 to a list of registered handlers. The file and syslog
 * handlers are ordinary entries in that list: logToFile and logToHost first set up their target,
 * then register the handler that reads it. Handler list, log file and syslog target each have a
 * mutex of their own, since messages arrive on whatever thread logs.
 */
#include "Logging.h"

#include "Application.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QVector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

struct TypeInfo
{
    const char* stderrFormat; // null: nothing on standard error
    const char* filePrefix;
    int severity;
};

// A lower severity is more urgent. OV_INFO_MSG has no case of its own and lands in the default,
// whose null format keeps it off standard error.
TypeInfo typeInfo(int type)
{
    switch (type) {
    case QtDebugMsg:
        return {"Debug: %s\n", ": Debug: ", 7};
    case QtWarningMsg:
        return {"Warning: %s\n", ": Warn:  ", 4};
    case QtCriticalMsg:
        return {"Critical: %s\n", ": Critical:", 1};
    case QtFatalMsg:
        return {"Fatal: %s\n", ": Fatal: ", 0};
    default:
        return {nullptr, ": Debug: ", 7};
    }
}

// Handlers are only ever appended; the fan-out takes a copy under the lock
// and calls the copy without it.
QMutex& handlersMutex()
{
    static QMutex mutex;
    return mutex;
}

QVector<OvMsgHandler>& handlers()
{
    static QVector<OvMsgHandler> list;
    return list;
}

void logMuxMsgHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // QtInfoMsg is 4 in Qt, but handlers get 6 for it; the other types keep their numbers.
    const int ovType = type == QtInfoMsg ? OV_INFO_MSG : int(type);
    const QByteArray text = message.toUtf8();
    const TypeInfo info = typeInfo(ovType);
    if (info.stderrFormat) {
        std::fprintf(stderr, info.stderrFormat, text.constData());
        std::fflush(stderr);
    }
    // With no lock held during the calls, a handler may itself register another one; the new one
    // starts with the next message.
    QVector<OvMsgHandler> copy;
    {
        QMutexLocker lock(&handlersMutex());
        copy = handlers();
    }
    for (OvMsgHandler handler : qAsConst(copy))
        handler(QtMsgType(ovType), text.constData());
}

// File logging.
QMutex* global_logMutex = nullptr;
QFile* logFile = nullptr;

// Syslog to the tracer. The datagram goes out through a plain datagram
// socket: it is written from whatever thread logs, which a QObject socket
// bound to one thread's event loop must not be.
namespace syslog {
QMutex* global_logMutex = nullptr;
QHostAddress global_logHost;
quint16 global_logPort = 0;
qint64 global_procid = 0;
QByteArray global_hostname;
QByteArray global_appname;
bool global_facility = false;
bool global_isInstalled = false;
const QString TIME_FORMAT = QStringLiteral("yyyy-MM-dd'T'hh:mm:ss.zzz'Z'");
int sendSocket = -1;
int sendSocketFamily = 0;
quint64 msgId = 1;
const int FACILITY = 3;

// Returns the bytes sent, or -1 for an address that is neither IPv4 nor IPv6 or when a socket call
// fails. The caller must hold syslog::global_logMutex, because target and socket are shared
// between logging threads.
qint64 sendDatagram(const QByteArray& datagram)
{
    sockaddr_storage address;
    std::memset(&address, 0, sizeof address);
    socklen_t length = 0;
    int family = 0;
    if (global_logHost.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* in = reinterpret_cast<sockaddr_in*>(&address);
        in->sin_family = AF_INET;
        in->sin_port = htons(global_logPort);
        in->sin_addr.s_addr = htonl(global_logHost.toIPv4Address());
        length = sizeof(sockaddr_in);
        family = AF_INET;
    } else if (global_logHost.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(global_logPort);
        const Q_IPV6ADDR ip6 = global_logHost.toIPv6Address();
        std::memcpy(&in6->sin6_addr, &ip6, sizeof ip6);
        length = sizeof(sockaddr_in6);
        family = AF_INET6;
    } else {
        return -1;
    }
    // The socket stays open between messages and is replaced when the target changes between IPv4
    // and IPv6, as a socket serves one family.
    if (sendSocket < 0 || sendSocketFamily != family) {
        if (sendSocket >= 0)
            ::close(sendSocket);
        sendSocket = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sendSocketFamily = family;
        if (sendSocket < 0)
            return -1;
    }
    return ::sendto(sendSocket, datagram.constData(), size_t(datagram.size()), 0,
                    reinterpret_cast<sockaddr*>(&address), length);
}
}

}

void ovInitLogging(const QString& name)
{
    ovInitLogging(name, QDir::rootPath());
}

void ovInitLogging(const QString& name, const QString& logFolder)
{
    // Installed first, so that a failure to open the file is already reported through this
    // handler. The file is not created here: an existing one switches file logging on.
    qInstallMessageHandler(logMuxMsgHandler);
    const QString path = QDir(logFolder).filePath(name + QStringLiteral(".log"));
    if (QFile::exists(path))
        logToFile(path);
}

void ovInstallMsgHandler(OvMsgHandler handler)
{
    QMutexLocker lock(&handlersMutex());
    handlers().append(handler);
}

void logToFile(const QString& path)
{
    if (!global_logMutex)
        global_logMutex = new QMutex;
    auto* file = new QFile(path);
    // The new file is opened before the current one is touched, so a failure leaves the current
    // log running. The warning comes before the mutex is taken, because logFileMsgHandler locks
    // the same one.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        delete file;
        qWarning() << "unable to open log file for writing:" << path;
        return;
    }
    {
        QMutexLocker lock(global_logMutex);
        delete logFile;
        logFile = file;
        const QByteArray rule(35, '=');
        const QString header = QStringLiteral("%1 version %2 - at %3")
                                   .arg(QCoreApplication::applicationName(), Application::version(),
                                        QDateTime::currentDateTime().toString(Qt::TextDate));
        logFile->write("\n" + rule + "\n" + header.toUtf8() + "\n" + rule + "\n");
        logFile->flush();
    }
    ovInstallMsgHandler(logFileMsgHandler);
}

void logFileMsgHandler(QtMsgType type, const char* text)
{
    if (!global_logMutex)
        return;
    QMutexLocker lock(global_logMutex);
    if (!logFile)
        return;
    // The whole line is written under one lock, so that lines from different threads don't mix.
    logFile->write(QTime::currentTime().toString(Qt::TextDate).toLatin1());
    logFile->write(typeInfo(type).filePrefix);
    logFile->write(text);
    logFile->write("\n");
    logFile->flush();
}

void logToHost(const QHostAddress& address, quint16 port)
{
    static QMutex creation;
    {
        QMutexLocker lock(&creation);
        if (!syslog::global_logMutex)
            syslog::global_logMutex = new QMutex;
    }
    // Logged before the syslog mutex is taken: once syslogMsgHandler is registered, this message
    // passes through it and needs that mutex.
    qDebug() << "will log to:" << address.toString() << port;

    bool install = false;
    {
        QMutexLocker lock(syslog::global_logMutex);
        syslog::global_logHost = address;
        syslog::global_logPort = port;
        syslog::global_procid = QCoreApplication::applicationPid();
        syslog::global_hostname = QHostInfo::localHostName().toLatin1();
        syslog::global_appname = QCoreApplication::applicationName().toLatin1();
        syslog::global_facility = true;
        // Only the first call registers the handler; a later call just redirects it, as a second
        // registration would send each message twice.
        install = !syslog::global_isInstalled;
        syslog::global_isInstalled = true;
    }
    if (install) {
        ovInstallMsgHandler(syslogMsgHandler);
        qAddPostRoutine(syslogClose);
    }
}

void syslogMsgHandler(QtMsgType type, const char* text)
{
    using namespace syslog;
    if (!syslog::global_logMutex)
        return;
    QMutexLocker lock(syslog::global_logMutex);
    const QString timestamp = QDateTime::currentDateTime().toString(TIME_FORMAT);
    // For a warning this gives 3 * 8 + 4 = 28, for a debug message 31.
    const int pri = FACILITY * 8 + typeInfo(type).severity;
    QByteArray datagram;
    datagram.reserve(128 + int(std::strlen(text)));
    datagram += '<' + QByteArray::number(pri) + "> 1 " + timestamp.toLatin1() + ' '
        + global_hostname + ' ' + global_appname + ' ' + QByteArray::number(global_procid) + ' '
        + QByteArray::number(msgId);
    ++msgId;
    datagram += ' ';
    datagram += text;
    datagram += '\n';
    const qint64 sent = sendDatagram(datagram);
    // Printed directly, because a Qt message from here would re-enter message handling while the
    // mutex is held.
    if (sent != datagram.size())
        std::fprintf(stderr, "LogToSyslog: FAILED!:%d\n", int(sent));
}

void syslogClose()
{
    qDebug() << "syslogging terminating";
}

QDebug ovInfo()
{
    return QMessageLogger().info();
}
