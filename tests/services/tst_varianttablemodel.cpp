/*
 * Checks VariantTableModel, which presents a list of nested variant maps as table rows, with
 * columns and roles described by paths into those maps. row() and page() make numbered sample data
 * and makeModel() builds a model with two columns and several roles, watched by Qt's model tester.
 * The tests then read cells and headers, go through the cycle of asking for a page and appending
 * it, and compare logged text. Rows arrive through setColumnData() or appendMoreData(), and it is
 * the caller who tells the model with setCanFetchMore() whether more can be had.
 */
#include "TestMain.h"

#include "ServiceTestSupport.h"
#include "services/VariantTableModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

// The artist's name sits one level down, so that the path "artist/name" has something to descend
// into.
QVariantMap row(const QString& title, const QString& artist, bool streamable)
{
    return QVariantMap { { "title", title },
        { "artist", QVariantMap { { "name", artist } } },
        { "streamable", streamable } };
}

// Numbers continue from first: page(5, 3) gives t5, t6 and t7. Even numbers are streamable, odd
// ones are not.
QVariantList page(int first, int count)
{
    QVariantList rows;
    for (int i = first; i < first + count; ++i)
        rows << row(QStringLiteral("t%1").arg(i), QStringLiteral("a%1").arg(i), i % 2 == 0);
    return rows;
}

// Counted up from Qt::UserRole to stay clear of the roles Qt defines.
constexpr int ArtistRole = Qt::UserRole + 1;
constexpr int KindRole = Qt::UserRole + 2;

}

class TestVariantTableModel : public QObject
{
    Q_OBJECT
private:
    // The parent owns the model. The tester is the model's child and goes with it; until then it
    // follows the model's signals and reports a broken model contract as a test failure.
    VariantTableModel* makeModel(QObject* parent)
    {
        auto* model = new VariantTableModel(parent);
        new QAbstractItemModelTester(
            model, QAbstractItemModelTester::FailureReportingMode::QtTest, model);
        model->setColumnInfo({ VariantModelColumnInfo("title", "Title"),
            VariantModelColumnInfo("artist/name", "Artist") });
        // KindRole is described twice on purpose: the uniform value comes first and wins, so the
        // role yields "track" and not the title.
        model->setRoleInfo({ VariantModelRoleInfo("artist/name", ArtistRole),
            VariantModelRoleInfo::uniform(KindRole, "track"),
            VariantModelRoleInfo("title", KindRole),
            VariantModelRoleInfo("streamable", Qt::CheckStateRole) });
        return model;
    }

private slots:
    // The rows assume the three sample rows 0 to 2 and the two columns 0 and 1. An empty warning
    // means that nothing at all may be logged.
    void cells_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QString>("warning");

        QTest::newRow("title") << 0 << 0 << int(Qt::DisplayRole) << QVariant("t0") << "";
        QTest::newRow("nested path") << 2 << 1 << int(Qt::DisplayRole) << QVariant("a2") << "";
        QTest::newRow("role on any column") << 1 << 0 << ArtistRole << QVariant("a1") << "";
        QTest::newRow("uniform role, first description wins")
            << 2 << 1 << KindRole << QVariant("track") << "";
        QTest::newRow("boolean role") << 2 << 0 << int(Qt::CheckStateRole) << QVariant(true)
                                      << "";
        QTest::newRow("unserved role") << 0 << 0 << int(Qt::ToolTipRole) << QVariant() << "";
        // A described role is looked up by row alone, so column 5 still yields the artist of row
        // 0. The display role depends on the column, and the next row shows it refused from column
        // 2 on.
        QTest::newRow("served role beyond the columns")
            << 0 << 5 << ArtistRole << QVariant("a0") << "";
        QTest::newRow("column beyond the columns")
            << 0 << 2 << int(Qt::DisplayRole) << QVariant()
            << "VariantTableModel::data: index out of range";
        QTest::newRow("row beyond the rows")
            << 3 << 0 << int(Qt::DisplayRole) << QVariant()
            << "VariantTableModel::data: index out of range";
    }

    void cells()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(int, role);
        QFETCH(QVariant, expected);
        QFETCH(QString, warning);

        QObject owner;
        VariantTableModel* model = makeModel(&owner);
        model->setColumnData(page(0, 3));
        // An index of any row and column, as a broken view might pass.
        class Indexer : public QAbstractTableModel
        {
        public:
            // QAbstractTableModel::index() returns an invalid index outside its own bounds. With
            // 100 rows and columns this helper hands out positions that the model under test does
            // not have.
            int rowCount(const QModelIndex&) const override { return 100; }
            int columnCount(const QModelIndex&) const override { return 100; }
            QVariant data(const QModelIndex&, int) const override { return QVariant(); }
        } indexer;
        const QModelIndex index = indexer.index(row, column);
        // Starts after the model is filled, so that just the messages of data() are compared.
        ServiceTest::LogCapture capture;
        QCOMPARE(model->data(index, role), expected);
        if (warning.isEmpty())
            QVERIFY(capture.all().isEmpty());
        else
            QCOMPARE(capture.all(), QStringList { warning });
    }

    // An invalid index gets its own message, distinct from the one for an index out of range.
    void invalidIndexWarns()
    {
        VariantTableModel model;
        ServiceTest::LogCapture capture;
        QVERIFY(!model.data(QModelIndex(), Qt::DisplayRole).isValid());
        QCOMPARE(capture.all(), QStringList { "VariantTableModel::data: index is NULL" });
    }

    // Headers exist for the two described columns, horizontally and in the default role; sections
    // 2 and -1 give an invalid value.
    void headers()
    {
        QObject owner;
        VariantTableModel* model = makeModel(&owner);
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Title"));
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Artist"));
        QVERIFY(!model->headerData(2, Qt::Horizontal).isValid());
        QVERIFY(!model->headerData(-1, Qt::Horizontal).isValid());
        QVERIFY(!model->headerData(0, Qt::Vertical).isValid());
        QVERIFY(!model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    }

    void pagesThroughResetsAndAppends()
    {
        QObject owner;
        VariantTableModel* model = makeModel(&owner);
        QSignalSpy requests(model, &VariantTableModel::requestMore);
        QVERIFY(!model->canFetchMore(QModelIndex()));

        model->setColumnData(page(0, 5));
        model->setCanFetchMore(true);
        QCOMPARE(model->rowCount(), 5);
        QCOMPARE(model->columnCount(), 2);
        // A table has no tree below its cells, so an index as parent has no rows.
        QCOMPARE(model->rowCount(model->index(0, 0)), 0);
        QVERIFY(model->canFetchMore(QModelIndex()));

        // A second ask before the page arrived asks nothing more.
        model->fetchMore(QModelIndex());
        model->fetchMore(QModelIndex());
        QCOMPARE(requests.count(), 1);
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        model->appendMoreData(page(5, 3));
        QCOMPARE(inserted.count(), 1);
        // Arguments 1 and 2 of rowsInserted are the first and last new row: three rows after five
        // give 5 and 7.
        QCOMPARE(inserted.first().at(1).toInt(), 5);
        QCOMPARE(inserted.first().at(2).toInt(), 7);
        QCOMPARE(model->rowCount(), 8);
        QCOMPARE(model->index(7, 0).data().toString(), QStringLiteral("t7"));

        model->fetchMore(QModelIndex());
        QCOMPARE(requests.count(), 2);
        // An empty page inserts nothing but ends the wait.
        model->appendMoreData(QVariantList());
        QCOMPARE(inserted.count(), 1);
        model->fetchMore(QModelIndex());
        QCOMPARE(requests.count(), 3);

        model->setCanFetchMore(false);
        QVERIFY(!model->canFetchMore(QModelIndex()));
        model->fetchMore(QModelIndex());
        // Clearing the flag also ends the wait left by the third ask, and fetchMore() itself does
        // not look at the flag, so the count goes from 3 to 4. Views are kept from asking by
        // canFetchMore().
        QCOMPARE(requests.count(), 4);

        // A new first page replaces the rows; descriptions reset too.
        model->setColumnData(page(100, 2));
        QCOMPARE(model->rowCount(), 2);
        // page(100, 2) holds the numbers 100 and 101; row 1, column 1 is therefore the second
        // artist.
        QCOMPARE(model->index(1, 1).data().toString(), QStringLiteral("a101"));
        // Replacing the columns keeps the rows: column 0 now shows the artist of the same data.
        model->setColumnInfo({ VariantModelColumnInfo("artist/name", "Artist") });
        QCOMPARE(model->columnCount(), 1);
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("a100"));
        // An invalid value counts as an empty list and clears the table.
        model->setColumnData(QVariant());
        QCOMPARE(model->rowCount(), 0);
    }

    void debugForms()
    {
        ServiceTest::LogCapture capture;
        const VariantModelColumnInfo column("title", "Title");
        const VariantModelRoleInfo role = VariantModelRoleInfo::uniform(KindRole, "x");
        qDebug() << column;
        qDebug() << role;
        qDebug() << QList<VariantModelRoleInfo> { VariantModelRoleInfo("k", 3) };
        const QStringList lines = capture.all();
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].startsWith("VariantModelColumnInfo @"));
        QVERIFY(lines[0].endsWith("    key:\"title\" header:\"Title\""));
        // A uniform role has no path, so its key prints empty and its value follows on a line of
        // its own. The list form below leaves that line out for a role read from a path.
        QVERIFY(lines[1].contains(QStringLiteral("\n  key:\"\"\n role:%1\nuniform:").arg(KindRole)));
        QVERIFY(lines[2].startsWith("VariantModelRoleInfoList @"));
        QVERIFY(lines[2].contains(" role:3"));
        QVERIFY(!lines[2].contains("uniform"));
    }
};

ORVANE_TEST_MAIN(TestVariantTableModel)
#include "tst_varianttablemodel.moc"
