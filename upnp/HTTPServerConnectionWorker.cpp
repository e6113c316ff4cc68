#include "HTTPServerConnectionWorker.h"

#include "HTTPServer.h"
#include "HTTPServerRequestPrivate.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <sys/ioctl.h>
#include <unistd.h>

HTTPServerConnectionWorker::HTTPServerConnectionWorker(
    qintptr socketDescriptor, HTTPServer* server, const HTTPServerLimits& limits)
    : socketDescriptor(socketDescriptor)
    , server(server)
    , serverThread(server ? server->thread() : QThread::currentThread())
    , limits(limits)
    , bodyTotal(server ? server->bodyTotal() : nullptr)
{
    idleSinceClock.store(QDeadlineTimer::current().deadline());
}

HTTPServerConnectionWorker::~HTTPServerConnectionWorker()
{
    close();
}

void HTTPServerConnectionWorker::setIdle(bool value)
{
    if (value && !idle.load())
        idleSinceClock.store(QDeadlineTimer::current().deadline());
    idle.store(value);
}

void HTTPServerConnectionWorker::closeIfIdle()
{
    if (closed || !idle.load() || readState != AwaitingStart || currentRequest
        || (socket && socket->bytesAvailable() > 0))
        return;
    // Bytes of a next request may wait in the kernel, not yet seen here.
    int pending = 0;
    if (socket && ::ioctl(int(socket->socketDescriptor()), FIONREAD, &pending) == 0 && pending > 0)
        return;
    qDebug() << "HTTPServerConnectionWorker::closeIfIdle: pool full, closing an idle connection";
    close();
}

void HTTPServerConnectionWorker::start()
{
    socket = new QTcpSocket(this);
    idleTimer = new QTimer(this);
    idleTimer->setSingleShot(true);
    requestTimer = new QTimer(this);
    requestTimer->setSingleShot(true);
    clock.start();
    connect(idleTimer, &QTimer::timeout, this, &HTTPServerConnectionWorker::onIdleTimeout);
    connect(requestTimer, &QTimer::timeout, this, &HTTPServerConnectionWorker::onRequestTimeout);

    if (!socket->setSocketDescriptor(
            socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        qWarning() << "FAILED to setSocketDescriptor creating "
                      "HTTPServerConnectionWorker"
                   << socketDescriptor;
        // Nothing owns the descriptor now: close it here rather than keep a
        // thread and a descriptor until an idle time-out.
        ::close(int(socketDescriptor));
        delete socket;
        socket = nullptr;
        close();
        return;
    }
    // The read buffer holds at most one request head (and a little more),
    // so a client can't make the server buffer without end.
    socket->setReadBufferSize(limits.maxHeadSize + 4096);
    // Headers and bodies go out in separate writes; don't let Nagle's
    // algorithm hold the last segment back.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);

    connect(socket, &QIODevice::readyRead, this, &HTTPServerConnectionWorker::onSocketReadyRead);
    connect(socket, &QAbstractSocket::disconnected, this,
        &HTTPServerConnectionWorker::onSocketDisconnect);
    connect(
        socket, &QAbstractSocket::errorOccurred, this, &HTTPServerConnectionWorker::onSocketError);
    connect(socket, &QIODevice::bytesWritten, this,
        [this](qint64 bytes) { bytesWrittenSinceTick += bytes; });

    restartIdleTimer();
    if (socket->bytesAvailable() > 0)
        onSocketReadyRead();
}

void HTTPServerConnectionWorker::onSocketReadyRead()
{
    if (socket && readState == AwaitingStart && socket->bytesAvailable() > 0)
        setIdle(false);
    while (socket && !closed && socket->bytesAvailable() > 0) {
        switch (readState) {
        case AwaitingStart:
            if (!readStartLine())
                return;
            break;
        case ReadingHeaders:
            if (!readHeaderLine())
                return;
            break;
        case ReadingBody:
            readBody();
            break;
        case Answering:
        default:
            // A pipelined request waits in the socket until this one is answered.
            return;
        }
    }
}

bool HTTPServerConnectionWorker::readStartLine()
{
    if (requestDeadline < 0)
        startRequestTimer(limits.headTimeoutMs);
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > limits.maxLineLength)
            refuse(414, "URI Too Long");
        return false;
    }
    const QByteArray line = readLine();
    if (line.size() > limits.maxLineLength) {
        refuse(414, "URI Too Long");
        return false;
    }
    // Nothing of an earlier request is running now: delete those released.
    sweepReleased(false);
    // Its public object stays in this thread until the request is handed over.
    currentRequest = new HTTPServerRequestPrivate(socket, serverThread);
    currentRequest->setMaxBodySize(limits.maxBodySize);
    connect(currentRequest, &HTTPServerRequestPrivate::complete, this,
        &HTTPServerConnectionWorker::onRequestComplete);
    connect(currentRequest, &HTTPServerRequestPrivate::bytesSent, this,
        [this](qint64 bytes) { bytesWrittenSinceTick += bytes; });
    currentRequest->startRequest();
    currentRequest->processStart(line);
    if (currentRequest->isFailed()) {
        qWarning() << "HTTP request failed to start";
        close();
        return false;
    }
    if (!currentRequest->hasValidTarget()) {
        refuse(400, "Bad Request");
        return false;
    }
    headBytes = line.size();
    headerCount = 0;
    // A request that a provider answers in this thread waits here until it
    // has been read whole; any other goes to the server's thread at once.
    HTTPServerRequest* pub = currentRequest->publicRequest();
    answerHere = server && pub && server->isClaimedInConnectionThread(pub->path());
    if (!answerHere)
        handOver();
    readState = ReadingHeaders;
    restartIdleTimer();
    return true;
}

bool HTTPServerConnectionWorker::readHeaderLine()
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > limits.maxLineLength
            || headBytes + socket->bytesAvailable() > limits.maxHeadSize)
            refuse(431, "Request Header Fields Too Large");
        return false;
    }
    const QByteArray line = readLine();
    headBytes += line.size();
    if (line.size() > limits.maxLineLength || headBytes > limits.maxHeadSize) {
        refuse(431, "Request Header Fields Too Large");
        return false;
    }
    if (!currentRequest->processHeader(line)) {
        if (++headerCount > limits.maxHeaderCount) {
            refuse(431, "Request Header Fields Too Large");
            return false;
        }
        return true;
    }

    stopRequestTimer();
    if (!currentRequest->hasValidContentLength()) {
        refuse(400, "Bad Request");
        return false;
    }
    if (currentRequest->hasUnsupportedTransferEncoding()) {
        refuse(501, "Not Implemented");
        return false;
    }
    if (currentRequest->contentLength() > limits.maxBodySize) {
        refuse(413, "Payload Too Large");
        return false;
    }
    // Each body fits its own limit; together they fit the server's, so many
    // peers can't make it hold their limit times the thread count.
    if (bodyTotal && currentRequest->contentLength() > 0
        && !currentRequest->holdBody(bodyTotal, limits.maxTotalBody)) {
        refuse(503, "Service Unavailable");
        return false;
    }
    readState = ReadingBody;
    if (currentRequest->requestBodyPendingLength() <= 0) {
        currentRequest->appendBodyBytes(QByteArray());
        readState = Answering;
        onRequestRead();
    } else {
        startRequestTimer(limits.bodyTimeoutMs);
    }
    return true;
}

void HTTPServerConnectionWorker::handOver()
{
    currentRequest->moveToServerThread();
    emit request(currentRequest->publicRequest());
}

void HTTPServerConnectionWorker::onRequestRead()
{
    if (!answerHere)
        return;
    answerHere = false;
    if (!server->answerInConnectionThread(currentRequest->publicRequest())) {
        handOver();
        return;
    }
    // The response may end within this call (and the request with it).
    currentRequest->startResponse();
}

QByteArray HTTPServerConnectionWorker::readLine()
{
    // Through a buffer kept for the connection: QIODevice::readLine()
    // without a limit starts every line with a buffer of 16 KiB.
    if (lineBuffer.size() != limits.maxLineLength + 2)
        lineBuffer.resize(limits.maxLineLength + 2);
    const qint64 length = socket->readLine(lineBuffer.data(), lineBuffer.size());
    return length > 0 ? QByteArray(lineBuffer.constData(), int(length)) : QByteArray();
}

void HTTPServerConnectionWorker::readBody()
{
    const qint64 count = qMin(socket->bytesAvailable(), currentRequest->requestBodyPendingLength());
    if (currentRequest->appendBodyBytes(socket->read(count))) {
        stopRequestTimer();
        readState = Answering;
        onRequestRead();
    }
}

void HTTPServerConnectionWorker::refuse(int code, const QByteArray& reason)
{
    qWarning() << "HTTPServerConnectionWorker::refuse:" << code << reason;
    if (currentRequest) {
        currentRequest->markFailed();
        release(currentRequest);
        currentRequest = nullptr;
    }
    readState = Answering;
    closing = true;
    stopRequestTimer();
    socket->write("HTTP/1.1 " + QByteArray::number(code) + ' ' + reason
        + "\r\nconnection: close\r\ncontent-length: 0\r\ndate: "
        + HTTPServerRequestPrivate::httpDate() + "\r\n\r\n");
    socket->disconnectFromHost();
}

void HTTPServerConnectionWorker::onRequestComplete(bool close)
{
    // A response that was started before its request was read whole leaves
    // the rest of that request in the stream, where no next request can be
    // told from it: such a connection ends with the response.
    if (readState != Answering)
        close = true;
    HTTPServerRequestPrivate* finishedRequest = currentRequest;
    currentRequest = nullptr;
    readState = AwaitingStart;
    if (socket)
        socket->flush();
    if (finishedRequest) {
        // A keep-alive connection may stay quiet for its whole idle time:
        // the answered request's body must not count against every other
        // peer's room until then.
        finishedRequest->releaseBody();
        release(finishedRequest, !closed && socket && !close);
    }
    if (closed || !socket)
        return;
    // Keep-alive time counts from the end of the last response.
    restartIdleTimer();
    bytesWrittenSinceTick = 0;
    if (close) {
        // The client asked for it (or the body came up short): close once
        // the response has gone out.
        closing = true;
        readState = Answering;
        socket->disconnectFromHost();
        return;
    }
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, "onSocketReadyRead", Qt::QueuedConnection);
    else
        setIdle(true);
}

void HTTPServerConnectionWorker::restartIdleTimer()
{
    // Restarted at least twice per request: only the time is noted here,
    // and the timer, armed once, makes up the difference when it fires.
    idleSince = clock.elapsed();
    if (!idleTimer->isActive())
        idleTimer->start(limits.idleTimeoutMs);
}

void HTTPServerConnectionWorker::startRequestTimer(int ms)
{
    requestDeadline = clock.elapsed() + ms;
    if (!requestTimer->isActive() || requestTimerDue > requestDeadline) {
        requestTimer->start(ms);
        requestTimerDue = requestDeadline;
    }
}

void HTTPServerConnectionWorker::stopRequestTimer()
{
    // Left armed: it finds no deadline when it fires.
    requestDeadline = -1;
}

void HTTPServerConnectionWorker::onIdleTimeout()
{
    const qint64 left = idleSince + limits.idleTimeoutMs - clock.elapsed();
    if (left > 0) {
        idleTimer->start(int(left));
        return;
    }
    if (closing) {
        // The peer doesn't take the last bytes we owe it.
        close();
        return;
    }
    if (currentRequest) {
        // A client that stops reading its response would hold this thread
        // for ever: give up when nothing moved for a whole idle period.
        if (readState == Answering && socket && socket->bytesToWrite() > 0
            && bytesWrittenSinceTick == 0) {
            qDebug() << "HTTPServerConnectionWorker::onIdleTimeout: client stopped reading";
            close();
            return;
        }
        bytesWrittenSinceTick = 0;
        restartIdleTimer();
        return;
    }
    close();
}

void HTTPServerConnectionWorker::onRequestTimeout()
{
    if (requestDeadline < 0)
        return;
    const qint64 left = requestDeadline - clock.elapsed();
    if (left > 0) {
        requestTimer->start(int(left));
        requestTimerDue = requestDeadline;
        return;
    }
    requestDeadline = -1;
    if (readState == AwaitingStart || readState == ReadingHeaders || readState == ReadingBody)
        refuse(408, "Request Timeout");
}

void HTTPServerConnectionWorker::close()
{
    if (closed)
        return;
    closed = true;
    if (currentRequest) {
        currentRequest->markFailed();
        release(currentRequest);
        currentRequest = nullptr;
    }
    for (HTTPServerRequest* pub : qAsConst(parked))
        pub->deleteLater();
    parked.clear();
    sweepReleased(true);
    if (idleTimer)
        idleTimer->stop();
    if (requestTimer)
        requestTimer->stop();
    if (socket) {
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        socket->deleteLater();
        socket = nullptr;
    }
    emit finished();
}

void HTTPServerConnectionWorker::release(HTTPServerRequestPrivate* request, bool park)
{
    disconnect(request, nullptr, this, nullptr);
    if (!request->isHandedOver()) {
        // Answered here (or never read whole): the public object never left
        // this thread, and nobody else knows it.
        delete request->detachPublic();
    } else if (!park) {
        request->safeDelete();
    } else if (HTTPServerRequest* pub = request->detachPublic()) {
        // Deleted by the server's thread along with handing over the next
        // request, rather than by an event (and a wake-up) of its own.
        parked.append(pub);
    }
    released.append(request);
}

QVector<HTTPServerRequest*> HTTPServerConnectionWorker::takeParked()
{
    QVector<HTTPServerRequest*> taken;
    taken.swap(parked);
    return taken;
}

void HTTPServerConnectionWorker::sweepReleased(bool final)
{
    // A request may still be on the call stack when its connection closes
    // (its last response ending): at the close, deletion goes through the
    // event loop.
    for (auto it = released.begin(); it != released.end();) {
        if ((*it)->isUnused(final)) {
            if (final)
                (*it)->deleteLater();
            else
                delete *it;
            it = released.erase(it);
        } else {
            ++it;
        }
    }
    if (final)
        released.clear();
}

void HTTPServerConnectionWorker::onSocketDisconnect()
{
    qDebug() << "connection socket disconnected";
    close();
}

void HTTPServerConnectionWorker::onSocketError(QAbstractSocket::SocketError error)
{
    if (error != QAbstractSocket::RemoteHostClosedError)
        qDebug() << "onSocketError:" << error;
    close();
}
