#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QVector>

class Node;

// The client's store of artwork pixmaps, by id at full size or at a
// requested size. Answers at once from memory; what it lacks it loads
// (from the resources, the internet, or the node that serves a library
// source) and announces with imageLoaded, after which askers ask again.
// Bound to one master at a time; everything runs on the main thread.
class ClientImageCache : public QObject
{
    Q_OBJECT
public:
    class CachePrivate;

    static ClientImageCache* instance();
    // The pictures the descriptions fall back to (no artwork, line input);
    // the cache registers them itself, others may before it exists.
    static void initResources();

    void initWithMaster(QSharedPointer<Node> master);
    void setResizeMode(Qt::AspectRatioMode aspect, Qt::TransformationMode transform);

    QPixmap image(QString id) const;
    QPixmap thumbnail(QString id) const;
    QPixmap largeThumbnail(QString id) const;
    QPixmap recieveImage(QString id, QSize size) const;
    void clearFromCache(QString id, QSize size) const;

    Qt::AspectRatioMode aspectMode() const { return m_aspectMode; }
    Qt::TransformationMode transformMode() const { return m_transformMode; }
    // For tests and the bench: the state of the bound master (null without).
    CachePrivate* state() const { return d; }

signals:
    void imageLoaded(QString id);

private slots:
    void onMasterDisconnect();
    void releaseRetired();

private:
    ClientImageCache();
    ~ClientImageCache() override;
    static void releaseAll();

    CachePrivate* d = nullptr;
    // Masters whose state was dropped, let go on the next turn of the loop.
    QList<QSharedPointer<Node>> m_retired;
    Qt::AspectRatioMode m_aspectMode = Qt::IgnoreAspectRatio;
    Qt::TransformationMode m_transformMode = Qt::FastTransformation;
    // Compiled-in pictures as given without a master, by id, then by size
    // and modes: loading one again looks up its file's time each time. Asked
    // for once per cover shown, so found without building a key.
    struct ResourcePicture
    {
        QSize size;
        Qt::AspectRatioMode aspectMode;
        Qt::TransformationMode transformMode;
        QPixmap picture;
    };
    mutable QHash<QString, QVector<ResourcePicture>> m_resourcePictures;
};
