/*
 * Carries one network request to its outcome, across redirects and repeated attempts. Each new
 * reply enters through setReply(), its bytes gather in a buffer, and onFinished() either follows a
 * redirect or hands the text to the processor and emits complete(). Errors and time-outs meet in
 * onTimeout(), which sends the request again or gives up through fail() and timeoutOrError(). The
 * done flag keeps a second outcome from being reported. After an outcome the private object
 * deletes itself, so results must be read in the slot connected to the signal.
 */
#include "RPCRequest.h"

#include "RPCRequestPrivate.h"
#include "ServiceSettings.h"
#include "ServiceUrls.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace {
constexpr int MAX_REDIRECTS = 5;
constexpr int MAX_RESENDS = 3;
}

RPCRequest::RPCRequestPrivate::RPCRequestPrivate(RPCRequest* request, Processor* processor)
    : QObject(request)
    , processor(processor)
{
    // In milliseconds, as the timer takes it; setTimeout() replaces it with a value given in
    // seconds.
    timeout = Settings::getValue<int>(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT);
    maxBytes
        = Settings::getValue<qint64>(Settings::SECTION_SERVICES + Settings::REQUEST_MAX_BYTES);
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &RPCRequestPrivate::onTimeout);
}

RPCRequest::RPCRequestPrivate::~RPCRequestPrivate()
{
    shutdown();
    // The processor belongs to this object, so one instance must not be given to two requests.
    delete processor;
}

void RPCRequest::RPCRequestPrivate::setReply(QNetworkReply* newReply)
{
    if (reply)
        shutdown();
    reply = newReply;
    // The buffer has to be closed before its data can be replaced. Emptying it keeps bytes of a
    // broken-off attempt or a redirect page out of the next answer.
    body.close();
    body.setData(QByteArray());
    body.open(QIODevice::ReadWrite);
    if (!reply)
        return;
    connect(reply, &QNetworkReply::downloadProgress, this, &RPCRequestPrivate::onProgress);
    connect(reply, &QNetworkReply::errorOccurred, this, &RPCRequestPrivate::onError);
    connect(reply, &QNetworkReply::finished, this, &RPCRequestPrivate::onFinished);
    connect(reply, &QNetworkReply::readyRead, this, &RPCRequestPrivate::onReadyRead);
    // Each attempt and each redirect gets the full time.
    timer.start(timeout);
}

void RPCRequest::RPCRequestPrivate::shutdown()
{
    if (!reply)
        return;
    timer.stop();
    QNetworkReply* old = reply;
    reply = nullptr;
    // Late signals of the old reply must not be taken for those of its successor. It is deleted
    // later, not at once, because this may run inside one of its own signals.
    old->disconnect(this);
    old->deleteLater();
}

void RPCRequest::RPCRequestPrivate::onProgress(qint64, qint64)
{
}

void RPCRequest::RPCRequestPrivate::fail()
{
    if (done)
        return;
    // Set before the signal, so that nothing a receiver sets off can lead to a second outcome.
    done = true;
    shutdown();
    emit timeoutOrError();
    deleteLater();
}

void RPCRequest::RPCRequestPrivate::onError(QNetworkReply::NetworkError code)
{
    qWarning() << "RPCRequestPrivate::onError:" << int(code);
    // Errors share the re-send count with time-outs. Qt reports HTTP statuses such as 404 as
    // errors too, so these are also tried again.
    onTimeout();
}

void RPCRequest::RPCRequestPrivate::onReadyRead()
{
    if (!reply)
        return;
    while (reply->bytesAvailable() > 0)
        body.write(reply->readAll());
    if (body.size() > maxBytes) {
        qWarning() << "RPCRequestPrivate::onReadyRead: answer longer than" << maxBytes
                   << "bytes from" << ServiceUrls::forLog(reply->url());
        fail();
    }
}

void RPCRequest::RPCRequestPrivate::onFinished()
{
    if (!reply || done)
        return;
    // Fetches the bytes not yet read. It may find the answer too long and call fail(), which
    // clears the reply; hence the second check.
    onReadyRead();
    if (!reply || done)
        return;
    body.close();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!target.isEmpty()) {
        if (redirects == MAX_REDIRECTS) {
            qWarning() << "RPCRequestPrivate::onFinished: got more than 5 redirects; stopping";
            return;
        }
        // A relative target means the reply's own location; a target of
        // another scheme (file:, data:, qrc:) would be read locally.
        const QUrl resolved = reply->url().resolved(target);
        if (!ServiceUrls::isWeb(resolved)) {
            qWarning() << "RPCRequestPrivate::onFinished: not following a redirect to scheme"
                       << resolved.scheme();
            fail();
            return;
        }
        ++redirects;
        QNetworkAccessManager* manager = reply->manager();
        // The redirect is followed with a fresh GET, whatever the first method was, and without
        // the headers set on the first request.
        setReply(manager->get(QNetworkRequest(resolved)));
        return;
    }
    headers.clear();
    // Headers and address are copied now because shutdown() lets go of the reply.
    for (const QNetworkReply::RawHeaderPair& pair : reply->rawHeaderPairs())
        headers.append(RawHeader { pair.first, pair.second });
    finalUrl = reply->url();
    shutdown();
    const QByteArray bytes = body.data();
    const int nul = bytes.indexOf('\0');
    // The processor sees the text up to the first zero byte, while rawData keeps everything: of
    // the four bytes "ab", zero, "c" it gets "ab".
    const QString text = QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
    data = processor ? processor->process(text) : QVariant();
    rawData = bytes;
    done = true;
    emit complete(status);
    deleteLater();
}

void RPCRequest::RPCRequestPrivate::onTimeout()
{
    if (done)
        return;
    // Counts 0, 1 and 2 send again and 3 gives up, which makes four attempts in all. Redirects do
    // not reset the count.
    const int n = retries++;
    if (n >= MAX_RESENDS || !reply) {
        fail();
        return;
    }
    // A re-send repeats the method: GET, HEAD and DELETE may run twice, a
    // POST or PUT may not (it could apply its change twice), so its first
    // time-out or error is the request's outcome.
    QNetworkAccessManager* manager = reply->manager();
    const QNetworkRequest request = reply->request();
    switch (reply->operation()) {
    case QNetworkAccessManager::GetOperation:
        setReply(manager->get(request));
        break;
    case QNetworkAccessManager::HeadOperation:
        setReply(manager->head(request));
        break;
    case QNetworkAccessManager::DeleteOperation:
        setReply(manager->deleteResource(request));
        break;
    default:
        fail();
        break;
    }
}

RPCRequest::RPCRequest(QNetworkReply* reply, Processor* processor)
    : d(new RPCRequestPrivate(this, processor))
{
    // Connected before the reply is set, so no outcome can be missed.
    connect(d, &RPCRequestPrivate::complete, this, &RPCRequest::complete);
    connect(d, &RPCRequestPrivate::timeoutOrError, this, &RPCRequest::timeoutOrError);
    d->setReply(reply);
}

RPCRequest::~RPCRequest() = default;

void RPCRequest::setTimeout(int seconds)
{
    if (!d)
        return;
    d->timeout = seconds * 1000;
    // A running countdown starts over with the new length; the time already spent is not deducted.
    if (d->timer.isActive())
        d->timer.start(d->timeout);
}

// Invalid until the processor has run, and so also after a give-up.
QVariant RPCRequest::data() const
{
    return d ? d->data : QVariant();
}

QVariant RPCRequest::rawData() const
{
    return d ? d->rawData : QVariant();
}

// Set on completion only; after redirects it is the address that gave the answer, not the one
// first asked.
QUrl RPCRequest::finalUrl() const
{
    return d ? d->finalUrl : QUrl();
}

QList<RawHeader> RPCRequest::rawHeaders() const
{
    return d ? d->headers : QList<RawHeader>();
}
