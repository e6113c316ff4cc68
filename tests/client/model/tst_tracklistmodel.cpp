/*
 * Tests the queue's model in its two separate steps: an answer passed to gotTracks() becomes rows
 * that know only their track id and queue position, and the other cells are fetched through a
 * reader function when a cell is asked for. The reader installed here notes each question in
 * m_asked, so the tests can prove when a row is read and how often. That list belongs to the test
 * object and is emptied before each test and data row.
 */
#include "TestMain.h"

#include "ItemRoles.h"
#include "TrackListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTableView>

// The queue's table model over a reader that counts its questions.
class TestTrackListModel : public QObject
{
    Q_OBJECT

    QList<int> m_asked;

    void countReads(TrackListModel& model)
    {
        model.setRowReader([this](int track) {
            m_asked << track;
            // Plays the part of a track that can't be found: the row has its full width, but each
            // cell is invalid.
            if (track == 999999)
                return QVariantList {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                                     QVariant(), QVariant()};
            // The values follow from the id so that a mix-up of rows shows: track 11 gives "Title
            // 11" in column 1 and 11000 in column 2.
            return QVariantList {track, QStringLiteral("Title %1").arg(track), track * 1000, "Album", "Artist",
                                 "img", 1, 70};
        });
    }

    static QVariantList column(const QAbstractItemModel& model, int column, int role = Qt::DisplayRole)
    {
        QVariantList values;
        for (int row = 0; row < model.rowCount(); ++row)
            values << model.index(row, column).data(role);
        return values;
    }

private slots:
    void init() { m_asked.clear(); }

    // Which entries of an answer become rows, with their queue positions.
    void fills_data()
    {
        // A QVariant rather than a list, so that a row can also pass an answer that is no list at
        // all.
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QVariantList>("tracks");
        QTest::addColumn<QVariantList>("positions");
        // Positions count each entry of the answer, including those left out. Track 7 is in row 1
        // but at position 2, because the "we7" entry still takes up position 1.
        QTest::newRow("other protocols left out")
            << QVariant(QVariantList {"internal:12", "we7:99", "internal:7"}) << QVariantList {12, 7}
            << QVariantList {0, 2};
        QTest::newRow("internal without id")
            << QVariant(QVariantList {"internal", "internal:", "internal:5"}) << QVariantList {5}
            << QVariantList {2};
        // "0x10" is expected to be left out rather than read as 16.
        QTest::newRow("id that is no number")
            << QVariant(QVariantList {"internal:abc", "internal:0x10", "internal:8"}) << QVariantList {8}
            << QVariantList {2};
        QTest::newRow("case-sensitive protocol")
            << QVariant(QVariantList {"Internal:3", "DLNA:uuid;1;http://x/y:80", "internal:4"})
            << QVariantList {4} << QVariantList {2};
        // Two entries for one track stay two rows; only their positions tell them apart.
        QTest::newRow("the same track twice") << QVariant(QVariantList {"internal:6", "TuneIn:s1", "internal:6"})
                                              << QVariantList {6, 6} << QVariantList {0, 2};
        QTest::newRow("empty answer") << QVariant(QVariantList {}) << QVariantList {} << QVariantList {};
        // An answer of the wrong type is treated like an empty list and clears the rows.
        QTest::newRow("no list") << QVariant(QVariantMap {{"error", 1}}) << QVariantList {} << QVariantList {};
    }

    void fills()
    {
        QFETCH(QVariant, answer);
        QFETCH(QVariantList, tracks);
        QFETCH(QVariantList, positions);
        TrackListModel model;
        countReads(model);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The model is filled first, so the rows with an empty result prove that old entries are
        // removed. The spy is attached afterwards and counts only the second answer, which must
        // reset the model once even if no row is left.
        model.gotTracks(QVariantList {"internal:1", "internal:2"});
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.gotTracks(answer);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.columnCount(), 8);
        QCOMPARE(column(model, 0), tracks);
        QCOMPARE(column(model, 0, ItemRoles::QueueIndexRole), positions);
        for (int row = 0; row < model.rowCount(); ++row) {
            QCOMPARE(model.queueIndex(row), positions.at(row).toInt());
            QCOMPARE(model.flags(model.index(row, 3)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        }
        // One past the last row gives -1, also when the model is empty and that row is 0.
        QCOMPARE(model.queueIndex(model.rowCount()), -1);
        QVERIFY(!model.headerData(0, Qt::Horizontal).isValid());
        QVERIFY(!model.setData(model.index(0, 1), "x"));
    }

    // Rows are read when asked for, once per track until the next reset;
    // an answer itself reads nothing.
    void readsLazily()
    {
        TrackListModel model;
        countReads(model);
        model.gotTracks(QVariantList {"internal:10", "internal:11", "we7:1", "internal:12", "internal:999999"});
        QCOMPARE(model.rowCount(), 4);
        QVERIFY(m_asked.isEmpty());
        QCOMPARE(model.index(1, 1).data().toString(), QString("Title 11"));
        QCOMPARE(model.index(1, 2).data().toInt(), 11000);
        QCOMPARE(model.index(1, 7).data().toInt(), 70);
        QCOMPARE(m_asked, QList<int> {11});
        // Asking for a role without data must not reach the reader, so the list of questions stays
        // as it was.
        QVERIFY(!model.index(1, 1).data(Qt::DecorationRole).isValid());
        QCOMPARE(m_asked, QList<int> {11});
        // The unknown track: eight empty cells.
        for (int c = 0; c < 8; ++c)
            QVERIFY(!model.index(3, c).data().isValid());
        // Eight cells were asked for but the track only once: an empty result is remembered too.
        QCOMPARE(m_asked, (QList<int> {11, 999999}));
        model.gotTracks(QVariantList {"internal:11"});
        QCOMPARE(model.index(0, 1).data().toString(), QString("Title 11"));
        // Track 11 is read again, since a new answer discards what was remembered for the old
        // rows.
        QCOMPARE(m_asked, (QList<int> {11, 999999, 11}));
    }

    // A view shows only what it paints: the rows it asks for are read, once.
    void viewReadsWhatItShows()
    {
        TrackListModel model;
        countReads(model);
        QVariantList answer;
        for (int track = 1; track <= 2000; ++track)
            answer << QStringLiteral("internal:%1").arg(track);
        model.gotTracks(answer);
        QTableView view;
        view.resize(400, 200);
        view.setModel(&model);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(!m_asked.isEmpty());
        const QList<int> asked = m_asked;
        // A view 200 pixels high shows far fewer than 100 rows, while reading the whole answer
        // would ask 2000 times. The bound leaves room for different fonts and styles.
        QVERIFY(asked.size() < 100);
        // A set drops duplicates, so equal sizes mean that no track was read twice.
        QCOMPARE(QSet<int>(asked.begin(), asked.end()).size(), asked.size());
        // repaint() paints before it returns, so a second reading of the visible rows would
        // already be in the list at the comparison.
        view.viewport()->repaint();
        QCOMPARE(m_asked, asked);
    }
};

ORVANE_GUI_TEST_MAIN(TestTrackListModel)
#include "tst_tracklistmodel.moc"
