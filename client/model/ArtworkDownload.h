#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// One artwork GET, held to the limits of an image download
// (app-general/image-request-max-bytes and image-request-timeout): a reply
// that passes either is aborted, so a stalled or endless source fails
// instead of holding its queue. Redirects come back to the caller.
class ArtworkDownload
{
public:
    // Images declaring more pixels a side than this are not decoded.
    static const int MAX_SIDE = 8192;

    // Starts the GET; the reply carries the property "imageId".
    static QNetworkReply* get(
        QNetworkAccessManager* network, const QUrl& url, const QString& imageId);
    // Which limit the reply passed ("" when none): a failed fetch.
    static QString limitReached(const QNetworkReply* reply);
    // The picture in data, format recognised from the data; a null pixmap
    // when it is no image or declares a side above maxSide (read from its
    // header, before anything is decoded).
    static QPixmap decode(const QByteArray& data, int maxSide = MAX_SIDE);
    // Aborts a reply in flight and frees it later, without telling the
    // receiver that was connected to it.
    static void discard(QNetworkReply* reply, QObject* receiver);
};
