#include "DBase.h"
#include "DatabasePaths.h"
#include "DatabasePrivate.h"
#include "DbTestSupport.h"
#include "GreedyQueryModel.h"
#include "TestMain.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>

using DbTest::WarningLog;

namespace {

// Cells made by hand, as a proxy may make them, also outside the table.
class CellModel : public GreedyQueryModel
{
public:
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
};

void TestGreedyQueryModel::queriesRefreshesAndFailures()
{
    QTemporaryDir dir;
    setDatabaseDir(dir.path());
    DBase db(QStringLiteral("model-test"));
    QVERIFY(db.init());
    DBase::DatabasePrivate* d = db.databasePrivate();
    QVERIFY(d->runQuery("INSERT INTO genre (name) VALUES ('Jazz')"));
    QVERIFY(d->runQuery("INSERT INTO genre (name) VALUES (NULL)"));

    GreedyQueryModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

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
    QCOMPARE(model.data(model.index(0, 0), Qt::EditRole), QVariant(qlonglong(1)));
    QVERIFY(model.data(model.index(1, 1)).isNull());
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
    QCOMPARE(resets.count(), 3);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 2);

    // A query that is not forward-only is used all the same.
    WarningLog log;
    QSqlQuery scrollable(d->db);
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
    QVERIFY(memory.open());
    {
        CellModel model;
        QSqlQuery q(memory);
        q.setForwardOnly(true);
        q.prepare("SELECT 1, 'a' UNION ALL SELECT 2, 'b'");
        model.setQuery(q);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), 2);
        QCOMPARE(model.data(model.cell(row, column), role).isValid(), valid);
    }
    memory = QSqlDatabase();
    QSqlDatabase::removeDatabase("model-memory");
}

ORVANE_TEST_MAIN(TestGreedyQueryModel)
#include "tst_greedyquerymodel.moc"
