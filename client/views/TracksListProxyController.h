#pragma once

#include "DCViewController.h"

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
};
