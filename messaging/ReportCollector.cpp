/*
 * Accepts TCP connections and takes all that a peer sends before closing as one JSON report.
 * onConnect() gives each socket a buffer limit and a deadline. From there a connection ends either
 * in onDisconnected(), which parses the bytes and emits gotReport(), or in drop(), which discards
 * them. Both go through release() first, so a connection is finished only once.
 */
#include "ReportCollector.h"

#include "AcceptGuard.h"
#include "JSON.h"

#include <QDebug>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace StatusReport {

ReportCollector::ReportCollector(QObject* parent)
    : QObject(parent)
{
    listen(COLLECTOR_PORT);
}

ReportCollector::ReportCollector(quint16 port, QObject* parent)
    : QObject(parent)
{
    listen(port);
}

void ReportCollector::listen(quint16 port)
{
    m_server = new QTcpServer(this);
    m_server->setMaxPendingConnections(128);
    connect(m_server, &QTcpServer::newConnection, this, &ReportCollector::onConnect);
    AcceptGuard::keepAccepting(m_server);
    // Another program listening here means no reports; that is not worth a
    // message.
    m_server->listen(QHostAddress::AnyIPv4, port);
}

bool ReportCollector::isListening() const
{
    return m_server->isListening();
}

QString ReportCollector::errorString() const
{
    return m_server->errorString();
}

void ReportCollector::setLimits(qint64 maxBytes, int maxTimeMs)
{
    m_maxBytes = maxBytes;
    m_maxTimeMs = maxTimeMs;
}

// With a requested port of 0 this is the port the system picked; it is 0 while the server does not
// listen.
quint16 ReportCollector::serverPort() const
{
    return m_server->serverPort();
}

void ReportCollector::onConnect()
{
    // One newConnection() may stand for several waiting sockets, so the queue is emptied until it
    // returns null.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        // The report is read whole once the peer closes; until then the
        // socket buffers it, up to one byte more than a report may have so
        // that an oversized one shows.
        socket->setReadBufferSize(m_maxBytes + 1);
        connect(socket, &QTcpSocket::disconnected, this, &ReportCollector::onDisconnected);
        connect(socket, &QTcpSocket::readyRead, this, &ReportCollector::onReadyRead);
        // Runs from acceptance and is not restarted by incoming data, so a slow trickle does not
        // extend it. As the socket's child it is deleted with it.
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, this,
            [this, socket]() { drop(socket, "report not finished in time from"); });
        deadline->start(m_maxTimeMs);
    }
}

void ReportCollector::onReadyRead()
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    // With a limit of 1048576, a report of exactly that size passes; the buffer's one extra byte,
    // 1048577, trips this.
    if (socket && socket->bytesAvailable() > m_maxBytes)
        drop(socket, "report too large from");
}

namespace {

// Done with a connection: nothing of it may call back any more (abort()
// itself would emit disconnected()).
void release(QTcpSocket* socket, QObject* collector)
{
    socket->disconnect(collector);
    const QList<QTimer*> timers = socket->findChildren<QTimer*>();
    for (QTimer* timer : timers)
        timer->stop();
}

}

void ReportCollector::drop(QTcpSocket* socket, const char* why)
{
    qWarning() << "ReportCollector::drop:" << why << socket->peerAddress().toString();
    // Must precede abort(), whose disconnected() would otherwise run onDisconnected() on a partial
    // report.
    release(socket, this);
    socket->abort();
    socket->deleteLater();
}

void ReportCollector::onDisconnected()
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket)
        return;
    release(socket, this);
    QByteArray data = socket->readAll();
    socket->deleteLater();
    if (data.size() > m_maxBytes) {
        qWarning() << "ReportCollector::drop: report too large from"
                   << socket->peerAddress().toString();
        return;
    }
    // Text ends at the first zero byte: "{}", a zero and "abc" parse as "{}".
    const int zero = data.indexOf('\0');
    if (zero >= 0)
        data.truncate(zero);
    const QVariant report = JSON::JSONToVariant(QString::fromUtf8(data));
    if (report.isNull()) {
        qWarning() << "got malformed JSON report";
        return;
    }
    emit gotReport(report);
}

}
