#include "HTTPServerRequest.h"

#include "HTTPServerRequestPrivate.h"
#include "HTTPServerRequestStarter.h"

#include <QDebug>
#include <QMetaMethod>
#include <QMutexLocker>
#include <QThread>

HTTPServerRequest::HTTPServerRequest(HTTPServerRequestPrivate* d)
    : d(d)
{
}

HTTPServerRequest::~HTTPServerRequest()
{
    // A receiver that connected late may have its signal still queued
    // behind this deletion: it is served now rather than never.
    sendResponseComplete();
    bool orphan = false;
    {
        QMutexLocker locker(&d->mutex);
        if (d->publicObject == this)
            d->publicObject = nullptr;
        d->publicGone = true;
        orphan = d->orphaned;
    }
    // Unless its connection has ended, the connection deletes the private
    // object in its own thread once it sees this one gone (no cross-thread
    // wake-up per request); from here on it must not be touched.
    if (!orphan)
        return;
    // Once the connection's thread has ended (the server is being torn
    // down) nothing runs there any more and it can go at once.
    QThread* thread = d->thread();
    if (!thread || thread->isFinished())
        delete d;
    else
        d->deleteLater();
}

HTTPServerRequest::State HTTPServerRequest::state() const
{
    QMutexLocker locker(&d->mutex);
    return d->state;
}

bool HTTPServerRequest::isFailed() const
{
    return state() == Failed;
}

QByteArray HTTPServerRequest::method() const
{
    QMutexLocker locker(&d->mutex);
    return d->method;
}

QString HTTPServerRequest::path() const
{
    QByteArray target;
    {
        QMutexLocker locker(&d->mutex);
        target = d->target;
    }
    return QUrl::fromPercentEncoding(target);
}

QUrl HTTPServerRequest::urn() const
{
    QMutexLocker locker(&d->mutex);
    if (!d->socket)
        return QUrl();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(d->localAddress.toString());
    url.setPort(d->localPort);
    if (d->target.startsWith('/')) {
        // A target is a path and a query, never an authority: "//a//b" is
        // the path //a//b, not the host a.
        const QUrl relative
            = QUrl::fromEncoded(QByteArrayLiteral("http://host") + d->target, QUrl::TolerantMode);
        url.setPath(relative.path(QUrl::FullyEncoded), QUrl::TolerantMode);
        if (relative.hasQuery())
            url.setQuery(relative.query(QUrl::FullyEncoded), QUrl::TolerantMode);
    } else {
        url.setPath(QLatin1Char('/') + QString::fromLatin1(d->target), QUrl::TolerantMode);
    }
    return url;
}

QHostAddress HTTPServerRequest::peerAddress() const
{
    QMutexLocker locker(&d->mutex);
    return d->socket ? d->peerAddress : QHostAddress();
}

QByteArray HTTPServerRequest::header(const QByteArray& name) const
{
    QMutexLocker locker(&d->mutex);
    return d->requestHeaders.value(name.toLower());
}

bool HTTPServerRequest::hasHeader(const QByteArray& name) const
{
    QMutexLocker locker(&d->mutex);
    return d->requestHeaders.contains(name.toLower());
}

QList<QByteArray> HTTPServerRequest::headerNames() const
{
    QMutexLocker locker(&d->mutex);
    return d->requestHeaders.keys();
}

QByteArray HTTPServerRequest::body() const
{
    QMutexLocker locker(&d->mutex);
    if (d->state <= ReceivedStart) {
        qWarning() << "called requestBody prematurely.";
        return QByteArray();
    }
    return d->body;
}

QByteArray HTTPServerRequest::defaultReason(int code)
{
    switch (code) {
    case 100:
        return QByteArrayLiteral("Continue");
    case 200:
        return QByteArrayLiteral("Ok");
    case 206:
        return QByteArrayLiteral("Partial content");
    case 401:
        return QByteArrayLiteral("Forbidden");
    case 404:
        return QByteArrayLiteral("Not found.");
    case 416:
        return QByteArrayLiteral("Range Not Satisfiable");
    case 500:
        return QByteArrayLiteral("Internal server error.");
    default:
        return QByteArray();
    }
}

void HTTPServerRequest::setResponseStatus(int code, const QByteArray& reason)
{
    QMutexLocker locker(&d->mutex);
    d->responseStatus = code;
    if (!reason.isEmpty()) {
        d->responseReason = reason;
    } else {
        const QByteArray fallback = defaultReason(code);
        if (!fallback.isEmpty())
            d->responseReason = fallback;
    }
}

void HTTPServerRequest::setResponseHeader(const QByteArray& name, const QByteArray& value)
{
    QMutexLocker locker(&d->mutex);
    d->responseHeaders.insert(name.toLower(), value);
}

void HTTPServerRequest::setResponseHeader(const QByteArray& name, const QString& value)
{
    setResponseHeader(name, value.toUtf8());
}

void HTTPServerRequest::setResponseHeader(const QByteArray& name, const char* value)
{
    setResponseHeader(name, QByteArray(value));
}

void HTTPServerRequest::setContentType(const QByteArray& type)
{
    setResponseHeader(QByteArrayLiteral("content-type"), type);
}

void HTTPServerRequest::setResponseData(const QByteArray& data)
{
    QMutexLocker locker(&d->mutex);
    if (d->method == "HEAD")
        qWarning() << "setting response data for HEAD request";
    d->responseData = data;
    d->responseLength = quint64(data.size());
}

void HTTPServerRequest::setResponseSource(QSharedPointer<QIODevice> source)
{
    QMutexLocker locker(&d->mutex);
    d->responseDevice = source;
}

void HTTPServerRequest::setResponseLength(quint64 length)
{
    QMutexLocker locker(&d->mutex);
    d->responseLength = length;
}

void HTTPServerRequest::startResponse()
{
    if (isFailed()) {
        qDebug() << "start response on failed HTTP request";
        return;
    }
    HTTPServerRequestStarter::start(d);
}

bool HTTPServerRequest::isConnectionGone() const
{
    QMutexLocker locker(&d->mutex);
    return !d->socket;
}

void HTTPServerRequest::connectNotify(const QMetaMethod& signal)
{
    static const QMetaMethod complete = QMetaMethod::fromSignal(&HTTPServerRequest::responseComplete);
    if (signal != complete)
        return;
    // Under the lock that the end of the response takes too: either it sees
    // this receiver and sends the signal, or this sees the response ended.
    QMutexLocker locker(&d->mutex);
    d->completeWanted = true;
    if (d->completed && !d->completeQueued) {
        d->completeQueued = true;
        QMetaObject::invokeMethod(
            this, [this] { sendResponseComplete(); }, Qt::QueuedConnection);
    }
}

void HTTPServerRequest::sendResponseComplete()
{
    {
        QMutexLocker locker(&d->mutex);
        if (!d->completeQueued || d->completeSent)
            return;
        d->completeSent = true;
    }
    emit responseComplete();
}
