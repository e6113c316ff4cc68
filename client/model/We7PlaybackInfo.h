/*
 * Declares the playback description of a we7 track, filled in when the controller answers.
 */
#pragma once

#include "PlaybackInfo.h"

#include <QVariantMap>

// A we7 track, described by the we7 client's track information.
class We7PlaybackInfo : public PlaybackInfo
{
    Q_OBJECT
public:
    explicit We7PlaybackInfo(const TrackId& id);

    QString title() const override;
    QString subtitle() const override;
    QString supertitle() const override;
    double durationSec() const override;
    QString artworkId() const override;
    bool canRepeat() const override { return true; }
    bool showBuffering() const override { return true; }

private slots:
    void gotWe7TrackInfo(QString id, QVariantMap info);

private:
    // Empty until the answer for this track arrives; until then the texts are empty and the
    // duration is -1.
    QVariantMap m_info;
};
