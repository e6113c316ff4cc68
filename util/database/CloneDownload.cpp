/*
 * Fetches one resource with an HTTP GET over a plain TCP socket and streams the body to a
 * receiver. start() connects, onConnected() sends the request, and onReadyRead() gathers the head
 * until process() can tell how the body ends: by length, by chunks or by the close. Decoded chunks
 * and bytes that came with the head wait in m_body; later bytes of an unchunked body stay in the
 * socket until read() takes them, so the receiver should drain it on readyRead(). Success, failure
 * and abort() all end in finish(), which acts once and drops the socket with whatever it still
 * holds.
 */
#include "CloneDownload.h"

#include "HTTPRequestHeader.h"

#include <QTcpSocket>

#include <algorithm>
#include <cstring>

namespace {

// A head larger than this is no answer to our GET.
const int MAX_HEAD_BYTES = 64 * 1024;
// What the connection may hold before the receiver takes it: large enough
// for few rounds through the event loop, small enough to be reused rather
// than allocated afresh for every block.
const qint64 SOCKET_BUFFER = 1024 * 1024;

}

CloneDownload::CloneDownload(const QString& host, quint16 port, const QString& path,
                             QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_port(port)
    , m_path(path)
{
}

CloneDownload::~CloneDownload()
{
    if (m_socket) {
        // Disconnected first, because abort() can emit disconnected() and would call back into an
        // object being destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
        delete m_socket;
    }
}

void CloneDownload::start()
{
    m_socket = new QTcpSocket(this);
    // When an unchunked body is not read, the full buffer stops the socket from taking more and
    // TCP slows the sender. A chunked body is moved to m_body at once, so the limit does not bound
    // that.
    m_socket->setReadBufferSize(SOCKET_BUFFER);
    connect(m_socket, &QTcpSocket::connected, this, &CloneDownload::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &CloneDownload::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &CloneDownload::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &CloneDownload::onError);
    m_socket->connectToHost(m_host, m_port);
}

void CloneDownload::abort()
{
    if (!m_finished)
        finish(QStringLiteral("Operation canceled"));
}

// Before the head is in, socket bytes are not yet known to be body, and in chunked mode they still
// carry framing, so only m_body counts. With a length, bytes past the announced end are left out:
// 10 in m_body, 100 remaining and 150 in the socket give min(160, 110) = 110.
qint64 CloneDownload::bytesAvailable() const
{
    if (!m_haveHead || m_mode == BodyMode::Chunked || !m_socket)
        return m_body.size();
    const qint64 waiting = m_body.size() + m_socket->bytesAvailable();
    return m_mode == BodyMode::Length ? std::min(waiting, m_remaining + m_body.size()) : waiting;
}

qint64 CloneDownload::read(char* data, qint64 maxSize)
{
    // m_body goes first since its bytes came before those still in the socket.
    qint64 done = std::min<qint64>(maxSize, m_body.size());
    if (done > 0) {
        memcpy(data, m_body.constData(), size_t(done));
        m_body.remove(0, int(done));
    }
    if (done == maxSize || !m_haveHead || m_mode == BodyMode::Chunked || !m_socket)
        return done;
    // Straight from the connection into the caller's buffer.
    qint64 want = maxSize - done;
    if (m_mode == BodyMode::Length)
        want = std::min(want, m_remaining);
    const qint64 got = want > 0 ? m_socket->read(data + done, want) : 0;
    if (got > 0) {
        done += got;
        // Only bytes taken from the socket are counted here; those in m_body were counted when
        // process() put them there.
        m_received += got;
        if (m_mode == BodyMode::Length)
            m_remaining -= got;
    }
    return done;
}

void CloneDownload::onConnected()
{
    HTTPRequestHeader head(QStringLiteral("GET"), m_path);
    head.setValue(QStringLiteral("Host"), QStringLiteral("%1:%2").arg(m_host).arg(m_port));
    // Asks the server to close after the reply, which is what ends a body sent with neither a
    // length nor chunks.
    head.setValue(QStringLiteral("Connection"), QStringLiteral("close"));
    m_socket->write(head.toString().toLatin1());
}

void CloneDownload::onReadyRead()
{
    if (m_finished || !m_socket)
        return;
    if (!m_haveHead || m_mode == BodyMode::Chunked) {
        const qint64 before = m_body.size();
        m_buffer.append(m_socket->readAll());
        // False means finish() has already run and the socket is gone, so nothing more may be done
        // here.
        if (!process())
            return;
        if (m_body.size() > before)
            emit readyRead();
    } else if (bytesAvailable() > 0) {
        // The body is read by the receiver, from the connection into its
        // own buffer: no block of the body is allocated here.
        emit readyRead();
    }
    // A slot connected to readyRead() may have called abort().
    if (m_finished)
        return;
    emit downloadProgress(m_received, contentLength());
    // A body of known length is complete once it has been taken, not merely received. An empty
    // body (Content-Length 0) finishes here without any readyRead().
    if (m_haveHead && m_mode == BodyMode::Length && m_remaining == 0 && m_body.isEmpty())
        finish();
}

void CloneDownload::onDisconnected()
{
    if (m_finished)
        return;
    // The receiver may take a block at a time: what the connection still
    // holds is offered until it is all taken or the receiver takes no more.
    qint64 left = -1;
    // left holds the amount offered in the last round. If 300 bytes wait and the receiver takes
    // 100, the next round offers 200; if it takes none, the amount equals left and the loop stops.
    while (!m_finished && bytesAvailable() > 0 && bytesAvailable() != left) {
        left = bytesAvailable();
        onReadyRead();
    }
    // The loop did not run, so no body was on offer. The socket may still hold an unparsed head or
    // chunks, or the last bytes may have been taken outside the readyRead() slot; this round deals
    // with both.
    if (!m_finished && left < 0)
        onReadyRead();
    if (m_finished)
        return;
    if (!m_haveHead)
        finish(QStringLiteral("the connection closed before the response head"));
    else if (m_mode == BodyMode::Length)
        finish(QStringLiteral("the body ended after %1 of %2 bytes")
                   .arg(m_received)
                   .arg(m_contentLength));
    else if (m_mode == BodyMode::Chunked)
        finish(QStringLiteral("the connection closed inside a chunked body"));
    else
        finish();
}

void CloneDownload::onError(QAbstractSocket::SocketError error)
{
    // The peer closing is the normal end of a reply, so onDisconnected() judges whether the body
    // was whole. It finishes the download in every case, and a later disconnected() has no effect.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        onDisconnected();
        return;
    }
    if (!m_finished)
        finish(m_socket ? m_socket->errorString() : QStringLiteral("network error"));
}

bool CloneDownload::process()
{
    if (!m_haveHead) {
        // The head runs through its blank line, hence end + 4: "HTTP/1.1 200 OK" followed by the
        // blank line has end 15 and takes 19 bytes. What follows stays in m_buffer as the start of
        // the body.
        const int end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_buffer.size() > MAX_HEAD_BYTES) {
                finish(QStringLiteral("the response head is too large"));
                return false;
            }
            return true;
        }
        m_head = HTTPResponseHeader(QString::fromLatin1(m_buffer.constData(), end + 4));
        m_buffer.remove(0, end + 4);
        if (!m_head.isValid()) {
            finish(QStringLiteral("the response head is malformed"));
            return false;
        }
        m_haveHead = true;
        // Chunked is tested first because HTTP lets Transfer-Encoding override Content-Length.
        // m_contentLength then stays -1, and progress is reported with an unknown total.
        if (m_head.value(QStringLiteral("Transfer-Encoding"))
                .contains(QLatin1String("chunked"), Qt::CaseInsensitive)) {
            m_mode = BodyMode::Chunked;
        } else if (m_head.hasContentLength()) {
            m_contentLength = m_head.contentLength();
            if (m_contentLength < 0) {
                finish(QStringLiteral("the response's Content-Length is not a length"));
                return false;
            }
            m_mode = BodyMode::Length;
            m_remaining = m_contentLength;
        } else {
            m_mode = BodyMode::UntilClose;
        }
    }

    switch (m_mode) {
    case BodyMode::Chunked:
        return processChunks();
    case BodyMode::Length: {
        // What came with the head; the rest is read from the connection.
        const qint64 take = std::min<qint64>(m_remaining, m_buffer.size());
        m_body.append(m_buffer.constData(), int(take));
        m_buffer.clear(); // bytes after the announced body are no part of it
        m_remaining -= take;
        m_received += take;
        return true;
    }
    case BodyMode::UntilClose:
        m_received += m_buffer.size();
        m_body.append(m_buffer);
        m_buffer.clear();
        return true;
    }
    return true;
}

bool CloneDownload::processChunks()
{
    int pos = 0;
    // The decoder keeps a running total, so the difference is what this call added. pos tells how
    // much input was used; an incomplete rest stays in m_buffer for the next call.
    const qint64 before = m_chunks.decodedBytes();
    const ChunkedBodyDecoder::Status status = m_chunks.decode(m_buffer, pos, m_body);
    m_received += m_chunks.decodedBytes() - before;
    m_buffer.remove(0, pos);
    switch (status) {
    case ChunkedBodyDecoder::Status::NeedMore:
        return true;
    case ChunkedBodyDecoder::Status::Malformed:
        finish(QStringLiteral("malformed chunked body"));
        return false;
    case ChunkedBodyDecoder::Status::Done:
        break;
    }
    // The last chunk; trailers, if any, are not read.
    m_buffer.clear();
    // Announced here because the false returned below makes onReadyRead() leave before its own
    // signals.
    if (!m_body.isEmpty()) {
        emit downloadProgress(m_received, -1);
        emit readyRead();
    }
    finish();
    return false;
}

void CloneDownload::finish(const QString& error)
{
    if (m_finished)
        return;
    // Set before any signal can go out, so that a nested call returns at once.
    m_finished = true;
    m_error = error;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        // Not deleted directly: this may be running inside one of the socket's own signals.
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    emit finished();
}
