/*
 * Exercises GreedyQueryModel, which takes a prepared query, runs it in setQuery() and then answers
 * from the rows it has fetched. One test follows a single model through refreshes, a failing query
 * and an empty result, counting resets. Another asks for cells and roles that have no value. The
 * last compares each cell with what a plain QSqlQuery gives for the same rows, under each numeric
 * precision policy. The tests share no state: each opens its own database and has to release
 * queries, model and connection in that order.
 */
#include "DBase.h"
#include "DatabasePaths.h"
#include "DatabasePrivate.h"
#include "DbTestSupport.h"
#include "GreedyQueryModel.h"
#include "TestMain.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSignalSpy>
#include <QTemporaryDir>

using DbTest::WarningLog;

namespace {

// Cells made by hand, as a proxy may make them, also outside the table.
class CellModel : public GreedyQueryModel
{
public:
    // createIndex() is protected, hence the subclass. It does not check the range, so the index
    // reaches data() as valid even when the cell does not exist.
    QModelIndex cell(int row, int column) const { return createIndex(row, column); }
};

}

class TestGreedyQueryModel : public QObject
{
    Q_OBJECT

private slots:
    void queriesRefreshesAndFailures();
    void dataOutsideTheTable_data();
    void dataOutsideTheTable();
    void valuesAsTheDriverGivesThem_data();
    void valuesAsTheDriverGivesThem();
};

void TestGreedyQueryModel::queriesRefreshesAndFailures()
{
    // Locals are destroyed in reverse order: the tester and spy before the model, the model before
    // the database, and the directory last. Keep the declarations in this order.
    QTemporaryDir dir;
    setDatabaseDir(dir.path());
    DBase db(QStringLiteral("model-test"));
    QVERIFY(db.init());
    DBase::DatabasePrivate* d = db.databasePrivate();
    QVERIFY(d->runQuery("INSERT INTO genre (name) VALUES ('Jazz')"));
    QVERIFY(d->runQuery("INSERT INTO genre (name) VALUES (NULL)"));

    GreedyQueryModel model;
    // Follows the model's signals for the rest of the test and turns any breach of the item model
    // contract into a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    // Returns a query that is prepared and bound but not run, because running it is the task of
    // setQuery(). Each refresh uses a new one.
    auto query = [&](qint64 above) {
        QSqlQuery q(d->db);
        q.setForwardOnly(true);
        q.prepare("SELECT id, name, length(name) FROM genre WHERE id > :above ORDER BY id");
        q.bindValue(":above", above);
        return q;
    };

    model.setQuery(query(0));
    QCOMPARE(resets.count(), 1);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.data(model.index(0, 1)), QVariant("Jazz"));
    // The first row of a new table gets id 1. The type is part of the check: integers arrive as
    // qlonglong.
    QCOMPARE(model.data(model.index(0, 0), Qt::EditRole), QVariant(qlonglong(1)));
    // The NULL name must stay a null value.
    QVERIFY(model.data(model.index(1, 1)).isNull());
    // The model is still showing its rows here, yet it must not keep a statement open that would
    // stop another process from writing.
    QVERIFY(DbTest::otherProcessCanWrite(dbFilePath()));

    // A refresh with new rows.
    QVERIFY(d->runQuery("INSERT INTO genre (name) VALUES ('Folk')"));
    model.setQuery(query(0));
    QCOMPARE(resets.count(), 2);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.data(model.index(2, 1)), QVariant("Folk"));

    // A failing query keeps the rows and signals nothing.
    {
        WarningLog log;
        QSqlQuery broken(d->db);
        broken.setForwardOnly(true);
        broken.prepare("SELECT id FROM genre");
        // The table is dropped after the prepare, so the failure comes when setQuery() runs the
        // statement and not earlier.
        QVERIFY(d->runQuery("DROP TABLE genre"));
        model.setQuery(broken);
        QVERIFY(log.contains("fetch::exec failed:"));
    }
    QCOMPARE(resets.count(), 2);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.data(model.index(2, 1)), QVariant("Folk"));

    // An empty result: one reset, no rows, the result's columns.
    QSqlQuery empty(d->db);
    empty.setForwardOnly(true);
    empty.prepare("SELECT id, title FROM track");
    model.setQuery(empty);
    // The count goes from 2 to 3, as the failed query in between added no reset.
    QCOMPARE(resets.count(), 3);
    QCOMPARE(model.rowCount(), 0);
    // The columns come from the statement and not from the rows, so there are 2 of them even
    // without a row.
    QCOMPARE(model.columnCount(), 2);

    // A query that is not forward-only is used all the same.
    WarningLog log;
    QSqlQuery scrollable(d->db);
    // A QSqlQuery is scrollable unless setForwardOnly() is called, which is left out here on
    // purpose to get the warning.
    scrollable.prepare("SELECT 1");
    model.setQuery(scrollable);
    QVERIFY(log.contains("query is not forwards only, maybe fix this?"));
    QCOMPARE(model.rowCount(), 1);
}

void TestGreedyQueryModel::dataOutsideTheTable_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("valid");

    // The table has 2 rows and 2 columns, so (1, 1) is its last cell, and row 2 or column 2 is the
    // first one outside. Only the display and edit roles give a value.
    QTest::newRow("display") << 1 << 1 << int(Qt::DisplayRole) << true;
    QTest::newRow("edit") << 1 << 1 << int(Qt::EditRole) << true;
    QTest::newRow("decoration") << 1 << 1 << int(Qt::DecorationRole) << false;
    QTest::newRow("tooltip") << 1 << 1 << int(Qt::ToolTipRole) << false;
    QTest::newRow("user") << 1 << 1 << int(Qt::UserRole) << false;
    QTest::newRow("row -1") << -1 << 0 << int(Qt::DisplayRole) << false;
    QTest::newRow("row = rowCount") << 2 << 0 << int(Qt::DisplayRole) << false;
    QTest::newRow("column = columnCount") << 0 << 2 << int(Qt::DisplayRole) << false;
    QTest::newRow("column -1") << 0 << -1 << int(Qt::DisplayRole) << false;
}

void TestGreedyQueryModel::dataOutsideTheTable()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(bool, valid);

    QSqlDatabase memory = QSqlDatabase::addDatabase("QSQLITE", "model-memory");
    memory.setDatabaseName(":memory:");
    // The connection is added anew for every data row, so each run has to remove it again at the
    // end.
    QVERIFY(memory.open());
    {
        // The inner block ends the life of the model and the query before the connection is
        // removed.
        CellModel model;
        QSqlQuery q(memory);
        q.setForwardOnly(true);
        q.prepare("SELECT 1, 'a' UNION ALL SELECT 2, 'b'");
        model.setQuery(q);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), 2);
        QCOMPARE(model.data(model.cell(row, column), role).isValid(), valid);
    }
    // This handle counts as a user of the connection too. It has to let go before
    // removeDatabase(), or Qt warns that the connection is still in use.
    memory = QSqlDatabase();
    QSqlDatabase::removeDatabase("model-memory");
}

void TestGreedyQueryModel::valuesAsTheDriverGivesThem_data()
{
    // Kept as an int so that the enum needs no metatype declaration; the query lambda casts it
    // back.
    QTest::addColumn<int>("policy");
    QTest::newRow("default") << int(QSql::LowPrecisionDouble);
    QTest::newRow("high precision") << int(QSql::HighPrecision);
    QTest::newRow("32-bit integers") << int(QSql::LowPrecisionInt32);
    QTest::newRow("64-bit integers") << int(QSql::LowPrecisionInt64);
}

// Every cell as a plain query gives it through the driver, type and all,
// also texts whose bytes are not UTF-8 (a replica holds what the master
// wrote).
void TestGreedyQueryModel::valuesAsTheDriverGivesThem()
{
    QFETCH(int, policy);
    QSqlDatabase memory = QSqlDatabase::addDatabase("QSQLITE", "model-values");
    memory.setDatabaseName(":memory:");
    QVERIFY(memory.open());
    {
        QSqlQuery create(memory);
        QVERIFY(create.exec("CREATE TABLE t (v)"));
        // Two spellings matter here: the text with a NUL needs its length given, and one literal
        // is split in two because the b of "byte" would otherwise be read as a further hex digit
        // of the escape before it.
        QList<QByteArray> texts {
            "", "Abbey Road", QByteArray("a\0b", 3), "\xc3\xa9t\xc3\xa9", "\xf0\x9f\x8e\xb5 emoji",
            "\xef\xbb\xbf" "byte order mark", "x\xef\xbb\xbf", "\x80", "\xbf\xbf", "\xc3", "\xc3\xa9\x80",
            "\xe0\x82\x80", "\xc0\x80", "\xed\xa0\x80", "\xef\xbf\xbd", "\xef\xbf\xbe", "\xef\xbf\xbf",
            "\xef\xb7\x90", "\xf4\x8f\xbf\xbf", "\xf4\x90\x80\x80", "\xf0\x9f\x8e", "\xf8\x88\x80\x80\x80",
            "\xfe\xff", "\xee\x80\x80 private use"};
        // Short runs of the bytes that make and break sequences.
        const QByteArray pool("A\x80\xbf\xc0\xc3\xe0\xed\xef\xf0\xf4\xf5\xff\xa9\x9f\xbb\xbe\x00", 17);
        // The fixed seed makes the texts the same on every run, so the row number in a failure
        // message can be looked up again.
        QRandomGenerator random(71);
        for (int i = 0; i < 3000; ++i) {
            QByteArray bytes;
            // Gives 0 to 8 bytes, so empty texts occur as well. About one byte in five is drawn
            // from the full range, the others from the pool.
            for (int n = random.bounded(9); n > 0; --n)
                bytes += random.bounded(5) == 0 ? char(random.bounded(256)) : pool.at(random.bounded(pool.size()));
            texts << bytes;
        }
        QSqlQuery insert(memory);
        // A QByteArray is bound as a blob, and the cast relabels its bytes as text without
        // checking them. Binding a QString would encode it first, and malformed sequences could
        // not get into the table.
        QVERIFY(insert.prepare("INSERT INTO t (v) VALUES (CAST(? AS TEXT))"));
        for (const QByteArray& text : qAsConst(texts)) {
            insert.addBindValue(text);
            QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
        }
        // The column has no declared type, so SQLite keeps every value in its own storage class:
        // integers up to the largest 64-bit one, reals, a NULL, blobs and a text.
        QVERIFY(create.exec("INSERT INTO t (v) VALUES (1), (-7), (9223372036854775807), (2.5), (-0.0), "
                            "(1e308), (3.9), (NULL), (x''), (x'00ff'), ('last')"));
    }
    auto query = [&] {
        QSqlQuery q(memory);
        q.setForwardOnly(true);
        q.setNumericalPrecisionPolicy(QSql::NumericalPrecisionPolicy(policy));
        // Ordering by rowid lets the model's run and the plain run be compared row by row.
        q.prepare("SELECT v, typeof(v) FROM t ORDER BY rowid");
        return q;
    };
    {
        GreedyQueryModel model;
        model.setQuery(query());
        // A second statement with the same text and policy, read directly through the driver,
        // provides the expected values.
        QSqlQuery plain = query();
        QVERIFY(plain.exec());
        int row = 0;
        for (; plain.next(); ++row) {
            for (int column = 0; column < 2; ++column) {
                const QVariant expected = plain.value(column);
                const QVariant got = model.data(model.index(row, column));
                const QString where = QStringLiteral("row %1 column %2").arg(row).arg(column);
                // Types are compared first because == on QVariant converts between number types:
                // an int 1 and a qlonglong 1 would count as equal.
                QVERIFY2(got.userType() == expected.userType(), qPrintable(where));
                QVERIFY2(got.isNull() == expected.isNull(), qPrintable(where));
                QVERIFY2(got == expected, qPrintable(where));
                if (expected.userType() == QMetaType::QString) {
                    const QString text = got.toString();
                    // A null QString equals an empty one under ==, so the difference needs a check
                    // of its own.
                    QVERIFY2(text.isNull() == expected.toString().isNull(), qPrintable(where));
                    QVERIFY2(text.size() == expected.toString().size(), qPrintable(where));
                }
            }
        }
        // The loop only visits rows the plain query has; this check catches extra rows in the
        // model.
        QCOMPARE(model.rowCount(), row);
        // Guards against a pass without comparisons, in case the plain query returned few rows or
        // none.
        QVERIFY(row > 3000);
    }
    // The queries and the model went out of scope with their blocks, so this is the last handle to
    // give up before the connection can be removed.
    memory = QSqlDatabase();
    QSqlDatabase::removeDatabase("model-values");
}

ORVANE_TEST_MAIN(TestGreedyQueryModel)
#include "tst_greedyquerymodel.moc"
