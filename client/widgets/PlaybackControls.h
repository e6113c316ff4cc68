#pragma once

#include <QWidget>

class Room;

// The transport strip at the top of the main window: previous, play/pause,
// next, mute with a loudspeaker that shows the volume range, and the volume
// slider. The buttons follow the client's actions "previousTrack", "play",
// "nextTrack" and "mute"; only the volume goes from here to the room.
class PlaybackControls : public QWidget
{
    Q_OBJECT
public:
    class PlaybackControlsPrivate;

    explicit PlaybackControls(QWidget* parent);

public slots:
    // Binds the strip to the room (not owned), and asks its first player
    // again whether it plays to a digital output. Null keeps what is shown.
    void setRoom(Room* room);

private:
    PlaybackControlsPrivate* d;
};
