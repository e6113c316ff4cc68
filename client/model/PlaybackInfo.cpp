/*
 * Turns a player's report or a track id into the matching kind of description and supplies the
 * defaults its subclasses override. A report is first checked for being empty or an input;
 * otherwise its track id is worked out, with legacy stream numbers looked up in the client
 * database, and the id's protocol picks the subclass. Each description listens to the shared image
 * cache and announces a change when its own artwork arrives.
 */
#include "PlaybackInfo.h"

#include "ClientDb.h"
#include "ClientImageCache.h"
#include "DLNAPlaybackInfo.h"
#include "DeezerPlaybackInfo.h"
#include "LineInInfo.h"
#include "LogQuote.h"
#include "LocalTrackInfo.h"
#include "NoTrackInfo.h"
#include "TuneInPlaybackInfo.h"
#include "We7PlaybackInfo.h"

#include <QDebug>

TrackId trackIdFromInfo(QVariantMap report)
{
    const TrackId id(report.value(QStringLiteral("track")).toString());
    // Only a streamed report with an internal id needs mapping: its number then names a stream
    // row, not a library track.
    if (!report.value(QStringLiteral("is-streamed")).toBool() || !id.isInternal())
        return id;
    ClientDb* db = ClientDb::instance();
    if (!db) {
        qWarning() << "no client DB available, can't map legacy stream ID";
        return TrackId();
    }
    const QVariantMap row = db->getStreamInfo(id.toInternal()).toMap();
    // A row of type "RadioTimeTransient" with uuid "s123" gives the id "TuneIn:s123", which
    // createForTrack() then handles like any TuneIn track.
    if (row.value(QStringLiteral("type")).toString().startsWith(QLatin1String("RadioTime")))
        return TrackId(QStringLiteral("TuneIn:") + row.value(QStringLiteral("uuid")).toString());
    // The row is the master's: its title and data may be megabytes long.
    qWarning() << "unsupported legcay stream data:" << id.toInternal()
               << LogQuote::bounded(row.value(QStringLiteral("type")).toString(), 80);
    return TrackId();
}

PlaybackInfo::PlaybackInfo(const TrackId& trackId)
    : m_trackId(trackId)
{
    connect(ClientImageCache::instance(), &ClientImageCache::imageLoaded, this,
            &PlaybackInfo::onImageLoaded);
}

PlaybackInfo::~PlaybackInfo() = default;

PlaybackInfo* PlaybackInfo::createPlaybackInfo(QVariant report)
{
    const QVariantMap map = report.toMap();
    if (map.isEmpty())
        return new NoTrackInfo;
    // Asked before the track id, so an input report never reaches the stream mapping.
    if (map.value(QStringLiteral("is-input")).toBool())
        return new LineInInfo(map);
    return createForTrack(trackIdFromInfo(map));
}

PlaybackInfo* PlaybackInfo::createForTrack(const TrackId& id)
{
    // Invalid ids and unknown protocols give a "nothing playing" object instead of null, so
    // callers always get a description they can show.
    if (!id.isValid())
        return new NoTrackInfo;
    if (id.isInternal())
        return new LocalTrackInfo(id);
    const QString protocol = id.protocol();
    if (protocol == QLatin1String("TuneIn"))
        return new TuneInPlaybackInfo(id);
    if (protocol == QLatin1String("we7"))
        return new We7PlaybackInfo(id);
    if (protocol == QLatin1String("deezer"))
        return new DeezerPlaybackInfo(id);
    if (protocol == QLatin1String("DLNA"))
        return new DLNAPlaybackInfo(id);
    qWarning() << "unrecognized track protocol:" << id;
    return new NoTrackInfo;
}

QString PlaybackInfo::subtitle() const
{
    return QString(QLatin1String(""));
}

QString PlaybackInfo::supertitle() const
{
    return QString(QLatin1String(""));
}

double PlaybackInfo::durationSec() const
{
    return -1;
}

QString PlaybackInfo::artworkId() const
{
    return QString();
}

QString PlaybackInfo::albumId() const
{
    return QString();
}

QPixmap PlaybackInfo::cachedArtwork(const QString& id)
{
    ClientImageCache* cache = ClientImageCache::instance();
    // The mode belongs to the shared cache, so it is set before each request instead of relying on
    // what was set last.
    cache->setResizeMode(Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return cache->recieveImage(id, QSize(ARTWORK_SIZE, ARTWORK_SIZE));
}

QPixmap PlaybackInfo::artwork() const
{
    return cachedArtwork(artworkId());
}

bool PlaybackInfo::canShuffle() const
{
    return false;
}

bool PlaybackInfo::canRepeat() const
{
    return false;
}

bool PlaybackInfo::showBuffering() const
{
    return false;
}

bool PlaybackInfo::isCurrent(QVariant report) const
{
    const QVariantMap map = report.toMap();
    // An input never counts as the same track, so a track's description is replaced when the
    // player switches to an input.
    if (map.value(QStringLiteral("is-input")).toBool())
        return false;
    return trackIdFromInfo(map) == m_trackId;
}

bool PlaybackInfo::showElapsedTime() const
{
    return true;
}

void PlaybackInfo::onImageLoaded(QString id)
{
    // The cache is shared, so pictures loaded for other descriptions are filtered out here.
    if (id == artworkId())
        emit changed();
}
