/*
 * Declares the playback description of a TuneIn station, whose texts and artwork come from one
 * shared response.
 */
#pragma once

#include "PlaybackInfo.h"

#include <QSharedPointer>

class RadioTimeResponse;

// A TuneIn station, described by the TuneIn client's station description.
class TuneInPlaybackInfo : public PlaybackInfo
{
    Q_OBJECT
public:
    explicit TuneInPlaybackInfo(const TrackId& id);
    ~TuneInPlaybackInfo() override;

    QString title() const override;
    QString subtitle() const override;
    QString supertitle() const override;
    QString artworkId() const override;
    bool showBuffering() const override { return true; }

private slots:
    void onResponseFinished();

private:
    QString bodyText(const QString& key) const;

    // Set once in the constructor and possibly null; the getters answer with defaults until it is
    // complete.
    QSharedPointer<RadioTimeResponse> m_response;
};
