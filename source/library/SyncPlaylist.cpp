/*
 * Builds the playlist's map when process() runs, so it sends the state of that moment.
 */
#include "SyncPlaylist.h"

SyncPlaylist::SyncPlaylist(SourceDb* db, int playlistId)
    : SyncItem(db)
    , playlistId(playlistId)
{
}

void SyncPlaylist::process()
{
    send("sourceResyncPlaylist", db->buildPlaylistAsMap(playlistId));
}
