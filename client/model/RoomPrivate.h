#pragma once

#include "ClientDb.h"
#include "Room.h"
#include "SignalRateLimiter.h"
#include "TrackListModel.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWeakPointer>

class Room::RoomPrivate : public QObject
{
    Q_OBJECT
public:
    RoomPrivate(Room* owner, const RoomDescriptions& descriptions);
    ~RoomPrivate() override;

    void call(const QString& method, const QVariantList& params = QVariantList());
    void setNodes(const QList<QSharedPointer<Node>>& newNodes);
    void updatePlaybackState();
    // Asks the first player for its queue, for the queue model.
    void askForQueue();
    void updateState(int s);
    // The volume in percent, truncated or rounded (a half up), held to
    // the range of int.
    static int percent(double volume, bool rounded);
    void playStream(const QVariantMap& json);

    // Fed by the limiters. Not slots: a player's notification may reach the
    // room's notification slots only, never send commands to every player.
    void setPaused(bool p);
    void next(int n);
    void previous(int n);

    // Reads a "playbackInfo" report into the room's state.
    Q_INVOKABLE void gotPlaybackInfo(QVariant value);

    Room* room;
    QPointer<ClientDb> clientDb;
    double elapsedTime = 0.0;
    QList<QSharedPointer<Node>> nodes;
    int state = -1;
    QSharedPointer<Node> master;
    double currentVolume = 0.0;
    bool muted = false;
    bool canNext = false;
    bool canPrevious = false;
    bool canSeek = false;
    bool shuffle = false;
    int repeat = 0;
    int queueCount = 0;
    SignalRateLimiter playLimiter;
    SignalRateLimiter previousLimiter;
    SignalRateLimiter nextLimiter;
    PlaybackInfo* info = nullptr;
    const RoomDescriptions descriptions;
    TrackListModel queueModel;

public slots:
    // The notifications the room handles.
    void queueStateChanged();
    void elapsed(double aTime);
    void volumeChanged(double aVolume);
    void playbackStateChanged();

signals:
    void playing();
    void paused();
    void buffering();
    void error();

private:
    struct PendingStream
    {
        QWeakPointer<Node> target;
        QString uuid;
        QTimer* timer = nullptr;
    };

    // The answer to "playbackInfo": dropped when the room was retargeted
    // after asking, as it describes the old room.
    Q_INVOKABLE void onPlaybackInfo(QVariant request, QVariant value);
    // The answer to "currentTrackList": it fills the queue model only when
    // it answers the latest request and the player asked is still the
    // first. Each player answers on its own connection, so an older
    // answer, from the player that was first before, may come after the
    // newer one and would show the old queue.
    Q_INVOKABLE void onTrackList(QVariant request, QVariant value);
    // The master's answer to "addStreamed" for one old player.
    Q_INVOKABLE void onStreamAdded(QVariant request, QVariant value);
    void streamTimedOut(int request);
    // Installs the nothing-playing description (none when replace is false).
    void resetDescription(bool replace = true);
    // Keeps the description while the report names its item, else makes a
    // new one from the report.
    void updateDescription(const QVariantMap& report);

    // Counts retargetings; a report request carries the count it was made at.
    int generation = 0;
    // Counts queue requests; a new first player supersedes every one made
    // before.
    int queueRequest = 0;
    int nextStreamRequest = 0;
    QHash<int, PendingStream> pendingStreams;
};
