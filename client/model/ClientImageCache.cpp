#include "ClientImageCache.h"

#include "ClientImageCachePrivate.h"
#include "Node.h"
#include "Settings.h"
#include "SettingsKeys.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

bool isResource(const QString& id)
{
    return id.startsWith(QLatin1Char(':'));
}

bool isInternet(const QString& id)
{
    return id.startsWith(QLatin1String("http"));
}

QString imagePath(const QString& id)
{
    if (isResource(id) || isInternet(id))
        return id;
    return QStringLiteral("images/") + id;
}

QString thumbnailPath(const QString& prefix, const QString& id)
{
    return isInternet(id) ? id : prefix + id;
}

QPixmap scaledDown(const QPixmap& pixmap, const QSize& size, Qt::AspectRatioMode aspect,
                   Qt::TransformationMode transform)
{
    if (size.isNull() || pixmap.isNull())
        return pixmap;
    if (pixmap.width() > size.width() || pixmap.height() > size.height())
        return pixmap.scaled(size, aspect, transform);
    return pixmap;
}

}

static void initArtworkResources()
{
    Q_INIT_RESOURCE(artwork);
}

void ClientImageCache::initResources()
{
    static const bool done = (initArtworkResources(), true);
    Q_UNUSED(done);
}

ClientImageCache::ClientImageCache()
{
    initResources();
    // The state's nodes, fetchers and replies go while the application
    // still runs (their connection and network threads ended), not at exit.
    qAddPostRoutine(&ClientImageCache::releaseAll);
}

void ClientImageCache::releaseRetired()
{
    m_retired.clear();
}

void ClientImageCache::releaseAll()
{
    ClientImageCache* cache = instance();
    cache->initWithMaster(QSharedPointer<Node>());
    cache->releaseRetired();
}

ClientImageCache::~ClientImageCache()
{
    delete d;
}

ClientImageCache* ClientImageCache::instance()
{
    // Lives until the process ends.
    static ClientImageCache* cache = new ClientImageCache;
    return cache;
}

void ClientImageCache::initWithMaster(QSharedPointer<Node> master)
{
    if (d) {
        if (d->master)
            disconnect(d->master.data(), nullptr, this, nullptr);
        // The node may be announcing its loss right now: the last reference
        // to it is let go from the event loop, not inside its own signal.
        // The cache holds it meanwhile, never a posted event: one left in the
        // queue at exit destroyed the node while the application held its
        // event-queue lock, and the process hung there.
        if (d->master) {
            m_retired.append(d->master);
            QTimer::singleShot(0, this, &ClientImageCache::releaseRetired);
        }
        delete d;
        d = nullptr;
    }
    if (!master)
        return;
    d = new CachePrivate(this, master);
    d->aspectMode = m_aspectMode;
    d->transformMode = m_transformMode;
    connect(master.data(), &Node::disconnected, this, &ClientImageCache::onMasterDisconnect);
}

void ClientImageCache::onMasterDisconnect()
{
    initWithMaster(QSharedPointer<Node>());
}

void ClientImageCache::setResizeMode(Qt::AspectRatioMode aspect, Qt::TransformationMode transform)
{
    m_aspectMode = aspect;
    m_transformMode = transform;
    if (d) {
        d->aspectMode = aspect;
        d->transformMode = transform;
    }
}

QPixmap ClientImageCache::image(QString id) const
{
    if (!d)
        return QPixmap();
    if (isResource(id))
        return QPixmap(id);
    return d->get(imagePath(id), QSize(0, 0));
}

QPixmap ClientImageCache::thumbnail(QString id) const
{
    if (!d)
        return QPixmap();
    return d->get(thumbnailPath(QStringLiteral("thumbs64/"), id), QSize(0, 0));
}

QPixmap ClientImageCache::largeThumbnail(QString id) const
{
    if (!d)
        return QPixmap();
    return d->get(thumbnailPath(QStringLiteral("thumbs256/"), id), QSize(0, 0));
}

QPixmap ClientImageCache::recieveImage(QString id, QSize size) const
{
    if (d)
        return d->get(imagePath(id), size);
    if (!isResource(id))
        return QPixmap();
    QVector<ResourcePicture>& held = m_resourcePictures[id];
    for (const ResourcePicture& one : qAsConst(held)) {
        if (one.size == size && one.aspectMode == m_aspectMode && one.transformMode == m_transformMode)
            return one.picture;
    }
    const QPixmap picture = scaledDown(QPixmap(id), size, m_aspectMode, m_transformMode);
    // A picture not there yet (its resources not registered) is asked again.
    if (!picture.isNull())
        held.append({size, m_aspectMode, m_transformMode, picture});
    return picture;
}

void ClientImageCache::clearFromCache(QString id, QSize size) const
{
    if (!d)
        return;
    d->pixmaps.remove(CachePrivate::keyFor(imagePath(id), size));
}
