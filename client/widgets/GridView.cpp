#include "GridView.h"

#include "ClientImageCache.h"
#include "GridViewItem.h"

#include <QAbstractItemModel>
#include <QGraphicsScene>
#include <QScrollBar>
#include <QTimer>

namespace {

const int EDGE = 35;
const int ARTWORK_DELAY_MS = 200;
const int CLEANUP_INTERVAL_MS = 5000;

// A cover's position is its artwork's centre, this far from its corner.
int startX()
{
    return GridViewItem::staticWidth() / 2;
}

int startY()
{
    return GridViewItem::staticHeight() / 2 - 20;
}

}

GridView::GridView(QWidget* parent, bool drawNumber, bool showInfo)
    : QGraphicsView(parent)
    , m_scene(new QGraphicsScene(this))
    , m_artworkTimer(new QTimer(this))
    , m_cleanupTimer(new QTimer(this))
    , m_drawNumber(drawNumber)
    , m_showInfo(showInfo)
{
    // Few covers exist at a time: a search of them all is cheaper than
    // keeping an index over a scene as tall as every row.
    m_scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    setScene(m_scene);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setResizeAnchor(QGraphicsView::NoAnchor);
    m_relayoutLimiter.setQuietTime(100);
    connect(&m_relayoutLimiter, QOverload<>::of(&SignalRateLimiter::fired), this,
            &GridView::modelChanged);
    connect(m_artworkTimer, &QTimer::timeout, this, &GridView::loadArtwork);
    connect(m_cleanupTimer, &QTimer::timeout, this, &GridView::cleanUp);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            &GridView::verticalScrollbarValueChanged);
}

GridView::~GridView()
{
    // A model that is the view's child goes with the view's children, after
    // this destructor: it must not reach the view's slots then.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    deleteItems();
}

void GridView::setModel(QAbstractItemModel* model)
{
    if (m_model) {
        disconnect(m_model, nullptr, &m_relayoutLimiter, nullptr);
        disconnect(m_model, nullptr, this, nullptr);
    }
    m_model = model;
    if (model) {
        connect(model, &QAbstractItemModel::modelReset, this, &GridView::rebuildLater);
        connect(model, &QAbstractItemModel::layoutChanged, this, &GridView::rebuildLater);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &GridView::rebuildLater);
        connect(model, &QAbstractItemModel::rowsInserted, this, &GridView::rowsInserted);
        connect(model, &QObject::destroyed, this, &GridView::modelChanged);
    }
    modelChanged();
}

QAbstractItemModel* GridView::model() const
{
    return m_model;
}

void GridView::setEdgeSpace(bool edgeSpace)
{
    m_edgeSpace = edgeSpace;
}

void GridView::setShowInfo(bool showInfo)
{
    m_showInfo = showInfo;
}

void GridView::setDrawNumber(bool drawNumber)
{
    m_drawNumber = drawNumber;
}

void GridView::setScrollPercent(float percent)
{
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(int(bar->maximum() * percent + 0.5f));
}

float GridView::scrollPercent() const
{
    const QScrollBar* bar = verticalScrollBar();
    if (bar->maximum() < 1)
        return 0;
    return bar->value() / float(bar->maximum());
}

int GridView::itemWidth()
{
    return GridViewItem::staticWidth();
}

int GridView::itemHeight()
{
    return GridViewItem::staticHeight();
}

int GridView::itemSpacingX()
{
    return GridViewItem::staticWidth() + 20;
}

int GridView::itemSpacingY()
{
    return GridViewItem::staticHeight() + 20;
}

int GridView::numItemsPerRow() const
{
    const QRectF visible = mapToScene(viewport()->rect()).boundingRect();
    const int width = qRound(visible.width());
    const int edge = m_edgeSpace ? -EDGE : 0;
    int n = (width + edge - 20) / itemSpacingX();
    if (width + edge - itemSpacingX() * n > itemWidth())
        ++n;
    return qMax(n, 1);
}

int GridView::numRows() const
{
    const int n = numItemsPerRow();
    return (m_rowCount + n - 1) / n;
}

QPair<int, int> GridView::visibleRows() const
{
    if (m_rowCount == 0)
        return qMakePair(-1, -1);
    const QRectF visible = mapToScene(viewport()->rect()).boundingRect();
    const int y = qRound(visible.top());
    const int h = qRound(visible.height());
    const int first = y / itemSpacingY();
    const int last = qMin((y + h - 1) / itemSpacingY(), numRows() - 1);
    return qMakePair(first, last);
}

QPair<int, int> GridView::visibleRange() const
{
    const QPair<int, int> rows = visibleRows();
    if (rows.first < 0)
        return qMakePair(-1, -1);
    const int n = numItemsPerRow();
    // Visible rows ending in the first row are that row's covers, not every
    // cover of the model.
    return qMakePair(rows.first * n, qMin((rows.second + 1) * n - 1, m_rowCount - 1));
}

QPair<int, int> GridView::nearRange() const
{
    const QPair<int, int> range = visibleRange();
    if (range.first < 0)
        return range;
    const int margin = NEAR_ROWS * numItemsPerRow();
    return qMakePair(qMax(range.first - margin, 0), qMin(range.second + margin, m_rowCount - 1));
}

QVector<GridViewItem*> GridView::items() const
{
    const_cast<GridView*>(this)->completeCovers();
    QVector<GridViewItem*> covers;
    covers.reserve(m_covers.size());
    for (GridViewItem* cover : m_covers)
        covers.append(cover);
    return covers;
}

GridViewItem* GridView::cover(int row) const
{
    const_cast<GridView*>(this)->completeCovers();
    return m_covers.value(row, nullptr);
}

int GridView::loadedArtworkCount() const
{
    const_cast<GridView*>(this)->completeCovers();
    return countLoadedArtwork();
}

int GridView::countLoadedArtwork() const
{
    int loaded = m_heldArtwork.size();
    for (GridViewItem* cover : m_covers)
        loaded += cover->isLoaded() ? 1 : 0;
    return loaded;
}

void GridView::addItem(int row)
{
    auto* cover = new GridViewItem(nullptr, m_model, row, m_drawNumber, m_showInfo, true);
    delete m_covers.value(row, nullptr);
    m_covers.insert(row, cover);
    connect(cover, &GridViewItem::doubleClicked, this, &GridView::doubleClicked);
    connect(cover, &GridViewItem::play, this, &GridView::play);
    connect(cover, &GridViewItem::contextMenuClick, this, &GridView::contextMenuClick);
    connect(cover, &GridViewItem::dragging, this, &GridView::dragging);
    takeHeldArtwork(row, cover);
    placeCover(row, cover);
    m_scene->addItem(cover);
}

void GridView::deleteItems()
{
    qDeleteAll(m_covers);
    m_covers.clear();
    qDeleteAll(m_spareCovers);
    m_spareCovers.clear();
    m_heldArtwork.clear();
    m_rowCount = 0;
    m_coveredRange = qMakePair(-1, -1);
    m_shownRange = qMakePair(-1, -1);
    m_laidOutColumns = 0;
    m_nearOwed = false;
}

void GridView::clear()
{
    deleteItems();
    doLayout();
}

void GridView::placeCover(int row, GridViewItem* cover) const
{
    // Covers made before the first layout stay where they are until it.
    const int n = m_laidOutColumns;
    if (n < 1)
        return;
    const int edge = m_edgeSpace ? EDGE : 0;
    cover->setPos(startX() + edge + (row % n) * itemSpacingX(),
                  startY() + edge + (row / n) * itemSpacingY());
}

void GridView::doLayout()
{
    if (width() > 0 && height() > 0 && m_rowCount > 0) {
        const int n = numItemsPerRow();
        m_laidOutColumns = n;
        const int rows = (m_rowCount + n - 1) / n;
        const int edgeSpace = m_edgeSpace ? 1 : 0;
        // Scrolls when the range shrinks: the covers follow in updateCovers.
        setSceneRect(0, 0, itemSpacingX() * n + EDGE * edgeSpace - 19,
                     itemSpacingY() * rows + 2 * EDGE * edgeSpace - 20);
        for (auto it = m_covers.cbegin(); it != m_covers.cend(); ++it)
            placeCover(it.key(), it.value());
    } else {
        setSceneRect(0, 0, viewport()->width(), viewport()->height());
    }
    updateCovers();
}

void GridView::updateCovers()
{
    const QPair<int, int> shown = visibleRange();
    // Covers are kept for the whole window, but while the first frame is
    // owed only the visible ones are made.
    const QPair<int, int> kept = nearRange();
    const QPair<int, int> range = m_nearOwed ? shown : kept;
    if (range == m_coveredRange && shown == m_shownRange && m_coveredAll == !m_nearOwed)
        return;
    m_coveredRange = range;
    m_shownRange = shown;
    m_coveredAll = !m_nearOwed;
    const QGraphicsItem* grabber = m_scene->mouseGrabberItem();
    // Covers leaving are put aside, hidden, for the rows coming (now or at
    // a later step: rows appended below the view come before the view
    // scrolls away from the top ones).
    QVector<GridViewItem*>& spare = m_spareCovers;
    for (auto it = m_covers.begin(); it != m_covers.end();) {
        if (kept.first >= 0 && it.key() >= kept.first && it.key() <= kept.second) {
            it = m_covers.upperBound(kept.second);
            continue;
        }
        GridViewItem* cover = it.value();
        // A selected cover keeps its selection, and a pressed (or dragged)
        // one its press, while it is out of view.
        if (cover->isSelected() || (grabber && (grabber == cover || cover->isAncestorOf(grabber))))
            ++it;
        else
            it = releaseCover(it, spare);
    }
    for (int row = qMax(range.first, 0); range.first >= 0 && row <= range.second; ++row) {
        if (m_covers.contains(row))
            continue;
        if (spare.isEmpty()) {
            addItem(row);
            continue;
        }
        GridViewItem* cover = spare.takeLast();
        cover->showRow(m_model, row);
        m_covers.insert(row, cover);
        takeHeldArtwork(row, cover);
        placeCover(row, cover);
        cover->show();
    }
    // No more aside than in use.
    while (spare.size() > m_covers.size())
        delete spare.takeLast();
    // Covers coming into view get their info buttons, before the pointer
    // can reach them (after the first frame: until then a cover paints the
    // button's look and makes it when the pointer comes).
    for (int row = qMax(shown.first, 0); !m_nearOwed && shown.first >= 0 && row <= shown.second; ++row) {
        if (GridViewItem* cover = m_covers.value(row, nullptr))
            cover->infoItem();
    }
    // Artwork kept for rows far off is bounded as the loaded artwork is.
    if (m_heldArtwork.size() > MAX_LOADED)
        cleanUp();
}

QMap<int, GridViewItem*>::iterator GridView::releaseCover(QMap<int, GridViewItem*>::iterator at,
                                                          QVector<GridViewItem*>& spare)
{
    GridViewItem* cover = at.value();
    if (cover->isLoaded())
        m_heldArtwork.insert(at.key(), {cover->artworkIdentifier(), cover->loadedArtwork()});
    cover->hide();
    spare.append(cover);
    return m_covers.erase(at);
}

void GridView::takeHeldArtwork(int row, GridViewItem* cover)
{
    const auto held = m_heldArtwork.find(row);
    if (held == m_heldArtwork.end())
        return;
    if (held->id == cover->artworkIdentifier())
        cover->adoptArtwork(held->pixmap);
    m_heldArtwork.erase(held);
}

void GridView::rebuildLater()
{
    m_rebuildPending = true;
    m_relayoutLimiter.activate();
}

void GridView::rowsInserted(const QModelIndex& parent, int first, int last)
{
    // Rows appended at the end (a page fetched, say) extend the grid and
    // leave the covers in place; any other insertion rebuilds.
    if (m_rebuildPending || parent.isValid() || !m_model || first != m_rowCount
        || m_model->rowCount() != last + 1) {
        rebuildLater();
        return;
    }
    m_rowCount = last + 1;
    doLayout();
    artworkAfterChange();
}

void GridView::artworkAfterChange()
{
    if (isVisible())
        loadArtwork();
    else
        m_pendingArtworkLoad = true;
}

void GridView::modelChanged()
{
    m_rebuildPending = false;
    deleteItems();
    if (!m_model) {
        // Without covers the scene is the viewport again, with nothing
        // left to scroll.
        doLayout();
        return;
    }
    m_rowCount = m_model->rowCount();
    // The first frame waits only for the visible covers.
    m_nearOwed = true;
    doLayout();
    artworkAfterChange();
}

void GridView::completeCovers()
{
    m_completionQueued = false;
    if (!m_nearOwed)
        return;
    m_nearOwed = false;
    // The rebuild's artwork load reached the visible covers; the others
    // are asked now, below the visible rows first, then above. A hidden
    // view waits for its show event as before.
    if (isVisible() && !m_pendingArtworkLoad && m_model)
        loadArtwork();
    else
        updateCovers();
}

void GridView::loadArtwork()
{
    m_artworkTimer->stop();
    updateCovers();
    const QPair<int, int> range = visibleRange();
    if (range.first < 0)
        return;
    const int n = numItemsPerRow();
    const int margin = NEAR_ROWS * n;
    const int count = m_rowCount;
    for (int i = range.first; i <= qMin(range.second + margin, count - 1); ++i) {
        if (GridViewItem* cover = m_covers.value(i, nullptr))
            cover->loadArtwork();
    }
    for (int i = range.first; i >= qMax(range.first - margin, 0); --i) {
        if (GridViewItem* cover = m_covers.value(i, nullptr))
            cover->loadArtwork();
    }
    // Artwork far from the rows in view is let go a while after each load.
    m_cleanupTimer->start(CLEANUP_INTERVAL_MS);
}

void GridView::cleanUp()
{
    m_cleanupTimer->stop();
    const QPair<int, int> range = visibleRange();
    const int margin = NEAR_ROWS * numItemsPerRow();
    const int count = m_rowCount;
    int loaded = countLoadedArtwork();
    const int low = qMax(range.first - margin, 0);
    const int high = qMin(range.second + margin, count);
    auto far = [low, high](int row) { return row < low || row > high; };
    // One walk up the rows, over the covers and the artwork kept for rows
    // without one: the covers inside the kept rows may alone be more than
    // the limit, and those stay.
    auto cover = m_covers.cbegin();
    auto held = m_heldArtwork.begin();
    while (loaded > MAX_LOADED && (cover != m_covers.cend() || held != m_heldArtwork.end())) {
        if (held != m_heldArtwork.end() && (cover == m_covers.cend() || held.key() < cover.key())) {
            if (far(held.key())) {
                ClientImageCache::instance()->clearFromCache(held->id, GridViewItem::artworkRect().size());
                held = m_heldArtwork.erase(held);
                --loaded;
            } else {
                ++held;
            }
            continue;
        }
        if (cover.value()->isLoaded() && far(cover.key())) {
            cover.value()->clearArtwork();
            --loaded;
        }
        ++cover;
    }
    m_cleanupTimer->start(CLEANUP_INTERVAL_MS);
}

void GridView::verticalScrollbarValueChanged(int value)
{
    if (!m_model || value != verticalScrollBar()->maximum())
        return;
    if (m_model->canFetchMore(QModelIndex()))
        m_model->fetchMore(QModelIndex());
}

void GridView::focusInEvent(QFocusEvent* event)
{
    QGraphicsView::focusInEvent(event);
    doLayout();
    loadArtwork();
}

void GridView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    doLayout();
    loadArtwork();
}

void GridView::showEvent(QShowEvent* event)
{
    if (m_pendingArtworkLoad)
        loadArtwork();
    m_pendingArtworkLoad = false;
    QGraphicsView::showEvent(event);
}

void GridView::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    // Rows scrolled towards need the covers around the visible ones.
    m_nearOwed = false;
    updateCovers();
    m_artworkTimer->start(ARTWORK_DELAY_MS);
}

void GridView::paintEvent(QPaintEvent* event)
{
    QGraphicsView::paintEvent(event);
    // The covers owed since a rebuild come after the frame is shown: queued,
    // so that the paint reaches the screen first.
    if (m_nearOwed && !m_completionQueued) {
        m_completionQueued = true;
        QMetaObject::invokeMethod(this, &GridView::completeCovers, Qt::QueuedConnection);
    }
}
