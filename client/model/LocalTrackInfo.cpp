/*
 * Copies a library track's texts and duration from the client database into members, at
 * construction and again on each trackChanged signal for the same id. Without a database, or on an
 * empty answer, refresh() leaves the members as they were and emits nothing.
 */
#include "LocalTrackInfo.h"

#include "ClientDb.h"
#include "DeviceText.h"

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
    // The replica holds what the master's database held.
    m_title = DeviceText::name(info.value(QStringLiteral("title")).toString());
    m_subtitle = DeviceText::name(info.value(QStringLiteral("album-title")).toString());
    m_supertitle = DeviceText::name(info.value(QStringLiteral("artist-name")).toString());
    m_artworkId = info.value(QStringLiteral("image")).toString();
    emit changed();
}

void LocalTrackInfo::onDbTrackChanged(int id)
{
    // The signal carries the id of whichever track changed, so others are filtered out.
    if (id == trackId().toInternal())
        refresh();
}
