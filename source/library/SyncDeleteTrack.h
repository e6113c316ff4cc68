#pragma once

#include "SyncItem.h"

// Sends "sourceDeleteTrack" for one trackId of the library.
class SyncDeleteTrack : public SyncItem
{
    Q_OBJECT
public:
    SyncDeleteTrack(SourceDb* db, int trackId);
    void process() override;

private:
    int trackId;
};
