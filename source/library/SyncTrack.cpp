#include "SyncTrack.h"

SyncTrack::SyncTrack(SourceDb* db, int trackId)
    : SyncItem(db)
    , trackId(trackId)
{
}

void SyncTrack::process()
{
    const QVariantMap data = db->trackDataToSync(trackId);
    // A track deleted since it was queued (an import beside a resync) has
    // nothing to send, and the master refuses an empty track without an
    // answer the queue would wait for: done at once. Its deletion, if the
    // master had it, is queued after it.
    if (data.isEmpty()) {
        onComplete(QVariant());
        return;
    }
    send("sourceResyncTrack", data);
}
