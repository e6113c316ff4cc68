/*
 * Sends a room's commands to its players and turns their reports into the state that Room's
 * queries return. A "playbackInfo" request goes to the first player, and its answer sets the
 * fields, emits the signals and replaces the playback description if the track has changed.
 * Requests carry a number, and an answer whose number is out of date is dropped, so a player that
 * has left the room can't overwrite its state. Old players that can't read a stream map get their
 * stream through a detour: the master registers it and returns an id. Retargeting the room resets
 * its state and subscribes to the new players.
 */
#include "RoomPrivate.h"

#include "Node.h"
#include "Settings.h"

#include <QDebug>

#include <cmath>
#include <limits>

namespace {

// The last player software that cannot read a stream map itself: a TuneIn
// stream must be registered with the master first and loaded by id.
const int LAST_STREAM_BY_ID_REVISION = 17358;

}

Room::RoomPrivate::RoomPrivate(Room* owner, const RoomDescriptions& someDescriptions)
    : QObject(owner)
    , room(owner)
    , descriptions(someDescriptions)
{
    playLimiter.setObjectName(QStringLiteral("play limiter"));
    previousLimiter.setObjectName(QStringLiteral("previous limiter"));
    nextLimiter.setObjectName(QStringLiteral("next limiter"));
    // The limiters sit between Room's commands and the sending. Play and pause arrive here as a
    // flag, next and previous as a number of steps that goes out as one "nextN" or "previousN"
    // call.
    connect(&playLimiter, QOverload<bool>::of(&SignalRateLimiter::fired), this,
            &RoomPrivate::setPaused);
    connect(&previousLimiter, QOverload<int>::of(&SignalRateLimiter::firedN), this,
            &RoomPrivate::previous);
    connect(&nextLimiter, QOverload<int>::of(&SignalRateLimiter::firedN), this,
            &RoomPrivate::next);
    resetDescription();
}

Room::RoomPrivate::~RoomPrivate()
{
    // No notification may reach the room once it is gone.
    for (const QSharedPointer<Node>& node : qAsConst(nodes))
        node->removeSubscriber(this);
    // Deletes the description without making a new one.
    resetDescription(false);
}

// --- sending

void Room::RoomPrivate::call(const QString& method, const QVariantList& params)
{
    // Without players the command is dropped, not kept for players set later.
    if (nodes.isEmpty()) {
        qWarning() << "abandoning call of:" << method << "; no valid room";
        return;
    }
    for (const QSharedPointer<Node>& node : qAsConst(nodes))
        node->call(method, params);
}

// "pause" and "play" go to every player at once; their answers are not
// waited for, so a silent player never holds up the others or the client.
void Room::RoomPrivate::setPaused(bool p)
{
    call(p ? QStringLiteral("pause") : QStringLiteral("play"));
}

void Room::RoomPrivate::next(int n)
{
    call(QStringLiteral("nextN"), QVariantList {n});
}

void Room::RoomPrivate::previous(int n)
{
    call(QStringLiteral("previousN"), QVariantList {n});
}

// --- streams

void Room::RoomPrivate::playStream(const QVariantMap& json)
{
    for (const QSharedPointer<Node>& node : qAsConst(nodes)) {
        const bool tuneIn = json.value(QStringLiteral("type")).toString() == QLatin1String("TuneIn");
        // With revision 17358 a TuneIn map goes by id, and with 17359 it is sent whole. Other
        // stream types are sent whole whatever the revision.
        if (node->softwareRevision() > LAST_STREAM_BY_ID_REVISION || !tuneIn) {
            node->call(QStringLiteral("loadStreamFromJSON"), QVariantList {json});
            continue;
        }
        const QString uuid = json.value(QStringLiteral("uuid")).toString();
        // A stream the client database already knows needs no registration. Ids start at 1, so the
        // -1 used without a database counts as unknown.
        const int known = clientDb ? clientDb->findStreamed(QStringLiteral("RadioTimeTransient"),
                                                            uuid, 0)
                                   : -1;
        if (known >= 1) {
            node->call(QStringLiteral("loadStream"), QVariantList {known});
            continue;
        }
        if (!master) {
            // An old player may not read the stream map itself.
            qWarning() << "Room::playStream: no master to register the stream with; skipping"
                       << node->name();
            continue;
        }
        QVariantMap copy = json;
        copy.insert(QStringLiteral("streamType"), QStringLiteral("RadioTimeTransient"));
        // Each old player gets its own request, timer and entry, so one that fails or times out
        // doesn't affect the others.
        const int request = ++nextStreamRequest;
        PendingStream pending;
        // Held weakly: waiting for the master doesn't keep a player alive.
        pending.target = node;
        pending.uuid = uuid;
        pending.timer = new QTimer(this);
        pending.timer->setSingleShot(true);
        pending.timer->setInterval(
            Settings::getValue<int>(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT));
        connect(pending.timer, &QTimer::timeout, this, [this, request] { streamTimedOut(request); });
        pending.timer->start();
        // The entry has to be in place before the call, because onStreamAdded() ignores a request
        // it can't find.
        pendingStreams.insert(request, pending);
        master->callWithCallback(QStringLiteral("addStreamed"), QVariantList {0, copy}, this,
                                 "onStreamAdded", request);
    }
}

void Room::RoomPrivate::onStreamAdded(QVariant request, QVariant value)
{
    // Taking the entry out settles a request, so whichever of answer and timeout comes second
    // finds nothing and does nothing.
    if (!pendingStreams.contains(request.toInt()))
        return; // timed out: that player was skipped
    const PendingStream pending = pendingStreams.take(request.toInt());
    // Deleted at once, so the timeout can't fire for a request that has been answered.
    delete pending.timer;
    bool ok = false;
    const int id = value.toInt(&ok);
    const QSharedPointer<Node> target = pending.target.toStrongRef();
    // An answer that isn't a number, or is below 1, is no usable id, and the player is skipped.
    if (!ok || id < 1) {
        qWarning() << "Room::playStream: the master gave no stream id for" << pending.uuid
                   << "; skipping" << (target ? target->name() : QString());
        return;
    }
    qDebug() << "created global stream:" << id << "for" << pending.uuid;
    if (target)
        target->call(QStringLiteral("loadStream"), QVariantList {id});
}

void Room::RoomPrivate::streamTimedOut(int request)
{
    if (!pendingStreams.contains(request))
        return;
    const PendingStream pending = pendingStreams.take(request);
    // This runs inside the timer's own timeout signal, so the timer may only be deleted once
    // control is back in the event loop.
    pending.timer->deleteLater();
    const QSharedPointer<Node> target = pending.target.toStrongRef();
    qWarning() << "Room::playStream: the master gave no stream id in time for" << pending.uuid
               << "; skipping" << (target ? target->name() : QString());
}

// --- retargeting

void Room::RoomPrivate::setNodes(const QList<QSharedPointer<Node>>& newNodes)
{
    // Keeps the old first player alive until the comparison below.
    const QSharedPointer<Node> oldFirst = nodes.value(0);
    // Goes from the end so that removing an entry doesn't shift those still to be visited.
    for (int i = nodes.size() - 1; i >= 0; --i) {
        nodes.at(i)->removeSubscriber(this);
        nodes.removeAt(i);
    }
    for (const QSharedPointer<Node>& node : newNodes) {
        // Nulls are left out here, which is why the loops over nodes use each pointer unchecked.
        if (node)
            nodes.append(node);
    }
    // Makes answers to earlier "playbackInfo" requests stale, even when the first player stays the
    // same.
    ++generation;
    // A pending queue answer stays welcome while the first player is the same: going from A and B
    // to A alone keeps it, going to B alone drops it.
    if (nodes.value(0) != oldFirst)
        ++queueRequest;

    repeat = 0;
    elapsedTime = 0.0;
    canNext = false;
    canPrevious = false;
    canSeek = false;
    shuffle = false;
    resetDescription();

    if (!nodes.isEmpty()) {
        updatePlaybackState();
        for (const QSharedPointer<Node>& node : qAsConst(nodes))
            node->addSubscriber(this);
    }
    emit room->nodeChanged();
}

// --- reports

void Room::RoomPrivate::updatePlaybackState()
{
    if (nodes.isEmpty()) {
        qWarning() << "Room::updatePlaybackState: no node";
        return;
    }
    nodes.first()->callWithCallback(QStringLiteral("playbackInfo"), QVariantList(), this,
                                    "onPlaybackInfo", generation);
}

void Room::RoomPrivate::onPlaybackInfo(QVariant request, QVariant value)
{
    // The number sent with the request comes back with the answer; a mismatch means the room was
    // retargeted in between.
    if (request.toInt() != generation)
        return;
    gotPlaybackInfo(value);
}

void Room::RoomPrivate::gotPlaybackInfo(QVariant value)
{
    const QVariantMap map = value.toMap();
    // Stored before volumeChanged() emits, so a listener that reads isMuted() then gets the new
    // value. Listeners that need the whole report in place should wait for playbackChanged(),
    // which comes last.
    muted = map.value(QStringLiteral("muted")).toBool();
    volumeChanged(map.value(QStringLiteral("volume")).toDouble());
    updateState(map.value(QStringLiteral("state")).toInt());
    canNext = map.value(QStringLiteral("can-next")).toBool();
    canPrevious = map.value(QStringLiteral("can-previous")).toBool();
    shuffle = map.value(QStringLiteral("shuffle")).toBool();
    repeat = map.value(QStringLiteral("repeat")).toInt();
    queueCount = map.value(QStringLiteral("queue-count")).toInt();
    canSeek = map.value(QStringLiteral("can-seek")).toBool();
    // A report without a time leaves the last known position, whereas other missing fields read as
    // false or 0.
    if (map.contains(QStringLiteral("time")))
        elapsedTime = map.value(QStringLiteral("time")).toDouble();
    updateDescription(map);
    emit room->playbackChanged();
}

void Room::RoomPrivate::updateState(int s)
{
    // The new state is stored before a signal goes out, so isPlaying() agrees inside a slot. A
    // report repeating state 3 is silent; going from 3 to 2 emits paused().
    const int previousState = state;
    state = s;
    if (s == previousState)
        return;
    // These signals are emitted on this object itself, unlike volume, track and queue changes,
    // which are emitted on the room directly.
    switch (s) {
    case 2:
        emit paused();
        break;
    case 3:
        emit playing();
        break;
    case 4:
        emit buffering();
        break;
    case 5:
        emit error();
        break;
    default:
        break;
    }
}

// --- the queue

void Room::RoomPrivate::askForQueue()
{
    // Each request takes a new number, and only the latest counts: with 4 and 5 both under way,
    // the answer to 4 is dropped even if it comes last. Needs at least one player.
    nodes.first()->callWithCallback(QStringLiteral("currentTrackList"), QVariantList(), this,
                                    "onTrackList", ++queueRequest);
}

void Room::RoomPrivate::onTrackList(QVariant request, QVariant value)
{
    if (request.toInt() != queueRequest)
        return;
    queueModel.gotTracks(value);
}

// --- notifications

void Room::RoomPrivate::queueStateChanged()
{
    emit room->queueChanged();
}

void Room::RoomPrivate::elapsed(double aTime)
{
    elapsedTime = aTime;
}

void Room::RoomPrivate::volumeChanged(double aVolume)
{
    // Also called for each report, so the signals below go out even when the volume is unchanged.
    currentVolume = aVolume;
    emit room->volumeChanged(aVolume);
    emit room->volumePercentChanged(percent(aVolume, true));
}

void Room::RoomPrivate::playbackStateChanged()
{
    // The notification carries no details, so the whole report is fetched again.
    updatePlaybackState();
}

int Room::RoomPrivate::percent(double volume, bool rounded)
{
    double p = volume * 100.0;
    // For 0.456 the rounded result is 46 and the truncated one 45. A volume of 1e9 would give 1e11
    // and is held at the largest int.
    p = rounded ? std::floor(p + 0.5) : std::trunc(p);
    // A report may carry any number: out of range is not converted to int.
    if (std::isnan(p))
        return 0;
    if (p >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (p <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(p);
}

// --- the playback description

void Room::RoomPrivate::resetDescription(bool replace)
{
    PlaybackInfo* old = info;
    // An empty map asks for the "nothing playing" description. The new pointer is stored before
    // the old object is deleted, so info never points at a deleted one.
    info = replace && descriptions.create ? descriptions.create(QVariantMap()) : nullptr;
    if (info)
        connect(descriptions.object(info), SIGNAL(changed()), room, SIGNAL(infoChanged()));
    if (old)
        delete descriptions.object(old);
}

void Room::RoomPrivate::updateDescription(const QVariantMap& report)
{
    // While the report names the same track, the description is kept, along with what it has
    // gathered so far. Without a create function there is never a description to update.
    if (!descriptions.create || (info && descriptions.isCurrent(info, report)))
        return;
    // Sent while the old description still exists, so that holders of currentPlayback() can let go
    // of it.
    emit room->trackWillChange();
    PlaybackInfo* old = info;
    info = descriptions.create(report);
    if (old)
        delete descriptions.object(old);
    connect(descriptions.object(info), SIGNAL(changed()), room, SIGNAL(infoChanged()));
    // Comes after the replacement, so listeners of both signals already get the new description
    // from currentPlayback().
    emit room->infoChanged();
    emit room->trackChanged(descriptions.trackId(info));
}
