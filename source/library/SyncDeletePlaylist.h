#pragma once

#include "SyncItem.h"

// Sends "sourceDeletePlaylist" for one tag of the library.
class SyncDeletePlaylist : public SyncItem
{
    Q_OBJECT
public:
    SyncDeletePlaylist(SourceDb* db, const QString& tag);
    void process() override;

private:
    QString tag;
};
