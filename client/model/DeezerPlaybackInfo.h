/*
 * Declares playback info whose texts are all looked up in one stored map, which a slot replaces
 * when the answer for this track arrives.
 */
#pragma once

#include "PlaybackInfo.h"

#include <QVariantMap>

// A Deezer track, described by the Deezer client's track information.
class DeezerPlaybackInfo : public PlaybackInfo
{
    Q_OBJECT
public:
    explicit DeezerPlaybackInfo(const TrackId& id);

    QString title() const override;
    QString subtitle() const override;
    QString supertitle() const override;
    double durationSec() const override;
    QString artworkId() const override;
    QString albumId() const override;
    bool canShuffle() const override { return true; }
    bool canRepeat() const override { return true; }
    bool showBuffering() const override { return true; }

private slots:
    void gotDeezerTrackInfo(QString id, QVariantMap info);

private:
    // Empty until the first matching answer; the getters then return empty texts.
    QVariantMap m_info;
};
