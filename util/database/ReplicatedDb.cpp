/*
 * Adds replica operations to DBase, forwarding row writes, row lookups and properties to the
 * private object d. Rows are addressed by table id and rowid, and each write passes on d's success
 * flag. The network id and revision are stored as properties under two fixed keys. To check a file
 * ahead of time, run the function from preparation() and hand its result to adoptPrepared() before
 * init().
 */
#include "ReplicatedDb.h"

#include "DatabasePaths.h"
#include "DatabasePrivate.h"
#include "Settings.h"

namespace {

const QString NETWORK_KEY = QStringLiteral("network");
const QString REVISION_KEY = QStringLiteral("revision");

}

ReplicatedDb::ReplicatedDb()
    : DBase(QStringLiteral("default"))
{
    d->listsLongNames = true;
}

ReplicatedDb::~ReplicatedDb() = default;

ReplicatedDb* ReplicatedDb::instance()
{
    // Gives null when there is no DBase instance or it is not a ReplicatedDb.
    return qobject_cast<ReplicatedDb*>(DBase::instance());
}

bool ReplicatedDb::inited() const
{
    return d->inited;
}

bool ReplicatedDb::init()
{
    return DBase::init();
}

bool ReplicatedDb::shutdown()
{
    return DBase::shutdown();
}

std::function<PreparedFile(const QString&)> ReplicatedDb::preparation() const
{
    const int pageCache = Settings::getValue<int>(Settings::SECTION_DATABASE + Settings::PAGE_CACHE);
    // The page cache size and the file check are captured by value, so the function uses neither
    // this object nor Settings when it runs on another thread.
    return [pageCache, fileCheck = d->fileCheck](const QString& path) {
        return PreparedFile::of(path, pageCache, true, fileCheck);
    };
}

void ReplicatedDb::adoptPrepared(const PreparedFile& prepared)
{
    d->adoptPrepared(prepared);
}

bool ReplicatedDb::insertTableRow(int tableId, qint64 rowid, const QList<QVariant>& values)
{
    return d->insertIntoTable(tableId, rowid, values);
}

bool ReplicatedDb::updateTableRow(int tableId, qint64 rowid, const QList<QVariant>& values)
{
    return d->updateTable(tableId, rowid, values);
}

bool ReplicatedDb::insertRowEntry(int tableId, qint64 rowid, const QList<QVariant>& entry)
{
    // The 1 is the index where the values start, since entry[0] holds the rowid.
    return d->insertIntoTable(tableId, rowid, entry, 1);
}

bool ReplicatedDb::updateRowEntry(int tableId, qint64 rowid, const QList<QVariant>& entry)
{
    return d->updateTable(tableId, rowid, entry, 1);
}

bool ReplicatedDb::deleteTableRow(int tableId, qint64 rowid)
{
    return d->deleteFromTable(tableId, rowid);
}

bool ReplicatedDb::isRow(int tableId, qint64 rowid) const
{
    return d->isRow(tableId, rowid);
}

bool ReplicatedDb::existingRows(int tableId, const QVector<qint64>& rowids,
                                QVector<qint64>& found) const
{
    return d->existingRows(tableId, rowids, found);
}

int ReplicatedDb::tableCount() const
{
    return d->tableCount();
}

QString ReplicatedDb::networkId() const
{
    return d->getDbProperty(NETWORK_KEY).toString();
}

void ReplicatedDb::EVIL_setNetworkId(const QString& id)
{
    d->setDbProperty(NETWORK_KEY, id);
}

int ReplicatedDb::currentRevision() const
{
    // A value that does not convert to a number reads as revision 0.
    return d->getDbProperty(REVISION_KEY).toInt();
}

void ReplicatedDb::setRevision(int revision)
{
    d->setDbProperty(REVISION_KEY, revision);
}
