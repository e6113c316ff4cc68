#pragma once

#include "ArtworkStore.h"
#include "ClientImageCache.h"

#include <QMap>
#include <QMultiMap>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QSize>

class ClientSource;

// The source id of a library path or key ("images/12/34", "160-160/12/34"
// give 12, a part that is no number 0); -1 for a path with fewer than two
// parts, which names no source.
int extractSourceId(const QString& path);
class Node;
class QNetworkReply;

// The artwork cache's state for one master: the stored pixmaps, the sizes
// asked for paths still loading, the fetchers of the library sources and
// the internet requests in flight.
class ClientImageCache::CachePrivate : public QObject
{
    Q_OBJECT
public:
    CachePrivate(ClientImageCache* q, QSharedPointer<Node> master);
    ~CachePrivate() override;

    QPixmap get(QString path, QSize size) const;
    void requestImage(QString path) const;
    void requestExternalImage(QString url) const;

    static QString keyFor(const QString& path, const QSize& size);

    ClientImageCache* q;
    QSharedPointer<Node> master;
    mutable ArtworkStore pixmaps;
    mutable QMultiMap<QString, QSize> requestedSizes;
    mutable QMap<int, ClientSource*> fetchers;
    Qt::AspectRatioMode aspectMode = Qt::IgnoreAspectRatio;
    Qt::TransformationMode transformMode = Qt::FastTransformation;
    mutable QSet<QString> pendingExternal;

    // Redirects followed for one internet image at most.
    static const int MAX_REDIRECTS = 5;

private slots:
    void onGetExternalFinished();
    void onImageLoaded(QString id, QPixmap img);
    void sourcesChanged();
    void sourceDeleted(int sourceId);

private:
    void followRedirect(QNetworkReply* reply, const QString& id, QString target) const;
    QNetworkReply* startExternal(const QUrl& url, const QString& id, int redirects) const;

    // The internet replies in flight, aborted when the state goes.
    mutable QSet<QNetworkReply*> externalReplies;
};
