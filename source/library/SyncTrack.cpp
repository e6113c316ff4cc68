#include "SyncTrack.h"

SyncTrack::SyncTrack(SourceDb* db, int trackId)
    : SyncItem(db)
    , trackId(trackId)
{
}

void SyncTrack::process()
{
    send("sourceResyncTrack", db->trackDataToSync(trackId));
}
