/*
 * Forms the thin public face of a room: commands become method names with parameter lists, and
 * queries read fields that RoomPrivate keeps up to date. Play, pause, next and previous pass
 * through rate limiters, while the other commands go straight to the players. Nothing here waits
 * for an answer, so a query after a command still returns the old value until a report or
 * notification comes in. The set of description functions is shared by the process and handed to
 * each room as it is made.
 */
#include "Room.h"

#include "Node.h"
#include "PlaybackInfo.h"
#include "RoomPrivate.h"
#include "SignalProxy.h"

#include <QDebug>

namespace {

// The descriptions the client shows: one per kind of item a player plays.
RoomDescriptions playbackInfos()
{
    RoomDescriptions descriptions;
    descriptions.create = [](const QVariant& report) {
        return PlaybackInfo::createPlaybackInfo(report);
    };
    descriptions.isCurrent = [](const PlaybackInfo* info, const QVariant& report) {
        return info->isCurrent(report);
    };
    descriptions.trackId = [](const PlaybackInfo* info) { return info->trackId(); };
    descriptions.object = [](PlaybackInfo* info) -> QObject* { return info; };
    return descriptions;
}

RoomDescriptions& processDescriptions()
{
    // Built on first use, so setDescriptions() can run at any time before a room is made, whatever
    // the order of static initialization.
    static RoomDescriptions descriptions = playbackInfos();
    return descriptions;
}

}

void Room::setDescriptions(const RoomDescriptions& descriptions)
{
    processDescriptions() = descriptions;
}

Room::Room()
    : QObject(nullptr)
    , d(new RoomPrivate(this, processDescriptions()))
{
    proxySignals(d, this);
}

Room::~Room()
{
    // RoomPrivate is also a child of the room. Deleting it here unsubscribes it from the players
    // while the room is still whole, and a deleted child leaves its parent's list, so it is not
    // deleted a second time.
    delete d;
}

// --- set-up

void Room::setNodes(QList<QSharedPointer<Node>> nodes)
{
    d->setNodes(nodes);
}

void Room::setNode(QSharedPointer<Node> node)
{
    // A null node leaves the room empty, since RoomPrivate::setNodes() drops nulls.
    d->setNodes(QList<QSharedPointer<Node>> {node});
}

void Room::setMaster(QSharedPointer<Node> master, ClientDb* db)
{
    d->master = master;
    d->clientDb = db;
    // Asks for a fresh report at once; in a room without players this only logs a warning.
    d->updatePlaybackState();
}

// --- commands

void Room::play()
{
    // The limiter's argument is the paused flag: false plays, true pauses. Play and pause share
    // one limiter.
    d->playLimiter.activate(false);
}

void Room::pause()
{
    d->playLimiter.activate(true);
}

void Room::setPaused(bool p)
{
    d->playLimiter.activate(p);
}

void Room::next()
{
    d->nextLimiter.activate();
}

void Room::previous()
{
    d->previousLimiter.activate();
}

void Room::playTrack(int id)
{
    // The load is sent before play() is asked for, so the player has the new track when it starts.
    d->call(QStringLiteral("loadTrack"), QVariantList {id});
    play();
}

void Room::playPlaylist(int id)
{
    d->call(QStringLiteral("loadPlaylist"), QVariantList {id});
    play();
}

void Room::playTrackList(QVariant track)
{
    d->call(QStringLiteral("loadTracklist"), QVariantList {track});
    play();
}

void Room::playAlbum(int id)
{
    d->call(QStringLiteral("loadAlbum"), QVariantList {id});
    play();
}

void Room::playAlbumWhen(int id, int pos)
{
    // Unlike playAlbum(), sends no play afterwards.
    d->call(QStringLiteral("loadAlbumToPos"), QVariantList {id, pos});
}

void Room::playAlbumWhen(int id)
{
    playAlbumWhen(id, 2);
}

void Room::playPlaylistWhen(int pid, int pos)
{
    d->call(QStringLiteral("loadPlaylistToPos"), QVariantList {pid, pos});
}

void Room::playPlaylistWhen(int pid)
{
    playPlaylistWhen(pid, 2);
}

void Room::addTrackListToQueue(QVariant trackList, int pos)
{
    d->call(QStringLiteral("addTrackListToQueue"), QVariantList {trackList, pos});
}

void Room::removeFromQueue(int index)
{
    d->call(QStringLiteral("removeFromTrackList"), QVariantList {index});
}

void Room::clearQueue()
{
    d->call(QStringLiteral("clear"));
}

void Room::selectTrackAtIndex(int index)
{
    d->call(QStringLiteral("selectTrackAtIndex"), QVariantList {index});
}

void Room::selectTrack(int id)
{
    d->call(QStringLiteral("selectTrack"), QVariantList {id});
}

void Room::moveTracksInQueue(QVariantList positions, int after)
{
    // The positions travel as one nested argument: moving 3 and 5 after 1 sends [[3, 5], 1].
    d->call(QStringLiteral("moveQTracksAfter"), QVariantList {QVariant(positions), after});
}

void Room::seekTo(int position)
{
    d->call(QStringLiteral("seekTo"), QVariantList {position});
}

void Room::setRepeat(bool on)
{
    // Turning a mode off sends nothing; cancelRepeat() does that. The bool lets a checkable
    // control's toggled signal be connected directly.
    if (on)
        d->call(QStringLiteral("setRepeat"));
}

void Room::setRepeat()
{
    setRepeat(true);
}

void Room::setRepeatOnce(bool on)
{
    if (on)
        d->call(QStringLiteral("setRepeatOnce"));
}

void Room::setRepeatOnce()
{
    setRepeatOnce(true);
}

void Room::cancelRepeat(bool on)
{
    if (on)
        d->call(QStringLiteral("cancelRepeat"));
}

void Room::cancelRepeat()
{
    cancelRepeat(true);
}

void Room::setShuffle(bool on)
{
    d->call(QStringLiteral("setShuffle"), QVariantList {on});
}

void Room::setMute(bool muted)
{
    d->call(QStringLiteral("mute"), QVariantList {muted});
}

void Room::setVolume(double volume)
{
    d->call(QStringLiteral("absoluteVolume"), QVariantList {volume});
}

void Room::setVolumePercent(int v)
{
    // Players take a fraction: 35 is sent as 0.35. The divisor must stay a double, as 35 / 100 in
    // integers would be 0.
    d->call(QStringLiteral("absoluteVolume"), QVariantList {v / 100.0});
}

// The maps carry passwords and cookies: they are sent, never logged.
void Room::setData(QVariantMap data)
{
    d->call(QStringLiteral("setData"), QVariantList {data});
}

void Room::setCookies(QVariantMap cookies)
{
    d->call(QStringLiteral("setCookies"), QVariantList {cookies});
}

void Room::playInput(NodeSharedPointer source, int inputIndex)
{
    // The source's id is what gets sent, so a null source has to be refused before it is read.
    if (!source) {
        qWarning() << "Room::playInput: no source node";
        return;
    }
    d->call(QStringLiteral("playInput"), QVariantList {source->id().toString(), inputIndex});
}

void Room::playStream(QVariantMap json)
{
    // RoomPrivate::playStream() loops over the players and would do nothing silently in an empty
    // room; the warning is given here.
    if (d->nodes.isEmpty()) {
        qWarning() << "abandoning call of:" << "playStream" << "; no valid room";
        return;
    }
    d->playStream(json);
}

// --- queries

bool Room::isPlaying() const
{
    // The state numbers are the player's own, the same ones RoomPrivate::updateState() switches
    // on.
    return d->state == 3;
}

bool Room::isPaused() const
{
    return d->state == 2;
}

bool Room::isBuffering() const
{
    return d->state == 4;
}

double Room::currentTrackElapsed() const
{
    return d->elapsedTime;
}

double Room::volume() const
{
    return d->currentVolume;
}

int Room::volumePercent() const
{
    // Truncates, whereas volumePercentChanged() carries the rounded value: a volume of 0.456 reads
    // as 45 here and is announced as 46.
    return RoomPrivate::percent(d->currentVolume, false);
}

bool Room::isMuted() const
{
    return d->muted;
}

bool Room::hasNext() const
{
    return d->canNext;
}

bool Room::hasPrevious() const
{
    return d->canPrevious;
}

bool Room::canSeek() const
{
    return d->canSeek;
}

bool Room::isShuffling() const
{
    return d->shuffle;
}

bool Room::isRepeating() const
{
    // One field holds both modes, so at most one of isRepeating() and isRepeatingOnce() is true.
    return d->repeat == 1;
}

bool Room::isRepeatingOnce() const
{
    return d->repeat == 2;
}

int Room::queueCount() const
{
    return d->queueCount;
}

TrackId Room::currentTrack() const
{
    return d->info ? d->descriptions.trackId(d->info) : TrackId();
}

PlaybackInfo* Room::currentPlayback() const
{
    return d->info;
}

bool Room::isPlayingInput() const
{
    // Compares the run-time class name as text, so renaming LineInInfo means changing this string
    // too; the compiler won't notice.
    return d->info
           && QLatin1String(d->descriptions.object(d->info)->metaObject()->className())
                  == QLatin1String("LineInInfo");
}

bool Room::isFixedLevelOutput() const
{
    if (d->nodes.isEmpty())
        return false;
    // Only the first player is asked, even in a room of several.
    return d->nodes.first()->infoData(QStringLiteral("fixedLevelOutput")).toBool();
}

QString Room::name() const
{
    QStringList names;
    for (const QSharedPointer<Node>& node : qAsConst(d->nodes))
        names << node->name();
    return names.join(QLatin1Char(','));
}

QSharedPointer<Node> Room::node() const
{
    // value() gives a null pointer for an empty room, where first() would fail.
    return d->nodes.value(0);
}

TrackListModel* Room::queue()
{
    // askForQueue() takes the first player without checking, so the room must not be empty. The
    // model is returned at once and still holds the previous tracks until the answer arrives.
    if (!d->nodes.isEmpty())
        d->askForQueue();
    return &d->queueModel;
}
