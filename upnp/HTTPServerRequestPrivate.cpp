#include "HTTPServerRequestPrivate.h"

#include "HTTPServerRequestStarter.h"
#include "LogQuote.h"

#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QLocale>
#include <QMutexLocker>
#include <QThread>

#include <cerrno>
#include <sys/socket.h>

// Made once a second per thread.
QByteArray HTTPServerRequestPrivate::httpDate()
{
    thread_local qint64 cachedSecs = -1;
    thread_local QByteArray cached;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const qint64 secs = now.toSecsSinceEpoch();
    if (secs != cachedSecs) {
        cached = QLocale::c()
                     .toString(now, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
                     .toLatin1();
        cachedSecs = secs;
    }
    return cached;
}

namespace {

// Digits only: no sign, no blanks, no overflow.
bool parseDecimal(const QByteArray& text, qint64* value)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    qint64 result = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    *value = result;
    return true;
}

}

HTTPServerRequestPrivate::HTTPServerRequestPrivate(QAbstractSocket* socket, QThread* serverThread)
    : serverThread(serverThread)
    , socket(socket)
{
    if (socket) {
        localAddress = socket->localAddress();
        localPort = socket->localPort();
        peerAddress = socket->peerAddress();
        connect(socket, &QAbstractSocket::disconnected, this,
            &HTTPServerRequestPrivate::onSocketDisconnect);
    }
    publicObject = new HTTPServerRequest(this);
}

void HTTPServerRequestPrivate::moveToServerThread()
{
    HTTPServerRequest* pub = nullptr;
    {
        QMutexLocker locker(&mutex);
        if (handedOver || !publicObject)
            return;
        pub = publicObject;
    }
    // Only this object's thread releases the public object, and nobody
    // else knows it before this returns.
    pub->moveToThread(serverThread);
    QMutexLocker locker(&mutex);
    handedOver = true;
}

bool HTTPServerRequestPrivate::isHandedOver() const
{
    QMutexLocker locker(&mutex);
    return handedOver;
}

HTTPServerRequestPrivate::~HTTPServerRequestPrivate()
{
    HTTPServerRequestStarter::forget(this);
    releaseBody();
}

void HTTPServerRequestPrivate::releaseBody()
{
    QMutexLocker locker(&mutex);
    body = QByteArray();
    if (heldTotal)
        heldTotal->fetch_sub(heldBytes);
    heldTotal.reset();
    heldBytes = 0;
}

bool HTTPServerRequestPrivate::holdBody(
    const std::shared_ptr<std::atomic<qint64>>& total, qint64 limit)
{
    const qint64 bytes = contentLength();
    qint64 held = total->load();
    do {
        if (held + bytes > limit)
            return false;
    } while (!total->compare_exchange_weak(held, held + bytes));
    heldTotal = total;
    heldBytes = bytes;
    return true;
}

HTTPServerRequest* HTTPServerRequestPrivate::publicRequest() const
{
    QMutexLocker locker(&mutex);
    return publicObject;
}

void HTTPServerRequestPrivate::changeState(HTTPServerRequest::State newState)
{
    {
        QMutexLocker locker(&mutex);
        if (state == newState)
            return;
        state = newState;
        HTTPServerRequest* pub = delivered ? publicObject : nullptr;
        if (pub) {
            // Queued into the public object's thread; dropped with it if it
            // is deleted before the event is delivered.
            QMetaObject::invokeMethod(
                pub,
                [pub, newState] {
                    emit pub->stateChanged(newState);
                    switch (newState) {
                    case HTTPServerRequest::ReceivedStart:
                        emit pub->receivedStart();
                        break;
                    case HTTPServerRequest::ReceivedHeaders:
                        emit pub->receivedHeaders();
                        break;
                    case HTTPServerRequest::RequestComplete:
                        emit pub->requestCompleted();
                        break;
                    case HTTPServerRequest::Failed:
                        emit pub->failed();
                        break;
                    default:
                        break;
                    }
                },
                Qt::QueuedConnection);
        }
    }
    emit stateChange(newState);
}

void HTTPServerRequestPrivate::startRequest()
{
    changeState(HTTPServerRequest::Started);
}

void HTTPServerRequestPrivate::processStart(const QByteArray& line)
{
    const QByteArray simple = line.simplified();
    const QList<QByteArray> words = simple.split(' ');
    if (simple.isEmpty() || words.size() < 2) {
        qWarning() << "malformed HTTP start:" << LogQuote::bounded(simple);
        changeState(HTTPServerRequest::Failed);
        return;
    }
    {
        QMutexLocker locker(&mutex);
        method = words.at(0);
        // HTTP/1.1 servers take the absolute form too; providers see the
        // path either way. Any other form names no resource of ours.
        target = originTarget(words.at(1));
        // A NUL, raw or encoded, would end the path early wherever it is
        // read as a C string: such a line names nothing.
        const int query = target.indexOf('?');
        targetValid = !target.isEmpty() && !line.contains('\0')
            && !QByteArray::fromPercentEncoding(query < 0 ? target : target.left(query))
                    .contains('\0');
        if (!targetValid)
            target = words.at(1);
        version = words.value(2);
    }
    setObjectName(QStringLiteral("request") + QString::fromLatin1(target));
    changeState(HTTPServerRequest::ReceivedStart);
}

QByteArray HTTPServerRequestPrivate::originTarget(const QByteArray& target)
{
    if (target.startsWith('/'))
        return target;
    const QByteArray lower = target.left(8).toLower();
    int authority = 0;
    if (lower.startsWith("http://"))
        authority = 7;
    else if (lower.startsWith("https://"))
        authority = 8;
    else
        return QByteArray();
    int end = authority;
    while (end < target.size() && target.at(end) != '/' && target.at(end) != '?'
        && target.at(end) != '#')
        ++end;
    if (end == authority)
        return QByteArray(); // no host
    QByteArray rest = target.mid(end);
    const int fragment = rest.indexOf('#');
    if (fragment >= 0)
        rest.truncate(fragment);
    return rest.startsWith('/') ? rest : '/' + rest;
}

bool HTTPServerRequestPrivate::hasValidTarget() const
{
    QMutexLocker locker(&mutex);
    return targetValid;
}

bool HTTPServerRequestPrivate::processHeader(const QByteArray& line)
{
    const QByteArray simple = line.simplified();
    if (simple.isEmpty()) {
        beginBody();
        return true;
    }
    const int colon = simple.indexOf(':');
    if (colon <= 0) {
        qWarning() << "malformed HTTP header:" << LogQuote::bounded(simple);
        return false;
    }
    addRequestHeader(simple.left(colon).trimmed(), simple.mid(colon + 1).trimmed());
    return false;
}

void HTTPServerRequestPrivate::addRequestHeader(const QByteArray& name, const QByteArray& value)
{
    QMutexLocker locker(&mutex);
    const QByteArray lowerName = name.toLower();
    const bool repeated = requestHeaders.contains(lowerName);
    const QByteArray earlier = requestHeaders.value(lowerName);
    requestHeaders.insert(lowerName, value);

    if (lowerName == "content-length") {
        // A length that is no plain number, or two lengths that differ,
        // would let the body be read as the next request.
        qint64 length = 0;
        if (!parseDecimal(value, &length) || (repeated && earlier != value))
            contentLengthValid = false;
        else
            contentLength_ = length;
    } else if (lowerName == "expect") {
        if (value.toLower() == "100-continue") {
            qDebug()
                << "client wants 100-continue sent";
            expectContinue = true;
        }
    } else if (lowerName == "connection") {
        for (const QByteArray& token : value.split(',')) {
            const QByteArray option = token.trimmed().toLower();
            if (option == "close")
                closeConnection = true;
            else if (option == "keep-alive")
                keepAlive = true;
        }
    } else if (lowerName == "transfer-encoding") {
        // Only bodies framed by Content-Length are read.
        if (value.toLower() != "identity")
            unsupportedTransferEncoding = true;
    } else if (lowerName == "range") {
        processRangeRequest(value);
    }
}

void HTTPServerRequestPrivate::processRangeRequest(const QByteArray& value)
{
    if (!value.startsWith("bytes=")) {
        qWarning() << "unsupported range request header:" << LogQuote::bounded(value);
        return;
    }
    const QList<QByteArray> parts = value.mid(6).split(',');
    if (parts.size() >= 2) {
        qWarning() << "multiple byte ranges "
                      "requested, un-supported";
        return;
    }
    const QByteArray part = parts.first().trimmed();
    const int dash = part.indexOf('-');
    const QByteArray firstText = dash < 0 ? QByteArray() : part.left(dash).trimmed();
    const QByteArray lastText = dash < 0 ? QByteArray() : part.mid(dash + 1).trimmed();
    qint64 first = 0;
    qint64 last = 0;
    bool valid = dash >= 0;
    bool suffix = false;
    bool openEnded = false;
    if (valid && firstText.isEmpty()) {
        suffix = true;
        valid = parseDecimal(lastText, &last);
    } else if (valid) {
        valid = parseDecimal(firstText, &first);
        if (lastText.isEmpty())
            openEnded = true;
        else
            valid = valid && parseDecimal(lastText, &last) && last >= first;
    }
    if (!valid) {
        // A range that is no range is ignored: the whole body is sent.
        qWarning() << "unsupported range request header:" << LogQuote::bounded(value);
        return;
    }
    haveRange = true;
    rangeIsSuffix = suffix;
    rangeOpenEnded = openEnded;
    rangeFirst = suffix ? -last : first;
    rangeLast = suffix ? 0 : last;
}

void HTTPServerRequestPrivate::beginBody()
{
    bool sendContinue = false;
    {
        QMutexLocker locker(&mutex);
        // HTTP/1.0 keeps a connection only when the client asks for it.
        if (version == "HTTP/1.0" && !keepAlive)
            closeConnection = true;
        sendContinue = expectContinue && contentLengthValid && !unsupportedTransferEncoding
            && (maxBodySize < 0 || contentLength_ <= maxBodySize);
    }
    changeState(HTTPServerRequest::ReceivedHeaders);
    if (!sendContinue || !socket || socket->bytesAvailable() > 0)
        return;
    qDebug() << "sending continue response";
    QByteArray interim = "HTTP/1.1 100 Continue\r\n";
    {
        QMutexLocker locker(&mutex);
        responseHeaders.insert("date", httpDate());
        for (auto it = responseHeaders.constBegin(); it != responseHeaders.constEnd(); ++it)
            interim += it.key() + ": " + it.value() + "\r\n";
    }
    interim += "\r\n";
    socket->write(interim);
}

void HTTPServerRequestPrivate::setMaxBodySize(qint64 bytes)
{
    QMutexLocker locker(&mutex);
    maxBodySize = bytes;
}

qint64 HTTPServerRequestPrivate::requestBodyPendingLength() const
{
    QMutexLocker locker(&mutex);
    return contentLength_ - bodyReceived;
}

bool HTTPServerRequestPrivate::appendBodyBytes(const QByteArray& bytes)
{
    bool completed = false;
    {
        QMutexLocker locker(&mutex);
        if (state != HTTPServerRequest::ReceivedHeaders)
            return state == HTTPServerRequest::RequestComplete;
        bodyReceived += bytes.size();
        if (!bodyUnwanted) {
            // One allocation of the announced size (already held against the
            // server's total): grown piece by piece, a large body left freed
            // blocks of every size behind in the connection thread's heap.
            if (body.isEmpty() && contentLength_ > bytes.size())
                body.reserve(int(qMin<qint64>(contentLength_, 0x7fffffff)));
            body += bytes;
        }
        completed = bodyReceived >= contentLength_;
    }
    if (completed)
        changeState(HTTPServerRequest::RequestComplete);
    return completed;
}

bool HTTPServerRequestPrivate::isFailed() const
{
    QMutexLocker locker(&mutex);
    return state == HTTPServerRequest::Failed;
}

bool HTTPServerRequestPrivate::hasValidContentLength() const
{
    QMutexLocker locker(&mutex);
    return contentLengthValid;
}

qint64 HTTPServerRequestPrivate::contentLength() const
{
    QMutexLocker locker(&mutex);
    return contentLength_;
}

bool HTTPServerRequestPrivate::hasUnsupportedTransferEncoding() const
{
    QMutexLocker locker(&mutex);
    return unsupportedTransferEncoding;
}

void HTTPServerRequestPrivate::markFailed()
{
    {
        QMutexLocker locker(&mutex);
        if (state == HTTPServerRequest::ResponseComplete)
            return;
    }
    changeState(HTTPServerRequest::Failed);
}

void HTTPServerRequestPrivate::safeDelete()
{
    if (HTTPServerRequest* pub = detachPublic())
        pub->deleteLater();
}

HTTPServerRequest* HTTPServerRequestPrivate::detachPublic()
{
    QMutexLocker locker(&mutex);
    HTTPServerRequest* pub = publicObject;
    publicObject = nullptr;
    if (socket) {
        disconnect(socket, nullptr, this, nullptr);
        socket = nullptr;
    }
    return pub;
}

bool HTTPServerRequestPrivate::isUnused(bool final)
{
    QMutexLocker locker(&mutex);
    if (publicGone)
        return true;
    if (final)
        orphaned = true;
    return false;
}

void HTTPServerRequestPrivate::markDelivered(HTTPServerRequest* request)
{
    QMutexLocker locker(&request->d->mutex);
    request->d->delivered = true;
}

void HTTPServerRequestPrivate::markBodyUnwanted(HTTPServerRequest* request)
{
    QMutexLocker locker(&request->d->mutex);
    request->d->bodyUnwanted = true;
    request->d->body = QByteArray();
}

void HTTPServerRequestPrivate::onSocketDisconnect()
{
    qDebug() << "HTTPServerRequestPrivate saw socket "
                "disconnect";
    {
        QMutexLocker locker(&mutex);
        if (socket)
            disconnect(socket, nullptr, this, nullptr);
        socket = nullptr;
    }
    changeState(HTTPServerRequest::Failed);
}

bool HTTPServerRequestPrivate::applyRange()
{
    const qint64 length = qint64(responseLength);
    qint64 first = rangeFirst;
    qint64 last = rangeLast;
    bool satisfiable = true;
    if (rangeIsSuffix) {
        const qint64 suffixLength = -rangeFirst;
        satisfiable = suffixLength > 0 && length > 0;
        first = qMax<qint64>(0, length - suffixLength);
        last = length - 1;
    } else {
        satisfiable = first < length;
        last = rangeOpenEnded ? length - 1 : qMin(last, length - 1);
    }
    if (!satisfiable) {
        // Nothing of the body lies in the range: say so, and how long it is.
        responseStatus = 416;
        responseReason = HTTPServerRequest::defaultReason(416);
        responseHeaders.insert("content-range", "bytes */" + QByteArray::number(length));
        remaining = 0;
        return false;
    }
    rangeFirst = first;
    rangeLast = last;
    remaining = last - first + 1;
    responseHeaders.insert("content-range",
        "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
            + QByteArray::number(length));
    responseStatus = 206;
    responseReason = HTTPServerRequest::defaultReason(206);
    return true;
}

void HTTPServerRequestPrivate::startResponse()
{
    {
        QMutexLocker locker(&mutex);
        if (!publicObject) {
            qDebug() << "!!! saw start response on "
                        "being-deleted"
                     << static_cast<void*>(this);
            return;
        }
        if (state == HTTPServerRequest::Failed || state >= HTTPServerRequest::ResponseStarted)
            return;
        state = HTTPServerRequest::ResponseStarted;
    }
    if (!socket)
        return;

    const bool head = method == "HEAD";
    bool rangeApplied = false;
    {
        // The provider has set the response fields before it started the
        // response; they are read here under the lock all the same, since
        // the public object may still be reached from the server's thread.
        QMutexLocker locker(&mutex);
        remaining = qint64(responseLength);
        if (responseStatus == 200 && haveRange)
            rangeApplied = applyRange();
        responseHeaders.insert("content-length", QByteArray::number(remaining));
        responseHeaders.insert("accept-ranges", "bytes");
        responseHeaders.insert("date", httpDate());
        if (closeConnection)
            responseHeaders.insert("connection", "close");
        else if (version == "HTTP/1.0")
            responseHeaders.insert("connection", "keep-alive");
        if (!responseData.isEmpty()) {
            auto buffer = QSharedPointer<QBuffer>::create();
            buffer->setData(responseData);
            responseDevice = buffer;
        }
    }
    QByteArray out;
    writeResponseHeaders(out);

    // HEAD gets the headers of GET and nothing else; so does a range that
    // lies beyond the end of the body.
    if (head || remaining == 0) {
        sendBytes(out);
        responseBodyEnd();
        return;
    }
    QIODevice* source = responseDevice.data();
    if (!source || (!source->isOpen() && !source->open(QIODevice::ReadOnly))
        || (rangeApplied && !source->seek(rangeFirst))) {
        sendBytes(out);
        abortShortResponse();
        return;
    }
    // The first chunk of the body goes out with the headers, in one write:
    // a small body needs no second round through the event loop, and no
    // segment of headers alone goes out ahead of it.
    const qint64 first = qMin<qint64>(remaining, chunkSize);
    const int headSize = out.size();
    out.resize(headSize + int(first));
    const qint64 got = source->read(out.data() + headSize, first);
    out.resize(headSize + int(qMax<qint64>(got, 0)));
    remaining -= qMax<qint64>(got, 0);
    sendBytes(out);
    if (!socket || state == HTTPServerRequest::Failed)
        return;
    if (remaining == 0 && socket->bytesToWrite() == 0) {
        responseBodyEnd();
        return;
    }
    connect(source, &QIODevice::readyRead, this, &HTTPServerRequestPrivate::moveResponseBytes);
    connect(
        source, &QIODevice::readChannelFinished, this, &HTTPServerRequestPrivate::onSourceFinished);
    connect(socket, &QIODevice::bytesWritten, this, &HTTPServerRequestPrivate::moveResponseBytes);
    moveResponseBytes();
}

void HTTPServerRequestPrivate::writeResponseHeaders(QByteArray& head) const
{
    head.reserve(256 + int(qMin<qint64>(remaining, chunkSize)));
    head += "HTTP/1.1 ";
    head += QByteArray::number(responseStatus);
    head += ' ';
    head += responseReason;
    head += "\r\n";
    for (auto it = responseHeaders.constBegin(); it != responseHeaders.constEnd(); ++it) {
        head += it.key();
        head += ": ";
        head += it.value();
        head += "\r\n";
    }
    head += "\r\n";
}

bool HTTPServerRequestPrivate::sendBytes(const QByteArray& bytes)
{
    if (!socket)
        return false;
    if (bytes.isEmpty())
        return true;
    qint64 sent = 0;
    // Straight to the descriptor while nothing waits in the socket's own
    // buffer: going through that buffer would arm a write notifier and
    // take one more turn of the event loop (and two wake-ups of it) for
    // every response.
    if (socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState) {
        const int fd = int(socket->socketDescriptor());
        while (fd >= 0 && sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent),
                MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // Full (or failed): the socket takes the rest, and reports a
            // failure the way it reports its own.
            break;
        }
        if (sent > 0)
            emit bytesSent(sent);
    }
    if (sent < bytes.size() && socket->write(bytes.constData() + sent, bytes.size() - sent) < 0)
        return false;
    return true;
}

void HTTPServerRequestPrivate::onSourceFinished()
{
    sourceFinished = true;
    moveResponseBytes();
}

void HTTPServerRequestPrivate::moveResponseBytes()
{
    if (moving || responseEnded || !socket || state == HTTPServerRequest::Failed)
        return;
    moving = true;
    QIODevice* source = responseDevice.data();
    for (;;) {
        if (remaining == 0) {
            if (socket->bytesToWrite() == 0)
                responseBodyEnd();
            break;
        }
        if (socket->bytesToWrite() > chunkSize)
            break;
        if (pendingChunk.isEmpty()) {
            pendingChunk = source->read(qMin<qint64>(remaining, chunkSize));
            if (pendingChunk.isEmpty()) {
                const bool ended = sourceFinished || !source->isOpen()
                    || (!source->isSequential() && source->atEnd());
                if (ended)
                    abortShortResponse();
                break;
            }
        }
        // The socket takes all of it, partly into its own buffer.
        if (!sendBytes(pendingChunk))
            break; // the socket is going: its close ends the request
        remaining -= pendingChunk.size();
        pendingChunk.clear();
    }
    moving = false;
}

void HTTPServerRequestPrivate::abortShortResponse()
{
    // The body ends before the length announced in the headers: the only
    // honest end left is to close the connection, so the client sees a
    // short body instead of waiting for bytes that never come.
    qWarning() << "HTTPServerRequestPrivate::moveResponseBytes: response body source ended"
               << remaining << "bytes short for" << LogQuote::bounded(objectName());
    {
        QMutexLocker locker(&mutex);
        closeConnection = true;
    }
    responseBodyEnd();
}

void HTTPServerRequestPrivate::responseBodyEnd()
{
    if (responseEnded)
        return;
    responseEnded = true;
    bool close = false;
    {
        QMutexLocker locker(&mutex);
        state = HTTPServerRequest::ResponseComplete;
        completed = true;
        close = closeConnection;
        // Only those who listen get the signal (the others are spared an
        // event per request); a receiver that connects later, even after
        // this, is served by the public object's connectNotify().
        HTTPServerRequest* pub = publicObject;
        if (pub && completeWanted && !completeQueued) {
            completeQueued = true;
            QMetaObject::invokeMethod(
                pub, [pub] { pub->sendResponseComplete(); }, Qt::QueuedConnection);
        }
    }
    if (responseDevice)
        disconnect(responseDevice.data(), nullptr, this, nullptr);
    if (socket)
        disconnect(
            socket, &QIODevice::bytesWritten, this, &HTTPServerRequestPrivate::moveResponseBytes);
    responseDevice.reset();
    pendingChunk.clear();
    emit complete(close);
}
