/*
 * Fills a track's display texts from the map that the shared DeezerController delivers by signal.
 * The constructor connects first and asks second; the slot stores the answer and emits changed(),
 * and the getters look into the stored map on each call.
 */
#include "DeezerPlaybackInfo.h"

#include "VariantPath.h"
#include "services/DeezerController.h"

DeezerPlaybackInfo::DeezerPlaybackInfo(const TrackId& id)
    : PlaybackInfo(id)
{
    DeezerController* deezer = DeezerController::instance();
    connect(deezer, &DeezerController::trackInformation, this,
            &DeezerPlaybackInfo::gotDeezerTrackInfo);
    deezer->getTrackInformation(id.id());
}

void DeezerPlaybackInfo::gotDeezerTrackInfo(QString id, QVariantMap info)
{
    // The controller is shared, so answers for other tracks arrive here as well.
    if (id != trackId().id())
        return;
    m_info = info;
    emit changed();
}

QString DeezerPlaybackInfo::title() const
{
    return m_info.value(QStringLiteral("title")).toString();
}

QString DeezerPlaybackInfo::subtitle() const
{
    return getData(QStringLiteral("artist/name"), m_info).toString();
}

QString DeezerPlaybackInfo::supertitle() const
{
    return getData(QStringLiteral("album/title"), m_info).toString();
}

double DeezerPlaybackInfo::durationSec() const
{
    // -1 when the map has no duration, as before the answer is in.
    return m_info.value(QStringLiteral("duration"), -1).toDouble();
}

QString DeezerPlaybackInfo::artworkId() const
{
    return getData(QStringLiteral("album/cover"), m_info).toString();
}

QString DeezerPlaybackInfo::albumId() const
{
    return getData(QStringLiteral("album/id"), m_info).toString();
}
