/*
 * Checks that a locked database stops the engine for good: the first failed write is reported
 * once, and later calls fail at once instead of waiting again. The engine is initialised before an
 * outside process takes the lock, since init() itself has to succeed. The test then provokes the
 * error by one of two write paths, tries more calls under the lock, and tries again after its
 * release.
 */
#include "DBase.h"
#include "DatabasePaths.h"
#include "DatabasePrivate.h"
#include "DbTestSupport.h"
#include "TestMain.h"
#include "TestSupport.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <memory>

using DbTest::WarningLog;

// A second sqlite3 process holding the file's exclusive lock: the engine's
// first statement waits out the driver's busy time-out (5 s) and fails.
class TestDbLocked : public QObject
{
    Q_OBJECT

private slots:
    void lockedDatabaseHalts_data();
    void lockedDatabaseHalts();
};

void TestDbLocked::lockedDatabaseHalts_data()
{
    QTest::addColumn<bool>("rowInsert");
    QTest::addColumn<bool>("recordingHook");

    QTest::newRow("write through evalQuery") << false << true;
    QTest::newRow("row insert") << true << true;
    QTest::newRow("row insert, default hook") << true << false;
}

void TestDbLocked::lockedDatabaseHalts()
{
    QFETCH(bool, rowInsert);
    QFETCH(bool, recordingHook);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    setDatabaseDir(dir.path());
    const QString path = dbFilePath();

    // Held by pointer so that the engine can be destroyed before the last checks look at its
    // connection and file.
    auto db = std::make_unique<DBase>(QStringLiteral("locked-test"));
    QStringList hookCalls;
    // Records the event loop depth at each hook call; 0 means that the hook ran directly, not from
    // inside a running loop.
    QList<int> loopLevels;
    if (recordingHook) {
        db->setFatalErrorHook([&](const QString& error) {
            hookCalls.append(error);
            loopLevels.append(QThread::currentThread()->loopLevel());
        });
    }
    QVERIFY(db->init());
    DBase::DatabasePrivate* d = db->databasePrivate();

    QProcess holder;
    holder.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path});
    QVERIFY(holder.waitForStarted());
    holder.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
    // The reply to the SELECT proves that BEGIN EXCLUSIVE has already run; without this wait the
    // insert below could win the race.
    QCOMPARE(OrvaneTest::readLine(&holder, 10000), QByteArray("locked"));

    WarningLog log;
    const QVariantList values{"t", 1, QVariant(), QVariant(), QVariant(), 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    if (rowInsert)
        QVERIFY(!d->insertIntoTable(d->idForTable("track"), 1, values));
    else
        QVERIFY(!d->runQuery(QStringLiteral("INSERT INTO genre (name) VALUES ('g')")));

    if (recordingHook) {
        QCOMPARE(hookCalls.size(), 1);
        QVERIFY2(hookCalls.first().startsWith("database is locked"), qPrintable(hookCalls.first()));
        QCOMPARE(loopLevels, QList<int>{0});
    } else {
        QVERIFY(log.contains("saw database locked error, quitting app"));
    }

    // Nothing more runs, so nothing more waits.
    log.clear();
    // The lock is still held here, so a single statement that reached the driver would take about
    // 5 s and break the 4 s limit for the three calls.
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!d->runQuery(QStringLiteral("INSERT INTO genre (name) VALUES ('h')")));
    QVERIFY(!d->deleteFromTable(d->idForTable("track"), 1));
    QVERIFY(d->selectFromTable(d->idForTable("genre"), 1).isEmpty());
    QVERIFY(timer.elapsed() < 4000);
    QVERIFY(log.contains("not run after a locked-database error"));
    QVERIFY(!log.contains("saw database locked error"));
    if (recordingHook)
        QCOMPARE(hookCalls.size(), 1);

    // Waiting for the process to end makes sure the lock is gone, so the next failure can come
    // only from the halted state.
    holder.write("ROLLBACK;\n.quit\n");
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));

    // The engine stays halted for its whole life.
    QVERIFY(!d->runQuery(QStringLiteral("INSERT INTO genre (name) VALUES ('i')")));
    db.reset();
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("locked-test")));
    // A count of 0 shows that none of the rows 'g', 'h' and 'i' reached the file.
    QCOMPARE(DbTest::sqlite3(path, "SELECT count(*) FROM genre;"), QByteArray("0\n"));
}

ORVANE_TEST_MAIN(TestDbLocked)
#include "tst_dblocked.moc"
