/*
 * Answers artwork requests by turning the path into a source id, an image id and perhaps a
 * thumbnail size, then asking the source manager for the image's bytes. Full images go out as they
 * came; thumbnails are decoded, scaled and encoded again for each request, with no cache here. Ids
 * that are not numbers pass parsing as 0, so such requests fail, if at all, at the lookup.
 */
#include "ArtworkProvider.h"

#include "HTTPServerRequest.h"
#include "LogQuote.h"
#include "SourceManager.h"

#include <QBuffer>
#include <QDebug>
#include <QImage>
#include <QUrl>

namespace {

const QString IMAGES = QStringLiteral("images");
const QString THUMBS = QStringLiteral("thumbs");

// Decimal text as a number; anything else is 0.
int number(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

}

ArtworkProvider::PathResult ArtworkProvider::parsePath(const QString& path, Path* out,
                                                       QString* firstSegment)
{
    // Empty parts keep their place: "/images//7" still has three segments and reads as source 0,
    // image 7. Segments after the third are ignored.
    const QStringList segments = (path.startsWith(QLatin1Char('/')) ? path.mid(1) : path)
                                     .split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (segments.size() < 3)
        return PathTooShort;
    const QString& first = segments.at(0);
    if (firstSegment)
        *firstSegment = first;
    if (first != IMAGES && !first.startsWith(THUMBS))
        return PathMalformed;
    Path result;
    result.masterSourceId = number(segments.at(1));
    const QString& image = segments.at(2);
    const int dot = image.indexOf(QLatin1Char('.'));
    result.imageId = number(dot < 0 ? image : image.left(dot));
    if (first.startsWith(THUMBS)) {
        result.thumbnail = true;
        const int size = number(first.mid(THUMBS.size()));
        // "thumbs300" gives 300 and "thumbs5000" is cut to 1024; "thumbs", "thumbs0" and "thumbsX"
        // all give 64.
        result.size = size > 0 ? qMin(size, MAX_THUMBNAIL_SIZE) : DEFAULT_THUMBNAIL_SIZE;
    }
    if (out)
        *out = result;
    return PathOk;
}

ArtworkProvider::ArtworkProvider(SourceManager* manager)
    : sourceManager(manager)
{
}

ArtworkProvider::~ArtworkProvider() = default;

bool ArtworkProvider::isArtworkPath(const QString& path)
{
    // "/thumbs" has no closing slash because the size follows it directly.
    return path.startsWith(QLatin1String("/images/")) || path.startsWith(QLatin1String("/thumbs"));
}

bool ArtworkProvider::canAccept(HTTPServerRequest* request)
{
    // The decoded target, without building the request's URL: asked of
    // every request the server takes.
    return isArtworkPath(request->path());
}

HTTPResourceProvider::Claim ArtworkProvider::claimInAnyThread(const QString& path) const
{
    // Its requests are answered in the server's thread; the others pass on.
    return isArtworkPath(path) ? Claim::Unknown : Claim::No;
}

void ArtworkProvider::handleRequest(HTTPServerRequest* request)
{
    const QUrl url = request->urn();
    Path path;
    QString first;
    const PathResult result = parsePath(url.path(QUrl::FullyDecoded), &path, &first);
    if (result != PathOk) {
        if (result == PathTooShort) {
            qWarning() << "malformed image URL, too short" << LogQuote::of(url);
        } else {
            qWarning() << "malformed image URL:" << LogQuote::of(url);
            // Only a malformed path has a first segment to log; parsePath() returns before setting
            // it when the path is too short.
            qWarning() << LogQuote::bounded(first);
        }
        request->setResponseStatus(404);
        request->startResponse();
        return;
    }
    const QByteArray data
        = sourceManager ? sourceManager->dataForImage(path.masterSourceId, path.imageId, 0)
                        : QByteArray();
    const QByteArray body = path.thumbnail ? dynamicThumbnail(data, path.size) : data;
    // A missing manager, no stored bytes, and bytes that can't be decoded or encoded all arrive
    // here as an empty body and get a 404.
    if (!body.isEmpty()) {
        request->setResponseData(body);
        request->setResponseStatus(200);
    } else {
        qWarning() << "couldn't find data for image:" << LogQuote::of(url);
        request->setResponseStatus(404);
    }
    request->startResponse();
}

QByteArray ArtworkProvider::dynamicThumbnail(QByteArray const& data, int size)
{
    if (data.isEmpty() || size <= 0)
        return QByteArray();
    QImage image;
    if (!image.loadFromData(data))
        return QByteArray();
    // Fits the image into a square without distortion: 2000x1000 at size 64 becomes 64x32. Smaller
    // images are enlarged. The limit is applied again because this public method can be called
    // without parsePath().
    const QImage scaled = image.scaled(qMin(size, MAX_THUMBNAIL_SIZE),
                                       qMin(size, MAX_THUMBNAIL_SIZE), Qt::KeepAspectRatio,
                                       Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!scaled.save(&buffer, "JPG"))
        return QByteArray();
    return bytes;
}
