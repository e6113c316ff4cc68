#pragma once

#include "RoomDescriptions.h"
#include "TrackId.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class ClientDb;
class Node;
class PlaybackInfo;
class TrackListModel;

typedef QSharedPointer<Node> NodeSharedPointer;

// The room the user controls: one or more players that play together. Every
// playback command goes to each player of the room; the room's playback
// state comes from the first player's "playbackInfo" reports and from the
// notifications of all its players.
class Room : public QObject
{
    Q_OBJECT
public:
    class RoomPrivate;

    Room();
    ~Room() override;

    void setNodes(QList<QSharedPointer<Node>> nodes);
    void setNode(QSharedPointer<Node> node);
    void setMaster(QSharedPointer<Node> master, ClientDb* db);
    // The playback descriptions of every room made from now on.
    static void setDescriptions(const RoomDescriptions& descriptions);

    void removeFromQueue(int index);
    void clearQueue();
    void selectTrackAtIndex(int index);
    void selectTrack(int id);
    void moveTracksInQueue(QVariantList positions, int after);
    void seekTo(int position);
    void setVolume(double volume);
    void setData(QVariantMap data);
    void setCookies(QVariantMap cookies);

    bool isPlaying() const;
    bool isPaused() const;
    bool isBuffering() const;
    double currentTrackElapsed() const;
    double volume() const;
    int volumePercent() const;
    bool isMuted() const;
    bool hasNext() const;
    bool hasPrevious() const;
    bool canSeek() const;
    bool isShuffling() const;
    bool isRepeating() const;
    bool isRepeatingOnce() const;
    int queueCount() const;
    TrackId currentTrack() const;
    // Owned by the room and replaced when the track changes: not to be held
    // past trackWillChange().
    PlaybackInfo* currentPlayback() const;
    bool isPlayingInput() const;
    bool isFixedLevelOutput() const;
    QString name() const;
    QSharedPointer<Node> node() const;
    // Asks the first player for its queue; the model fills when it answers,
    // from the answer to the latest request of the current first player.
    TrackListModel* queue();

public slots:
    void play();
    void pause();
    void setPaused(bool p);
    void next();
    void previous();
    void playTrack(int id);
    void playPlaylist(int id);
    void playTrackList(QVariant track);
    void playAlbum(int id);
    void playAlbumWhen(int id, int pos);
    void playAlbumWhen(int id);
    void playPlaylistWhen(int pid, int pos);
    void playPlaylistWhen(int pid);
    void addTrackListToQueue(QVariant trackList, int pos);
    void setRepeat(bool on);
    void setRepeat();
    void setRepeatOnce(bool on);
    void setRepeatOnce();
    void cancelRepeat(bool on);
    void cancelRepeat();
    void setShuffle(bool on);
    void setMute(bool muted);
    void setVolumePercent(int v);
    void playInput(NodeSharedPointer source, int inputIndex);
    void playStream(QVariantMap json);

signals:
    void playing();
    void paused();
    void buffering();
    void error();
    void trackWillChange();
    void trackChanged(TrackId trackId);
    void volumeChanged(double volume);
    void volumePercentChanged(int volPercent);
    void playbackChanged();
    void nodeChanged();
    void infoChanged();
    void queueChanged();

private:
    RoomPrivate* d;
};
