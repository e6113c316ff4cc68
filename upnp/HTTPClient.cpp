/*
 * Sends queued HTTP requests one at a time, each on a socket of its own, and reports the results
 * by signal. request() only queues; startNext() takes the first entry, opens the socket and starts
 * the timer. The socket's signals feed processBuffer(), which parses the head, picks how the body
 * is delimited and collects it. Success, error and timeout end in finish(), which clears the
 * current request before it emits, then schedules the next one or emits done() when none is left.
 */
#include "HTTPClient.h"

#include <QDebug>
#include <QTcpSocket>

namespace {

// Answers to our requests are small; a peer that sends more is not one we
// talk to, and is cut off rather than buffered without end.
const int MaxHeadBytes = 64 * 1024;
const qint64 MaxBodyBytes = 4 * 1024 * 1024;

int headEnd(const QByteArray& buffer, int& terminatorLength)
{
    const int crlf = buffer.indexOf("\r\n\r\n");
    const int lf = buffer.indexOf("\n\n");
    // The earlier blank line wins, so CR LF pairs inside a body do not hide the end of an LF-only
    // head: with lf at 20 and crlf at 50, the result is 20 with length 2. A result of -1 means the
    // head is not complete.
    if (crlf >= 0 && (lf < 0 || crlf < lf)) {
        terminatorLength = 4;
        return crlf;
    }
    terminatorLength = 2;
    return lf;
}

}

HTTPClient::HTTPClient(QObject* parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HTTPClient::onTimeout);
}

HTTPClient::~HTTPClient()
{
    abortAll();
}

int HTTPClient::request(
    const QString& host, quint16 port, const HTTPRequestHeader& header, const QByteArray& body)
{
    HTTPRequestHeader head = header;
    if (!body.isEmpty())
        head.setContentLength(body.size());
    Request request;
    request.id = m_nextId++;
    request.host = host;
    request.port = port;
    request.bytes = head.toString().toUtf8() + body;
    request.isHead = head.method() == QLatin1String("HEAD");
    m_queue.append(request);
    // Queued, so the caller has the id before the request starts. startNext is looked up by name
    // at run time and has to stay invokable; while a request runs, finish() does the scheduling.
    if (!m_current)
        QMetaObject::invokeMethod(this, "startNext", Qt::QueuedConnection);
    return request.id;
}

void HTTPClient::abortAll()
{
    // Requests dropped here get neither requestFinished() nor done().
    m_queue.clear();
    m_timer.stop();
    dropSocket();
    delete m_current;
    m_current = nullptr;
}

void HTTPClient::dropSocket()
{
    if (!m_socket)
        return;
    // Disconnected first, because abort() can emit disconnected() and so re-enter
    // onDisconnected(). deleteLater() is needed since this can run inside one of the socket's own
    // signals.
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}

void HTTPClient::startNext()
{
    // Two calls can be queued at once, one by request() in a requestFinished() slot and one by
    // finish(); the second finds a current request and leaves.
    if (m_current || m_queue.isEmpty())
        return;
    m_current = new Request(m_queue.takeFirst());
    m_buffer.clear();
    m_body.clear();
    m_haveHead = false;
    m_bodyMode = BodyMode::None;
    m_bodyLength = 0;
    m_chunks = ChunkedBodyDecoder();
    m_response = HTTPResponseHeader();

    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &HTTPClient::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &HTTPClient::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &HTTPClient::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &HTTPClient::onSocketError);
    // One timeout covers the whole request, from connecting to the last body byte; incoming data
    // does not restart it.
    m_timer.start(m_timeoutMs);
    emit requestStarted(m_current->id);
    // A slot on requestStarted() may have called abortAll(), which leaves no socket.
    if (m_socket)
        m_socket->connectToHost(m_current->host, m_current->port);
}

void HTTPClient::onConnected()
{
    if (m_current && m_socket)
        m_socket->write(m_current->bytes);
}

void HTTPClient::onReadyRead()
{
    if (!m_socket || !m_current)
        return;
    m_buffer += m_socket->readAll();
    processBuffer();
}

// Returns true when the current request has been finished.
bool HTTPClient::processBuffer()
{
    while (!m_haveHead) {
        int terminator = 0;
        const int end = headEnd(m_buffer, terminator);
        if (end < 0) {
            if (m_buffer.size() > MaxHeadBytes) {
                finish(true, QStringLiteral("response head too large"));
                return true;
            }
            return false;
        }
        m_response = HTTPResponseHeader(QString::fromLatin1(m_buffer.left(end + terminator)));
        m_buffer.remove(0, end + terminator);
        if (!m_response.isValid()) {
            finish(true, QStringLiteral("malformed response head"));
            return true;
        }
        const int code = m_response.statusCode();
        if (code >= 100 && code < 200)
            continue; // interim answer; the real one follows
        m_haveHead = true;
        // These answers have no body even if their head names a length. For the others, chunked is
        // tested before Content-Length because it takes precedence when both are present.
        if (m_current->isHead || code == 204 || code == 304) {
            m_bodyMode = BodyMode::None;
        } else if (m_response.value(QStringLiteral("transfer-encoding"))
                       .contains(QLatin1String("chunked"), Qt::CaseInsensitive)) {
            m_bodyMode = BodyMode::Chunked;
        } else if (m_response.hasContentLength()) {
            m_bodyLength = m_response.contentLength();
            if (m_bodyLength < 0 || m_bodyLength > MaxBodyBytes) {
                finish(true, QStringLiteral("bad or oversized Content-Length"));
                return true;
            }
            m_bodyMode = m_bodyLength > 0 ? BodyMode::Length : BodyMode::None;
        } else {
            m_bodyMode = BodyMode::UntilClose;
        }
    }

    switch (m_bodyMode) {
    case BodyMode::None:
        finish(false);
        return true;
    case BodyMode::Length:
        // With a length of 10, 7 bytes collected and 5 in the buffer, 3 are taken and the other 2
        // dropped.
        m_body += m_buffer.left(int(m_bodyLength - m_body.size()));
        m_buffer.clear();
        if (m_body.size() >= m_bodyLength) {
            finish(false);
            return true;
        }
        return false;
    case BodyMode::Chunked:
        return processChunks();
    case BodyMode::UntilClose:
        m_body += m_buffer;
        m_buffer.clear();
        if (m_body.size() > MaxBodyBytes) {
            finish(true, QStringLiteral("response body too large"));
            return true;
        }
        // Only the close of the connection ends such a body, so onDisconnected() finishes it.
        return false;
    }
    return false;
}

bool HTTPClient::processChunks()
{
    int pos = 0;
    const ChunkedBodyDecoder::Status status = m_chunks.decode(m_buffer, pos, m_body, MaxBodyBytes);
    // An unfinished size line stays in the buffer and is read again with the next bytes.
    m_buffer.remove(0, pos);
    switch (status) {
    case ChunkedBodyDecoder::Status::NeedMore:
        return false;
    case ChunkedBodyDecoder::Status::Malformed:
        finish(true, QStringLiteral("malformed chunked body"));
        return true;
    case ChunkedBodyDecoder::Status::Done:
        break;
    }
    // Trailers are not read: the connection is ours alone.
    finish(false);
    return true;
}

void HTTPClient::onDisconnected()
{
    if (!m_current)
        return;
    // Bytes still unread in the socket may complete the answer.
    if (m_socket)
        m_buffer += m_socket->readAll();
    if (processBuffer())
        return;
    if (m_haveHead && m_bodyMode == BodyMode::UntilClose)
        finish(false);
    else
        finish(true, QStringLiteral("connection closed before the answer was complete"));
}

void HTTPClient::onSocketError(QAbstractSocket::SocketError error)
{
    if (!m_current || !m_socket)
        return;
    if (error == QAbstractSocket::RemoteHostClosedError) {
        // A close by the peer can be the normal end of a body, so onDisconnected() decides whether
        // it is an error.
        onDisconnected();
        return;
    }
    finish(true, m_socket->errorString());
}

void HTTPClient::onTimeout()
{
    if (m_current)
        finish(true, QStringLiteral("request timed out"));
}

void HTTPClient::finish(bool error, const QString& errorText)
{
    if (!m_current)
        return;
    m_timer.stop();
    // Request and socket are gone before the signal, so a slot may call request() or abortAll().
    // The results stored below last until the next finish; after an error, response and body are
    // empty.
    dropSocket();
    const int id = m_current->id;
    delete m_current;
    m_current = nullptr;
    m_lastResponse = error ? HTTPResponseHeader() : m_response;
    m_lastBody = error ? QByteArray() : m_body;
    m_errorString = errorText;
    // Errors add up until the queue runs dry: a failure followed by a success still gives
    // done(true).
    m_lastError = m_lastError || error;
    emit requestFinished(id, error);
    if (!m_queue.isEmpty()) {
        QMetaObject::invokeMethod(this, "startNext", Qt::QueuedConnection);
    } else if (!m_current) {
        const bool anyError = m_lastError;
        // Cleared before done() is emitted, so requests made in its slot start afresh.
        m_lastError = false;
        emit done(anyError);
    }
}
