/*
 * Opens, checks and closes the SQLite connection behind DBase, and runs statements and row
 * operations on it. Opening checks the file, its version and its schema, then loads the tables and
 * long names; a failure once the connection is open ends in internalShutdown, which drops caches
 * and connection. Row operations take a table id and pass through checkedTable first. A
 * locked-database error sets m_halted, after which queries and row operations are refused. A
 * regular shutdown remembers the file's identity, which lets the next opening skip the integrity
 * check if the file is untouched.
 */
#include "DatabasePrivate.h"

#include "Application.h"
#include "DatabasePaths.h"
#include "FileChecks.h"
#include "Settings.h"
#include "TableInfo.h"
#include "Transaction.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace {

const QString DB_SCHEMA_VERSION_KEY = QStringLiteral("db-schema-version");

// quit() only asks the event loop to end, so code after this call still runs; m_halted keeps it
// from starting further queries in the meantime.
void defaultFatalError(const QString&)
{
    qWarning() << "saw database locked error, quitting app";
    QCoreApplication::quit();
}

}

DBase::DatabasePrivate::DatabasePrivate(const QString& name)
    : connectionName(name)
    , fatalErrorHook(defaultFatalError)
{
}

DBase::DatabasePrivate::~DatabasePrivate()
{
    // Marked for rollback before the delete, so that an unfinished batch is not kept. The batch,
    // tables and queries go here in the body, while the member db still exists.
    if (batch)
        batch->setShouldRollback(true);
    delete batch;
    qDeleteAll(tables);
    qDeleteAll(queryCache);
}

bool DBase::DatabasePrivate::openConnection(const QString& path)
{
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path);
    // Qt 5's driver knows the option only without a value: with "=1" it
    // would open the file for writing.
    if (readOnly)
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));

    if (!db.isValid()) {
        qWarning() << "Database: failed to create database:" << path;
        // The handle has to be let go before removeDatabase, or Qt warns that the connection is
        // still in use. The same holds for the failed open below.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        return false;
    }
    if (!db.isOpen() && !db.open()) {
        qWarning() << "Database: failed to open database:" << path;
        qWarning() << "Database: error:" << db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        return false;
    }
    return true;
}

bool DBase::DatabasePrivate::init()
{
    readOnly = Settings::getValue<bool>(Settings::SECTION_DATABASE + Settings::DB_READONLY);
    const QString path = dbFilePath();

    // A halt outlasts a shutdown: internalShutdown does not clear it, so a new init on the same
    // object is refused as well.
    if (m_halted) {
        qWarning() << "Database: not opening" << path << "after a locked-database error";
        return false;
    }

    if (QSqlDatabase::contains(connectionName)) {
        // A second init on an open engine ends here and succeeds without repeating the checks or
        // reloading the tables. After a failed init the connection is gone, so the next try goes
        // the whole way.
        QSqlDatabase existing = QSqlDatabase::database(connectionName);
        if (existing.isValid()) {
            db = existing;
            inited = true;
            return true;
        }
    }

    // What was checked of this file ahead (adoptPrepared), or when this
    // engine last closed it, holds while the file is untouched since: the
    // check reads the whole file (a third of a second on a 100,000-track
    // replica) and would find what it found then. A clone renamed over it, a
    // new file or a file written by anyone else has another identity and is
    // checked.
    PreparedFile prepared;
    // The swap empties m_prepared, so a finding serves one opening only, and a failed init leaves
    // nothing behind for the next.
    std::swap(prepared, m_prepared);
    const bool checkedBefore = prepared.holdsFor(path);
    // A file that is not there, or empty, is made by this opening; any
    // other was written by someone, maybe a master.
    const QFileInfo onDisk(path);
    // Must be looked at before the connection opens, since SQLite creates a missing file.
    const bool madeHere = !onDisk.exists() || onDisk.size() == 0;

    if (!openConnection(path))
        return false;

    if (!FileChecks::harden(db)) {
        internalShutdown();
        return false;
    }

    const int pageCache = Settings::getValue<int>(Settings::SECTION_DATABASE + Settings::PAGE_CACHE);
    if (!checkedBefore && !FileChecks::intact(db, pageCache)) {
        qWarning() << "database integrity check failed, abandoning init.";
        internalShutdown();
        return false;
    }

    QSqlError cacheError;
    {
        QSqlQuery cache(db);
        cache.exec(QStringLiteral("PRAGMA cache_size=%1").arg(pageCache));
        cacheError = cache.lastError();
    }
    if (cacheError.isValid()) {
        qWarning() << "setting page cache failed:" << cacheError.text();
        internalShutdown();
        return false;
    }

    // Runs before initVersionTable and initTables, so it sees the file as its writer left it and
    // not with tables this opening adds. A file made here has no tables yet and would fail it.
    if (fileCheck && !madeHere) {
        const QStringList lacking = fileCheck(db);
        if (!lacking.isEmpty()) {
            qWarning().noquote() << "database lacks what the client reads, abandoning init:"
                                 << lacking.join(QStringLiteral(", "));
            internalShutdown();
            return false;
        }
    }

    const QString storedVersion = initVersionTable();
    if (storedVersion.isEmpty()) {
        internalShutdown();
        return false;
    }

    initTables();

    if (!checkVersion(storedVersion)) {
        internalShutdown();
        return false;
    }

    // A missing property reads as 0, and the file is then stamped with the current revision. Any
    // other difference only closes the file and returns false; re-creating it is left to the
    // caller.
    const int schema = getDbProperty(DB_SCHEMA_VERSION_KEY).toInt();
    if (schema == 0) {
        setDbProperty(DB_SCHEMA_VERSION_KEY, DBase::schemaRevision());
    } else if (schema != DBase::schemaRevision()) {
        qWarning() << "Db schema mismatch, will re-create";
        internalShutdown();
        return false;
    }

    QStringList names;
    {
        QSqlQuery list(db);
        list.setForwardOnly(true);
        list.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table';"));
        if (!evalQuery(list)) {
            internalShutdown();
            return false;
        }
        while (list.next())
            names.append(list.value(0).toString());
    }
    // Slot 0 stays null so that ids start at 1 and idForTable can return 0 for an unknown name.
    // The first table makes the list two long and gets id 2 - 1 = 1. Ids follow the order of
    // sqlite_master, so they belong to this file and this opening.
    tables.append(nullptr);
    for (const QString& name : qAsConst(names)) {
        // Leaves out SQLite's own tables, such as sqlite_sequence, so they get no id. The test
        // covers any name that begins with "sqlite".
        if (name.startsWith(QLatin1String("sqlite")))
            continue;
        // Errors from a table's statements reach noteFailure too, so a lock met there halts the
        // engine as well. The callback holds this object's pointer, so a TableInfo must not
        // outlive it.
        tables.append(new TableInfo(name, db, [this](const QSqlError& error) { noteFailure(error); }));
        tableIds.insert(name, tables.size() - 1);
    }

    // Comes after the table list is filled, because the keeper is set up with it. Names found
    // earlier are passed on only if the file is unchanged; otherwise an empty PreparedFile leads
    // to a new scan.
    if (!installLongNames(checkedBefore ? prepared : PreparedFile())) {
        internalShutdown();
        return false;
    }

    // Set only once everything has passed. Since shutdown() does nothing without inited, the
    // failures above call internalShutdown directly.
    openedPath = path;
    inited = true;
    return true;
}

// Without listsLongNames just the table is created. Otherwise the names come from the earlier
// finding or a scan of the database, and both the table and the keeper must take them for the
// opening to succeed.
bool DBase::DatabasePrivate::installLongNames(const PreparedFile& prepared)
{
    if (!listsLongNames)
        return LongNames::createTable(db);
    LongNames::List names;
    if (prepared.namesListed)
        names = prepared.longNames;
    else if (!LongNames::scan(db, names))
        return false;
    return LongNames::install(db, names) && longNameKeeper.setUp(db, tables, names);
}

// Call it after the rollback is done: the keeper has followed the writes that were undone, so it
// is set up again from what the database holds now.
void DBase::DatabasePrivate::rolledBack()
{
    // The rows' names are back as they were, and so is `long_name`.
    if (listsLongNames && db.isOpen())
        longNameKeeper.setUp(db, tables, LongNames::current(db));
}

// Takes effect at the next init, which uses it up, so it has to be called before that.
void DBase::DatabasePrivate::adoptPrepared(const PreparedFile& prepared)
{
    m_prepared = prepared;
}

bool DBase::DatabasePrivate::checkVersion(const QString& stored)
{
    // Empty fields are kept so that each number stays in its place: ".5" has an empty major field
    // and is refused, whereas skipping it would read 5 as the major version.
    const QStringList parts = stored.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    bool ok = false;
    const int major = parts.value(0).toInt(&ok, 10);
    // A first field that is no number is no version of ours.
    if (!ok || major != Application::majorVersion()) {
        qWarning().nospace().noquote() << "database version mismatch: app major=" << Application::majorVersion()
                             << ", db major=" << (ok ? QString::number(major) : parts.value(0));
        return false;
    }
    // From major version 1 on, only the major field counts: an application 1.2 accepts a stored
    // "1.9". With major 0, an application 0.7 refuses a stored "0.6".
    if (Application::majorVersion() == 0) {
        // A development version must match in its minor field too; a stored
        // version without one cannot.
        ok = false;
        const int minor = parts.size() > 1 ? parts.at(1).toInt(&ok, 10) : 0;
        if (!ok || minor != Application::minorVersion()) {
            qWarning().nospace().noquote() << "development database version mismatch: app=" << Application::version()
                                 << ", DB=" << stored;
            return false;
        }
    }
    return true;
}

bool DBase::DatabasePrivate::shutdown()
{
    // A second call, or one after a failed init, does nothing and still returns true.
    if (inited) {
        inited = false;
        // Checked when it opened, and closed by us: as it is now, the next
        // opening need not check it or list its long names again.
        PreparedFile closed;
        closed.path = openedPath;
        closed.intact = true;
        closed.namesListed = listsLongNames;
        // Read while the connection is open; after internalShutdown there is nothing to read from.
        if (listsLongNames)
            closed.longNames = LongNames::current(db);
        internalShutdown();
        // Taken after the close, as closing can still write to the file. An identity taken earlier
        // could be out of date, and the next opening would check the whole file again.
        closed.identity = FileIdentity::of(openedPath);
        m_prepared = closed;
    }
    return true;
}

void DBase::DatabasePrivate::internalShutdown()
{
    // Comes first, because rolling back needs the connection that is closed further down.
    if (batch) {
        qWarning() << "DatabasePrivate:internalShutdown: aborting in-progress transaction";
        batch->setShouldRollback(true);
        delete batch;
        batch = nullptr;
    }
    qDeleteAll(tables);
    tables.clear();
    tableIds.clear();
    // SQLite does not close a connection while prepared statements are left on it, so the cached
    // queries go before db.close(). Pointers from getQuery are invalid from here on.
    qDeleteAll(queryCache);
    queryCache.clear();
    // Cached artist ids belong to this file: after an init on another one
    // (a clone) names would resolve to rows that are not there.
    artistCache.clear();
    longNameKeeper.clear();

    // The connection keeps the last error of any statement; only a new one
    // comes from closing.
    const QString earlierError = db.lastError().text();
    db.close();
    if (db.lastError().isValid() && db.lastError().text() != earlierError) {
        qWarning() << "\nClosing database FAILED:";
        qWarning() << "\terror closing DB:" << db.lastError().databaseText() << db.lastError().driverText();
        qWarning() << "\tthis WILL cause bug #408 if you attempt to re-open the database!";
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
}

// Returns the stored version, or the application's own when none is stored. An empty string stands
// for a failed CREATE; a failed insert is only logged, and the caller still gets the application's
// version.
QString DBase::DatabasePrivate::initVersionTable()
{
    if (!runQuery(QStringLiteral("CREATE TABLE IF NOT EXISTS version (version VARCHAR( 255 ))"))) {
        qWarning() << "DBase::DatabasePrivate::initVersionTable: failed to create version table";
        return QString();
    }
    QString stored;
    {
        QSqlQuery select(db);
        select.setForwardOnly(true);
        if (select.prepare(QStringLiteral("SELECT version FROM version")) && select.exec() && select.next())
            stored = select.value(0).toString();
    }
    if (!stored.isEmpty())
        return stored;

    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO version ( version ) VALUES ( :version )"));
    insert.bindValue(QStringLiteral(":version"), Application::version());
    if (!insert.exec())
        qWarning() << "DatabasePrivate::initVersionTable: failed:" << insert.lastError().text();
    return Application::version();
}

void DBase::DatabasePrivate::initTables()
{
    QFile resource(QStringLiteral(":db/schema-%1").arg(DBase::schemaRevision()));
    if (!resource.open(QIODevice::ReadOnly))
        return;
    const QString schema = QString::fromUtf8(resource.readAll());
    // The text is cut at every semicolon, so the schema must not hold one inside a string, a
    // comment or a trigger body.
    const QStringList pieces = schema.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        if (piece.simplified().isEmpty())
            continue;
        // This runs at each full opening, not just for a new file, so the statements have to bear
        // repeating. A failed one is logged and the next still runs.
        runQuery(piece);
    }
}

bool DBase::DatabasePrivate::runQuery(const QString& sql)
{
    // Tested before prepare(), which can itself reach the locked file; evalQuery repeats the test
    // for callers that prepare their own query.
    if (m_halted)
        return refuseHalted("runQuery", sql);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(sql);
    return evalQuery(q);
}

bool DBase::DatabasePrivate::refuseHalted(const char* operation, const QString& what) const
{
    qWarning() << operation << ": not run after a locked-database error:" << what;
    return false;
}

bool DBase::DatabasePrivate::evalQuery(QSqlQuery& q) const
{
    if (m_halted)
        return refuseHalted("evalQuery", q.lastQuery());
    if (q.exec())
        return true;
    noteFailure(q.lastError());
    qWarning() << "query failed:" << q.lastError().text();
    qWarning() << "\tquery text:" << q.lastQuery();
    return false;
}

// On true the query already stands on its row, so callers read value(0) without calling next(). No
// row counts as failure.
bool DBase::DatabasePrivate::evalSelect1(QSqlQuery& q) const
{
    if (!evalQuery(q))
        return false;
    if (q.next()) {
        // The SQLite driver does not report a result's size, so this is -1 and the first row is
        // taken without learning whether more follow.
        const int size = q.size();
        if (size == -1 || size == 1)
            return true;
        qWarning() << "evalSelect1: query " << q.lastQuery() << " returned multiple results:" << size;
        return false;
    }
    qWarning() << "evalSelect1: query " << q.lastQuery() << " returned no rows";
    return false;
}

// The cache owns the query, so callers must not delete it. The key alone decides a hit and sql is
// then ignored, so a key must stand for one statement. Users of the same key share one cursor and
// its bound values.
QSqlQuery* DBase::DatabasePrivate::getQuery(const QByteArray& key, const QString& sql)
{
    if (QSqlQuery* cached = queryCache.value(key))
        return cached;
    QSqlQuery* query = new QSqlQuery(db);
    query->setForwardOnly(true);
    queryCache.insert(key, query);
    if (!query->prepare(sql)) {
        qWarning() << "failed to prepare query:" << key << query->lastError().text();
        qWarning() << "sql:" << sql;
    }
    return query;
}

// Gives an invalid QVariant both for a missing key and for a failed query.
QVariant DBase::DatabasePrivate::getDbProperty(const QString& key) const
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT value FROM properties WHERE key=:k"));
    q.bindValue(QStringLiteral(":k"), key);
    if (!evalQuery(q) || !q.next())
        return QVariant();
    return q.value(0);
}

void DBase::DatabasePrivate::setDbProperty(const QString& key, const QVariant& value)
{
    bool exists = false;
    QVariant stored;
    {
        QSqlQuery select(db);
        select.setForwardOnly(true);
        select.prepare(QStringLiteral("SELECT value FROM properties WHERE key=:k"));
        select.bindValue(QStringLiteral(":k"), key);
        // Stops on a failed read; going on would take the key as missing and insert it a second
        // time.
        if (!evalQuery(select))
            return;
        exists = select.next();
        if (exists)
            stored = select.value(0);
    }
    QSqlQuery write(db);
    if (exists) {
        // An equal value is not written again, which leaves the file untouched.
        if (stored == value)
            return;
        write.prepare(QStringLiteral("UPDATE properties SET value=:v WHERE key=:k"));
    } else {
        write.prepare(QStringLiteral("INSERT INTO properties (key, value) VALUES (:k, :v)"));
    }
    write.bindValue(QStringLiteral(":k"), key);
    write.bindValue(QStringLiteral(":v"), value);
    evalQuery(write);
}

bool DBase::DatabasePrivate::haveDbProperty(const QString& key) const
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT count(*) FROM properties WHERE key=:k"));
    q.bindValue(QStringLiteral(":k"), key);
    return evalSelect1(q) && q.value(0).toInt() > 0;
}

void DBase::DatabasePrivate::expireCaches()
{
    // An entry used since the last sweep stays but loses its mark; one without a mark goes. So an
    // entry used once survives the next sweep and is erased by the one after, unless it is used
    // again. erase() returns the next position, so only the other branch steps forward.
    for (auto it = artistCache.begin(); it != artistCache.end();) {
        if (it->used) {
            it->used = false;
            ++it;
        } else {
            it = artistCache.erase(it);
        }
    }
}

int DBase::DatabasePrivate::idForTable(const char* name) const
{
    return tableIds.value(QString::fromUtf8(name), 0);
}

int DBase::DatabasePrivate::idForTable(const QString& name) const
{
    return tableIds.value(name, 0);
}

int DBase::DatabasePrivate::tableCount() const
{
    // Leaves out the null slot 0: a list of 13 means 12 tables.
    return tables.isEmpty() ? 0 : tables.size() - 1;
}

TableInfo* DBase::DatabasePrivate::tableInfo(int tableId) const
{
    return tableId >= 1 && tableId < tables.size() ? tables.at(tableId) : nullptr;
}

// Null means the operation is refused and the reason is logged, so callers only return their
// failure value. The halt is tested last because its message needs the table's name.
TableInfo* DBase::DatabasePrivate::checkedTable(const char* operation, int tableId) const
{
    if (!inited) {
        qWarning().noquote() << QStringLiteral("called %1 on un-inited DB").arg(QLatin1String(operation));
        return nullptr;
    }
    // A table id comes from a change set, so it is checked before it indexes.
    TableInfo* table = tableInfo(tableId);
    if (!table) {
        qWarning().noquote() << QStringLiteral("called %1 with unknown table id %2").arg(QLatin1String(operation)).arg(tableId);
        return nullptr;
    }
    if (m_halted) {
        refuseHalted(operation, table->name());
        return nullptr;
    }
    return table;
}

bool DBase::DatabasePrivate::insertIntoTable(int tableId, qint64 rowid, const QList<QVariant>& values,
                                             int firstValue)
{
    TableInfo* table = checkedTable("insertIntoTable", tableId);
    // The keeper hears of a row only after it was written. If the keeper then fails, the result is
    // false although the row is in the table, until the caller rolls back. Both get the same
    // firstValue, so they must read the list alike.
    return table && table->doInsert(rowid, values, firstValue) != -1
        && (!listsLongNames || longNameKeeper.written(tableId, rowid, values, firstValue));
}

bool DBase::DatabasePrivate::updateTable(int tableId, qint64 rowid, const QList<QVariant>& values,
                                         int firstValue)
{
    TableInfo* table = checkedTable("updateTable", tableId);
    return table && table->doUpdate(rowid, values, firstValue)
        && (!listsLongNames || longNameKeeper.written(tableId, rowid, values, firstValue));
}

bool DBase::DatabasePrivate::deleteFromTable(int tableId, qint64 rowid)
{
    TableInfo* table = checkedTable("deleteFromTable", tableId);
    return table && table->doDelete(rowid) && (!listsLongNames || longNameKeeper.deleted(tableId, rowid));
}

QList<QVariant> DBase::DatabasePrivate::selectFromTable(int tableId, qint64 rowid)
{
    TableInfo* table = checkedTable("selectFromTable", tableId);
    return table ? table->doSelect(rowid) : QList<QVariant>();
}

bool DBase::DatabasePrivate::isRow(int tableId, qint64 rowid) const
{
    TableInfo* table = checkedTable("isRow", tableId);
    return table && table->isRow(rowid);
}

bool DBase::DatabasePrivate::existingRows(int tableId, const QVector<qint64>& rowids,
                                          QVector<qint64>& found) const
{
    // Cleared before the checks, so a refused call does not leave the rows of an earlier one in
    // the list.
    found.clear();
    TableInfo* table = checkedTable("existingRows", tableId);
    return table && table->existingRows(rowids, found);
}

QString DBase::DatabasePrivate::roleAsString(ArtistRole role)
{
    // Without a default, compilers can warn when a new role has no case here; a value outside the
    // enum gives a null string.
    switch (role) {
    case Performer:
        return QStringLiteral("performer");
    case Conductor:
        return QStringLiteral("conductor");
    case Composer:
        return QStringLiteral("composer");
    }
    return QString();
}

void DBase::DatabasePrivate::noteFailure(const QSqlError& error) const
{
    lastFailure = error;
    checkDatabaseLockedFailure(error);
}

void DBase::DatabasePrivate::checkDatabaseLockedFailure(const QSqlError& error) const
{
    // QSqlError::text() puts the database's message before the driver's, so the lock message is at
    // the start. Testing m_halted first makes the hook run once only.
    if (m_halted || !error.text().startsWith(QLatin1String("database is locked")))
        return;
    // No message box here (none headless); once the database is locked the
    // engine runs nothing more, so the quit is not delayed by further waits.
    m_halted = true;
    // Called after the flag is set, so a query started from within the hook is refused and cannot
    // lead back here.
    if (fatalErrorHook)
        fatalErrorHook(error.text());
}
