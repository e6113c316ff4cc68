/*
 * Supplies the fixed texts, default artwork and empty track id shown while there is no track to
 * describe.
 */
#include "NoTrackInfo.h"

#include <QCoreApplication>

const QString NoTrackInfo::DEFAULT_ARTWORK = QStringLiteral(":/icons/default-artwork-wpn");

NoTrackInfo::NoTrackInfo()
    : PlaybackInfo(TrackId())
{
}

QString NoTrackInfo::title() const
{
    // Translated under the base class's context, not this class's own.
    return QCoreApplication::translate("PlaybackInfo", "Nothing playing");
}

QString NoTrackInfo::supertitle() const
{
    return QCoreApplication::translate("PlaybackInfo", "Orvane");
}

QPixmap NoTrackInfo::artwork() const
{
    return cachedArtwork(DEFAULT_ARTWORK);
}

bool NoTrackInfo::showElapsedTime() const
{
    return false;
}
