/*
 * Fetches artwork under a byte and a time limit and turns image bytes into a pixmap. get() stores
 * its state on the reply as dynamic properties, so the reply itself carries the byte limit and,
 * once a limit has stopped it, the reason. limitReached() has to be asked before the body is read,
 * because it also counts the bytes still waiting in the reply; decode() works on bytes already
 * taken out.
 */
#include "ArtworkDownload.h"

#include "Settings.h"
#include "SettingsKeys.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

const char* const LIMIT_PROPERTY = "artworkLimit";
const char* const MAX_BYTES_PROPERTY = "artworkMaxBytes";

}

QNetworkReply* ArtworkDownload::get(
    QNetworkAccessManager* network, const QUrl& url, const QString& imageId)
{
    QNetworkRequest request(url);
    // Redirects are followed by the caller, which counts them and checks
    // where they lead.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network->get(request);
    reply->setProperty("imageId", imageId);

    qint64 maxBytes
        = Settings::getValue<qint64>(Settings::SECTION_GENERAL + Settings::IMAGE_REQUEST_MAX_BYTES);
    // Zero or less falls back to the default instead of lifting the limit.
    if (maxBytes <= 0)
        maxBytes = Settings::IMAGE_REQUEST_MAX_BYTES.defaultValue().toLongLong();
    int timeout = Settings::getValue<int>(Settings::SECTION_GENERAL + Settings::IMAGE_REQUEST_TIMEOUT);
    if (timeout <= 0)
        timeout = Settings::IMAGE_REQUEST_TIMEOUT.defaultValue().toInt();
    reply->setProperty(MAX_BYTES_PROPERTY, maxBytes);

    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
        [reply, maxBytes](qint64 received, qint64 total) {
            // total is -1 when the length is unknown, so the received count is checked too; an
            // announced excess stops the download early.
            if ((received > maxBytes || total > maxBytes) && reply->isRunning()) {
                // Set before abort(), which emits finished() itself: a handler asking
                // limitReached() there must find the reason.
                reply->setProperty(LIMIT_PROPERTY, QStringLiteral("larger than %1 bytes").arg(maxBytes));
                reply->abort();
            }
        });
    // Not restarted on progress, so it bounds the whole transfer and not just a silent gap.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, timeout] {
        if (!reply->isRunning())
            return;
        reply->setProperty(LIMIT_PROPERTY, QStringLiteral("no image after %1 ms").arg(timeout));
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    timer->start(timeout);
    return reply;
}

QString ArtworkDownload::limitReached(const QNetworkReply* reply)
{
    const QString limit = reply->property(LIMIT_PROPERTY).toString();
    if (!limit.isEmpty())
        return limit;
    // The whole answer may have come in before its progress was reported.
    const qint64 maxBytes = reply->property(MAX_BYTES_PROPERTY).toLongLong();
    if (maxBytes > 0 && reply->bytesAvailable() > maxBytes)
        return QStringLiteral("larger than %1 bytes").arg(maxBytes);
    return QString();
}

QPixmap ArtworkDownload::decode(const QByteArray& data, int maxSide)
{
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return QPixmap();
    QImageReader reader(&buffer);
    const QSize declared = reader.size();
    // A few bytes can declare a picture of gigabytes: refuse it before the
    // decoder allocates it.
    if (declared.width() > maxSide || declared.height() > maxSide)
        return QPixmap();
    const QImage image = reader.read();
    // A format that cannot tell its size beforehand gives an invalid QSize, which passes the check
    // above, so the decoded picture is measured again.
    if (image.isNull() || image.width() > maxSide || image.height() > maxSide)
        return QPixmap();
    return QPixmap::fromImage(image);
}

void ArtworkDownload::discard(QNetworkReply* reply, QObject* receiver)
{
    if (!reply)
        return;
    // Disconnected first, since abort() emits finished() and would run the receiver's handler.
    QObject::disconnect(reply, nullptr, receiver, nullptr);
    reply->abort();
    reply->deleteLater();
}
