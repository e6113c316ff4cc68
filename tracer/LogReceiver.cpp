#include "LogReceiver.h"

#include <QHostAddress>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Room for bursts while the window is busy (the kernel keeps it within
// net.core.rmem_max).
constexpr int LOG_RECEIVER_BUFFER_BYTES = 4 * 1024 * 1024;
// How often a blocked read looks whether the receiver is stopping.
constexpr int LOG_RECEIVER_STOP_CHECK_US = 100000;
constexpr int LOG_RECEIVER_MAX_DATAGRAM = 65536;

}

LogReceiver::LogReceiver() = default;

LogReceiver::~LogReceiver()
{
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool LogReceiver::bind()
{
    // IPv4 only: a dual-stack socket would name senders ::ffff:a.b.c.d.
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof local;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0
        || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return false;
    }
    m_port = ntohs(local.sin_port);
    const int bufferBytes = LOG_RECEIVER_BUFFER_BYTES;
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    timeval tick {0, LOG_RECEIVER_STOP_CHECK_US};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
    return true;
}

QString LogReceiver::errorString() const
{
    return m_error;
}

quint16 LogReceiver::port() const
{
    return m_port;
}

void LogReceiver::start()
{
    if (m_fd >= 0 && !m_thread.joinable())
        m_thread = std::thread([this] { readLoop(); });
}

bool LogReceiver::openLogFile(const QString& path)
{
    QMutexLocker lock(&m_fileMutex);
    m_file.close();
    m_file.setFileName(path);
    // Unbuffered: each write is one system call, nothing waits for a flush.
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return true;
    m_error = m_file.errorString();
    return false;
}

QString LogReceiver::logFilePath() const
{
    QMutexLocker lock(&m_fileMutex);
    return m_file.fileName();
}

void LogReceiver::write(const QByteArray& bytes)
{
    QMutexLocker lock(&m_fileMutex);
    if (!m_file.isOpen())
        return;
    m_file.write(bytes);
    m_file.flush();
}

QVector<LogModel::Datagram> LogReceiver::takeDatagrams()
{
    QMutexLocker lock(&m_waitingMutex);
    QVector<LogModel::Datagram> taken;
    taken.swap(m_waiting);
    return taken;
}

void LogReceiver::readLoop()
{
    QByteArray buffer(LOG_RECEIVER_MAX_DATAGRAM, Qt::Uninitialized);
    // Most datagrams come from a few senders: their names are made once.
    in_addr_t lastAddress = INADDR_NONE;
    QHostAddress sender;
    QByteArray senderPrefix;
    QByteArray line;
    while (!m_stopping) {
        sockaddr_in from {};
        socklen_t length = sizeof from;
        const ssize_t got = ::recvfrom(m_fd, buffer.data(), size_t(buffer.size()), 0,
                                       reinterpret_cast<sockaddr*>(&from), &length);
        if (got < 0)
            continue; // the stop check's time-out, or an interruption
        if (from.sin_addr.s_addr != lastAddress || senderPrefix.isEmpty()) {
            lastAddress = from.sin_addr.s_addr;
            sender = QHostAddress(ntohl(lastAddress));
            senderPrefix = sender.toString().toUtf8() + '/';
        }
        const QByteArray datagram(buffer.constData(), int(got));
        line.resize(senderPrefix.size() + int(got));
        std::memcpy(line.data(), senderPrefix.constData(), size_t(senderPrefix.size()));
        std::memcpy(line.data() + senderPrefix.size(), datagram.constData(), size_t(got));
        write(line);
        bool wasEmpty = false;
        {
            QMutexLocker lock(&m_waitingMutex);
            wasEmpty = m_waiting.isEmpty();
            m_waiting.append({datagram, sender});
        }
        if (wasEmpty)
            emit datagramsArrived();
    }
}
