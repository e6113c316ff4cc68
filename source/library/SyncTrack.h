#pragma once

#include "SyncItem.h"

// Sends "sourceResyncTrack" for one trackId of the library.
class SyncTrack : public SyncItem
{
    Q_OBJECT
public:
    SyncTrack(SourceDb* db, int trackId);
    void process() override;

private:
    int trackId;
};
