#pragma once

#include "ChunkedBodyDecoder.h"
#include "HTTPResponseHeader.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>

class QTcpSocket;

// One HTTP/1.1 GET whose body is handed on as it arrives and never held
// whole: the download of the master's database file. The connection is read
// on this thread in large blocks; a reply of Qt's network access manager
// passes every block through its own network thread, which made a clone of
// tens of megabytes on the loopback take ten times as long as the transfer.
class CloneDownload : public QObject
{
    Q_OBJECT
public:
    CloneDownload(const QString& host, quint16 port, const QString& path,
                  QObject* parent = nullptr);
    ~CloneDownload() override;

    void start();
    // Ends the download: finished() follows at once, with an error.
    void abort();

    bool isFinished() const { return m_finished; }
    bool hasError() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    // The response head, once it has come (readyRead or finished).
    bool hasHead() const { return m_haveHead; }
    int statusCode() const { return m_head.statusCode(); }
    bool hasHeader(const QString& name) const { return m_head.hasKey(name); }
    QByteArray header(const QString& name) const { return m_head.value(name).toLatin1(); }
    // The announced body length; -1 when the head has none.
    qint64 contentLength() const { return m_haveHead ? m_contentLength : -1; }

    // Body bytes received and not yet taken.
    qint64 bytesAvailable() const;
    // Takes up to maxSize body bytes into data; the number taken.
    qint64 read(char* data, qint64 maxSize);

signals:
    void readyRead();
    void downloadProgress(qint64 received, qint64 total);
    void finished();

private slots:
    void onConnected();
    void onReadyRead();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);

private:
    enum class BodyMode { Length, Chunked, UntilClose };

    // Moves what the buffer holds into the head or the body; false once the
    // download has ended.
    bool process();
    bool processChunks();
    void finish(const QString& error = QString());

    QString m_host;
    quint16 m_port = 0;
    QString m_path;
    QTcpSocket* m_socket = nullptr;
    QByteArray m_buffer;
    QByteArray m_body;
    bool m_haveHead = false;
    bool m_finished = false;
    HTTPResponseHeader m_head;
    BodyMode m_mode = BodyMode::UntilClose;
    qint64 m_contentLength = -1;
    qint64 m_remaining = 0; // of the body (Length)
    ChunkedBodyDecoder m_chunks;
    qint64 m_received = 0;
    QString m_error;
};
