#pragma once

#include "DCViewController.h"

// A view controller of a list of tracks, which can also be played as a
// whole from one of its rows.
class TracksListProxyController : public DCViewController
{
    Q_OBJECT
public:
    explicit TracksListProxyController(DCController* controller);

    // Plays the list from the row; position 0 now, 1 next, 2 later, 3
    // replacing the queue.
    virtual void onPlayAll(const QModelIndex& index, int position);
};
