/*
 * Describes a we7 track from information the controller delivers by signal. The constructor asks
 * for it, gotWe7TrackInfo stores the matching answer, and the getters read that map.
 */
#include "We7PlaybackInfo.h"

#include "VariantPath.h"
#include "services/We7Controller.h"

We7PlaybackInfo::We7PlaybackInfo(const TrackId& id)
    : PlaybackInfo(id)
{
    We7Controller* we7 = We7Controller::instance();
    // Connected before asking, so that even an immediate answer is caught.
    connect(we7, &We7Controller::trackInformation, this, &We7PlaybackInfo::gotWe7TrackInfo);
    we7->getTrackInformation(id.id());
}

void We7PlaybackInfo::gotWe7TrackInfo(QString id, QVariantMap info)
{
    // The controller's signal also carries answers for other tracks.
    if (id != trackId().id())
        return;
    m_info = info;
    emit changed();
}

QString We7PlaybackInfo::title() const
{
    return m_info.value(QStringLiteral("trackTitle")).toString();
}

QString We7PlaybackInfo::subtitle() const
{
    return m_info.value(QStringLiteral("artistName")).toString();
}

QString We7PlaybackInfo::supertitle() const
{
    return m_info.value(QStringLiteral("albumTitle")).toString();
}

double We7PlaybackInfo::durationSec() const
{
    // -1 means the length isn't known.
    return m_info.value(QStringLiteral("duration"), -1).toDouble();
}

QString We7PlaybackInfo::artworkId() const
{
    return getData(QStringLiteral("images/64"), m_info).toString();
}
