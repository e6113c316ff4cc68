// SourceDb: running and checking statements, one-transaction writes, reading tracks.
#include "SourceDb.h"

#include "ImageStoreBase.h"
#include "SqliteFailure.h"
#include "SqliteTransaction.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

int SourceDb::numTracks() const
{
    QSqlQuery query(roDb);
    query.prepare("SELECT COUNT(*) FROM tracks;");
    // Returns -1 when the count can't be read, so callers can tell that from an empty library's 0.
    if (!evalSelect1(query))
        return -1;
    return query.value(0).toInt();
}

bool SourceDb::exec(QSqlDatabase& connection, QString const& sql)
{
    QSqlQuery query(connection);
    query.prepare(sql);
    return evalQuery(query);
}

bool SourceDb::runQuery(QString sql)
{
    return exec(db, sql);
}

bool SourceDb::writeInOneTransaction(std::function<void()> const& writes)
{
    // SQLite doesn't nest transactions: a BEGIN here would fail inside the batch, and a COMMIT
    // would end the batch's own transaction early.
    if (inBatch) {
        qWarning() << "SourceDb::writeInOneTransaction: in a batch update:" << name;
        return false;
    }
    if (!runQuery("BEGIN TRANSACTION"))
        return false;
    writes();
    // The writes may have set or read the library path. Dropping the cached copy before COMMIT
    // covers both outcomes, so a rollback can't leave a path that was never stored.
    libraryPathCached = false;
    if (runQuery("COMMIT"))
        return true;
    qWarning() << "SourceDb::writeInOneTransaction: commit failed, rolling back:" << name;
    // A COMMIT refused because of a lock leaves the transaction open, and the next BEGIN would
    // then fail.
    runQuery("ROLLBACK");
    return false;
}

bool SourceDb::evalQuery(QSqlQuery& query) const
{
    // Within a batch, a statement on the read-write connection runs only
    // while the batch is whole: once one failed, SQLite may have ended the
    // transaction, and every later statement would commit on its own.
    const bool batchStatement = inBatch && query.driver() == db.driver();
    // Refused statements are counted too: one failure followed by two refusals gives 3. If
    // batchIntact itself discovers here that the transaction is gone, it notes that as the first
    // and this statement makes 2.
    if (batchStatement && !batchIntact()) {
        ++batchFailure.count;
        return false;
    }
    if (query.exec())
        return true;
    if (batchStatement) {
        // Logged once, with the count, when the batch ends.
        noteBatchFailure(query.lastError(), query.lastQuery());
        return false;
    }
    qWarning() << "query failed:" << query.lastError().text();
    qWarning() << "\tquery text:" << query.lastQuery();
    return false;
}

bool SourceDb::evalSelect1(QSqlQuery& query) const
{
    if (!evalSelectN(query))
        return false;
    // Qt's SQLite driver can't report a result size and gives -1, which therefore passes. The
    // query is left on its first row, ready for value(0).
    const int size = query.size();
    if (size == -1 || size == 1)
        return true;
    qWarning().nospace() << "evalSelect1: query " << query.lastQuery()
                         << " returned multiple results:" << size;
    return false;
}

bool SourceDb::evalSelectN(QSqlQuery& query) const
{
    if (!evalQuery(query))
        return false;
    // Steps onto the first row, so callers read values without calling next() themselves. No row
    // counts as failure.
    if (!query.next()) {
        qWarning().nospace() << "evalSelect1: query " << query.lastQuery() << " returned no rows";
        return false;
    }
    return true;
}

QVariantMap SourceDb::readTrackColumns(int trackId, QStringList columns)
{
    QVariantMap map;
    // The names go into the statement's text, so only the tracks table's
    // own column names are taken.
    const QSqlRecord record = roDb.record("tracks");
    if (columns.isEmpty()) {
        qWarning() << "readTrackColumns: no columns asked for";
        return map;
    }
    // Every name is checked before the statement is built, so one unknown column yields an empty
    // map, not a partial one.
    for (const QString& column : columns) {
        if (record.indexOf(column) < 0) {
            qWarning() << "readTrackColumns: not a column of tracks:" << column;
            return map;
        }
    }
    QSqlQuery query(roDb);
    query.prepare("SELECT " + columns.join(", ") + " FROM tracks WHERE id=:sid");
    query.bindValue(":sid", trackId);
    if (!evalSelect1(query))
        return map;
    for (int i = 0; i < columns.size(); ++i) {
        const QVariant value = query.value(i);
        // Null columns are left out: two columns asked for, one of them null, give a map with one
        // entry. An unknown track id gives an empty map.
        if (!value.isNull())
            map[columns.at(i)] = value;
    }
    return map;
}

bool SourceDb::batchIntact() const
{
    if (!inBatch)
        return true;
    // Checked before the transaction's state, so a transaction that has ended is noted once and
    // not again on each later call.
    if (batchFailure.count > 0)
        return false;
    if (sqliteTransactionOpen(db))
        return true;
    // Ended by SQLite on a statement of the image store.
    noteBatchFailure(imageStore ? imageStore->lastFailure() : QString(),
                     imageStore ? imageStore->lastFailedStatement() : QString(),
                     imageStore ? imageStore->lastFailureCause() : QString(),
                     imageStore && imageStore->lastFailureDiskFull());
    return false;
}

void SourceDb::noteBatchFailure(QSqlError const& error, QString const& statement) const
{
    const SqliteFailure failure = SqliteFailure::of(error);
    noteBatchFailure(error.text(), statement, failure.cause, failure.diskFull);
}

void SourceDb::noteBatchFailure(QString const& error, QString const& statement,
                                QString const& cause, bool diskFull) const
{
    // Only the first failure's details are kept, since later ones may merely follow from it; the
    // count still grows. Callers treat any count above 0 as a lost batch.
    if (batchFailure.count == 0) {
        batchFailure.error = error.isEmpty() ? QStringLiteral("transaction ended") : error;
        batchFailure.statement = statement;
        batchFailure.cause = cause.isEmpty() ? batchFailure.error : cause;
        batchFailure.diskFull = diskFull;
    }
    ++batchFailure.count;
}

void SourceDb::noteImageStoreFailures(int before) const
{
    if (!inBatch || !imageStore)
        return;
    // The store's counter only tells how many statements failed since the caller read it: from 3
    // to 5 adds two. The details come from its latest failure, and are kept only if the batch had
    // none before.
    for (int i = before; i < imageStore->failedStatements(); ++i)
        noteBatchFailure(imageStore->lastFailure(), imageStore->lastFailedStatement(),
                         imageStore->lastFailureCause(), imageStore->lastFailureDiskFull());
}
