#include "TestMain.h"

#include "DragProbe.h"
#include "ProxyTestRows.h"

#include "ColumnLayoutStore.h"
#include "ItemRoles.h"
#include "ListView.h"
#include "QuadScene.h"
#include "Settings.h"
#include "TracksProxyModel.h"

#include <QContextMenuEvent>
#include <QGraphicsView>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {

// Eight track columns: id, title, duration, album, artist, artwork,
// position, album id.
QStandardItemModel* trackRows(int count)
{
    QList<QVariantList> rows;
    for (int row = 0; row < count; ++row)
        rows << QVariantList {100 + row, QStringLiteral("Song %1").arg(row), 60000, "Album", "Artist", "", row, 1};
    return tableOf(rows, 8);
}

// Rows standing for as many tracks as given (an album's count).
QStandardItemModel* countedRows(const QList<int>& counts)
{
    QStandardItemModel* model = tableOf({}, 3);
    for (int count : counts) {
        QList<QStandardItem*> items;
        for (int column = 0; column < 3; ++column) {
            auto* item = new QStandardItem(QStringLiteral("cell"));
            item->setData(count, ItemRoles::TrackCountRole);
            items << item;
        }
        model->appendRow(items);
    }
    return model;
}

// A tracks proxy over rows of its own.
struct TrackList
{
    explicit TrackList(int count)
        : rows(trackRows(count))
    {
        proxy.setSourceModel(rows.get());
    }

    std::unique_ptr<QStandardItemModel> rows;
    TracksProxyModel proxy {nullptr};
};

QImage imageOf(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

bool near(QRgb pixel, const QColor& expected, int tolerance = 2)
{
    const QColor got = QColor::fromRgba(pixel);
    return qAbs(got.red() - expected.red()) <= tolerance && qAbs(got.green() - expected.green()) <= tolerance
        && qAbs(got.blue() - expected.blue()) <= tolerance && qAbs(got.alpha() - expected.alpha()) <= tolerance;
}

void rightClick(ListView& view, const QModelIndex& index)
{
    const QPoint at = view.visualRect(index).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &event);
}

void clickHeader(ListView& view, int section)
{
    QHeaderView* header = view.horizontalHeader();
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

}

// The list view over proxies of the test's own rows, offscreen: header
// roles, sorting by header clicks, the playlist page's image column and
// overlay, the drag image and the drag signals.
class TestListView : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        Settings::initWithIni(m_dir.filePath(QStringLiteral("%1.ini").arg(QTest::currentTestFunction())));
        ColumnLayoutStore::instance()->reload();
    }

    // Hidden columns and widths come from the header roles; the last shown
    // column is fixed, every other one the user may resize.
    void headerRoles()
    {
        TrackList list(3);
        TracksProxyModel& proxy = list.proxy;
        ListView view;
        view.setModel(&proxy);
        QHeaderView* header = view.horizontalHeader();
        const QList<int> widths {-1, 300, 100, 200, 200, -1, 64, -1};
        for (int column = 0; column < widths.size(); ++column) {
            QCOMPARE(view.isColumnHidden(column), widths.at(column) < 0);
            // Not narrower than the header's least width.
            if (widths.at(column) > 0 && column != 6)
                QCOMPARE(view.columnWidth(column), qMax(widths.at(column), header->minimumSectionSize()));
            QCOMPARE(header->sectionResizeMode(column),
                     column == 6 ? QHeaderView::Fixed : QHeaderView::Interactive);
        }
        QCOMPARE(view.sortColumn(), 1);
        QVERIFY(header->stretchLastSection());
        QCOMPARE(header->minimumSectionSize(), view.fontMetrics().horizontalAdvance("MMMMMMM"));
        QVERIFY(!view.isSortingEnabled());
        QVERIFY(!view.wordWrap());
    }

    // A resize is stored for the proxy's class and shown by its next list;
    // a hidden column stays hidden.
    void resizeKeptForTheClass()
    {
        std::unique_ptr<QStandardItemModel> rows(trackRows(3));
        {
            TracksProxyModel proxy(nullptr);
            proxy.setSourceModel(rows.get());
            ListView view;
            view.setModel(&proxy);
            view.horizontalHeader()->resizeSection(2, 150);
            QCOMPARE(proxy.headerData(2, Qt::Horizontal, ItemRoles::HeaderWidthRole).toInt(), 150);
        }
        ColumnLayoutStore::instance()->reload();
        TracksProxyModel proxy(nullptr);
        proxy.setSourceModel(rows.get());
        ListView view;
        view.setModel(&proxy);
        QCOMPARE(view.columnWidth(2), 150);
        QVERIFY(view.isColumnHidden(0));
        view.setModel(nullptr);
        view.setModel(&proxy);
        QVERIFY(view.isColumnHidden(0));
        QVERIFY(view.isColumnHidden(5));
    }

    // The first click on the first shown column sorts it descending; a click
    // on another column sorts that one ascending, a second click descending.
    void headerClicksSort()
    {
        TrackList list(4);
        TracksProxyModel& proxy = list.proxy;
        ListView view;
        view.resize(900, 300);
        view.setModel(&proxy);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        clickHeader(view, 1);
        QCOMPARE(proxy.sortColumn(), 1);
        QCOMPARE(proxy.sortOrder(), Qt::DescendingOrder);
        QCOMPARE(proxy.index(0, 1).data().toString(), QStringLiteral("Song 3"));
        clickHeader(view, 2);
        QCOMPARE(proxy.sortColumn(), 2);
        QCOMPARE(proxy.sortOrder(), Qt::AscendingOrder);
        clickHeader(view, 2);
        QCOMPARE(proxy.sortOrder(), Qt::DescendingOrder);
        clickHeader(view, 1);
        QCOMPARE(proxy.sortColumn(), 1);
        QCOMPARE(proxy.sortOrder(), Qt::AscendingOrder);
    }

    // A playlist page: column 0 is a fixed 182-pixel image column, header
    // clicks and right clicks on column 0 do nothing, and the collage shows
    // 10 pixels right of the edge and below the header.
    void playlistPage()
    {
        TrackList list(4);
        TracksProxyModel& proxy = list.proxy;
        ListView fresh;
        const int headerHeight = fresh.horizontalHeader()->height();
        ListView view;
        QVERIFY(!view.overlayShown());
        view.resize(900, 500);
        view.setColumn0IsImage(true, true, "Road trip", "");
        QVERIFY(view.overlayShown());
        QVERIFY(!view.hasMouseTracking());
        QCOMPARE(view.overlayLabels(), QStringList({"Road trip", ""}));
        view.setModel(&proxy);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.columnWidth(0), 182);
        QVERIFY(!view.isColumnHidden(0));
        QCOMPARE(view.horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
        QCOMPARE(view.sortColumn(), 1);
        QGraphicsView* overlay = view.overlay();
        QCOMPARE(overlay->parentWidget(), view.viewport());
        QCOMPARE(overlay->pos(), QPoint(10, headerHeight + 10));
        QCOMPARE(overlay->size(), overlay->scene()->sceneRect().size().toSize());
        QVERIFY(overlay->isVisible());
        QVERIFY(qobject_cast<QuadScene*>(overlay->scene()));

        clickHeader(view, 1);
        clickHeader(view, 2);
        QCOMPARE(proxy.sortColumn(), -1);

        QSignalSpy menu(&view, &ListView::contextMenuClick);
        rightClick(view, proxy.index(1, 0));
        QCOMPARE(menu.count(), 0);
        rightClick(view, proxy.index(1, 2));
        QCOMPARE(menu.count(), 1);
        QCOMPARE(menu.at(0).at(1).toModelIndex(), proxy.index(1, 2));

        view.setColumn0IsImage(true, false, "", "");
        QVERIFY(!overlay->isVisible());
        QVERIFY(view.hasMouseTracking());
    }

    // An empty playlist page paints nothing in its rows: no collage and no
    // ground of the overlay. Its first tracks, coming as a reload (a reset),
    // bring the overlay with the collage; a reload to no tracks takes both
    // away, and the page keeps asking for the overlay throughout.
    void emptyPlaylistPage()
    {
        TrackList list(0);
        ListView view;
        view.resize(900, 500);
        view.setColumn0IsImage(true, true, "Late Night", "");
        view.setModel(&list.proxy);
        QGraphicsView* overlay = view.overlay();
        overlay->setBackgroundBrush(Qt::red);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* scene = qobject_cast<QuadScene*>(overlay->scene());
        QVERIFY(view.overlayShown());
        QVERIFY(!overlay->isVisible());
        QVERIFY(!scene->showsCollage());
        const QImage empty = view.viewport()->grab().toImage();
        QCOMPARE(empty.pixelColor(overlay->geometry().center()), empty.pixelColor(empty.width() - 5, empty.height() - 5));

        std::unique_ptr<QStandardItemModel> filled(trackRows(2));
        list.proxy.setSourceModel(filled.get());
        QCOMPARE(list.proxy.rowCount(), 2);
        QVERIFY(scene->showsCollage());
        QVERIFY(overlay->isVisible());

        std::unique_ptr<QStandardItemModel> emptied(trackRows(0));
        list.proxy.setSourceModel(emptied.get());
        QVERIFY(!scene->showsCollage());
        QVERIFY(!overlay->isVisible());
        QVERIFY(view.overlayShown());
        view.setModel(nullptr);
    }

    // The collage's released signal reaches the list's coverPlay.
    void coverPlayRelayed()
    {
        ListView view;
        QList<Qt::MouseButton> buttons;
        QList<QPoint> points;
        connect(&view, &ListView::coverPlay, &view, [&](QModelIndex, Qt::MouseButton button, QPoint at) {
            buttons << button;
            points << at;
        });
        auto* scene = qobject_cast<QuadScene*>(view.overlay()->scene());
        QVERIFY(scene);
        emit scene->released(QModelIndex(), Qt::LeftButton, QPoint(3, 4));
        QCOMPARE(buttons, QList<Qt::MouseButton> {Qt::LeftButton});
        QCOMPARE(points, QList<QPoint> {QPoint(3, 4)});
    }

    // The badge counts the tracks of the rows (an album row its tracks, a
    // row without a count one), each row once, whatever columns are given.
    void dragImageCount_data()
    {
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<int>("expected");
        QTest::newRow("albums of 10, 12 and 9") << QList<int> {10, 12, 9} << QList<int> {2, 0, 1} << 31;
        QTest::newRow("one album") << QList<int> {7, 12} << QList<int> {0} << 7;
    }

    void dragImageCount()
    {
        QFETCH(QList<int>, counts);
        QFETCH(QList<int>, rows);
        QFETCH(int, expected);
        std::unique_ptr<QStandardItemModel> model(countedRows(counts));
        std::unique_ptr<QStandardItemModel> single(countedRows({expected, expected + 1}));
        ListView view;
        QModelIndexList indexes;
        for (int row : rows)
            indexes << model->index(row, 2) << model->index(row, 1);
        const QImage image = imageOf(view.renderToPixmap(indexes));
        QCOMPARE(image.size(), QSize(32, 38));
        QCOMPARE(image, imageOf(view.renderToPixmap({single->index(0, 0)})));
        QVERIFY(image != imageOf(view.renderToPixmap({single->index(1, 0)})));

        // Four plain track rows count four.
        std::unique_ptr<QStandardItemModel> tracks(trackRows(4));
        std::unique_ptr<QStandardItemModel> four(countedRows({4}));
        QModelIndexList trackIndexes;
        for (int row = 0; row < 4; ++row)
            trackIndexes << tracks->index(row, 1);
        QCOMPARE(imageOf(view.renderToPixmap(trackIndexes)), imageOf(view.renderToPixmap({four->index(0, 0)})));
        QVERIFY(view.renderToPixmap({}).isNull());
    }

    // The tile at half opacity, the blue badge at 0.75 from x 3 to 28 and y
    // 27 to 37, the count in white.
    void dragImagePixels()
    {
        std::unique_ptr<QStandardItemModel> model(countedRows({88}));
        ListView view;
        const QImage image = imageOf(view.renderToPixmap({model->index(0, 0)}));
        const QImage tile = QImage(":/icons/drag-playlist").convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(tile.size(), QSize(32, 32));
        // Above the badge: the tile at half its opacity.
        for (const QPoint& at : {QPoint(16, 4), QPoint(2, 20), QPoint(30, 12)})
            QVERIFY(qAbs(qAlpha(image.pixel(at)) - qAlpha(tile.pixel(at)) / 2) <= 1);
        // Below the tile, inside the badge: its colour alone, at 0.75.
        QVERIFY(near(image.pixel(6, 34), QColor(0, 111, 186, 191)));
        QVERIFY(near(image.pixel(25, 33), QColor(0, 111, 186, 191)));
        // Left and right of the badge below the tile: nothing.
        QCOMPARE(qAlpha(image.pixel(1, 34)), 0);
        QCOMPARE(qAlpha(image.pixel(30, 34)), 0);
        // The count's strokes are white, in the middle of the badge.
        int white = 0;
        for (int x = 8; x < 24; ++x) {
            for (int y = 28; y < 37; ++y) {
                const QColor c = QColor::fromRgba(image.pixel(x, y));
                if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
                    ++white;
            }
        }
        QVERIFY2(white >= 4, qPrintable(QString::number(white)));
    }

    // A drag of track rows: the drag image hangs left of the pointer
    // (hot spot 33, 19) and dragging(true) and dragging(false) frame it.
    void tracksDrag()
    {
        TrackList list(5);
        TracksProxyModel& proxy = list.proxy;
        DragProbeView view;
        view.setModel(&proxy);
        view.setDragEnabled(true);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.selectionModel()->select(proxy.index(1, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        view.selectionModel()->select(proxy.index(3, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QVERIFY(!view.selectedDraggableIndexes().isEmpty());
        QSignalSpy dragging(&view, &ListView::dragging);
        const SeenDrag seen = runDrag(view);
        QVERIFY(seen.ran);
        QCOMPARE(seen.imageSize, QSize(32, 38));
        QCOMPARE(seen.hotSpot, QPoint(33, 19));
        QCOMPARE(seen.formats, QStringList {"application/orvane-tracklist"});
        QCOMPARE(dragging.count(), 2);
        QCOMPARE(dragging.at(0).at(0).toBool(), true);
        QCOMPARE(dragging.at(1).at(0).toBool(), false);
    }

    // The model replaced once the drag began: the end is still told.
    void modelReplacedDuringDrag()
    {
        TrackList list(5);
        TracksProxyModel& proxy = list.proxy;
        DragProbeView view;
        view.setModel(&proxy);
        view.setDragEnabled(true);
        view.selectionModel()->select(proxy.index(2, 1), QItemSelectionModel::Select);
        QSignalSpy dragging(&view, &ListView::dragging);
        std::unique_ptr<QStandardItemModel> other(trackRows(1));
        connect(&view, &ListView::dragging, &view, [&](bool began) {
            if (began)
                view.setModel(other.get());
        });
        const SeenDrag seen = runDrag(view);
        QCOMPARE(view.model(), other.get());
        QVERIFY(seen.ran);
        QCOMPARE(dragging.count(), 2);
        QCOMPARE(dragging.at(1).at(0).toBool(), false);
    }

    // Rows that may not be dragged (column 0 of a list) are left out; a
    // selection of those alone starts no drag and says nothing.
    void undraggableSelection()
    {
        TrackList list(3);
        TracksProxyModel& proxy = list.proxy;
        DragProbeView view;
        view.setModel(&proxy);
        view.selectionModel()->select(proxy.index(0, 0), QItemSelectionModel::Select);
        view.selectionModel()->select(proxy.index(1, 0), QItemSelectionModel::Select);
        view.selectionModel()->select(proxy.index(1, 2), QItemSelectionModel::Select);
        QCOMPARE(view.selectedDraggableIndexes(), QModelIndexList {proxy.index(1, 2)});
        view.selectionModel()->clearSelection();
        view.selectionModel()->select(proxy.index(0, 0), QItemSelectionModel::Select);
        QSignalSpy dragging(&view, &ListView::dragging);
        const SeenDrag seen = runDrag(view);
        QVERIFY(!seen.ran);
        QCOMPARE(dragging.count(), 0);
    }
};

ORVANE_GUI_TEST_MAIN(TestListView)
#include "tst_listview.moc"
