#pragma once

#include "PlaybackInfo.h"

// A track of the music library, read from the client's replica and read
// again whenever its row changes.
class LocalTrackInfo : public PlaybackInfo
{
    Q_OBJECT
public:
    explicit LocalTrackInfo(const TrackId& id);

    QString title() const override { return m_title; }
    QString subtitle() const override { return m_subtitle; }
    QString supertitle() const override { return m_supertitle; }
    double durationSec() const override { return m_duration; }
    QString artworkId() const override { return m_artworkId; }
    bool canShuffle() const override { return true; }
    bool canRepeat() const override { return true; }

private slots:
    void onDbTrackChanged(int id);

private:
    void refresh();

    double m_duration = -1;
    QString m_title;
    QString m_subtitle;
    QString m_supertitle;
    QString m_artworkId;
};
