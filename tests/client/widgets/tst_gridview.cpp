#include "TestMain.h"

#include "GridView.h"
#include "GridViewItem.h"
#include "WidgetProbes.h"
#include "client/model/ItemRoles.h"

#include <QDrag>
#include <QGraphicsScene>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>

namespace {

QStandardItem* row(int i, const QString& artworkId = QString())
{
    auto* item = new QStandardItem(QStringLiteral("Album %1").arg(i));
    item->setData(QStringLiteral("Album %1").arg(i), ItemRoles::FirstLineRole);
    item->setData(QStringLiteral("Artist %1").arg(i), ItemRoles::SecondLineRole);
    item->setData(artworkId, ItemRoles::ArtworkIdRole);
    return item;
}

// Artwork the cache gives at once, without a master.
const QString READY_ARTWORK = QStringLiteral(":/icons/default-artwork");

void fill(QStandardItemModel* model, int rows, const QString& artworkId = QString())
{
    for (int i = 0; i < rows; ++i)
        model->appendRow(row(model->rowCount(), artworkId));
}

// The model reset to `rows` rows in one insertion (a burst of insertions
// longer than the grid's quiet time would rebuild it on the way).
void refill(QStandardItemModel* model, int rows)
{
    model->clear();
    QList<QStandardItem*> items;
    for (int i = 0; i < rows; ++i)
        items << row(i);
    model->invisibleRootItem()->appendRows(items);
}

// Rows with three different pictures in turn, all given by the cache at once.
void fillWithPictures(QStandardItemModel* model, int rows)
{
    static const QString pictures[] = {READY_ARTWORK, QStringLiteral(":/icons/linein-artwork"),
                                       QStringLiteral(":/icons/default-artwork-wpn")};
    for (int i = 0; i < rows; ++i) {
        const int at = model->rowCount();
        model->appendRow(row(at, pictures[at % 3]));
    }
}

// Pages of rows, fetched when asked.
class PagingModel : public QStandardItemModel
{
public:
    PagingModel(int total, int page)
        : m_total(total)
        , m_page(page)
    {
    }
    bool canFetchMore(const QModelIndex& parent) const override
    {
        return !parent.isValid() && rowCount() < m_total;
    }
    void fetchMore(const QModelIndex& parent) override
    {
        if (parent.isValid())
            return;
        ++fetches;
        QList<QStandardItem*> items;
        const int first = rowCount();
        for (int i = first; i < qMin(first + m_page, m_total); ++i)
            appendRow(row(i));
    }
    int fetches = 0;

private:
    int m_total;
    int m_page;
};

// The covers in the grid's scene, seen without asking the grid (which makes
// the covers it still owes first).
QList<GridViewItem*> coversInScene(const GridView& grid)
{
    QList<GridViewItem*> covers;
    for (QGraphicsItem* item : grid.scene()->items()) {
        if (auto* cover = qobject_cast<GridViewItem*>(item->toGraphicsObject()))
            covers << cover;
    }
    return covers;
}

int loadedCount(const GridView& grid)
{
    int n = 0;
    for (GridViewItem* cover : grid.items())
        n += cover->isLoaded() ? 1 : 0;
    return n;
}

// The row's cover exists and holds its artwork.
bool rowLoaded(const GridView& grid, int row)
{
    GridViewItem* cover = grid.cover(row);
    return cover && cover->isLoaded();
}

}

class TestGridView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void constants();
    void emptyModelSceneIsViewport();
    void positionsAndSceneRect_data();
    void positionsAndSceneRect();
    void columnsForWidth_data();
    void columnsForWidth();
    void fetchMoreAtTheBottom();
    void scrollPercent();
    void rebuiltWhileHiddenLoadsOnShow();
    void destroyedModelEmptiesIt();
    void firstRowOnlyLoadsItsNeighbourhood();
    void burstOfChangesRebuildsOnce();
    void appendedRowsAddCovers();
    void forwardsCoverSignals();
    void flagsApplyToNewCovers();
    void coversOnlyNearTheVisibleRows();
    void artworkKeptForRowsScrolledAway();
    void appendAndResetWhileScrolledDown();
    void dragFromCoverMadeByScrolling();
    void selectedCoverKeptWhileAway();
    void nearCoversAfterTheFirstFrame();

private:
    // Every cover shows its own row, at its place, and lies in the rows
    // around the visible ones (`kept` apart).
    static bool coversInPlace(const GridView& grid, const GridViewItem* kept = nullptr);
    static QImage frame(GridView& grid)
    {
        return grid.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }
    static void sendMouse(GridView& grid, QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
                          Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, pos, grid.viewport()->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(grid.viewport(), &event);
    }
    // Shows the grid with a viewport of `width` x `height`.
    static bool showWithViewport(GridView& grid, int width, int height);
    // The same without edge space, then binds the model.
    static bool showBound(GridView& grid, QAbstractItemModel* model, int width, int height)
    {
        grid.setEdgeSpace(false);
        const bool shown = showWithViewport(grid, width, height);
        grid.setModel(model);
        return shown;
    }
};

void TestGridView::initTestCase()
{
    QVERIFY(!WidgetProbes::useClientStyleSheet().isEmpty());
}

bool TestGridView::showWithViewport(GridView& grid, int width, int height)
{
    grid.resize(width + 40, height);
    grid.show();
    if (!QTest::qWaitForWindowExposed(&grid))
        return false;
    grid.resize(width + grid.width() - grid.viewport()->width(),
                height + grid.height() - grid.viewport()->height());
    QCoreApplication::processEvents();
    return grid.viewport()->size() == QSize(width, height);
}

void TestGridView::constants()
{
    GridView grid;
    QCOMPARE(GridView::itemWidth(), 168);
    QCOMPARE(GridView::itemHeight(), 208);
    QCOMPARE(GridView::itemSpacingX(), 188);
    QCOMPARE(GridView::itemSpacingY(), 228);
    QCOMPARE(grid.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(grid.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(grid.alignment(), Qt::AlignLeft | Qt::AlignTop);
    QVERIFY(!grid.model());
    QCOMPARE(grid.visibleRows(), qMakePair(-1, -1));
    QCOMPARE(grid.visibleRange(), qMakePair(-1, -1));
}

void TestGridView::emptyModelSceneIsViewport()
{
    QStandardItemModel model;
    GridView grid;
    QVERIFY(showWithViewport(grid, 500, 400));
    grid.setModel(&model);
    QVERIFY(grid.items().isEmpty());
    QCOMPARE(grid.sceneRect(), QRectF(0, 0, 500, 400));
    QCOMPARE(grid.verticalScrollBar()->maximum(), 0);
}

void TestGridView::positionsAndSceneRect_data()
{
    QTest::addColumn<bool>("edgeSpace");
    QTest::addColumn<int>("rows");
    QTest::newRow("edge space, 7 covers") << true << 7;
    QTest::newRow("no edge space, 7 covers") << false << 7;
    QTest::newRow("edge space, 6 covers") << true << 6;
    QTest::newRow("no edge space, 1 cover") << false << 1;
}

void TestGridView::positionsAndSceneRect()
{
    QFETCH(bool, edgeSpace);
    QFETCH(int, rows);
    QStandardItemModel model;
    fill(&model, rows);
    GridView grid;
    grid.setEdgeSpace(edgeSpace);
    const int e = edgeSpace ? 35 : 0;
    // Room for three columns: 3 x 168 + 2 x 20 = 544, and less than four.
    QVERIFY(showWithViewport(grid, 600 + e, 300));
    grid.setModel(&model);
    QCOMPARE(grid.numItemsPerRow(), 3);
    QCOMPARE(grid.items().size(), rows);
    for (int i = 0; i < rows; ++i)
        QCOMPARE(grid.items()[i]->pos(), QPointF(84 + e + (i % 3) * 188, 84 + e + (i / 3) * 228));
    const QPointF topLeft = grid.items()[0]->mapToScene(grid.items()[0]->boundingRect().topLeft());
    QCOMPARE(topLeft, QPointF(e, e));
    const int usedRows = (rows + 2) / 3;
    QCOMPARE(grid.numRows(), usedRows);
    QCOMPARE(grid.sceneRect(),
             QRectF(0, 0, 188 * 3 + (edgeSpace ? 35 : 0) - 19, 228 * usedRows + (edgeSpace ? 70 : 0) - 20));
    // The scene ends 1 px right of the last column (of a full row), and at
    // the bottom of the last row or 35 px below it.
    GridViewItem* last = grid.items()[qMin(rows, 3) - 1];
    if (rows >= 3)
        QCOMPARE(grid.sceneRect().right(), last->mapToScene(last->boundingRect().topRight()).x() + 1);
    GridViewItem* bottom = grid.items().last();
    QCOMPARE(grid.sceneRect().bottom(), bottom->mapToScene(bottom->boundingRect().bottomLeft()).y() + e);

    // Laid out again on a resize: one column.
    QVERIFY(showWithViewport(grid, 200 + e, 300));
    QCOMPARE(grid.numItemsPerRow(), 1);
    if (rows > 1)
        QCOMPARE(grid.items()[1]->pos(), QPointF(84 + e, 84 + e + 228));
}

void TestGridView::columnsForWidth_data()
{
    QTest::addColumn<bool>("edgeSpace");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    for (bool edge : {false, true}) {
        const int e = edge ? 35 : 0;
        const char* name = edge ? "edge" : "no edge";
        QTest::addRow("%s, narrower than a cover", name) << edge << 100 + e << 1;
        QTest::addRow("%s, 167", name) << edge << 167 + e << 1;
        QTest::addRow("%s, 356: two would touch the edge", name) << edge << 356 + e << 1;
        QTest::addRow("%s, 357", name) << edge << 357 + e << 2;
        QTest::addRow("%s, 544", name) << edge << 544 + e << 2;
        QTest::addRow("%s, 545", name) << edge << 545 + e << 3;
        QTest::addRow("%s, 1000", name) << edge << 1000 + e << 5;
    }
}

void TestGridView::columnsForWidth()
{
    QFETCH(bool, edgeSpace);
    QFETCH(int, width);
    QFETCH(int, columns);
    QStandardItemModel model;
    fill(&model, 12);
    GridView grid;
    grid.setEdgeSpace(edgeSpace);
    QVERIFY(showWithViewport(grid, width, 300));
    QCOMPARE(grid.viewport()->width(), width);
    grid.setModel(&model);
    QCOMPARE(grid.numItemsPerRow(), columns);
    QCOMPARE(grid.items()[columns - 1]->pos().y(), grid.items()[0]->pos().y());
}

void TestGridView::fetchMoreAtTheBottom()
{
    PagingModel model(60, 20);
    model.fetchMore(QModelIndex());
    GridView grid;
    QVERIFY(showWithViewport(grid, 400, 500));
    grid.setModel(&model);
    QCOMPARE(grid.items().size(), 20);
    QCOMPARE(model.fetches, 1);
    QScrollBar* bar = grid.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    QCOMPARE(model.fetches, 1);
    bar->setValue(bar->maximum());
    QCOMPARE(model.fetches, 2);
    QCOMPARE(grid.items().size(), 40);
    bar->setValue(bar->maximum());
    QCOMPARE(model.fetches, 3);
    QCOMPARE(grid.items().size(), 60);
    bar->setValue(bar->maximum());
    QCOMPARE(model.fetches, 3); // nothing more to fetch
}

void TestGridView::scrollPercent()
{
    QStandardItemModel model;
    fill(&model, 40);
    GridView grid;
    QVERIFY(showWithViewport(grid, 400, 500));
    QCOMPARE(grid.scrollPercent(), 0.0f); // no range
    grid.setModel(&model);
    grid.verticalScrollBar()->setRange(0, 999);
    grid.setScrollPercent(0.5f);
    QCOMPARE(grid.verticalScrollBar()->value(), 500);
    QCOMPARE(grid.scrollPercent(), 500.0f / 999.0f);
    grid.setScrollPercent(1.0f);
    QCOMPARE(grid.verticalScrollBar()->value(), 999);
    QCOMPARE(grid.scrollPercent(), 1.0f);
}

void TestGridView::rebuiltWhileHiddenLoadsOnShow()
{
    QStandardItemModel model;
    fill(&model, 8, READY_ARTWORK);
    GridView grid;
    grid.resize(600, 500);
    grid.setModel(&model);
    QCOMPARE(grid.items().size(), 8);
    QCOMPARE(loadedCount(grid), 0);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCOMPARE(loadedCount(grid), 8);
}

void TestGridView::destroyedModelEmptiesIt()
{
    auto* model = new QStandardItemModel;
    fill(model, 30);
    GridView grid;
    QVERIFY(showWithViewport(grid, 400, 300));
    grid.setModel(model);
    QCOMPARE(grid.items().size(), 30);
    delete model;
    QVERIFY(grid.items().isEmpty());
    QVERIFY(!grid.model());
    QCOMPARE(grid.sceneRect(), QRectF(QPointF(0, 0), QSizeF(grid.viewport()->size())));
    // Nothing waits to rebuild from the model that went.
    QTest::qWait(150);
    QVERIFY(grid.items().isEmpty());

    // A model owned by the grid goes after the grid's own destructor; the
    // sanitizers watch that it no longer reaches the grid then.
    auto* owner = new GridView;
    auto* owned = new QStandardItemModel(owner);
    fill(owned, 3);
    owner->setModel(owned);
    owned->appendRow(row(3));
    owned->removeRow(0);
    delete owner;
}

// Visible rows ending in the first row ask that row's covers and the 25 rows
// below, not every cover of the model.
void TestGridView::firstRowOnlyLoadsItsNeighbourhood()
{
    QStandardItemModel model;
    fill(&model, 200, READY_ARTWORK);
    GridView grid;
    grid.setEdgeSpace(false);
    QVERIFY(showWithViewport(grid, 400, 200));
    grid.setModel(&model);
    QCOMPARE(grid.numItemsPerRow(), 2);
    QCOMPARE(grid.visibleRows(), qMakePair(0, 0));
    QCOMPARE(grid.visibleRange(), qMakePair(0, 1));
    QCOMPARE(loadedCount(grid), 2 + 25 * 2);
    QVERIFY(rowLoaded(grid, 51));
    QVERIFY(!rowLoaded(grid, 52));

    // Scrolled to row 40: rows 15 to 65 load after the pause, the rest stay.
    grid.verticalScrollBar()->setValue(40 * 228 + 10);
    QCOMPARE(grid.visibleRows(), qMakePair(40, 40));
    QVERIFY(!rowLoaded(grid, 80));
    QTRY_VERIFY(rowLoaded(grid, 80));
    QVERIFY(rowLoaded(grid, 30));
    QVERIFY(rowLoaded(grid, 131));
    QVERIFY(!rowLoaded(grid, 132));
}

void TestGridView::burstOfChangesRebuildsOnce()
{
    QStandardItemModel model;
    fill(&model, 10);
    GridView grid;
    QVERIFY(showWithViewport(grid, 600, 400));
    grid.setModel(&model);
    GridViewItem* before = grid.items()[0];
    QSignalSpy destroyed(before, &QObject::destroyed);
    for (int i = 0; i < 5; ++i)
        model.insertRow(0, row(100 + i));
    model.removeRow(3);
    // Nothing changes until the changes pause.
    QCOMPARE(grid.items().size(), 10);
    QCOMPARE(grid.items()[0], before);
    QTRY_COMPARE(grid.items().size(), 14);
    QCOMPARE(destroyed.count(), 1);
    QCOMPARE(grid.items()[0]->modelIndex(), model.index(0, 0));
    QCOMPARE(grid.items()[13]->modelIndex(), model.index(13, 0));
}

void TestGridView::appendedRowsAddCovers()
{
    QStandardItemModel model;
    fill(&model, 5, READY_ARTWORK);
    GridView grid;
    grid.setEdgeSpace(false);
    QVERIFY(showWithViewport(grid, 600, 500));
    grid.setModel(&model);
    const QVector<GridViewItem*> before = grid.items();
    fill(&model, 3, READY_ARTWORK);
    QCOMPARE(grid.items().size(), 8);
    QCOMPARE(grid.items().mid(0, 5), before);
    QCOMPARE(grid.items()[7]->pos(), QPointF(84 + 188, 84 + 2 * 228));
    QCOMPARE(grid.items()[7]->modelIndex(), model.index(7, 0));
    QVERIFY(grid.items()[7]->isLoaded());
    QCOMPARE(grid.sceneRect().height(), 228.0 * 3 - 20);
}

void TestGridView::forwardsCoverSignals()
{
    QStandardItemModel model;
    fill(&model, 4);
    GridView grid(nullptr, false, true);
    QVERIFY(showWithViewport(grid, 600, 400));
    grid.setModel(&model);
    QSignalSpy play(&grid, &GridView::play);
    QSignalSpy doubleClicked(&grid, &GridView::doubleClicked);
    GridViewItem* second = grid.items()[1];
    auto click = [&](const QPointF& local) {
        const QPoint pos = grid.mapFromScene(second->mapToScene(local));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, pos);
    };
    click(QPointF(0, 0));
    QCOMPARE(play.count(), 1);
    QCOMPARE(play.at(0).at(0).value<QModelIndex>(), model.index(1, 0));
    QVERIFY(second->isSelected());
    QVERIFY(second->infoItem());
    click(QPointF(68, 108));
    QCOMPARE(doubleClicked.count(), 1);
    QCOMPARE(doubleClicked.at(0).at(0).value<QModelIndex>(), model.index(1, 0));
}

void TestGridView::flagsApplyToNewCovers()
{
    QStandardItemModel model;
    fill(&model, 3);
    GridView grid;
    grid.setModel(&model);
    QVERIFY(!grid.items()[0]->infoItem());
    grid.setShowInfo(true);
    QVERIFY(!grid.items()[0]->infoItem());
    grid.setModel(&model);
    QVERIFY(grid.items()[0]->infoItem());
}

bool TestGridView::coversInPlace(const GridView& grid, const GridViewItem* kept)
{
    const QPair<int, int> range = grid.visibleRange();
    const int n = grid.numItemsPerRow();
    const int margin = GridView::NEAR_ROWS * n;
    const int e = grid.edgeSpace() ? 35 : 0;
    for (GridViewItem* cover : grid.items()) {
        const int i = cover->modelIndex().row();
        if (grid.cover(i) != cover)
            return false;
        if (cover != kept && (i < range.first - margin || i > range.second + margin))
            return false;
        if (cover->pos() != QPointF(84 + e + (i % n) * 188, 84 + e + (i / n) * 228))
            return false;
    }
    // And none is missing there.
    for (int i = qMax(range.first - margin, 0); i <= qMin(range.second + margin, grid.numItems() - 1); ++i) {
        if (!grid.cover(i))
            return false;
    }
    return true;
}

// Covers exist for the visible rows and the 25 rows before and after them;
// the scene still spans every row, and scrolling far and back shows the same
// rows with the same texts, numbers and artwork.
void TestGridView::coversOnlyNearTheVisibleRows()
{
    QStandardItemModel model;
    fillWithPictures(&model, 2000);
    GridView grid(nullptr, true, true);
    QVERIFY(showBound(grid, &model, 600, 500));
    QCOMPARE(grid.numItemsPerRow(), 3);
    QCOMPARE(grid.numItems(), 2000);
    QCOMPARE(grid.numRows(), 667);
    QCOMPARE(grid.sceneRect(), QRectF(0, 0, 188 * 3 - 19, 228 * 667 - 20));
    QCOMPARE(grid.visibleRows(), qMakePair(0, 2));
    // Rows 0 to 2 and the 25 below: 84 covers.
    QCOMPARE(grid.items().size(), 84);
    QVERIFY(grid.cover(83));
    QVERIFY(!grid.cover(84));
    QVERIFY(coversInPlace(grid));
    // Info buttons are made for the covers in view only.
    QCOMPARE(grid.cover(8)->childItems().size(), 1);
    QVERIFY(grid.cover(9)->childItems().isEmpty());
    QCOMPARE(loadedCount(grid), 84);
    const QImage top = frame(grid);

    QScrollBar* bar = grid.verticalScrollBar();
    bar->setValue(300 * 228);
    QCOMPARE(grid.visibleRows(), qMakePair(300, 302));
    QVERIFY(!grid.cover(0));
    QVERIFY(!grid.cover(824));
    QVERIFY(grid.cover(825));
    QVERIFY(grid.cover(983));
    QVERIFY(!grid.cover(984));
    QCOMPARE(grid.items().size(), 159);
    QVERIFY(coversInPlace(grid));
    QCOMPARE(grid.cover(900)->modelIndex(), model.index(900, 0));
    QCOMPARE(grid.cover(900)->artworkIdentifier(), model.index(900, 0).data(ItemRoles::ArtworkIdRole).toString());
    QCOMPARE(grid.cover(900)->childItems().size(), 1);
    QTRY_VERIFY(rowLoaded(grid, 900));
    QVERIFY(rowLoaded(grid, 983));
    QVERIFY(rowLoaded(grid, 825));

    // The bottom, then back to the top.
    bar->setValue(bar->maximum());
    QCOMPARE(grid.visibleRows().second, 666);
    QVERIFY(grid.cover(1999));
    QVERIFY(coversInPlace(grid));
    bar->setValue(0);
    QVERIFY(coversInPlace(grid));
    QCOMPARE(grid.items().size(), 84);
    QTRY_COMPARE(frame(grid), top);
}

// Artwork that covers had loaded shows at once when their rows come back,
// without a new request; rows never loaded wait for the pause as before.
void TestGridView::artworkKeptForRowsScrolledAway()
{
    QStandardItemModel model;
    fill(&model, 300, READY_ARTWORK);
    GridView grid;
    // One column, rows 0 and 1 in view.
    QVERIFY(showBound(grid, &model, 200, 300));
    QCOMPARE(grid.visibleRows(), qMakePair(0, 1));
    QCOMPARE(grid.items().size(), 27);
    QCOMPARE(grid.loadedArtworkCount(), 27);
    grid.verticalScrollBar()->setValue(100 * 228);
    QVERIFY(!grid.cover(26));
    QVERIFY(grid.cover(76));
    QVERIFY(!rowLoaded(grid, 100));
    // The artwork of rows 0 to 26 is kept for them.
    QCOMPARE(grid.loadedArtworkCount(), 27);
    QTRY_VERIFY(rowLoaded(grid, 100));
    grid.verticalScrollBar()->setValue(0);
    QVERIFY(rowLoaded(grid, 0));
    QVERIFY(rowLoaded(grid, 26));
}

// Rows appended while scrolled down extend the grid under the covers in
// view; a removal or a reset rebuilds it around the (clamped) position.
void TestGridView::appendAndResetWhileScrolledDown()
{
    QStandardItemModel model;
    fill(&model, 600);
    GridView grid;
    QVERIFY(showBound(grid, &model, 600, 500));
    QScrollBar* bar = grid.verticalScrollBar();
    bar->setValue(100 * 228);
    const QVector<GridViewItem*> before = grid.items();

    fill(&model, 60);
    QCOMPARE(grid.numItems(), 660);
    QCOMPARE(grid.items(), before);
    QCOMPARE(bar->value(), 100 * 228);
    QCOMPARE(grid.sceneRect().height(), 228.0 * 220 - 20);
    QVERIFY(coversInPlace(grid));

    // Appended next to the rows in view: their covers come at once.
    bar->setValue(bar->maximum());
    QCOMPARE(grid.visibleRows().second, 219);
    fill(&model, 3);
    QVERIFY(grid.cover(662));
    QCOMPARE(grid.cover(660)->modelIndex(), model.index(660, 0));
    QVERIFY(coversInPlace(grid));

    // Removed down to 30 rows: the position is clamped, every row has its
    // cover.
    model.removeRows(30, model.rowCount() - 30);
    QTRY_COMPARE(grid.numItems(), 30);
    QCOMPARE(bar->maximum(), 228 * 10 - 20 - 500);
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(grid.items().size(), 30);
    QVERIFY(coversInPlace(grid));

    // A reset to 900 rows, scrolled down again, then reset while there.
    refill(&model, 900);
    QTRY_COMPARE(grid.numItems(), 900);
    QVERIFY(coversInPlace(grid));
    bar->setValue(200 * 228);
    QCOMPARE(grid.visibleRows().first, 200);
    QVERIFY(coversInPlace(grid));
    refill(&model, 500);
    QTRY_COMPARE(grid.numItems(), 500);
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(grid.visibleRows().second, 166);
    QVERIFY(grid.cover(499));
    QCOMPARE(grid.cover(499)->modelIndex(), model.index(499, 0));
    QVERIFY(coversInPlace(grid));
}

// A cover made by scrolling drags its own row, and the grid forwards the
// drag's signals.
void TestGridView::dragFromCoverMadeByScrolling()
{
    QStandardItemModel model;
    fill(&model, 900);
    GridView grid;
    QVERIFY(showBound(grid, &model, 600, 500));
    QVERIFY(!grid.cover(601));
    grid.verticalScrollBar()->setValue(200 * 228);
    GridViewItem* cover = grid.cover(601);
    QVERIFY(cover);
    QSignalSpy dragging(&grid, &GridView::dragging);
    QStringList formats;
    QByteArray data;
    GridViewItem::setDragStarter([&](QDrag* drag, Qt::DropAction action) {
        formats = drag->mimeData()->formats();
        data = drag->mimeData()->data(formats.value(0));
        drag->deleteLater();
        return action;
    });
    const QPoint start = grid.mapFromScene(cover->mapToScene(QPointF(-60, 60)));
    sendMouse(grid, QEvent::MouseMove, start, Qt::NoButton, Qt::NoButton);
    sendMouse(grid, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    const QPoint away = start + QPoint(QApplication::startDragDistance() + 5, 0);
    sendMouse(grid, QEvent::MouseMove, away, Qt::NoButton, Qt::LeftButton);
    sendMouse(grid, QEvent::MouseButtonRelease, away, Qt::LeftButton, Qt::NoButton);
    GridViewItem::setDragStarter({});

    QScopedPointer<QMimeData> expected(model.mimeData({model.index(601, 0)}));
    QVERIFY(!formats.isEmpty());
    QCOMPARE(formats, expected->formats());
    QCOMPARE(data, expected->data(formats.value(0)));
    QCOMPARE(dragging.count(), 2);
    QCOMPARE(dragging.at(0).at(0).toBool(), true);
    QCOMPARE(dragging.at(1).at(0).toBool(), false);
}

// A selected cover stays (selected) while its row is scrolled far away, and
// leaves its row like the others once it is no longer selected.
void TestGridView::selectedCoverKeptWhileAway()
{
    QStandardItemModel model;
    fill(&model, 900);
    GridView grid(nullptr, false, true);
    QVERIFY(showBound(grid, &model, 600, 500));
    QPointer<GridViewItem> selected = grid.cover(4);
    const QPoint on = grid.mapFromScene(selected->mapToScene(QPointF(-60, 60)));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, on);
    QVERIFY(selected->isSelected());

    QScrollBar* bar = grid.verticalScrollBar();
    bar->setValue(200 * 228);
    QVERIFY(!grid.cover(3));
    QCOMPARE(grid.cover(4), selected.data());
    QVERIFY(coversInPlace(grid, selected));
    bar->setValue(0);
    QCOMPARE(grid.cover(4), selected.data());
    QVERIFY(selected->isSelected());
    QVERIFY(coversInPlace(grid));

    bar->setValue(200 * 228);
    grid.scene()->clearSelection();
    bar->setValue(201 * 228);
    QVERIFY(!grid.cover(4));
    // Gone, put aside hidden, or moved to a row in view.
    QVERIFY(!selected || !selected->isVisible() || grid.cover(selected->modelIndex().row()) == selected);
    QVERIFY(coversInPlace(grid));
}

// A rebuild paints its first frame with the covers in view alone, those
// asking for their artwork and painting the info button's look; the covers
// around them, their artwork and the buttons come after that frame, or at
// once when the view scrolls first.
void TestGridView::nearCoversAfterTheFirstFrame()
{
    QStandardItemModel model;
    fillWithPictures(&model, 2000);
    GridView grid(nullptr, false, true);
    QVERIFY(showBound(grid, &model, 600, 500));
    QCOMPARE(grid.visibleRange(), qMakePair(0, 8));
    QList<GridViewItem*> covers = coversInScene(grid);
    QCOMPARE(covers.size(), 9);
    for (GridViewItem* cover : covers) {
        QVERIFY(cover->modelIndex().row() <= 8);
        QVERIFY(cover->isLoaded());
        QVERIFY(cover->childItems().isEmpty());
    }
    const QImage first = frame(grid);
    // The frame is painted before the others are made.
    QCOMPARE(coversInScene(grid).size(), 9);
    QTRY_COMPARE(coversInScene(grid).size(), 84);
    for (GridViewItem* cover : coversInScene(grid)) {
        QVERIFY(cover->isLoaded());
        QCOMPARE(cover->childItems().size(), cover->modelIndex().row() <= 8 ? 1 : 0);
    }
    QVERIFY(coversInPlace(grid));
    // The same picture, the buttons painted by themselves now.
    QCOMPARE(frame(grid), first);

    // Scrolled before the first frame: the whole window at once.
    grid.setModel(&model);
    QCOMPARE(coversInScene(grid).size(), 9);
    grid.verticalScrollBar()->setValue(300 * 228);
    QCOMPARE(coversInScene(grid).size(), 159);
    QCOMPARE(grid.cover(900)->childItems().size(), 1);
    QVERIFY(coversInPlace(grid));

    // Asked for before the first frame: made when asked.
    grid.setModel(&model);
    QCOMPARE(coversInScene(grid).size(), 9);
    QVERIFY(grid.cover(900 + 3 * 25));
    QCOMPARE(coversInScene(grid).size(), 159);
    QVERIFY(coversInPlace(grid));
}

ORVANE_GUI_TEST_MAIN(TestGridView)
#include "tst_gridview.moc"
