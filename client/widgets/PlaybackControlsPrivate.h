#pragma once

#include "PlaybackControls.h"
#include "SignalRateLimiter.h"
#include "Ui_PlaybackControls.h"

#include <QObject>
#include <QVariant>

class PlaybackControls::PlaybackControlsPrivate : public QObject
{
    Q_OBJECT
public:
    explicit PlaybackControlsPrivate(PlaybackControls* owner);

    void setRoom(Room* room);
    void updateVolumeIcon();

    PlaybackControls* q;
    // True while the room's player sends its audio to a digital output,
    // whose level is not ours to set.
    bool digitalOutput = false;
    Room* room = nullptr;
    SignalRateLimiter volumeLimiter;
    Ui_PlaybackControls ui;
    bool actionsBound = false;

private slots:
    void updateUi();
    void onRoomVolumeChanged(int volPercent);
    void onSetVolume(int v);
    void onSliderMoved(int v);
    // The first player's answer to "isDigitalOutEnabled"; nodeId is the id
    // of the player that was asked.
    void gotAudioOutputStatus(QVariant nodeId, QVariant v);

private:
    void bindActions();
};
