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

LogReceiver::LogReceiver()
    : m_buffer(LOG_RECEIVER_MAX_DATAGRAM, Qt::Uninitialized)
{
}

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

void LogReceiver::writeMark(const QString& label, const QDateTime& time)
{
    QString line = QStringLiteral("%2: MARK:%1").arg(label, time.toString(Qt::TextDate));
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    write(line.toUtf8() + '\n');
}

QVector<LogModel::Datagram> LogReceiver::takeDatagrams()
{
    QMutexLocker lock(&m_waitingMutex);
    QVector<LogModel::Datagram> taken;
    taken.swap(m_waiting);
    return taken;
}

void LogReceiver::start()
{
    if (m_fd < 0 || m_thread.joinable())
        return;
    // What came before is taken now, so that its rows precede whatever the
    // caller adds next.
    while (receiveOne(MSG_DONTWAIT)) {
    }
    m_thread = std::thread([this] {
        while (!m_stopping)
            receiveOne(0);
    });
}

bool LogReceiver::receiveOne(int flags)
{
    sockaddr_in from {};
    socklen_t length = sizeof from;
    const ssize_t got = ::recvfrom(m_fd, m_buffer.data(), size_t(m_buffer.size()), flags,
                                   reinterpret_cast<sockaddr*>(&from), &length);
    if (got < 0)
        return false; // nothing waits, the stop check's time-out, or an interruption
    // Most datagrams come from a few senders: their names are made once.
    if (from.sin_addr.s_addr != m_lastAddress || m_senderPrefix.isEmpty()) {
        m_lastAddress = from.sin_addr.s_addr;
        m_sender = QHostAddress(ntohl(m_lastAddress));
        m_senderPrefix = m_sender.toString().toUtf8() + '/';
    }
    const QByteArray datagram(m_buffer.constData(), int(got));
    // The nodes end their lines; other senders (logger) may not, and the
    // next line would be glued onto this one.
    const bool ended = got > 0 && datagram.endsWith('\n');
    m_line.resize(m_senderPrefix.size() + int(got) + (ended ? 0 : 1));
    std::memcpy(m_line.data(), m_senderPrefix.constData(), size_t(m_senderPrefix.size()));
    std::memcpy(m_line.data() + m_senderPrefix.size(), datagram.constData(), size_t(got));
    if (!ended)
        m_line[m_line.size() - 1] = '\n';
    write(m_line);
    bool wasEmpty = false;
    {
        QMutexLocker lock(&m_waitingMutex);
        wasEmpty = m_waiting.isEmpty();
        m_waiting.append({datagram, m_sender});
    }
    if (wasEmpty)
        emit datagramsArrived();
    return true;
}
