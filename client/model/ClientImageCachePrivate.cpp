/*
 * Answers picture requests from a store of pixmaps kept per path and size. On a miss, get notes
 * the size wanted and starts a load: a path beginning with a colon is read on the spot, one
 * beginning with "http" goes to the network, and others go to the fetcher of their source, made on
 * first use. Fetched pictures come back through onImageLoaded, which scales them for the noted
 * sizes, stores them and announces them through q. The key keeps the source id as its second part,
 * so that one source's pictures can be dropped when it is deleted.
 */
#include "ClientImageCachePrivate.h"

#include "ArtworkDownload.h"
#include "ClientSource.h"
#include "NetworkUtils.h"
#include "Node.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "services/ServiceSettings.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

// Carries the count of redirects from one reply to the next, since each hop is a new reply.
const char* const REDIRECTS_PROPERTY = "artworkRedirects";

bool isHttpScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

}

// Empty parts are skipped, so "images//12/34" gives 12 just as "images/12/34" does.
int extractSourceId(const QString& path)
{
    if (path.isEmpty())
        return -1;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Fewer than two parts name no source: nothing is asked for them.
    if (parts.size() < 2)
        return -1;
    bool ok = false;
    const int id = parts.at(1).toInt(&ok, 10);
    // toInt also fails on trailing letters and on overflow, so "12x" gives 0 and not 12.
    return ok ? id : 0;
}

ClientImageCache::CachePrivate::CachePrivate(ClientImageCache* q, QSharedPointer<Node> master)
    : q(q)
    , master(master)
{
    pixmaps.setMaxBytes(
        Settings::getValue<qint64>(Settings::SECTION_GENERAL + Settings::ARTWORK_CACHE_MAX_BYTES));
    if (master)
        master->addSubscriber(this);
}

ClientImageCache::CachePrivate::~CachePrivate()
{
    // Unsubscribed first, so that the master does not hold on to an object whose members are being
    // torn down.
    if (master)
        master->removeSubscriber(this);
    // The fetchers are created without a parent, so nothing else deletes them.
    qDeleteAll(fetchers);
    fetchers.clear();
    for (QNetworkReply* reply : qAsConst(externalReplies))
        ArtworkDownload::discard(reply, this);
    externalReplies.clear();
}

// Replaces the first part of the path by the size: "images/12/34" at 160 by 160 becomes
// "160-160/12/34". "thumbs" paths and the size 0 by 0 keep the path itself as key, so a "thumbs"
// picture has one entry whatever size is asked.
QString ClientImageCache::CachePrivate::keyFor(const QString& path, const QSize& size)
{
    if (path.startsWith(QLatin1String("thumbs")) || (size.width() == 0 && size.height() == 0))
        return path;
    const int slash = path.indexOf(QLatin1Char('/'));
    return QStringLiteral("%1-%2").arg(size.width()).arg(size.height())
        + (slash < 0 ? path : path.mid(slash));
}

QPixmap ClientImageCache::CachePrivate::get(QString path, QSize size) const
{
    if (path.isEmpty())
        return QPixmap();
    const QString key = keyFor(path, size);
    if (pixmaps.contains(key))
        return pixmaps.touch(key);
    // Each size once: a list asks on every paint while the picture is on
    // its way, and every entry is scaled when it comes.
    if (!(size.width() == 0 && size.height() == 0) && !requestedSizes.contains(path, size))
        requestedSizes.insert(path, size);
    if (path.startsWith(QLatin1Char(':'))) {
        // Runs before get returns: the picture is stored under the size noted just above, and
        // imageLoaded is emitted from inside this call, so its receivers can run while the asker
        // still waits for the result.
        const_cast<CachePrivate*>(this)->onImageLoaded(path, QPixmap(path));
        return pixmaps.touch(key);
    }
    requestImage(path);
    // A null pixmap means "not yet"; the asker tries again after imageLoaded.
    return QPixmap();
}

void ClientImageCache::CachePrivate::requestImage(QString path) const
{
    if (path.isEmpty())
        return;
    if (path.startsWith(QLatin1String("http"))) {
        requestExternalImage(path);
        return;
    }
    const int sourceId = extractSourceId(path);
    // Only a path with fewer than two parts stops here. One whose second part is no number shares
    // the fetcher of source 0.
    if (sourceId == -1)
        return;
    ClientSource* fetcher = fetchers.value(sourceId);
    if (!fetcher) {
        fetcher = new ClientSource(sourceId, master);
        fetchers.insert(sourceId, fetcher);
        connect(fetcher, &ClientSource::imageLoaded, const_cast<CachePrivate*>(this),
                &CachePrivate::onImageLoaded);
    }
    fetcher->requestImage(path);
}

// Starts one hop of an internet fetch. id stays the address first asked for while url changes with
// each redirect, so the picture is stored and announced under the name its askers know.
QNetworkReply* ClientImageCache::CachePrivate::startExternal(
    const QUrl& url, const QString& id, int redirects) const
{
    QNetworkReply* reply = ArtworkDownload::get(getCachedNetAccess(), url, id);
    reply->setProperty(REDIRECTS_PROPERTY, redirects);
    externalReplies.insert(reply);
    // The manager may go first (at the end of the application): its replies
    // go with it.
    connect(reply, &QObject::destroyed, this, [this, reply] { externalReplies.remove(reply); });
    connect(reply, &QNetworkReply::finished, const_cast<CachePrivate*>(this),
            &CachePrivate::onGetExternalFinished);
    return reply;
}

void ClientImageCache::CachePrivate::requestExternalImage(QString url) const
{
    if (pendingExternal.contains(url))
        return;
    pendingExternal.insert(url);
    startExternal(QUrl(url), url, 0);
}

void ClientImageCache::CachePrivate::onGetExternalFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    // Taking the reply out of the set marks it as handled; one that is not in the set is ignored.
    if (!reply || !externalReplies.remove(reply))
        return;
    // Deletion waits for the event loop, so the reply can still be read below and in
    // followRedirect.
    reply->deleteLater();
    const QString id = reply->property("imageId").toString();
    pendingExternal.remove(id);
    const QUrl redirect = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!redirect.isEmpty()) {
        // The target may be relative, so it is resolved against the address that sent it.
        followRedirect(reply, id, reply->url().resolved(redirect).toString());
        return;
    }
    // A non-empty text counts as failure even when the reply itself reports no error, and it then
    // replaces the error string in the log.
    const QString limit = ArtworkDownload::limitReached(reply);
    if (reply->error() != QNetworkReply::NoError || !limit.isEmpty()) {
        qWarning() << "error loading image from:" << reply->url()
                   << (limit.isEmpty() ? reply->errorString() : limit);
        // Failure travels the same way as success, with a null pixmap: the noted sizes are cleared
        // and the askers are told.
        onImageLoaded(id, QPixmap());
        return;
    }
    const QByteArray data = reply->readAll();
    const QPixmap pixmap = ArtworkDownload::decode(data);
    if (pixmap.isNull()) {
        qWarning() << "failed to load image data from:" << reply->url();
        qDebug() << "bytes" << data.size();
    }
    onImageLoaded(id, pixmap);
}

void ClientImageCache::CachePrivate::followRedirect(
    QNetworkReply* reply, const QString& id, QString target) const
{
    const QString deezerHost = Settings::getValue<QString>(
        Settings::SECTION_SERVICES + Settings::DEEZER_IMAGE_HOST);
    // An empty host setting turns the rewriting off.
    if (!deezerHost.isEmpty() && target.startsWith(QStringLiteral("http://") + deezerHost)) {
        // Ask Deezer's image server for the largest size wanted, as a PNG.
        const QList<QSize> sizes = requestedSizes.values(id);
        // Width and height are maximised separately: 160x90 and 100x120 ask for 160x120. With no
        // size noted, the size in the address stays.
        if (!sizes.isEmpty()) {
            int width = 0;
            int height = 0;
            for (const QSize& size : sizes) {
                width = qMax(width, size.width());
                height = qMax(height, size.height());
            }
            target.replace(QStringLiteral("120x120"), QStringLiteral("%1x%2").arg(width).arg(height));
        }
        target.replace(QStringLiteral("80-0-0.jpg"), QStringLiteral("0-0-0.png"));
    }
    const QUrl url(target);
    // The first request carries 0, so the first redirect counts as 1; the fifth is still followed
    // and the sixth refused.
    const int redirects = reply->property(REDIRECTS_PROPERTY).toInt() + 1;
    QString refusal;
    // A chain of redirects without end, or one to a local file or another
    // scheme, is a failed fetch.
    if (!url.isValid())
        refusal = QStringLiteral("invalid redirect target");
    else if (!isHttpScheme(url))
        refusal = QStringLiteral("redirect to a scheme other than http and https");
    else if (redirects > MAX_REDIRECTS)
        refusal = QStringLiteral("more than %1 redirects").arg(MAX_REDIRECTS);
    if (!refusal.isEmpty()) {
        qWarning() << "error loading image from:" << reply->url() << refusal << target;
        const_cast<CachePrivate*>(this)->onImageLoaded(id, QPixmap());
        return;
    }
    startExternal(url, id, redirects);
}

// Where loads end. With sizes noted, one entry is stored per size: a 600x600 picture wanted at
// 160x160 is scaled down, while a 100x100 one is stored unscaled under the 160x160 key.
void ClientImageCache::CachePrivate::onImageLoaded(QString id, QPixmap img)
{
    const QString& path = id;
    if (path.startsWith(QLatin1String("thumbs"))) {
        pixmaps.insert(path, img);
    } else if (requestedSizes.contains(path)) {
        const QList<QSize> sizes = requestedSizes.values(path);
        requestedSizes.remove(path);
        for (const QSize& size : sizes) {
            QPixmap result = img;
            // Images are never enlarged.
            if (img.width() > size.width() || img.height() > size.height())
                result = img.scaled(size, aspectMode, transformMode);
            pixmaps.insert(keyFor(path, size), result);
        }
    } else {
        pixmaps.insert(path, img);
    }
    // Askers know library pictures without their first part: "images/12/34" is announced as
    // "12/34", an internet address whole.
    QString announced = path;
    if (!path.startsWith(QLatin1String("http"))) {
        const int slash = path.indexOf(QLatin1Char('/'));
        if (slash >= 0)
            announced = path.mid(slash + 1);
    }
    emit q->imageLoaded(announced);
}

void ClientImageCache::CachePrivate::sourcesChanged()
{
    // Fetchers that already know their node's uuid return at once, so only the unresolved ones ask
    // the master.
    for (ClientSource* fetcher : qAsConst(fetchers))
        fetcher->lookupNode();
}

void ClientImageCache::CachePrivate::sourceDeleted(int sourceId)
{
    ClientSource* fetcher = fetchers.take(sourceId);
    if (!fetcher)
        return;
    delete fetcher;
    // Works on a copy of the keys, because the loop removes entries from the store. For source 12
    // both "images/12/34" and "160-160/12/34" match.
    const QStringList keys = pixmaps.keys();
    for (const QString& key : keys) {
        if (!key.startsWith(QLatin1String("http")) && extractSourceId(key) == sourceId)
            pixmaps.remove(key);
    }
}
