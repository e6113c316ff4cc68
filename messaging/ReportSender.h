#pragma once

#include <QAbstractSocket>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

class QTcpSocket;

namespace StatusReport {

// One outgoing status report: connects, writes the report generated at
// that moment, closes and deletes itself. A connection that fails, or does
// not finish within LIFETIME_MS, releases the sender as well.
class ReportSender : public QObject
{
    Q_OBJECT
public:
    ReportSender(const QHostAddress& host, quint16 port);
    ~ReportSender() override;

    static constexpr int LIFETIME_MS = 10000;

    // Senders alive in this process (for tests and diagnostics).
    static int liveCount();

private slots:
    void onConnected();
    void onBytesWritten();
    void onError(QAbstractSocket::SocketError error);
    void onTimeout();

private:
    void finish();

    QTcpSocket* m_socket = nullptr;
    QTimer m_lifetime;
    bool m_written = false;
    bool m_finished = false;
};

}
