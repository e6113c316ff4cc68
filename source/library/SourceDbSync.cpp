// SourceDb: delivery to the master: the full resync, the queue of changes, the stamp.
#include "SourceDb.h"

#include "LogQuote.h"
#include "Node.h"
#include "Settings.h"
#include "SyncItem.h"
#include "SyncPlaylist.h"
#include "SyncTrack.h"

#include <QDebug>
#include <QSqlQuery>

int SourceDb::progressState() const
{
    return isSyncing() ? 2 : 0;
}

void SourceDb::buildResyncItems()
{
    QSqlQuery tracks(roDb);
    tracks.prepare("SELECT id FROM tracks");
    if (!evalQuery(tracks)) {
        abortResync();
        return;
    }
    while (tracks.next()) {
        syncList.append(new SyncTrack(this, tracks.value(0).toInt()));
        ++syncTotal;
    }
    QSqlQuery playlists(roDb);
    playlists.prepare("SELECT id FROM playlists");
    if (!evalQuery(playlists))
        return;
    while (playlists.next()) {
        syncList.append(new SyncPlaylist(this, playlists.value(0).toInt()));
        ++syncTotal;
    }
}

bool SourceDb::isSyncing() const
{
    return resyncing || itemInFlight;
}

bool SourceDb::inSync() const
{
    return masterNode && inSyncFlag;
}

QPair<int, int> SourceDb::resyncProgess() const
{
    if (!isSyncing())
        return qMakePair(-1, -1);
    return qMakePair(syncList.size(), syncTotal);
}

void SourceDb::advanceStamp()
{
    ++stamp;
    // With changes still queued the master's copy is not yet current: the
    // stamp goes out once the queue is delivered.
    if (masterNode && inSyncFlag && !itemInFlight && syncList.isEmpty())
        masterNode->call("updateStampForSource", QVariantList {masterSourceId, stamp});
    setDbProperty("stamp", stamp);
    emit changed();
}

QVariantMap SourceDb::trackDataToSync(int trackId)
{
    QVariantMap map = buildTrackAsMap(trackId);
    if (map.isEmpty()) {
        qWarning() << "failed to build track data for:" << trackId;
        return QVariantMap();
    }
    if (!map.contains("title") || !map.contains("url")) {
        qWarning() << "bad data for track:" << trackId << LogQuote::of(map);
        return QVariantMap();
    }
    map["source"] = masterSourceId;
    map["sourceId"] = trackId;
    return map;
}

void SourceDb::beginResync()
{
    if (!masterNode || !online)
        return;
    if (inSyncFlag)
        qWarning() << "logic error: beginResync while synchronized";
    if (inBatch) {
        resyncPending = true;
        return;
    }
    resyncPending = false;
    resyncing = true;
    masterNode->synchronousCall("beginResyncForSource", QVariantList {masterSourceId});
    qDeleteAll(syncList);
    syncList.clear();
    syncTotal = 0;
    buildResyncItems();
    if (!itemInFlight)
        emptySyncList();
    emit syncStatusChanged();
}

void SourceDb::endResync()
{
    ++stamp;
    setDbProperty("stamp", stamp);
    if (masterNode)
        masterNode->synchronousCall("endResyncForSource", QVariantList {masterSourceId, stamp});
    inSyncFlag = true;
    resyncing = false;
    syncTotal = 0;
    emit syncStatusChanged();
}

void SourceDb::abortResync()
{
    qWarning() << "Source aborting resync!";
    if (masterNode)
        masterNode->synchronousCall("abortResyncForSource", QVariantList {masterSourceId});
    resyncing = false;
    syncTotal = 0;
    inSyncFlag = false;
    emit syncStatusChanged();
}

void SourceDb::emptySyncList()
{
    paceTimer.stop();
    if (!masterNode || !online) {
        // The item in flight goes too: its answer, if one still comes,
        // must not start the queue again.
        const bool wasSyncing = isSyncing();
        int dropped = syncList.size();
        if (currentItem) {
            delete currentItem.data();
            ++dropped;
        }
        currentItem = nullptr;
        itemTimer.stop();
        qDeleteAll(syncList);
        syncList.clear();
        itemInFlight = false;
        // Whatever was not sent leaves the master's copy stale. The stamp
        // stored with each batch's rows (or still to be stored, for a batch
        // that is open) already differs from the master's, and so does that
        // of a library being resynced: the next connection resyncs.
        if (dropped > 0)
            emit changed();
        // The delivery is over: those who follow it (a client's progress, a
        // scan put off until the sync ends) learn it here.
        if (wasSyncing && !isSyncing())
            emit syncStatusChanged();
        return;
    }
    if (syncList.isEmpty()) {
        itemInFlight = false;
        if (resyncing) {
            endResync();
        } else {
            qDebug() << "sync list empty outside resync, updating stamp";
            emit syncStatusChanged();
            // The batches' stamp advanced when they were committed.
            if (masterNode && inSyncFlag)
                masterNode->call("updateStampForSource", QVariantList {masterSourceId, stamp});
            emit changed();
        }
        return;
    }
    // An open batch's changes go out only once they are committed.
    if (inBatch && batchItems.contains(syncList.first())) {
        itemInFlight = false;
        return;
    }
    itemInFlight = true;
    SyncItem* item = syncList.takeFirst();
    currentItem = item;
    connect(item, &SyncItem::done, this, &SourceDb::delayedEmptySyncList);
    itemTimer.start(Settings::getValue<int>(Settings::SECTION_SOURCE + Settings::SYNC_ITEM_TIMEOUT));
    item->process();
}

void SourceDb::delayedEmptySyncList()
{
    if (sender() != currentItem.data())
        return;
    itemTimer.stop();
    currentItem = nullptr;
    paceTimer.start();
}

void SourceDb::onItemTimeout()
{
    qWarning() << "SourceDb: no answer from the master to a queued change, giving up the queue:"
               << LogQuote::bounded(humanName());
    // The item is deleted, so a late answer finds no receiver and starts
    // nothing: never two items in flight.
    if (currentItem)
        delete currentItem.data();
    currentItem = nullptr;
    itemInFlight = false;
    paceTimer.stop();
    if (resyncing)
        abortResync();
    qDeleteAll(syncList);
    syncList.clear();
    online = false;
    inSyncFlag = false;
    reconnectOnCheck = true;
    advanceStamp();
    emit syncStatusChanged();
}

void SourceDb::syncBatchEnded(bool committed)
{
    libraryPathCached = false;
    if (!committed) {
        // The rows are gone: a new track would go out as an empty map and a
        // deletion would drop a track the library still has.
        int discarded = 0;
        for (const QPointer<SyncItem>& item : qAsConst(batchItems)) {
            if (item && syncList.removeOne(item.data())) {
                delete item.data();
                ++discarded;
            }
        }
        syncTotal = qMax(0, syncTotal - discarded);
        batchItems.clear();
        changedInBatch = false;
        // A resync whose remaining items were held back by the batch ends now.
        if (resyncing && !itemInFlight)
            emptySyncList();
    } else {
        batchItems.clear();
        if (changedInBatch && !resyncPending && !itemInFlight) {
            emit syncStatusChanged();
            emptySyncList();
        }
        changedInBatch = false;
    }
    if (resyncPending)
        beginResync();
}
