#include "ChangeDict.h"
#include "DatabasePaths.h"
#include "DbTestSupport.h"
#include "JSON.h"
#include "ReplicatedDb.h"
#include "TestMain.h"
#include "TestSupport.h"

#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>

using DbTest::WarningLog;

class TestReplicatedDb : public QObject
{
    Q_OBJECT

private slots:
    void freshFile();
    void appliesTheMastersLog();
};

void TestReplicatedDb::freshFile()
{
    QTemporaryDir dir;
    setDatabaseDir(dir.path());
    QCOMPARE(ReplicatedDb::instance(), nullptr);
    {
        ReplicatedDb db;
        QCOMPARE(ReplicatedDb::instance(), &db);
        QVERIFY(!db.inited());
        QVERIFY(db.init());
        QVERIFY(db.inited());
        QVERIFY(QSqlDatabase::contains("default"));
        QCOMPARE(db.currentRevision(), 0);
        QCOMPARE(db.networkId(), QString());
        QCOMPARE(db.tableCount(), 14);
        db.setRevision(12);
        db.EVIL_setNetworkId("{net}");
        QCOMPARE(db.currentRevision(), 12);
        QCOMPARE(db.networkId(), QStringLiteral("{net}"));
        QVERIFY(db.shutdown());
        QVERIFY(!db.inited());
        {
            WarningLog log;
            QVERIFY(!db.insertTableRow(11, 1, {}));
            QVERIFY(!db.isRow(11, 1));
            QVERIFY(log.contains("called insertIntoTable on un-inited DB"));
            QVERIFY(log.contains("called isRow on un-inited DB"));
        }
        QVERIFY(db.init());
        QCOMPARE(db.currentRevision(), 12);
    }
    QCOMPARE(ReplicatedDb::instance(), nullptr);
    QVERIFY(!QSqlDatabase::contains("default"));
}

// python3's sqlite3 makes a master file and the log of the row changes that
// made it; applied by table id to a copy of the start, with the revision
// set, the copy differs from the master by the revision row alone.
void TestReplicatedDb::appliesTheMastersLog()
{
    if (!OrvaneTest::havePrograms({"sqldiff"}))
        QSKIP("sqldiff is not installed");
    QTemporaryDir dir;
    setDatabaseDir(dir.path());
    const QString start = dir.filePath("start.db");
    const QString master = dir.filePath("master.db");
    const QString logPath = dir.filePath("log.txt");
    const OrvaneTest::ProcessResult made =
        OrvaneTest::runPython("util/database/replica_log.py", {start, master, logPath, "4107"});
    QVERIFY2(made.exitCode == 0, made.err.constData());
    QVERIFY(QFile::copy(start, dbFilePath()));

    QFile logFile(logPath);
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = logFile.readAll().split('\n');

    ReplicatedDb db;
    QVERIFY(db.init());
    int applied = 0;
    QSet<int> tables;
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        const QVariantList entry = JSON::JSONToVariant(QString::fromUtf8(line)).toList();
        QCOMPARE(entry.size(), 4);
        const int opcode = entry.at(0).toInt();
        const int tableId = entry.at(1).toInt();
        const qint64 rowid = entry.at(2).toLongLong();
        const QVariantList values = entry.at(3).toList();
        bool ok = false;
        if (opcode == ChangeInsert)
            ok = db.insertTableRow(tableId, rowid, values);
        else if (opcode == ChangeDelete)
            ok = db.deleteTableRow(tableId, rowid);
        else
            ok = db.updateTableRow(tableId, rowid, values);
        QVERIFY2(ok, line.constData());
        QCOMPARE(db.isRow(tableId, rowid), opcode != ChangeDelete);
        tables.insert(tableId);
        ++applied;
    }
    QCOMPARE(applied, 300);
    // Among them rows of track (11), source (6 values, id first: 5) and
    // properties (addressed by rowid: 2).
    QVERIFY(tables.contains(11) && tables.contains(5) && tables.contains(2));

    // Table ids that name no table touch nothing.
    {
        WarningLog log;
        for (int bad : {0, 99}) {
            QVERIFY(!db.insertTableRow(bad, 1, {"x"}));
            QVERIFY(!db.updateTableRow(bad, 1, {"x"}));
            QVERIFY(!db.deleteTableRow(bad, 1));
            QVERIFY(!db.isRow(bad, 1));
        }
        QCOMPARE(log.lines().size(), 8);
    }
    db.setRevision(7);
    QVERIFY(db.shutdown());

    const OrvaneTest::ProcessResult diff = OrvaneTest::run("sqldiff", {master, dbFilePath()});
    QCOMPARE(diff.exitCode, 0);
    const QList<QByteArray> changes = diff.out.trimmed().split('\n');
    QCOMPARE(changes.size(), 1);
    QVERIFY2(changes.first().startsWith("INSERT INTO properties") && changes.first().contains("'revision'"),
             changes.first().constData());
}

ORVANE_TEST_MAIN(TestReplicatedDb)
#include "tst_replicateddb.moc"
