/*
 * Hands the stored trackId to the base class's send and looks up no track data.
 */
#include "SyncDeleteTrack.h"

SyncDeleteTrack::SyncDeleteTrack(SourceDb* db, int trackId)
    : SyncItem(db)
    , trackId(trackId)
{
}

void SyncDeleteTrack::process()
{
    send("sourceDeleteTrack", trackId);
}
