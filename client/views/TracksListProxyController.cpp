/*
 * Reads the id a row holds under an item role and passes it to the room. Each helper does nothing
 * when there is no room or the row is invalid, so callers need not check first.
 */
#include "TracksListProxyController.h"

#include "ItemRoles.h"
#include "Room.h"

TracksListProxyController::TracksListProxyController(DCController* controller)
    : DCViewController(controller)
{
}

// Does nothing by default; a list that can be played as a group overrides it.
void TracksListProxyController::onPlayAll(const QModelIndex&, int)
{
}

Room* TracksListProxyController::room() const
{
    return controller() ? controller()->room() : nullptr;
}

void TracksListProxyController::playTrackOf(const QModelIndex& index)
{
    Room* r = room();
    if (!r || !index.isValid())
        return;
    const int track = index.data(ItemRoles::IdRole).toInt();
    r->playTrack(track);
    // Selecting comes second because playTrack first puts the track in the queue.
    r->selectTrack(track);
}

void TracksListProxyController::queueTrackOf(const QModelIndex& index, int position)
{
    if (index.isValid())
        queueTracks(QVariantList {index.data(ItemRoles::IdRole).toInt()}, position);
}

void TracksListProxyController::playAlbumOf(const QModelIndex& index, int position)
{
    Room* r = room();
    if (r && index.isValid())
        r->playAlbumWhen(index.data(ItemRoles::GroupRole).toInt(), position);
}

void TracksListProxyController::queueTracks(const QVariantList& tracks, int position)
{
    if (Room* r = room())
        r->addTrackListToQueue(tracks, position);
}
