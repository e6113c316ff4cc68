/*
 * Drives batches of a DBase over an SQLite file and checks from other sqlite3 processes what is
 * committed, rolled back or blocked. Before each test init() points the engine at a fresh
 * temporary folder, and cleanup() requires the connection to be gone, so a test's DBase must be
 * destroyed before the test returns. Statements between beginBatch() and endBatch() or
 * abortBatch() run through databasePrivate() on the same connection and so belong to the open
 * transaction. OtherProcess keeps one sqlite3 running, which lets a lock it takes last over
 * several steps of a test.
 */
#include "DBase.h"
#include "DatabasePaths.h"
#include "DatabasePrivate.h"
#include "DbTestSupport.h"
#include "ShutdownManager.h"
#include "TestMain.h"
#include "TestSupport.h"
#include "TransactionException.h"

#include <QPointer>
#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <memory>

using DbTest::WarningLog;

namespace {

const QString CONNECTION = QStringLiteral("batch-test");

// A second sqlite3 process that runs what it is given on its standard input
// and answers a marker line once it got there.
class OtherProcess
{
public:
    explicit OtherProcess(const QString& path)
    {
        m_process.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path});
    }
    // End of input makes sqlite3 exit, which also ends a transaction it still holds; it is killed
    // if that takes more than 10 seconds.
    ~OtherProcess()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    // Runs the statements, then prints and returns the next line of output.
    QByteArray run(const QByteArray& statements)
    {
        // The marker is queried after the statements, so its arrival shows that they have run. A
        // lock taken by "BEGIN EXCLUSIVE;" is therefore held by the time run() returns.
        m_process.write(statements + "\nSELECT 'done';\n");
        QByteArray lines;
        for (;;) {
            const QByteArray line = OrvaneTest::readLine(&m_process, 15000);
            // An empty line ends the loop as well, and the caller then gets the output read up to
            // there.
            if (line.isEmpty() || line == "done")
                return lines;
            // Lines are joined without a separator: result rows 1 and 2 would come back as "12".
            lines += line;
        }
    }

private:
    QProcess m_process;
};

}

class TestDbBatch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void batchBecomesVisibleTogether();
    void abortRestores();
    void shutdownMidBatchRollsBack();
    void failedCommitIsReported();
    void beginFailures();
    void exceptionText();
    void batchStates();

private:
    QString path() const { return dbFilePath(); }
    // Counts through a separate sqlite3 run, which sees committed rows and none of an open batch.
    int genres() { return DbTest::sqlite3(path(), "SELECT count(*) FROM genre;").trimmed().toInt(); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDbBatch::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    setDatabaseDir(m_dir->path());
}

void TestDbBatch::cleanup()
{
    // Fails if a test left its connection registered; the folder is removed after this check.
    QVERIFY(!QSqlDatabase::contains(CONNECTION));
    m_dir.reset();
}

void TestDbBatch::batchBecomesVisibleTogether()
{
    DBase db(CONNECTION);
    QVERIFY(db.init());
    DBase::DatabasePrivate* d = db.databasePrivate();
    db.beginBatch("fill");
    for (int i = 0; i < 20; ++i)
        QVERIFY(d->runQuery(QStringLiteral("INSERT INTO genre (name) VALUES ('g%1')").arg(i)));
    QVERIFY(d->insertIntoTable(d->idForTable("track"), 9, {"t", 1, {}, {}, {}, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The 20 genres and the track are written on the engine's connection but not yet committed, so
    // the other process still counts 0.
    QCOMPARE(genres(), 0);
    QVERIFY(db.endBatch());
    QCOMPARE(genres(), 20);
    QCOMPARE(DbTest::sqlite3(path(), "SELECT title FROM track WHERE id=9;"), QByteArray("t\n"));
}

void TestDbBatch::abortRestores()
{
    DBase db(CONNECTION);
    QVERIFY(db.init());
    DBase::DatabasePrivate* d = db.databasePrivate();
    QVERIFY(d->runQuery("INSERT INTO genre (name) VALUES ('kept')"));
    db.beginBatch("doomed");
    QVERIFY(d->runQuery("INSERT INTO genre (name) VALUES ('lost')"));
    QVERIFY(d->runQuery("DELETE FROM genre WHERE name='kept'"));
    // The property is written inside the batch too, so after the abort it must read as absent
    // again.
    d->setDbProperty("revision", 5);
    db.abortBatch();
    QCOMPARE(DbTest::sqlite3(path(), "SELECT name FROM genre;"), QByteArray("kept\n"));
    QVERIFY(!d->getDbProperty("revision").isValid());
}

void TestDbBatch::shutdownMidBatchRollsBack()
{
    // The engine lives on the heap because killAll() deletes it; the QPointer turns null when that
    // happens.
    QPointer<DBase> db = new DBase(CONNECTION);
    QVERIFY(db->init());
    db->beginBatch("db replication");
    QVERIFY(db->databasePrivate()->runQuery("INSERT INTO genre (name) VALUES ('partial')"));
    WarningLog log;
    ShutdownManager::instance()->killAll();
    QVERIFY(db.isNull());
    QCOMPARE(DBase::instance(), nullptr);
    QVERIFY(log.contains("DatabasePrivate:internalShutdown: aborting in-progress transaction"));
    QCOMPARE(genres(), 0);
    QVERIFY(DbTest::otherProcessCanWrite(path()));
}

void TestDbBatch::failedCommitIsReported()
{
    DBase db(CONNECTION);
    QVERIFY(db.init());
    DBase::DatabasePrivate* d = db.databasePrivate();
    {
        // BEGIN alone takes no lock. The SELECT takes a shared one, which this process keeps until
        // its COMMIT and which stops another connection from committing.
        OtherProcess reader(path());
        QCOMPARE(reader.run("BEGIN; SELECT count(*) FROM genre;"), QByteArray("0"));

        db.beginBatch("blocked");
        // The insert itself succeeds beside a reader; it is the commit that needs the file to
        // itself.
        QVERIFY(d->runQuery("INSERT INTO genre (name) VALUES ('blocked')"));
        WarningLog log;
        QVERIFY(!db.endBatch()); // waits out the driver's busy time-out
        QVERIFY(log.contains("Transaction::DTOR: error:"));
        // Rolled back and closed: the rows are gone and no batch is left.
        QSqlQuery count(d->db);
        QVERIFY(count.exec("SELECT count(*) FROM genre") && count.next());
        QCOMPARE(count.value(0).toInt(), 0);
        count.finish();
        log.clear();
        // The failed commit has already ended the batch, so a second endBatch() finds none.
        QVERIFY(!db.endBatch());
        QVERIFY(log.contains("DBase::endBatch: no batch operation in progress"));
        // The reader has to let go of its lock here, or the batch below would be blocked in the
        // same way.
        QCOMPARE(reader.run("COMMIT;"), QByteArray());
    }
    db.beginBatch("after");
    QVERIFY(d->runQuery("INSERT INTO genre (name) VALUES ('after')"));
    QVERIFY(db.endBatch());
    QCOMPARE(DbTest::sqlite3(path(), "SELECT name FROM genre;"), QByteArray("after\n"));
}

void TestDbBatch::beginFailures()
{
    DBase db(CONNECTION);
    {
        // No open connection.
        WarningLog log;
        bool thrown = false;
        try {
            db.beginBatch("closed");
        } catch (const TransactionException& e) {
            thrown = true;
            QVERIFY(QByteArray(e.what()).startsWith("TransactionException: "));
        }
        QVERIFY(thrown);
        QVERIFY(log.contains("Transaction::CTOR: failed to start transaction"));
        // A beginBatch() that throws leaves no batch behind to end.
        QVERIFY(!db.endBatch());
    }

    QVERIFY(db.init());
    DBase::DatabasePrivate* d = db.databasePrivate();
    {
        // A transaction already open on the connection.
        QVERIFY(d->runQuery("BEGIN"));
        bool thrown = false;
        try {
            db.beginBatch("nested");
        } catch (const TransactionException& e) {
            thrown = true;
            QVERIFY2(QByteArray(e.what()).contains("cannot start a transaction within a transaction"), e.what());
        }
        QVERIFY(thrown);
        WarningLog log;
        QVERIFY(!db.endBatch());
        QVERIFY(log.contains("DBase::endBatch: no batch operation in progress"));
        // The transaction opened by hand outlived the refused beginBatch(): ROLLBACK succeeds, and
        // it is needed before the next batch can start.
        QVERIFY(d->runQuery("ROLLBACK"));
    }
    {
        // A deferred BEGIN takes no lock, so another process's lock does
        // not stop it.
        OtherProcess holder(path());
        QCOMPARE(holder.run("BEGIN EXCLUSIVE;"), QByteArray());
        db.beginBatch("deferred");
        db.abortBatch();
        QCOMPARE(holder.run("ROLLBACK;"), QByteArray());
    }
    db.beginBatch("works");
    QVERIFY(db.endBatch());
}

void TestDbBatch::exceptionText()
{
    const TransactionException empty(QString{});
    QCOMPARE(QByteArray(empty.what()), QByteArray("TransactionException: "));
    const TransactionException text(QStringLiteral("disk I/O error"));
    QCOMPARE(QByteArray(text.what()), QByteArray("TransactionException: disk I/O error"));
    // Exceptions can be copied on their way to a handler, so the copy must give the same text.
    const TransactionException copy = text;
    QCOMPARE(QByteArray(copy.what()), QByteArray(text.what()));
}

void TestDbBatch::batchStates()
{
    DBase db(CONNECTION);
    QVERIFY(db.init());
    DBase::DatabasePrivate* d = db.databasePrivate();
    WarningLog log;

    QVERIFY(!db.endBatch());
    QVERIFY(log.contains("DBase::endBatch: no batch operation in progress"));
    db.abortBatch();
    QVERIFY(log.contains("DBase::abortBatch: no batch operation in progress"));

    log.clear();
    db.beginBatch("first");
    QVERIFY(d->runQuery("INSERT INTO genre (name) VALUES ('one')"));
    // The second begin just logs a warning naming the open batch. Both inserts belong to "first":
    // the other process sees 0 rows, then 2 after a single endBatch(), and a further endBatch()
    // fails.
    db.beginBatch("second");
    QVERIFY2(log.contains("DBase::beginBatch: already in a batch operation: \"first\""),
             qPrintable(log.lines().join('\n')));
    QVERIFY(d->runQuery("INSERT INTO genre (name) VALUES ('two')"));
    QCOMPARE(genres(), 0);
    QVERIFY(db.endBatch());
    QCOMPARE(genres(), 2);
    QVERIFY(!db.endBatch());
}

ORVANE_TEST_MAIN(TestDbBatch)
#include "tst_dbbatch.moc"
