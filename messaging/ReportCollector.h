#pragma once

#include <QObject>
#include <QVariant>

class QTcpServer;
class QTcpSocket;

namespace StatusReport {

// The receiving end of status reports: a TCP server on port 50002 that
// reads every connection to its end and emits the parsed report.
class ReportCollector : public QObject
{
    Q_OBJECT
public:
    explicit ReportCollector(QObject* parent = nullptr);
    // Listens on another port (0: one the system picks), for tests.
    ReportCollector(quint16 port, QObject* parent);

    bool isListening() const;
    // Why the server does not listen (as the system put it).
    QString errorString() const;
    quint16 serverPort() const;

    static constexpr quint16 COLLECTOR_PORT = 50002;
    // A report is at most this long and must arrive within this time; a
    // peer that sends more or holds the connection open longer is dropped.
    static constexpr qint64 MAX_REPORT_BYTES = 1024 * 1024;
    static constexpr int MAX_REPORT_TIME_MS = 10000;
    // Other bounds for the connections accepted from now on.
    void setLimits(qint64 maxBytes, int maxTimeMs);

signals:
    void gotReport(QVariant v);

private slots:
    void onConnect();
    void onDisconnected();
    void onReadyRead();

private:
    void listen(quint16 port);
    void drop(QTcpSocket* socket, const char* why);

    QTcpServer* m_server = nullptr;
    qint64 m_maxBytes = MAX_REPORT_BYTES;
    int m_maxTimeMs = MAX_REPORT_TIME_MS;
};

}
