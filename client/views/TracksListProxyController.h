#pragma once

#include "DCViewController.h"

class Room;

// A view controller of a list of tracks, which can also be played as a
// whole group from one of its rows.
class TracksListProxyController : public DCViewController
{
    Q_OBJECT
public:
    explicit TracksListProxyController(DCController* controller);

    // Plays the group of the row (all rows for an invalid index) with a
    // PlayPosition.
    virtual void onPlayAll(const QModelIndex& index, int position);

protected:
    // The room everything is played in; null without a library controller.
    Room* room() const;
    // The track of a row (its id, ItemRoles::IdRole) in place of the queue,
    // playing, then made the current entry.
    void playTrackOf(const QModelIndex& index);
    // The track of a row alone as a list, at a PlayPosition.
    void queueTrackOf(const QModelIndex& index, int position);
    // The whole album of a track row (ItemRoles::GroupRole), at a
    // PlayPosition.
    void playAlbumOf(const QModelIndex& index, int position);
    // Track ids, as they are, at a PlayPosition.
    void queueTracks(const QVariantList& tracks, int position);
};
