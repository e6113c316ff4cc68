#pragma once

#include "TrackId.h"

#include <QObject>
#include <QPixmap>
#include <QString>
#include <QVariant>

// What a room is playing, as the now-playing display shows it: three text
// lines, the length, the artwork and which controls make sense. One
// subclass per kind of item; each fills in as its sources answer and emits
// changed() whenever more becomes known. Made without a parent; whoever
// makes one owns it.
class PlaybackInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title)
public:
    ~PlaybackInfo() override;

    // A description for a "playbackInfo" report, or for a track id.
    static PlaybackInfo* createPlaybackInfo(QVariant report);
    static PlaybackInfo* createForTrack(const TrackId& id);

    TrackId trackId() const { return m_trackId; }

    virtual QString title() const = 0;
    virtual QString subtitle() const;
    virtual QString supertitle() const;
    virtual double durationSec() const;
    virtual QString artworkId() const;
    virtual QString albumId() const;
    virtual QPixmap artwork() const;
    virtual bool canShuffle() const;
    virtual bool canRepeat() const;
    virtual bool showBuffering() const;
    virtual bool isCurrent(QVariant report) const;
    virtual bool showElapsedTime() const;

    // The size at which descriptions ask the artwork cache for pictures.
    static const int ARTWORK_SIZE = 73;

signals:
    void changed();

protected:
    explicit PlaybackInfo(const TrackId& trackId);
    // The artwork cache's picture of id at the artwork size, scaled with
    // the aspect kept.
    static QPixmap cachedArtwork(const QString& id);

private slots:
    void onImageLoaded(QString id);

private:
    TrackId m_trackId;
};

// The track id a "playbackInfo" report names (a legacy stream row mapped
// to its TuneIn id).
TrackId trackIdFromInfo(QVariantMap report);
