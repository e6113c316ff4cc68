#pragma once

#include "ChunkedBodyDecoder.h"
#include "HTTPRequestHeader.h"
#include "HTTPResponseHeader.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>

class QTcpSocket;

// A small HTTP/1.1 client that sends its queued requests one after another,
// each on a connection of its own, and reports each by its id. GENA's
// SUBSCRIBE, renewal and UNSUBSCRIBE requests go through it; their answers
// are heads with (almost) no body.
class HTTPClient : public QObject
{
    Q_OBJECT
public:
    explicit HTTPClient(QObject* parent = nullptr);
    ~HTTPClient() override;

    // Queues a request for host:port and returns its id (ids start at 1).
    // A Content-Length field is added when a body is given.
    int request(const QString& host, quint16 port, const HTTPRequestHeader& header,
        const QByteArray& body = QByteArray());

    // The id of the request being sent or answered, 0 when idle.
    int currentId() const { return m_current ? m_current->id : 0; }
    bool hasPendingRequests() const { return m_current || !m_queue.isEmpty(); }
    // Drops every queued request and the current one, without signals.
    void abortAll();

    // The answer of the request most recently finished (also inside the
    // requestFinished handler).
    HTTPResponseHeader lastResponse() const { return m_lastResponse; }
    QByteArray lastResponseBody() const { return m_lastBody; }
    QString errorString() const { return m_errorString; }

    // Milliseconds a request may take from its connection to its last byte.
    void setTimeout(int ms) { m_timeoutMs = ms; }
    int timeout() const { return m_timeoutMs; }

signals:
    void requestStarted(int id);
    void requestFinished(int id, bool error);
    // The queue has run empty.
    void done(bool error);

private slots:
    void startNext();
    void onConnected();
    void onReadyRead();
    void onDisconnected();
    void onSocketError(QAbstractSocket::SocketError error);
    void onTimeout();

private:
    struct Request
    {
        int id = 0;
        QString host;
        quint16 port = 0;
        QByteArray bytes;
        bool isHead = false;
    };

    enum class BodyMode
    {
        None,
        Length,
        Chunked,
        UntilClose
    };

    bool processBuffer();
    bool processChunks();
    void finish(bool error, const QString& errorText = QString());
    void dropSocket();

    QList<Request> m_queue;
    Request* m_current = nullptr;
    QTcpSocket* m_socket = nullptr;
    QTimer m_timer;
    int m_nextId = 1;
    int m_timeoutMs = 30000;
    bool m_lastError = false;

    QByteArray m_buffer;
    bool m_haveHead = false;
    BodyMode m_bodyMode = BodyMode::None;
    qint64 m_bodyLength = 0;
    QByteArray m_body;
    ChunkedBodyDecoder m_chunks;

    HTTPResponseHeader m_response;
    HTTPResponseHeader m_lastResponse;
    QByteArray m_lastBody;
    QString m_errorString;
};
