/*
 * Downloads an image into a buffer, decodes it and hands it out by signal, by an optional target
 * pointer and by pixmap(). The private object starts the transfer during construction and collects
 * data as it arrives, under a size limit and a timeout. Error, timeout, oversize and undecodable
 * data all end in fail(), which schedules the request's deletion. A non-null reply marks a
 * transfer still in progress, and the handlers rely on that.
 */
#include "ImageRequest.h"

#include "NetworkUtils.h"
#include "Settings.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

class ImageRequest::ImageRequestPrivate : public QObject
{
    Q_OBJECT
public:
    ImageRequestPrivate(ImageRequest* request, const QUrl& url, QPixmap* target);
    void start();

    QUrl url;
    QPixmap pixmap;
    QPixmap* target;
    QNetworkReply* reply = nullptr;
    QByteArray buffer;
    qint64 maxBytes;
    QTimer timer;

signals:
    void complete(QPixmap pixmap);

private slots:
    void onError(QNetworkReply::NetworkError error);
    void onFinished();
    void onReadyRead();
    void onTimeout();

private:
    void releaseReply(bool stopTransfer);
    void fail(bool stopTransfer = true);

    ImageRequest* m_request;
};

ImageRequest::ImageRequestPrivate::ImageRequestPrivate(
    ImageRequest* request, const QUrl& url, QPixmap* target)
    : QObject(request)
    , url(url)
    , target(target)
    , maxBytes(
          Settings::getValue<qint64>(Settings::SECTION_GENERAL + Settings::IMAGE_REQUEST_MAX_BYTES))
    , m_request(request)
{
}

// Safe to call without a reply. Disconnecting comes before abort(), because abort() emits
// errorOccurred and finished at once and would re-enter these handlers. The reply may be the
// sender of the running slot, hence deleteLater().
void ImageRequest::ImageRequestPrivate::releaseReply(bool stopTransfer)
{
    timer.stop();
    if (!reply)
        return;
    reply->disconnect(this);
    // A reply that reported its error has stopped already; aborting it
    // again would report a second one.
    if (stopTransfer)
        reply->abort();
    reply->deleteLater();
    reply = nullptr;
}

void ImageRequest::ImageRequestPrivate::fail(bool stopTransfer)
{
    // Nobody learns of a failure but the log: the request frees itself.
    releaseReply(stopTransfer);
    buffer.clear();
    m_request->deleteLater();
}

void ImageRequest::ImageRequestPrivate::onError(QNetworkReply::NetworkError error)
{
    qWarning() << "ImageRequest::onError:" << error;
    fail(false);
}

void ImageRequest::ImageRequestPrivate::onReadyRead()
{
    while (reply && reply->bytesAvailable() > 0) {
        // Checked before reading, so the buffer never exceeds the limit: with 900 bytes held, 200
        // waiting and a limit of 1000, the download fails.
        if (buffer.size() + reply->bytesAvailable() > maxBytes) {
            qWarning() << "ImageRequest::onReadyRead: image larger than" << maxBytes
                       << "bytes:" << url.toString();
            fail();
            return;
        }
        buffer.append(reply->readAll());
    }
}

void ImageRequest::ImageRequestPrivate::onTimeout()
{
    qWarning() << "ImageRequest::onTimeout: no image after" << timer.interval()
               << "ms:" << url.toString();
    fail();
}

void ImageRequest::ImageRequestPrivate::onFinished()
{
    // Takes in whatever is still unread. That can exceed the limit and fail the request, which
    // leaves reply null.
    onReadyRead();
    if (!reply)
        return;
    QPixmap loaded;
    if (!loaded.loadFromData(buffer)) {
        qWarning() << "ImageRequest::onFinished: failed to load image from buffer";
        fail(false);
        return;
    }
    releaseReply(false);
    buffer.clear();
    pixmap = loaded;
    // The pixmap is stored before the signal, so a receiver can already call pixmap() from its
    // slot.
    if (target)
        *target = pixmap;
    emit complete(pixmap);
}

void ImageRequest::ImageRequestPrivate::start()
{
    reply = getCachedNetAccess()->get(QNetworkRequest(url));
    connect(reply, &QNetworkReply::errorOccurred, this, &ImageRequestPrivate::onError);
    connect(reply, &QNetworkReply::finished, this, &ImageRequestPrivate::onFinished);
    connect(reply, &QNetworkReply::readyRead, this, &ImageRequestPrivate::onReadyRead);

    // A server that never finishes must not keep the request for ever.
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &ImageRequestPrivate::onTimeout);
    const int timeout
        = Settings::getValue<int>(Settings::SECTION_GENERAL + Settings::IMAGE_REQUEST_TIMEOUT);
    // The timer is not restarted when data arrives, so it bounds the whole download. Zero or
    // negative settings fall back to the default.
    timer.start(timeout > 0 ? timeout : Settings::IMAGE_REQUEST_TIMEOUT.defaultValue().toInt());
}

ImageRequest::ImageRequest(const QUrl& url, QPixmap* target)
    : d(new ImageRequestPrivate(this, url, target))
{
    connect(d, &ImageRequestPrivate::complete, this, &ImageRequest::complete);
    d->start();
}

ImageRequest::~ImageRequest()
{
    // The private object is a child, deleted only later by QObject's destructor, so it is still
    // valid here. Disconnecting first keeps abort() from calling fail() on a request being
    // destroyed.
    if (d->reply) {
        d->reply->disconnect(d);
        d->reply->abort();
        d->reply->deleteLater();
        d->reply = nullptr;
    }
}

QPixmap ImageRequest::pixmap()
{
    const QPixmap copy = d->pixmap;
    // A null result leaves the request alive, so asking too early does not cancel the download.
    if (!copy.isNull())
        deleteLater();
    return copy;
}

#include "ImageRequest.moc"
