#pragma once

#include "SyncItem.h"

// Sends "sourceResyncPlaylist" for one playlistId of the library.
class SyncPlaylist : public SyncItem
{
    Q_OBJECT
public:
    SyncPlaylist(SourceDb* db, int playlistId);
    void process() override;

private:
    int playlistId;
};
