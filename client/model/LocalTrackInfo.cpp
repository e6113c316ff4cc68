#include "LocalTrackInfo.h"

#include "ClientDb.h"

LocalTrackInfo::LocalTrackInfo(const TrackId& id)
    : PlaybackInfo(id)
{
    if (ClientDb* db = ClientDb::instance())
        connect(db, &ClientDb::trackChanged, this, &LocalTrackInfo::onDbTrackChanged);
    refresh();
}

void LocalTrackInfo::refresh()
{
    ClientDb* db = ClientDb::instance();
    if (!db)
        return;
    const QVariantMap info = db->getTrackInfo2(0, trackId().toInternal()).toMap();
    if (info.isEmpty())
        return;
    m_duration = info.value(QStringLiteral("duration")).toDouble();
    m_title = info.value(QStringLiteral("title")).toString();
    m_subtitle = info.value(QStringLiteral("album-title")).toString();
    m_supertitle = info.value(QStringLiteral("artist-name")).toString();
    m_artworkId = info.value(QStringLiteral("image")).toString();
    emit changed();
}

void LocalTrackInfo::onDbTrackChanged(int id)
{
    if (id == trackId().toInternal())
        refresh();
}
