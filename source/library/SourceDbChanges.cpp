// SourceDb: the import's batch update and the tracks and playlists changed or deleted.
#include "SourceDb.h"

#include "ImageStoreBase.h"
#include "Node.h"
#include "SqliteTransaction.h"
#include "SyncDeletePlaylist.h"
#include "SyncDeleteTrack.h"
#include "SyncPlaylist.h"
#include "SyncTrack.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

bool SourceDb::beginBatchUpdate()
{
    if (resyncing)
        qWarning() << "beginBatchUpdate: resync in progress, ho hum";
    if (inBatch) {
        qWarning() << "duplicate beginBatchUpdate, ignoring";
        return false;
    }
    // Without the transaction the import would run autocommitted, row by
    // row, and could not be rolled back.
    if (!runQuery("BEGIN TRANSACTION"))
        return false;
    if (imageStore)
        imageStore->beginTransaction();
    inBatch = true;
    changedInBatch = false;
    batchFailure = BatchFailure();
    return true;
}

bool SourceDb::endBatchUpdate()
{
    if (!inBatch) {
        qWarning() << "SourceDb::endBatchUpdate: not in batch update!";
        return false;
    }
    if (imageStore && batchIntact()) {
        const int failedBefore = imageStore->failedStatements();
        imageStore->deleteOrphanImages();
        noteImageStoreFailures(failedBefore);
    }
    // The batch's stamp is stored with its rows: whatever stops the program
    // before the master has all of them (a kill, a power cut, a quit), the
    // next connection finds the stamps different and resyncs. The master
    // learns the stamp only once the queue is delivered.
    const bool advanced = changedInBatch && batchIntact();
    if (advanced) {
        ++stamp;
        writeProperty("stamp", stamp);
    }
    // A batch that lost a write is never committed: the file keeps what it
    // had before, and its files are read again by the next import.
    const bool intact = batchIntact();
    inBatch = false;
    bool committed = false;
    if (intact) {
        QSqlQuery commit(db);
        commit.prepare("COMMIT");
        committed = evalQuery(commit);
        if (!committed) {
            qWarning() << "SourceDb::endBatchUpdate: commit failed, rolling back:" << name;
            noteBatchFailure(commit.lastError(), commit.lastQuery());
        }
    }
    // The store finishes its side only once the rows are committed, so a
    // failed commit (a lock, a full disk) can still undo it.
    if (committed) {
        if (imageStore)
            imageStore->endTransaction();
        lastFailure = BatchFailure();
        batchFailure = BatchFailure();
    } else {
        rollBackBatch();
        if (imageStore)
            imageStore->abortTransaction();
        if (advanced)
            --stamp;
        reportBatchFailure();
    }
    syncBatchEnded(committed);
    return committed;
}

void SourceDb::abortBatchUpdate()
{
    if (!inBatch) {
        qWarning() << "SourceDb::abortBatchUpdate: not in batch update!";
        return;
    }
    inBatch = false;
    if (imageStore)
        imageStore->abortTransaction();
    qWarning() << "aborting batch update";
    rollBackBatch();
    reportBatchFailure();
    syncBatchEnded(false);
}

void SourceDb::rollBackBatch()
{
    // SQLite may have rolled it back already, on the statement that failed.
    if (sqliteTransactionOpen(db))
        runQuery("ROLLBACK");
}

void SourceDb::reportBatchFailure()
{
    lastFailure = batchFailure;
    batchFailure = BatchFailure();
    if (lastFailure.count == 0)
        return;
    qWarning() << "SourceDb: batch update rolled back," << lastFailure.count
               << "statement(s) failed or not run, in:" << name << "; the first failed:"
               << lastFailure.error << "\tquery text:" << lastFailure.statement;
}

void SourceDb::deleteTrack(int trackId)
{
    QSqlQuery query(db);
    query.prepare("DELETE FROM tracks WHERE id=:sid");
    query.bindValue(":sid", trackId);
    if (!evalQuery(query)) {
        qWarning() << "track deletion failed";
        return;
    }
    if (inBatch && !resyncPending)
        queue(new SyncDeleteTrack(this, trackId));
    else if (masterNode && inSyncFlag)
        masterNode->call("sourceDeleteTrack", QVariantList {masterSourceId, trackId});
    dataChanged();
}

void SourceDb::deletePlaylist(int playlistId)
{
    QString tag;
    {
        QSqlQuery query(db);
        query.prepare("SELECT tag FROM playlists WHERE id=:pid");
        query.bindValue(":pid", playlistId);
        if (!evalSelect1(query)) {
            qWarning() << "playlist deletion failed";
            return;
        }
        tag = query.value(0).toString();
    }
    QSqlQuery query(db);
    query.prepare("DELETE FROM playlists WHERE id=:pid");
    query.bindValue(":pid", playlistId);
    if (!evalQuery(query)) {
        qWarning() << "playlist deletion failed";
        return;
    }
    if (inBatch && !resyncPending)
        queue(new SyncDeletePlaylist(this, tag));
    else if (masterNode && inSyncFlag)
        masterNode->call("sourceDeletePlaylist", QVariantList {masterSourceId, tag});
    dataChanged();
}

void SourceDb::changedTrack(int trackId)
{
    if (inBatch && !resyncPending)
        queue(new SyncTrack(this, trackId));
    else if (masterNode && inSyncFlag)
        masterNode->call("sourceResyncTrack",
                         QVariantList {masterSourceId, trackDataToSync(trackId)});
    dataChanged();
}

void SourceDb::changedPlaylist(int playlistId)
{
    if (inBatch && !resyncPending)
        queue(new SyncPlaylist(this, playlistId));
    else if (masterNode && inSyncFlag)
        masterNode->call("sourceResyncPlaylist",
                         QVariantList {masterSourceId, buildPlaylistAsMap(playlistId)});
    dataChanged();
}

void SourceDb::queue(SyncItem* item)
{
    syncList.append(item);
    ++syncTotal;
    batchItems.append(item);
}

void SourceDb::dataChanged()
{
    if (inBatch) {
        changedInBatch = true;
        return;
    }
    advanceStamp();
}
