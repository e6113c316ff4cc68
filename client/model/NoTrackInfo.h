#pragma once

#include "PlaybackInfo.h"

// Nothing playing.
class NoTrackInfo : public PlaybackInfo
{
    Q_OBJECT
public:
    NoTrackInfo();

    QString title() const override;
    QString supertitle() const override;
    QPixmap artwork() const override;
    bool showElapsedTime() const override;

    static const QString DEFAULT_ARTWORK;
};
