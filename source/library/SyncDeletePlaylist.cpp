/*
 * Passes the stored tag to the base class's send, whose answer completes the item.
 */
#include "SyncDeletePlaylist.h"

SyncDeletePlaylist::SyncDeletePlaylist(SourceDb* db, const QString& tag)
    : SyncItem(db)
    , tag(tag)
{
}

void SyncDeletePlaylist::process()
{
    send("sourceDeletePlaylist", tag);
}
