#include "TestMain.h"

#include "StreamingShell.h"

#include "ClientDb.h"
#include "GreedyQueryModel.h"
#include "DatabasePaths.h"
#include "DeezerListView.h"
#include "DeezerModel.h"
#include "ListView.h"
#include "PlaylistProxyModel.h"
#include "Settings.h"
#include "TrackListMime.h"
#include "TracksProxyModel.h"
#include "client/model/ItemRoles.h"
#include "../../services/ServiceTestSupport.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <memory>

namespace {

const int DEEZER_LIST_WAIT_MS = 20000;

// Playlist 601 with three entries of the library's tracks 40 to 42.
const char* const DEEZER_LIST_ROWS = R"py(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for i in range(3):
    db.execute("INSERT INTO track (id, title, duration, streamed, source, sourceMask, position) "
               "VALUES (?, ?, 60000, 0, 1, 2, ?)", (40 + i, "Song %d" % i, i))
    db.execute("INSERT INTO playlist_track_list (playlist_id, track_id, position) VALUES (601, ?, ?)", (40 + i, i))
db.execute("INSERT INTO playlist (id, name, type, source, tag) VALUES (601, 'Deezer mix', 'user', 1, 'd')")
db.execute("INSERT INTO user_playlists (user, playlist) VALUES (3, 601)")
db.commit()
)py";

// Rows counted by TrackCountRole (none: one each).
QStandardItemModel* deezerCountedRows(const QList<int>& counts)
{
    auto* model = new QStandardItemModel(counts.size(), 3);
    for (int row = 0; row < counts.size(); ++row) {
        for (int column = 0; counts[row] > 0 && column < 3; ++column)
            model->setData(model->index(row, column), counts[row], ItemRoles::TrackCountRole);
    }
    return model;
}

QImage deezerImageOf(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// The view's drop handling reachable from the test.
class DeezerDropProbe : public DeezerListView
{
public:
    using DeezerListView::DeezerListView;
    void dropAt(const QPoint& at, QMimeData* data)
    {
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        dropEvent(&drop);
    }
};

}

// The Deezer track table: its fixed model, the header, the context-menu
// requests, the drag badge, and rearranging drops that reach the master
// stand-in only through a playlist's list.
class TestDeezerListView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void emptyTable();
    void modelRoles();
    void columnLayout();
    void contextClicks();
    void dragBadge_data();
    void dragBadge();
    void badgePixels();
    void rearrangingDrops();

private:
    QTemporaryDir m_dir;
    StreamingTest::Shell m_shell;
};

void TestDeezerListView::initTestCase()
{
    if (!OrvaneTest::havePrograms({"python3"}))
        QSKIP("python3 is needed");
    QVERIFY(m_dir.isValid());
    Settings::initWithIni(m_dir.filePath("settings.ini"));
    const QString failed = m_shell.start(m_dir.path(), "deezer", "unused");
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    const OrvaneTest::ProcessResult written = OrvaneTest::run("python3", {"-c", DEEZER_LIST_ROWS, dbFilePath()});
    QVERIFY2(written.exitCode == 0, written.err.constData());
}

void TestDeezerListView::cleanupTestCase()
{
    m_shell.stop();
}

// Nine empty rows under Title, Duration, Album, Artist and Position and two
// untitled columns, none hidden; the model passes Qt's checks and refuses
// to store a resize.
void TestDeezerListView::emptyTable()
{
    DeezerModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 9);
    QCOMPARE(model.columnCount(), 7);
    // A flat table: nothing under an item.
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    QStringList headers;
    for (int section = 0; section < 7; ++section)
        headers << model.headerData(section, Qt::Horizontal).toString();
    QCOMPARE(headers, QStringList({"", "Title", "Duration", "Album", "Artist", "", "Position"}));
    QVERIFY(!model.headerData(1, Qt::Vertical).isValid());
    QVERIFY(!model.headerData(1, Qt::Horizontal, Qt::ToolTipRole).isValid());
    QCOMPARE(model.headerData(6, Qt::Horizontal, ItemRoles::HeaderLastColumnRole).toBool(), true);
    QCOMPARE(model.headerData(5, Qt::Horizontal, ItemRoles::HeaderLastColumnRole).toBool(), false);

    DeezerListView view;
    view.setModel(&model);
    view.resize(700, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    for (int column = 0; column < 7; ++column)
        QVERIFY(!view.isColumnHidden(column));
    for (int row = 0; row < 9; ++row) {
        for (int column = 0; column < 7; ++column)
            QVERIFY(!model.index(row, column).data().isValid());
    }
    view.horizontalHeader()->resizeSection(1, 150);
    QVERIFY(!model.headerData(1, Qt::Horizontal, ItemRoles::HeaderWidthRole).isValid());
}

// The roles the delegates read answer the display data of their columns:
// nothing, as every cell holds nothing.
void TestDeezerListView::modelRoles()
{
    DeezerModel model;
    for (int role : {int(ItemRoles::GroupRole), int(ItemRoles::ArtistNameRole), int(ItemRoles::SecondLineRole),
                     int(ItemRoles::ArtworkIdRole), int(ItemRoles::FirstLineRole), int(Qt::DisplayRole),
                     int(ItemRoles::IdRole)})
        QVERIFY(!model.index(4, 3).data(role).isValid());
}

// Hidden columns follow the model's header, except column 0 of an image
// list; column 4 stretches.
void TestDeezerListView::columnLayout()
{
    QStandardItemModel model(2, 6);
    model.setHeaderData(2, Qt::Horizontal, true, ItemRoles::HeaderHiddenRole);
    model.setHeaderData(0, Qt::Horizontal, true, ItemRoles::HeaderHiddenRole);
    DeezerListView view;
    view.resize(900, 300);
    view.setColumn0IsImage(true);
    QVERIFY(view.column0IsImage());
    view.setModel(&model);
    QVERIFY(!view.isColumnHidden(0));
    QVERIFY(view.isColumnHidden(2));
    QVERIFY(!view.isColumnHidden(3));
    QCOMPARE(view.horizontalHeader()->sectionResizeMode(4), QHeaderView::Stretch);

    DeezerListView plain;
    plain.setModel(&model);
    QVERIFY(plain.isColumnHidden(0));
    plain.setModel(nullptr);
    QStandardItemModel narrow(1, 2);
    plain.setModel(&narrow);
    QCOMPARE(plain.horizontalHeader()->count(), 2);
}

// A right click asks for a menu everywhere: on a row, in column 0 of an
// image list and below the last row (with an invalid index).
void TestDeezerListView::contextClicks()
{
    DeezerModel model;
    DeezerListView view;
    view.setColumn0IsImage(true);
    view.setModel(&model);
    view.resize(700, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy clicks(&view, &DeezerListView::contextMenuClick);
    const QPoint onRow = view.visualRect(model.index(2, 0)).center();
    const QPoint below(onRow.x(), view.viewport()->height() - 3);
    QVERIFY(!view.indexAt(below).isValid());
    for (const QPoint& at : {onRow, below}) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &event);
    }
    QCOMPARE(clicks.size(), 2);
    QCOMPARE(clicks[0][1].value<QModelIndex>(), model.index(2, 0));
    QCOMPARE(clicks[0][0].toPoint(), view.viewport()->mapToGlobal(onRow));
    QVERIFY(!clicks[1][1].value<QModelIndex>().isValid());
}

// The badge counts tracks as the library list's does, in the same image.
void TestDeezerListView::dragBadge_data()
{
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<int>("expected");
    QTest::newRow("albums of 10, 12 and 9") << QList<int> {10, 12, 9} << 31;
    QTest::newRow("four tracks") << QList<int> {0, 0, 0, 0} << 4;
}

void TestDeezerListView::dragBadge()
{
    QFETCH(QList<int>, counts);
    QFETCH(int, expected);
    std::unique_ptr<QStandardItemModel> model(deezerCountedRows(counts));
    std::unique_ptr<QStandardItemModel> single(deezerCountedRows({expected}));
    QModelIndexList indexes;
    for (int row = 0; row < counts.size(); ++row)
        indexes << model->index(row, 2) << model->index(row, 1);
    DeezerListView view;
    ListView library;
    const QImage image = deezerImageOf(view.renderToPixmap(indexes));
    QCOMPARE(image.size(), QSize(32, 38));
    QCOMPARE(image, deezerImageOf(view.renderToPixmap({single->index(0, 0)})));
    QCOMPARE(image, deezerImageOf(library.renderToPixmap(indexes)));
    QVERIFY(view.renderToPixmap({}).isNull());
}

// Blue (0, 111, 186) at three quarters under a white count.
void TestDeezerListView::badgePixels()
{
    std::unique_ptr<QStandardItemModel> model(deezerCountedRows({88}));
    DeezerListView view;
    const QImage image = deezerImageOf(view.renderToPixmap({model->index(0, 0)}));
    const QColor badge = QColor::fromRgba(image.pixel(6, 34));
    QCOMPARE(qAlpha(image.pixel(6, 34)), 191);
    QVERIFY(qAbs(badge.red() - 0) <= 2 && qAbs(badge.green() - 111) <= 2 && qAbs(badge.blue() - 186) <= 2);
    QCOMPARE(qAlpha(image.pixel(1, 34)), 0);
    int white = 0;
    for (int x = 8; x < 24; ++x) {
        for (int y = 28; y < 37; ++y) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            white += c.red() > 200 && c.green() > 200 && c.blue() > 200;
        }
    }
    QVERIFY2(white >= 4, qPrintable(QString::number(white)));
}

// A rearranging drop: on a tracks list it is logged and goes nowhere; on a
// playlist's list the master gets "moveTracksAfter" with the entries'
// positions. Drags of other data are not accepted.
void TestDeezerListView::rearrangingDrops()
{
    m_shell.controller->switchUser(3);
    DCController* controller = m_shell.controller.get();
    TracksProxyModel tracks(controller->room());
    tracks.setSourceModel(m_shell.db->tracksModel());
    PlaylistProxyModel playlist(601, controller);
    QTRY_COMPARE_WITH_TIMEOUT(playlist.rowCount(), 3, DEEZER_LIST_WAIT_MS);

    DeezerDropProbe view;
    view.setAcceptDrops(true);
    view.resize(600, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QMimeData rearrange;
    rearrange.setData(QString::fromLatin1(OV_MIME_REARRANGEPLAYLIST), "2");
    QMimeData tracksOnly;
    tracksOnly.setData(QString::fromLatin1(OV_MIME_TRACKLIST), "40");
    for (QMimeData* data : {&rearrange, &tracksOnly}) {
        view.setModel(&playlist);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &enter);
        QCOMPARE(enter.isAccepted(), data == &rearrange);
    }

    m_shell.masterStandIn->clear();
    view.setModel(&tracks);
    {
        ServiceTest::LogCapture log;
        view.dropAt(QPoint(5, 5), &rearrange);
        QVERIFY(log.contains("drop-event on DeezerListView, but model is not a PlaylistProxyModel"));
    }
    view.setModel(&playlist);
    view.dropAt(view.visualRect(playlist.index(0, 1)).center(), &rearrange);
    const QJsonObject moved = m_shell.masterStandIn->waitFor(
        "rpc", [](const QJsonObject& e) { return e.value("method") == "moveTracksAfter"; }, DEEZER_LIST_WAIT_MS);
    QVERIFY(!moved.isEmpty());
    QCOMPARE(moved.value("params").toArray(), QJsonArray({601, QJsonArray {"2"}, 0}));
    // The drop on the tracks list sent nothing before it.
    QCOMPARE(m_shell.masterStandIn->rpcCalls("moveTracksAfter").size(), 1);
}

ORVANE_GUI_TEST_MAIN(TestDeezerListView)
#include "tst_deezerlistview.moc"
