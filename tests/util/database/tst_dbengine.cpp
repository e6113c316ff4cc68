/*
 * Tests the DBase engine on SQLite files that it creates itself or that DbTest::dbfiles prepares:
 * the schema, which files open or are refused, when integrity is checked, properties, cached
 * queries and row operations. Each test works in its own temporary folder, set by init(), and must
 * have closed its connection when cleanup() runs. Much of what the engine writes is read back by
 * another program, so that a mistake shared by its writing and reading code still shows. TABLES
 * and INDEXES hold the expected schema, WarningLog what was logged, and a trace on the native
 * SQLite handle counts integrity checks.
 */
#include "DBase.h"
#include "DatabasePaths.h"
#include "DatabasePrivate.h"
#include "DbTestSupport.h"
#include "Settings.h"
#include "TableInfo.h"
#include "TestMain.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <QSqlError>
#include <QSqlQuery>

#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <sqlite3.h>

using DbTest::WarningLog;

namespace {

// cleanup() looks for this name among Qt's connections, so every engine here is constructed with
// it.
const QString CONNECTION = QStringLiteral("engine-test");

// The declaration is the text after the column name, spacing included; newFile() works out from it
// what SQLite should report.
struct Column
{
    const char* name;
    const char* declaration;
};

// The position in TABLES matters as well: a table's id in the engine is its index plus one.
struct Table
{
    const char* name;
    QList<Column> columns;
};

// The tables of a new file in creation order, with each column's declaration
// exactly as the schema gives it.
const QList<Table> TABLES = {
    {"version", {{"version", "VARCHAR( 255 )"}}},
    {"properties", {{"key", "VARCHAR UNIQUE PRIMARY KEY"}, {"value", "VARCHAR"}}},
    {"user", {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"}, {"name", "TEXT NOT NULL"}, {"lastroom", "VARCHAR( 63 )"},
              {"sourceMask", "INTEGER"}}},
    {"user_data", {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"}, {"user_id", "INTEGER NOT NULL"},
                   {"key", "TEXT NOT NULL"}, {"json", "BLOB"}}},
    {"source", {{"id", "INTEGER"}, {"name", "VARCHAR( 255 )"}, {"node", "VARCHAR(64)"}, {"uuid", "VARCHAR(63)"},
                {"state", "INTEGER"}, {"stamp", "INTEGER"}}},
    {"playlist", {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"}, {"name", "VARCHAR( 255 )"}, {"type", "VARCHAR"},
                  {"source", "INTEGER"}, {"tag", "VARCHAR"}}},
    {"user_playlists", {{"user", "INTEGER"}, {"playlist", "INTEGER NOT NULL"}}},
    {"artist", {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"}, {"name", "TEXT"}, {"performer", "BOOLEAN"},
                {"composer", "BOOLEAN"}, {"conductor", "BOOLEAN"}}},
    {"genre", {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"}, {"name", "TEXT"}}},
    {"album", {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"}, {"title", "VARCHAR( 255 ) NOT NULL"}, {"info", "TEXT"},
               {"performer", "INTEGER"}, {"composer", "INTEGER"}, {"conductor", "INTEGER"},
               {"cover_id", "VARCHAR(32)"}, {"compilation", "BOOLEAN"}, {"year", "TEXT"},
               {"sourceMask", "INTEGER"}, {"source", "INTEGER"}}},
    {"track", {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"}, {"title", "VARCHAR( 255 ) NOT NULL"},
               {"duration", "INTEGER NOT NULL"}, {"url", "VARCHAR( 1023 )"}, {"info", "TEXT"},
               {"image_id", "VARCHAR(16)"}, {"streamed", "INTEGER NOT NULL"}, {"source", "INTEGER"},
               {"sourceMask", "INTEGER"}, {"sourceId", "INTEGER"}, {"album", "INTEGER"}, {"performer", "INTEGER"},
               {"composer", "INTEGER"}, {"conductor", "INTEGER"}, {"position", "INTEGER"}, {"genre", "INTEGER"}}},
    {"user_track", {{"track", "INTEGER NOT NULL"}, {"user", "INTENGER NOT NULL"}, {"playCount", "INTEGER DEFAULT 0"},
                    {"skipCount", "INTEGER DEFAULT 0"}, {"rating", "INTEGER DEFAULT 0"}}},
    {"playlist_track_list", {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"}, {"playlist_id", "INTEGER"},
                             {"track_id", "INTEGER"}, {"position", "INTEGER NON NULL"}}},
    {"streamed", {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"}, {"type", "TEXT NOT NULL"}, {"user", "INTEGER"},
                  {"uuid", "VARCHAR"}, {"title", "VARCHAR"}, {"json", "BLOB"}}},
};

// Listed in creation order, which is how sqlite_master returns them. newFile() compares the lists
// in order, so a new index belongs at the place where the schema creates it.
const QStringList INDEXES = {"artist_name", "genre_name", "album_artist", "album_source", "playlist_tracks",
                             "album_tracks", "source_id_index", "track_performer", "track_composer",
                             "track_conductor"};

// Counts the integrity checks a connection runs.
int countIntegrityChecks(unsigned, void* counter, void* statement, void*)
{
    // For a statement trace SQLite passes the prepared statement as the third argument, and its
    // SQL text is read from there.
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (sql && strstr(sql, "integrity_check"))
        ++*static_cast<int*>(counter);
    return 0;
}

// The integrity checks of every connection opened while a CountedChecks
// lives, counted from the connection's first statement on.
int openedConnectionChecks = 0;

// SQLite calls this while it opens a connection, before the opener gets the handle, so the trace
// is in place ahead of the engine's first statement.
int traceOpenedConnection(sqlite3* connection, const char**, const sqlite3_api_routines*)
{
    sqlite3_trace_v2(connection, SQLITE_TRACE_STMT, countIntegrityChecks, &openedConnectionChecks);
    return SQLITE_OK;
}

// The count and the registration are global, so two of these must not overlap: the second would
// reset the count, and the first to be destroyed would end the registration for both.
struct CountedChecks
{
    CountedChecks()
    {
        openedConnectionChecks = 0;
        // SQLite takes the entry point as a function without parameters but calls it with the
        // three that traceOpenedConnection() declares, hence the cast.
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(traceOpenedConnection));
    }
    // Cancelling affects later opens. A connection already traced stays traced and keeps adding to
    // the global counter, which outlives it.
    ~CountedChecks() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(traceOpenedConnection)); }
    int count() const { return openedConnectionChecks; }
};

// Returns null when the driver's handle is not an SQLite one. The type name is compared first
// because the cast below checks nothing.
sqlite3* nativeHandle(const DBase& db)
{
    const QVariant handle = db.driverHandle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // data() points at the stored pointer, not at the connection, so it is dereferenced once.
    return *static_cast<sqlite3* const*>(handle.data());
}

// The 15 values of a track row in column order, without the id. For n = 1 they begin with "title
// 1" and 181 and include 1001 as sourceId; the composer is null so that a null value takes part
// too.
QVariantList trackValues(int n)
{
    return {QStringLiteral("title %1").arg(n), 180 + n, QStringLiteral("file:///m/%1.flac").arg(n),
            QStringLiteral("info"), QStringLiteral("img%1").arg(n), 0, 3, qint64(1) << 3, 1000 + n, 7, 8,
            QVariant(), 10, 2, 12};
}

}

class TestDbEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newFile();
    void initCases_data();
    void initCases();
    void failedOpenRunsWholeSequenceAgain();
    void integrityCheckedOncePerConnection();
    void integrityCheckedOncePerFile_data();
    void integrityCheckedOncePerFile();
    void versionTableWithSeveralRows();
    void properties();
    void queryCacheAndSelect1();
    void artistCacheExpiry();
    void rolesAndPaths();
    void rowsAgainstPython();
    void rowRefusals_data();
    void rowRefusals();
    void rowValuesStoredAsTheDriverStoresThem_data();
    void rowValuesStoredAsTheDriverStoresThem();
    void uninitedEngine();
    void quotedNames();

private:
    QString path() const { return m_dir->filePath(QStringLiteral("database.db")); }
    bool make(const QString& kind) { return DbTest::dbfiles({QStringLiteral("make"), kind, path()}); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDbEngine::initTestCase()
{
    Settings::initWithIni(QDir::home().filePath("settings.ini"));
}

void TestDbEngine::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    setDatabaseDir(m_dir->path());
    // Tests may leave the setting on: initCases() returns early for the read-only file that opens.
    Settings::setValue<bool>(Settings::SECTION_DATABASE + Settings::DB_READONLY, false);
}

void TestDbEngine::cleanup()
{
    QVERIFY(!QSqlDatabase::contains(CONNECTION));
    m_dir.reset();
}

void TestDbEngine::newFile()
{
    WarningLog log;
    {
        DBase db(CONNECTION);
        // The constructor already registers the instance, while isInited() stays false until
        // init() succeeds.
        QCOMPARE(DBase::instance(), &db);
        QVERIFY(!DBase::isInited());
        QVERIFY(db.init());
        QVERIFY(DBase::isInited());
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join('\n')));

        DBase::DatabasePrivate* d = db.databasePrivate();
        // Ids count from 1 in creation order: version is 1, track 11 and streamed 14.
        // rowRefusals() and uninitedEngine() use the 11 directly.
        for (int i = 0; i < TABLES.size(); ++i)
            QCOMPARE(d->idForTable(TABLES.at(i).name), i + 1);
        // SQLite's own table gets no id, and 0 is also the answer for a name that does not exist.
        QCOMPARE(d->idForTable("sqlite_sequence"), 0);
        QCOMPARE(d->idForTable("nothing"), 0);
        QCOMPARE(d->tableCount(), 14);

        // The connection distrusts the file.
        sqlite3* handle = nativeHandle(db);
        QVERIFY(handle);
        int defensive = -1;
        // The argument -1 leaves the setting as it is and just reads it into the variable.
        QCOMPARE(sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive), SQLITE_OK);
        QCOMPARE(defensive, 1);
        QSqlQuery trusted(d->db);
        QVERIFY(trusted.exec("PRAGMA trusted_schema") && trusted.next());
        QCOMPARE(trusted.value(0).toInt(), 0);
        // This query object is still alive when shutdown() runs below, so its statement is reset
        // here.
        trusted.finish();

        // A second init and a second engine on the same file log nothing.
        QVERIFY(db.init());
        QCOMPARE(d->tableCount(), 14);
        // Reopening must read the tables afresh and not add to the old list: the count stays 14
        // instead of growing to 28.
        QVERIFY(db.shutdown());
        QVERIFY(!DBase::isInited());
        QVERIFY(db.init());
        QCOMPARE(d->tableCount(), 14);
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join('\n')));
    }
    QCOMPARE(DBase::instance(), nullptr);

    // Read back by the sqlite3 CLI: table order (SQLite's own table after
    // user), columns, declarations, indexes, version and schema revision.
    QStringList expectedTables;
    for (const Table& table : TABLES)
        expectedTables.append(table.name);
    // The first AUTOINCREMENT column is in user, the third table, so SQLite's own table comes at
    // index 3.
    expectedTables.insert(3, QStringLiteral("sqlite_sequence"));
    QCOMPARE(QString::fromUtf8(DbTest::sqlite3(path(), "SELECT name FROM sqlite_master WHERE type='table';"))
                 .split('\n', Qt::SkipEmptyParts),
             expectedTables);
    for (const Table& table : TABLES) {
        // SQLite reports the type (the declaration up to its first
        // constraint), NOT NULL and the primary key apart.
        QStringList expected;
        for (const Column& column : table.columns) {
            const QString declaration = column.declaration;
            const QRegularExpression constraint(" (PRIMARY|NOT NULL|NULL|UNIQUE|DEFAULT)");
            // "INTEGER PRIMARY KEY AUTOINCREMENT" is cut to "INTEGER" and gives id|INTEGER|0|1.
            // "INTEGER NON NULL" is cut before " NULL", which leaves the type "INTEGER NON" and no
            // NOT NULL mark. A declaration without a constraint, such as "VARCHAR( 255 )", stays
            // whole.
            const int cut = declaration.indexOf(constraint);
            expected.append(QStringLiteral("%1|%2|%3|%4")
                                .arg(column.name, cut < 0 ? declaration : declaration.left(cut))
                                .arg(declaration.contains(" NOT NULL") ? 1 : 0)
                                .arg(declaration.contains("PRIMARY KEY") ? 1 : 0));
        }
        // The column name notnull is quoted because NOTNULL is an SQLite keyword.
        const QString sql =
            QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info('%1');").arg(table.name);
        QCOMPARE(QString::fromUtf8(DbTest::sqlite3(path(), sql)).split('\n', Qt::SkipEmptyParts), expected);
    }
    // The filter drops the automatic index behind properties.key, whose name starts with "sqlite".
    const QStringList indexes = QString::fromUtf8(DbTest::sqlite3(
        path(), "SELECT name FROM sqlite_master WHERE type='index' AND name NOT LIKE 'sqlite%';"))
                                    .split('\n', Qt::SkipEmptyParts);
    QCOMPARE(indexes, INDEXES);
    QCOMPARE(DbTest::sqlite3(path(), "SELECT version FROM version;"), QByteArray("0.5.20060\n"));
    QCOMPARE(DbTest::sqlite3(path(), "SELECT value FROM properties WHERE key='db-schema-version';"),
             QByteArray("4\n"));
    // The two unusual declarations, as SQLite reads them.
    QCOMPARE(DbTest::sqlite3(path(), "SELECT type, \"notnull\" FROM pragma_table_info('user_track') WHERE name='user';"),
             QByteArray("INTENGER|1\n"));
    QCOMPARE(DbTest::sqlite3(path(), "SELECT type, \"notnull\" FROM pragma_table_info('playlist_track_list') "
                                     "WHERE name='position';"),
             QByteArray("INTEGER NON|0\n"));
}

// An empty kind means that no file is made beforehand. An empty warning means that init() must log
// nothing at all, and tableCount is what the engine knows afterwards, 0 after a refusal.
void TestDbEngine::initCases_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<int>("tableCount");

    QTest::newRow("new") << QString() << false << true << QString() << 14;
    QTest::newRow("zero-length") << "zero" << false << true << QString() << 14;
    QTest::newRow("made by python") << "schema" << false << true << QString() << 14;
    // Under major 0 the minor has to match as well: 0.5.1 opens, while 0.4.9999 and a bare 0 are
    // refused as development versions. 1.0 and x.5 already fail on the major, which for the latter
    // is the text "x".
    QTest::newRow("version 0.5.x") << "version:0.5.1" << false << true << QString() << 14;
    QTest::newRow("version 0.4.x") << "version:0.4.9999" << false << false
                                   << "development database version mismatch: app=0.5.20060, DB=0.4.9999" << 0;
    QTest::newRow("version 1.0") << "version:1.0" << false << false
                                 << "database version mismatch: app major=0, db major=1" << 0;
    QTest::newRow("version 0") << "version:0" << false << false
                               << "development database version mismatch: app=0.5.20060, DB=0" << 0;
    QTest::newRow("version x.5") << "version:x.5" << false << false
                                 << "database version mismatch: app major=0, db major=x" << 0;
    // A file without a schema revision is accepted, whereas one that states 3 is refused.
    QTest::newRow("schema version absent") << "schema-version:absent" << false << true << QString() << 14;
    QTest::newRow("schema version 3") << "schema-version:3" << false << false << "Db schema mismatch, will re-create"
                                      << 0;
    QTest::newRow("schema version 4") << "schema-version:4" << false << true << QString() << 14;
    // These four kinds end in the same refusal.
    QTest::newRow("truncated") << "truncated" << false << false << "database integrity check failed" << 0;
    QTest::newRow("byte-flipped") << "flipped" << false << false << "database integrity check failed" << 0;
    QTest::newRow("random") << "random" << false << false << "database integrity check failed" << 0;
    QTest::newRow("text") << "text" << false << false << "database integrity check failed" << 0;
    // This file and the next hold a 15th table, which gets an id too; a view or a trigger leaves
    // the count at 14.
    QTest::newRow("quoted names") << "quoted" << false << true << QString() << 15;
    QTest::newRow("extra table") << "extra-table" << false << true << QString() << 15;
    QTest::newRow("view") << "view" << false << true << QString() << 14;
    QTest::newRow("trigger") << "trigger" << false << true << QString() << 14;
    QTest::newRow("read-only, existing") << "schema" << true << true << QString() << 14;
    // A read-only open cannot create the file, so a missing one is an error.
    QTest::newRow("read-only, missing") << QString() << true << false << "Database: failed to open database:" << 0;
    QTest::newRow("unwritable folder") << "unwritable" << false << false << "Database: failed to open database:"
                                       << 0;
}

void TestDbEngine::initCases()
{
    QFETCH(QString, kind);
    QFETCH(bool, readOnly);
    QFETCH(bool, opens);
    QFETCH(QString, warning);
    QFETCH(int, tableCount);

    if (kind == QLatin1String("unwritable")) {
        // A folder below a plain file cannot be made, even by root.
        QFile blocker(m_dir->filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The new path leads through the plain file, so creating the folder fails whatever rights
        // the user has.
        setDatabaseDir(m_dir->filePath("blocker/db"));
    } else if (!kind.isEmpty()) {
        QVERIFY(make(kind));
    }
    Settings::setValue<bool>(Settings::SECTION_DATABASE + Settings::DB_READONLY, readOnly);

    DBase db(CONNECTION);
    {
        WarningLog log;
        QCOMPARE(db.init(), opens);
        QCOMPARE(DBase::isInited(), opens);
        if (warning.isEmpty())
            QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join('\n')));
        else
            QVERIFY2(log.contains(warning), qPrintable(log.lines().join('\n')));
        // Qt logs this text when a connection is removed while handles to it remain, so its
        // absence shows that the engine dropped its own first.
        QVERIFY(!log.contains("still in use"));
        // A refused file must not leave its connection registered with Qt either.
        QCOMPARE(QSqlDatabase::contains(CONNECTION), opens);
        QCOMPARE(db.databasePrivate()->tableCount(), tableCount);
    }

    if (opens) {
        sqlite3* handle = nativeHandle(db);
        QVERIFY(handle);
        int defensive = -1;
        sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
        QCOMPARE(defensive, 1);
        {
            // The block ends the query before shutdown() closes the connection under it.
            QSqlQuery trusted(db.databasePrivate()->db);
            QVERIFY(trusted.exec("PRAGMA trusted_schema") && trusted.next());
            QCOMPARE(trusted.value(0).toInt(), 0);
        }
        WarningLog log;
        QVERIFY(db.shutdown());
        QVERIFY(!log.contains("still in use"));
        QVERIFY(!QSqlDatabase::contains(CONNECTION));
        return;
    }

    // What the owner does after a failed init: delete and init again.
    Settings::setValue<bool>(Settings::SECTION_DATABASE + Settings::DB_READONLY, false);
    // The folder has to be usable again before the retry, and read-only mode is already off, since
    // otherwise the new file could not be created.
    if (kind == QLatin1String("unwritable"))
        setDatabaseDir(m_dir->path());
    // Removes the refused file; init() would meet it again and refuse it the same way.
    deleteDatabase();
    QVERIFY(db.init());
    QCOMPARE(db.databasePrivate()->tableCount(), 14);
    QVERIFY(db.shutdown());
}

// Read-only mode on an empty folder makes the open fail. The second init() must fail with the same
// warning instead of taking the engine for opened, and the third succeeds once writing is allowed.
void TestDbEngine::failedOpenRunsWholeSequenceAgain()
{
    Settings::setValue<bool>(Settings::SECTION_DATABASE + Settings::DB_READONLY, true);
    DBase db(CONNECTION);
    WarningLog log;
    QVERIFY(!db.init());
    QVERIFY(log.contains("Database: failed to open database:"));
    QVERIFY(log.contains("Database: error:"));
    // Cleared so that the warning found below must come from the second attempt.
    log.clear();
    QVERIFY(!db.init());
    QVERIFY(log.contains("Database: failed to open database:"));
    Settings::setValue<bool>(Settings::SECTION_DATABASE + Settings::DB_READONLY, false);
    QVERIFY(db.init());
}

// The file is checked when a connection opens it: an init while the
// checked connection is open (the shell's when the master is found) keeps
// it and checks nothing again; after a shutdown the next init checks the
// file afresh and refuses a damaged one.
void TestDbEngine::integrityCheckedOncePerConnection()
{
    QVERIFY(make("schema"));
    DBase db(CONNECTION);
    QVERIFY(db.init());
    sqlite3* handle = nativeHandle(db);
    QVERIFY(handle);
    int checks = 0;
    QCOMPARE(sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, countIntegrityChecks, &checks), SQLITE_OK);
    QVERIFY(db.init());
    // An unchanged handle shows that the connection was kept. On a new one the trace would be
    // missing, and a count of 0 would prove nothing.
    QCOMPARE(nativeHandle(db), handle);
    QCOMPARE(checks, 0);
    {
        QSqlQuery probe(db.databasePrivate()->db);
        QVERIFY(probe.exec("PRAGMA integrity_check(1)") && probe.next()); // the counter counts
    }
    QCOMPARE(checks, 1);
    // The trace holds the address of a local variable, which is destroyed before db, so it is
    // taken off here.
    sqlite3_trace_v2(handle, 0, nullptr, nullptr);

    QVERIFY(db.shutdown());
    QVERIFY(make("text"));
    WarningLog log;
    QVERIFY(!db.init());
    QVERIFY2(log.contains("database integrity check failed"), qPrintable(log.lines().join('\n')));
}

// A file the engine checked and closed is not checked again when it opens
// it next, as long as nothing replaced or wrote to it meanwhile: a clone
// renamed over it, a file written in place, a new file are checked.
void TestDbEngine::integrityCheckedOncePerFile_data()
{
    // The change is an action, followed after a colon by the kind of file to make. checks counts
    // the integrity checks after the change: 0 where the earlier result still holds, 1 where the
    // file must be read again.
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("checks");
    QTest::addColumn<bool>("opens");

    QTest::newRow("untouched") << "none" << 0 << true;
    QTest::newRow("intact file renamed over it") << "rename:schema" << 1 << true;
    QTest::newRow("damaged file renamed over it") << "rename:flipped" << 1 << false;
    QTest::newRow("damaged file written in its place") << "overwrite:flipped" << 1 << false;
    // The file is still intact after this write, but it is no longer the one that was checked, so
    // it costs one check.
    QTest::newRow("row written by another program") << "sqlite3" << 1 << true;
    QTest::newRow("deleted, a new file") << "delete" << 1 << true;
}

// Opens a good file once, which costs one check, closes it, applies the change from outside while
// no connection is open, and counts the checks of the next opens.
void TestDbEngine::integrityCheckedOncePerFile()
{
    QFETCH(QString, change);
    QFETCH(int, checks);
    QFETCH(bool, opens);

    QVERIFY(make("schema"));
    DBase db(CONNECTION);
    {
        // Its own block ends this counter before the second one starts, as both use the same
        // global.
        CountedChecks counted;
        QVERIFY(db.init());
        QCOMPARE(counted.count(), 1);
    }
    QVERIFY(db.shutdown());

    // Takes what follows the colon: "rename:flipped" gives "flipped", and "none" gives an empty
    // string.
    const QString kind = change.section(':', 1);
    const QString other = m_dir->filePath(QStringLiteral("other.db"));
    if (change.startsWith("rename:") || change.startsWith("overwrite:")) {
        QVERIFY(DbTest::dbfiles({QStringLiteral("make"), kind, other}));
        if (change.startsWith("rename:")) {
            // std::rename() puts the other file in place of the existing one, which
            // QFile::rename() refuses to do.
            QCOMPARE(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(path()).constData()),
                     0);
        } else {
            QFile from(other);
            QVERIFY(from.open(QIODevice::ReadOnly));
            QFile to(path());
            // ReadWrite does not truncate, so the bytes change while the file itself stays the
            // same one, unlike in the rename case.
            QVERIFY(to.open(QIODevice::ReadWrite));
            QVERIFY(to.write(from.readAll()) > 0);
        }
    } else if (change == "sqlite3") {
        int exitCode = -1;
        DbTest::sqlite3(path(), "INSERT INTO properties VALUES ('written', 'by another');", &exitCode);
        QCOMPARE(exitCode, 0);
    } else if (change == "delete") {
        QVERIFY(QFile::remove(path()));
    }

    CountedChecks counted;
    WarningLog log;
    QCOMPARE(db.init(), opens);
    QCOMPARE(counted.count(), checks);
    QCOMPARE(log.contains("database integrity check failed"), !opens);
    if (!opens)
        return;
    // Closed again and reopened as it was: not checked again.
    QVERIFY(db.shutdown());
    QVERIFY(db.init());
    // The counter has run on since before the first reopening, so an unchanged total means that
    // the second one added no check.
    QCOMPARE(counted.count(), checks);
    QVERIFY(db.shutdown());
}

// A file whose one version is 1.0 is refused, see initCases_data(). Here that row comes after a
// matching 0.5.7; the file opens, and both rows are still there afterwards.
void TestDbEngine::versionTableWithSeveralRows()
{
    QVERIFY(make("version:0.5.7"));
    DbTest::sqlite3(path(), "INSERT INTO version VALUES ('1.0');");
    DBase db(CONNECTION);
    QVERIFY(db.init());
    QCOMPARE(DbTest::sqlite3(path(), "SELECT count(*) FROM version;"), QByteArray("2\n"));
}

void TestDbEngine::properties()
{
    DBase db(CONNECTION);
    QVERIFY(db.init());
    DBase::DatabasePrivate* d = db.databasePrivate();
    QVERIFY(!d->getDbProperty("absent").isValid());
    QVERIFY(!d->haveDbProperty("absent"));
    d->setDbProperty("network", "net-1");
    QVERIFY(d->haveDbProperty("network"));
    QCOMPARE(d->getDbProperty("network").toString(), QStringLiteral("net-1"));

    // An equal value is not written again: a trigger counts the updates.
    DbTest::sqlite3(path(), "CREATE TABLE updates (n); CREATE TRIGGER count_updates AFTER UPDATE ON properties "
                            "BEGIN INSERT INTO updates VALUES (1); END;");
    d->setDbProperty("network", "net-1");
    QCOMPARE(DbTest::sqlite3(path(), "SELECT count(*) FROM updates;"), QByteArray("0\n"));
    // The trigger fires on UPDATE and not on an insert, so the count of 1 also shows that an
    // existing property is changed in place.
    d->setDbProperty("network", "net-2");
    QCOMPARE(DbTest::sqlite3(path(), "SELECT count(*) FROM updates;"), QByteArray("1\n"));
    QCOMPARE(DbTest::sqlite3(path(), "SELECT value FROM properties WHERE key='network';"), QByteArray("net-2\n"));
    // Setting and reading properties must leave no lock behind on the file.
    QVERIFY(DbTest::otherProcessCanWrite(path()));
}

void TestDbEngine::queryCacheAndSelect1()
{
    DBase db(CONNECTION);
    QVERIFY(db.init());
    DBase::DatabasePrivate* d = db.databasePrivate();

    QSqlQuery* first = d->getQuery("count", "SELECT count(*) FROM track");
    // The cache goes by the name alone: the second text is ignored, and the query still counts
    // tracks. Its result below is 0, where "SELECT 1" would have given 1.
    QCOMPARE(d->getQuery("count", "SELECT 1"), first);
    QVERIFY(d->evalSelect1(*first));
    QCOMPARE(first->value(0).toInt(), 0);
    // A cached query lives on after use, so it is reset to end its read of the file.
    first->finish();

    WarningLog log;
    // A query that cannot be prepared is still returned and cached, not null, so the failure shows
    // at evaluation. Asking again under that name gives the same broken query, even with a valid
    // text.
    QSqlQuery* broken = d->getQuery("broken", "SELECT nothing FROM nowhere");
    QVERIFY(log.contains("failed to prepare query:"));
    QVERIFY(!d->evalQuery(*broken));
    QCOMPARE(d->getQuery("broken", "SELECT 1"), broken);

    log.clear();
    QSqlQuery none(d->db);
    none.prepare("SELECT id FROM track");
    // The statement runs without an error, but evalSelect1() needs a row and treats an empty
    // result as a failure.
    QVERIFY(!d->evalSelect1(none));
    QVERIFY(log.contains(" returned no rows"));

    log.clear();
    QVERIFY(!d->runQuery("INSERT INTO nowhere VALUES (1)"));
    QVERIFY(log.contains("query failed:"));
    QVERIFY(log.contains("\tquery text:"));
    // Neither the cached queries nor the failed ones may keep the file locked.
    QVERIFY(DbTest::otherProcessCanWrite(path()));
}

// Works on the cache alone, so the engine is not opened.
void TestDbEngine::artistCacheExpiry()
{
    DBase db(CONNECTION);
    DBase::DatabasePrivate* d = db.databasePrivate();
    DBase::DatabasePrivate::CachedArtist artist;
    artist.id = 4;
    artist.used = true;
    d->artistCache.insert("Someone", artist);
    artist.used = false;
    d->artistCache.insert("Stale", artist);
    // Each expiry drops the entries not marked as used and clears the mark on the others. "Stale"
    // goes at once; "Someone" survives this round unmarked and goes in the next, as nothing used
    // it in between.
    db.onExpireCaches();
    QCOMPARE(d->artistCache.keys(), QStringList{"Someone"});
    QVERIFY(!d->artistCache.value("Someone").used);
    db.onExpireCaches();
    QVERIFY(d->artistCache.isEmpty());
}

void TestDbEngine::rolesAndPaths()
{
    QCOMPARE(DBase::DatabasePrivate::roleAsString(Performer), QStringLiteral("performer"));
    QCOMPARE(DBase::DatabasePrivate::roleAsString(Conductor), QStringLiteral("conductor"));
    QCOMPARE(DBase::DatabasePrivate::roleAsString(Composer), QStringLiteral("composer"));
    // A value outside the three roles gives a null string.
    QVERIFY(DBase::DatabasePrivate::roleAsString(ArtistRole(3)).isNull());
    QCOMPARE(DBase::schemaRevision(), 4);

    QCOMPARE(dbFilePath(), m_dir->filePath("database.db"));
    QCOMPARE(backupPath(), m_dir->filePath("backup.db"));
    {
        WarningLog log;
        // Neither file exists in the fresh folder, so both removals fail, and each must log its
        // own warning.
        deleteDatabase();
        QVERIFY(log.contains("FAILED to remove database at "));
        QVERIFY(log.contains("FAILED to remove backup databbase at "));
    }

    const Settings::Key pathKey = Settings::SECTION_DATABASE + Settings::PATH;
    // With no folder given, databaseDir() falls back to the path setting, and with that empty too
    // to the application's own folder. The steps below go through this from the last choice up.
    Settings::setValue<QString>(pathKey, QString());
    setDatabaseDir(QString());
    QCOMPARE(databaseDir(), QDir(QCoreApplication::applicationDirPath()));
    Settings::setValue<QString>(pathKey, m_dir->path());
    setDatabaseDir(QString());
    QCOMPARE(databaseDir(), QDir(m_dir->path()));
    setDatabaseDir(m_dir->path());
}

void TestDbEngine::rowsAgainstPython()
{
    DBase db(CONNECTION);
    QVERIFY(db.init());
    DBase::DatabasePrivate* d = db.databasePrivate();
    const int track = d->idForTable("track");
    const int source = d->idForTable("source");
    const int properties = d->idForTable("properties");
    const int version = d->idForTable("version");

    // Written by us, read by python3.
    const QVariantList values = trackValues(1);
    QVERIFY(d->insertIntoTable(track, 500, values));
    QVERIFY(DbTest::otherProcessCanWrite(path()));
    const QJsonArray trackRows = DbTest::rowsOf(path(), "track", {500});
    QCOMPARE(trackRows.size(), 1);
    // Each row comes back with its rowid first and then its columns. In track the id column is the
    // rowid, so 500 appears twice, ahead of the 15 values.
    QJsonArray expected{500, 500};
    for (const QVariant& v : values)
        expected.append(QJsonValue::fromVariant(v));
    QCOMPARE(trackRows.at(0).toArray(), expected);
    // The engine's own select leaves the id out and returns just the 15 values that were inserted.
    QCOMPARE(d->selectFromTable(track, 500).size(), 15);
    QCOMPARE(QJsonValue::fromVariant(d->selectFromTable(track, 500).at(0)), QJsonValue("title 1"));
    QVERIFY(d->isRow(track, 500));
    QVERIFY(!d->isRow(track, 501));
    QVERIFY(DbTest::otherProcessCanWrite(path()));

    // The id of source is a plain INTEGER column, not the rowid. The row is number 9 while its id
    // is 4, so the id is one of the six values written and read.
    QVERIFY(d->insertIntoTable(source, 9, {4, "Mine", "node-1", "uuid-1", 1, 77}));
    QCOMPARE(DbTest::rowsOf(path(), "source", {9}).at(0).toArray(),
             (QJsonArray{9, 4, "Mine", "node-1", "uuid-1", 1, 77}));
    QCOMPARE(d->selectFromTable(source, 9), (QVariantList{4, "Mine", "node-1", "uuid-1", 1, 77}));

    QVERIFY(d->insertIntoTable(properties, 40, {"revision", "12"}));
    QCOMPARE(DbTest::rowsOf(path(), "properties", {40}).at(0).toArray(), (QJsonArray{40, "revision", "12"}));
    QCOMPARE(d->selectFromTable(properties, 40), (QVariantList{"revision", "12"}));
    QVERIFY(d->insertIntoTable(version, 5, {"0.5.1"}));
    QCOMPARE(DbTest::rowsOf(path(), "version", {5}).at(0).toArray(), (QJsonArray{5, "0.5.1"}));

    // Written by python3, read by us.
    DbTest::sqlRows(path(), "INSERT INTO track (id, title, duration, streamed, url) VALUES (77, 'py', 5, 0, NULL)");
    const QVariantList pyRow = d->selectFromTable(track, 77);
    QCOMPARE(pyRow.size(), 15);
    QCOMPARE(pyRow.at(0).toString(), QStringLiteral("py"));
    // Index 2 is the url, which was inserted as NULL and must not come back as an empty text.
    QVERIFY(pyRow.at(2).isNull());

    QVariantList changed = trackValues(2);
    QVERIFY(d->updateTable(track, 77, changed));
    // Index 2 is the title, after the rowid and the id.
    QCOMPARE(DbTest::rowsOf(path(), "track", {77}).at(0).toArray().at(2), QJsonValue("title 2"));
    QVERIFY(d->deleteFromTable(track, 77));
    QVERIFY(DbTest::rowsOf(path(), "track", {77}).isEmpty());

    // Missing rows: update and delete succeed and change nothing, silently.
    WarningLog log;
    QVERIFY(d->updateTable(track, 12345, changed));
    QVERIFY(d->deleteFromTable(track, 12345));
    QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join('\n')));
    // Selecting a missing row does log a warning, unlike the update and delete above.
    QVERIFY(d->selectFromTable(track, 12345).isEmpty());
    QVERIFY(log.contains("no row"));

    // An existing rowid refuses the insert.
    log.clear();
    QVERIFY(!d->insertIntoTable(track, 500, values));
    QVERIFY(log.contains("failed"));
    QVERIFY(DbTest::otherProcessCanWrite(path()));
}

// Table 11 is track, which takes 15 values besides its id. The first two rows miss that count by
// one on either side; the others give a right count for a table that does not exist.
void TestDbEngine::rowRefusals_data()
{
    QTest::addColumn<int>("tableId");
    QTest::addColumn<int>("valueCount");
    QTest::addColumn<QString>("warning");

    QTest::newRow("14 values") << 11 << 14 << "invalid column count for insert into ";
    QTest::newRow("16 values") << 11 << 16 << "invalid column count for insert into ";
    QTest::newRow("table 0") << 0 << 15 << "unknown table id 0";
    QTest::newRow("table -1") << -1 << 15 << "unknown table id -1";
    // The first id past the 14 tables of a new file.
    QTest::newRow("table 15") << 15 << 15 << "unknown table id 15";
    QTest::newRow("table INT_MAX") << INT_MAX << 15 << QStringLiteral("unknown table id %1").arg(INT_MAX);
}

void TestDbEngine::rowRefusals()
{
    QFETCH(int, tableId);
    QFETCH(int, valueCount);
    QFETCH(QString, warning);

    DBase db(CONNECTION);
    QVERIFY(db.init());
    DBase::DatabasePrivate* d = db.databasePrivate();
    // Row 3 is the witness: each refused call below must leave it as it is.
    QVERIFY(d->insertIntoTable(11, 3, trackValues(3)));
    // trackValues() yields 15 values, so 14 comes from cutting the list and 16 from appending a 1.
    QVariantList values = trackValues(4).mid(0, qMin(valueCount, 15));
    while (values.size() < valueCount)
        values.append(1);

    WarningLog log;
    QVERIFY(!d->insertIntoTable(tableId, 4, values));
    QVERIFY2(log.contains(warning), qPrintable(log.lines().join('\n')));
    // Updating a missing row counts as success, so the existing row 3 is used: a false here can
    // come only from the refusal.
    QVERIFY(!d->updateTable(tableId, 3, values));
    // Deleting, selecting and isRow() take no values and are valid on table 11, where the delete
    // would remove the witness row.
    if (tableId != 11) {
        QVERIFY(!d->deleteFromTable(tableId, 3));
        QVERIFY(d->selectFromTable(tableId, 3).isEmpty());
        QVERIFY(!d->isRow(tableId, 3));
    }
    QCOMPARE(DbTest::sqlite3(path(), "SELECT id, title FROM track;"), QByteArray("3|title 3\n"));
}

void TestDbEngine::rowValuesStoredAsTheDriverStoresThem_data()
{
    QTest::addColumn<QVariant>("value");

    QTest::newRow("invalid") << QVariant();
    // Null and empty are separate cases, for text here and for bytes below, because SQLite tells
    // NULL from an empty value.
    QTest::newRow("null text") << QVariant(QString());
    QTest::newRow("empty text") << QVariant(QString(""));
    QTest::newRow("text") << QVariant(QStringLiteral("caf\u00e9 \"x\" \U0001F3B5"));
    QTest::newRow("ascii text") << QVariant(QStringLiteral("plain \"ascii\" text, longer than the rest"));
    QTest::newRow("ascii controls") << QVariant(QString::fromLatin1("\x01\x7f\t", 3));
    // The explicit length keeps the part after the NUL; without it the string would end at "a".
    QTest::newRow("ascii with a nul") << QVariant(QString::fromLatin1("a\0b", 3));
    // Half of a surrogate pair has no valid UTF-8 form, so the conversion has to put something in
    // its place, and the engine must choose what the driver does.
    QTest::newRow("lone surrogate") << QVariant(QString(QChar(0xd800)) + QStringLiteral("ab"));
    QTest::newRow("int") << QVariant(-7);
    QTest::newRow("bool") << QVariant(true);
    QTest::newRow("double") << QVariant(2.5);
    QTest::newRow("long long") << QVariant(qint64(1) << 40);
    // Too large for a signed 32-bit int, which ends at 2147483647.
    QTest::newRow("unsigned") << QVariant(4000000000u);
    // Beyond SQLite's signed 64-bit integers, so the engine must turn it into whatever the driver
    // does.
    QTest::newRow("unsigned long long") << QVariant(std::numeric_limits<quint64>::max());
    QTest::newRow("bytes") << QVariant(QByteArray("\x00\x01\xff", 3));
    QTest::newRow("empty bytes") << QVariant(QByteArray(""));
    QTest::newRow("null bytes") << QVariant(QByteArray());
}

// Each value in a column without affinity (streamed.json) keeps the type it
// was bound with: a row written by the engine holds what the SQL driver
// writes for the same value, inserted and updated.
void TestDbEngine::rowValuesStoredAsTheDriverStoresThem()
{
    QFETCH(QVariant, value);

    DBase db(CONNECTION);
    QVERIFY(db.init());
    DBase::DatabasePrivate* d = db.databasePrivate();
    const int streamed = d->idForTable("streamed");
    QVERIFY(d->insertIntoTable(streamed, 1, {"radio", 1, "u1", "t1", value}));
    QVERIFY(d->insertIntoTable(streamed, 2, {"radio", 1, "u2", "t2", "before"}));
    // Row 2 starts with another value, so the update path has to bind the tested one itself.
    QVERIFY(d->updateTable(streamed, 2, {"radio", 1, "u2", "t2", value}));
    // A row as a row answer holds it, its id first.
    QVERIFY(d->insertIntoTable(streamed, 4, {4, "radio", 1, "u4", "t4", "before, longer"}, 1));
    // The final 1 is the index of the first value to use: it skips the leading id, which leaves
    // five values for the five columns.
    QVERIFY(d->updateTable(streamed, 4, {4, "radio", 1, "u4", "t4", value}, 1));
    QVERIFY(d->insertIntoTable(streamed, 5, {5, "radio", 1, "u5", "t5", value}, 1));
    {
        // Row 3 is written by the driver alone and is the reference for the other four.
        QSqlQuery driver(QSqlDatabase::database(CONNECTION));
        QVERIFY(driver.prepare("INSERT INTO streamed (id, type, user, uuid, title, json) VALUES (3, 'radio', 1, 'u3', 't3', ?)"));
        driver.bindValue(0, value);
        QVERIFY2(driver.exec(), qPrintable(driver.lastError().text()));
    }
    QVERIFY(db.shutdown());

    // typeof() tells the storage class and quote() shows text in quotes and bytes as hex, so
    // equal-looking values of different types still differ.
    const QByteArray stored = DbTest::sqlite3(path(), "SELECT id, typeof(json), quote(json) FROM streamed ORDER BY id;");
    // One line per row, so a test value must not contain a line break, or the count below would be
    // wrong.
    const QList<QByteArray> rows = stored.trimmed().split('\n');
    QCOMPARE(rows.size(), 5);
    // Index 2 is the driver's row 3; the others are rows 1, 2, 4 and 5. mid(1) cuts off the
    // one-digit id, the one part that may differ.
    for (int row : {0, 1, 3, 4})
        QCOMPARE(rows.at(row).mid(1), rows.at(2).mid(1));
}

// Each row operation on an engine before init() must fail and log a warning with its own name, so
// the loop looks for five separate messages.
void TestDbEngine::uninitedEngine()
{
    DBase db(CONNECTION);
    DBase::DatabasePrivate* d = db.databasePrivate();
    WarningLog log;
    QVERIFY(!d->insertIntoTable(11, 1, trackValues(1)));
    QVERIFY(!d->updateTable(11, 1, trackValues(1)));
    QVERIFY(!d->deleteFromTable(11, 1));
    QVERIFY(d->selectFromTable(11, 1).isEmpty());
    QVERIFY(!d->isRow(11, 1));
    for (const char* operation : {"insertIntoTable", "updateTable", "deleteFromTable", "selectFromTable", "isRow"})
        QVERIFY2(log.contains(QStringLiteral("called %1 on un-inited DB").arg(operation)), operation);
    QCOMPARE(d->idForTable("track"), 0);
    // The refused calls must not have created a database file as a side effect.
    QVERIFY(!QFile::exists(path()));
}

// The table's name contains blanks and double quotes and one value an apostrophe, so the engine's
// statements parse only if it quotes names and binds or escapes values properly.
void TestDbEngine::quotedNames()
{
    QVERIFY(make("quoted"));
    DBase db(CONNECTION);
    QVERIFY(db.init());
    DBase::DatabasePrivate* d = db.databasePrivate();
    const int odd = d->idForTable("odd \"name\" table");
    // The prepared file has this table in addition to the usual 14.
    QCOMPARE(odd, 15);
    QCOMPARE(d->selectFromTable(odd, 3), (QVariantList{"q\"", 9}));
    QVERIFY(d->insertIntoTable(odd, 4, {"it's", 10}));
    QVERIFY(d->updateTable(odd, 3, {"x", 11}));
    QVERIFY(d->isRow(odd, 4));
    QVERIFY(d->deleteFromTable(odd, 4));
    // Row 3 is read by the other program with its new values; the 3 appears twice, as the rowid
    // and as the id column.
    QCOMPARE(DbTest::rowsOf(path(), "odd \"name\" table", {3}).at(0).toArray(), (QJsonArray{3, 3, "x", 11}));
}

ORVANE_TEST_MAIN(TestDbEngine)
#include "tst_dbengine.moc"
