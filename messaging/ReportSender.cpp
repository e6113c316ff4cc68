#include "ReportSender.h"

#include "StatusReport.h"

#include <QAtomicInt>
#include <QTcpSocket>

namespace StatusReport {

namespace {
QAtomicInt liveSenders;
}

ReportSender::ReportSender(const QHostAddress& host, quint16 port)
    : QObject(nullptr)
    , m_socket(new QTcpSocket(this))
{
    liveSenders.ref();
    connect(m_socket, &QTcpSocket::connected, this, &ReportSender::onConnected);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &ReportSender::onBytesWritten);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &ReportSender::onError);
    // Nothing else releases a sender whose peer never answers the
    // connection attempt or never takes the bytes.
    m_lifetime.setSingleShot(true);
    m_lifetime.setInterval(LIFETIME_MS);
    connect(&m_lifetime, &QTimer::timeout, this, &ReportSender::onTimeout);
    m_lifetime.start();
    m_socket->connectToHost(host, port, QIODevice::ReadWrite);
}

ReportSender::~ReportSender()
{
    liveSenders.deref();
}

int ReportSender::liveCount()
{
    return liveSenders.loadRelaxed();
}

void ReportSender::onConnected()
{
    const QByteArray report = generateReport();
    m_written = true;
    m_socket->write(report);
}

void ReportSender::onBytesWritten()
{
    if (m_written && m_socket->bytesToWrite() == 0) {
        // The end of the connection marks the end of the report.
        m_socket->disconnectFromHost();
        finish();
    }
}

void ReportSender::onError(QAbstractSocket::SocketError)
{
    // A refused or failed connection delivers nothing and says nothing.
    finish();
}

void ReportSender::onTimeout()
{
    m_socket->abort();
    finish();
}

void ReportSender::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_lifetime.stop();
    deleteLater();
}

}
