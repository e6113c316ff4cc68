/*
 * Runs ReplicatedDb on real SQLite files: its life from opening to destruction, row changes
 * applied by table id and rowid, and the lookup of which rowids exist. Each test points
 * setDatabaseDir at a temporary directory of its own before it opens the database. The object is
 * reachable through instance() and uses the connection named "default", both shared by the whole
 * process, so each test lets its object go before the next begins. Outside programs make the input
 * of one test and compare its result, which needs the database shut down first.
 */
#include "ChangeDict.h"
#include "DatabasePaths.h"
#include "DatabasePrivate.h"
#include "DbTestSupport.h"
#include "JSON.h"
#include "ReplicatedDb.h"
#include "TestMain.h"
#include "TestSupport.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <limits>

using DbTest::WarningLog;

class TestReplicatedDb : public QObject
{
    Q_OBJECT

private slots:
    void freshFile();
    void appliesTheMastersLog();
    void existingRows_data();
    void existingRows();
};

// Follows one object through opening, writing, shutdown, a second opening and destruction.
void TestReplicatedDb::freshFile()
{
    QTemporaryDir dir;
    setDatabaseDir(dir.path());
    QCOMPARE(ReplicatedDb::instance(), nullptr);
    {
        ReplicatedDb db;
        // The constructor registers the object, before init() has opened anything.
        QCOMPARE(ReplicatedDb::instance(), &db);
        QVERIFY(!db.inited());
        QVERIFY(db.init());
        QVERIFY(db.inited());
        QVERIFY(QSqlDatabase::contains("default"));
        QCOMPARE(db.currentRevision(), 0);
        QCOMPARE(db.networkId(), QString());
        // Counts the tables of a newly made file, so a table added to or taken from the schema
        // changes this number.
        QCOMPARE(db.tableCount(), 14);
        db.setRevision(12);
        db.EVIL_setNetworkId("{net}");
        QCOMPARE(db.currentRevision(), 12);
        QCOMPARE(db.networkId(), QStringLiteral("{net}"));
        QVERIFY(db.shutdown());
        QVERIFY(!db.inited());
        {
            WarningLog log;
            // Calls on a closed database return false and warn. The first warning says
            // insertIntoTable although the method called is insertTableRow, so the text must be
            // matched as it stands.
            QVERIFY(!db.insertTableRow(11, 1, {}));
            QVERIFY(!db.isRow(11, 1));
            QVERIFY(log.contains("called insertIntoTable on un-inited DB"));
            QVERIFY(log.contains("called isRow on un-inited DB"));
        }
        // The same object can be opened again, and revision 12 comes back from the file.
        QVERIFY(db.init());
        QCOMPARE(db.currentRevision(), 12);
    }
    // The object was destroyed while open: its destructor alone has to clear instance() and remove
    // the connection.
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
    // QFile::copy does not overwrite, so the copy has to be in place before init(), which would
    // make a file at this path.
    QVERIFY(QFile::copy(start, dbFilePath()));

    QFile logFile(logPath);
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = logFile.readAll().split('\n');

    ReplicatedDb db;
    QVERIFY(db.init());
    int applied = 0;
    QSet<int> tables;
    for (const QByteArray& line : lines) {
        // A newline at the end of the log leaves an empty last item after the split.
        if (line.isEmpty())
            continue;
        // Each line is a JSON array of four: opcode, table id, rowid and the list of column
        // values.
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
        // Checked after each step: the row must exist after an insert or update and be gone after
        // a delete.
        QCOMPARE(db.isRow(tableId, rowid), opcode != ChangeDelete);
        tables.insert(tableId);
        ++applied;
    }
    // Without this count an empty or shortened log would pass the loop unnoticed.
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
        // Two ids with four calls each, and one warning per call.
        QCOMPARE(log.lines().size(), 8);
    }
    // The one intended difference from the master, written before the shutdown so that it is in
    // the file when sqldiff reads it.
    db.setRevision(7);
    QVERIFY(db.shutdown());

    // sqldiff prints the SQL that turns the first file into the second. With the master first, the
    // row that only the copy has appears as an INSERT; swapped, it would be a DELETE.
    const OrvaneTest::ProcessResult diff = OrvaneTest::run("sqldiff", {master, dbFilePath()});
    QCOMPARE(diff.exitCode, 0);
    const QList<QByteArray> changes = diff.out.trimmed().split('\n');
    // Splitting empty output also gives one item, so the text of the line is checked too.
    QCOMPARE(changes.size(), 1);
    QVERIFY2(changes.first().startsWith("INSERT INTO properties") && changes.first().contains("'revision'"),
             changes.first().constData());
}


// The genre table holds the rows 1..1000 but for the multiples of 7, and
// the rows 5000, 100000 and -3 (a rowid may be negative). Which of the ids
// asked for exist, asked with ids close together and with ids far apart.
void TestReplicatedDb::existingRows_data()
{
    QTest::addColumn<QVector<qint64>>("asked");

    QVector<qint64> compact;
    for (qint64 id = 1; id <= 256; ++id)
        compact.append(id);
    QVector<qint64> everyThird;
    for (qint64 id = 900; id <= 1200; id += 3)
        everyThird.append(id);
    QVector<qint64> sparse;
    // Asks for 1, 11, 21 up to 11991, which is 1200 ids; only the first hundred, up to 991, lie in
    // the range that was filled.
    for (qint64 id = 1; id <= 1200 * 10; id += 10)
        sparse.append(id); // more than one statement's worth of ids
    // 7 is left out as a multiple of 7 and 200000 was never stored, so five of the seven are
    // found.
    QVector<qint64> spread {-3, 1, 7, 999, 5000, 100000, 200000};
    // The distance between the smallest and largest id does not fit in a qint64, so a span
    // computed by plain subtraction would overflow. Only -3 and 5 exist.
    QVector<qint64> extremes {std::numeric_limits<qint64>::min(), -3, 5,
                              std::numeric_limits<qint64>::max()};

    QTest::newRow("none") << QVector<qint64>();
    QTest::newRow("one") << QVector<qint64> {5000};
    QTest::newRow("consecutive") << compact;
    QTest::newRow("every third, past the last") << everyThird;
    QTest::newRow("every tenth") << sparse;
    QTest::newRow("far apart") << spread;
    QTest::newRow("the whole range of rowids") << extremes;
}

void TestReplicatedDb::existingRows()
{
    QFETCH(QVector<qint64>, asked);
    QTemporaryDir dir;
    setDatabaseDir(dir.path());
    ReplicatedDb db;
    QVERIFY(db.init());
    QVector<qint64> stored {-3, 5000, 100000};
    for (qint64 id = 1; id <= 1000; ++id) {
        if (id % 7 != 0)
            stored.append(id);
    }
    {
        // The block ends the life of the query and the connection handle before the database is
        // used further and shut down.
        QSqlDatabase connection = QSqlDatabase::database("default");
        // One transaction for all 861 rows; otherwise SQLite would commit each insert on its own,
        // which is far slower.
        QVERIFY(connection.transaction());
        QSqlQuery insert(connection);
        QVERIFY(insert.prepare("INSERT INTO genre (id, name) VALUES (?, ?)"));
        for (const qint64 id : qAsConst(stored)) {
            insert.bindValue(0, id);
            insert.bindValue(1, QStringLiteral("genre %1").arg(id));
            QVERIFY(insert.exec());
        }
        QVERIFY(connection.commit());
    }
    // Keeps the order of asked. The lists asked all ascend, so the result is expected in ascending
    // order.
    QVector<qint64> expected;
    for (const qint64 id : qAsConst(asked)) {
        if (stored.contains(id))
            expected.append(id);
    }
    const int genre = db.databasePrivate()->tableIds.value("genre");
    // value() gives 0 for a name it does not know, and 0 is no table's id.
    QVERIFY(genre > 0);
    QVector<qint64> found {42}; // emptied first
    QVERIFY(db.existingRows(genre, asked, found));
    QCOMPARE(found, expected);
    // Asked again: the statements are reused.
    QVERIFY(db.existingRows(genre, asked, found));
    QCOMPARE(found, expected);
    QVERIFY(db.shutdown());
}

ORVANE_TEST_MAIN(TestReplicatedDb)
#include "tst_replicateddb.moc"
