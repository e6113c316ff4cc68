#include "GridView.h"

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
    return (m_covers.size() + n - 1) / n;
}

QPair<int, int> GridView::visibleRows() const
{
    if (m_covers.isEmpty())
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
    return qMakePair(rows.first * n, qMin((rows.second + 1) * n - 1, m_covers.size() - 1));
}

void GridView::addItem(int row)
{
    auto* cover = new GridViewItem(nullptr, m_model, row, m_drawNumber, m_showInfo);
    m_covers.append(cover);
    connect(cover, &GridViewItem::doubleClicked, this, &GridView::doubleClicked);
    connect(cover, &GridViewItem::play, this, &GridView::play);
    connect(cover, &GridViewItem::contextMenuClick, this, &GridView::contextMenuClick);
    connect(cover, &GridViewItem::dragging, this, &GridView::dragging);
    m_scene->addItem(cover);
}

void GridView::deleteItems()
{
    qDeleteAll(m_covers);
    m_covers.clear();
    m_laidOutColumns = 0;
}

void GridView::clear()
{
    deleteItems();
    doLayout();
}

void GridView::placeCovers(int from)
{
    const int n = numItemsPerRow();
    const int edge = m_edgeSpace ? EDGE : 0;
    for (int i = from; i < m_covers.size(); ++i)
        m_covers[i]->setPos(startX() + edge + (i % n) * itemSpacingX(),
                            startY() + edge + (i / n) * itemSpacingY());
    const int rows = (m_covers.size() + n - 1) / n;
    const int edgeSpace = m_edgeSpace ? 1 : 0;
    setSceneRect(0, 0, itemSpacingX() * n + EDGE * edgeSpace - 19,
                 itemSpacingY() * rows + 2 * EDGE * edgeSpace - 20);
    m_laidOutColumns = n;
}

void GridView::doLayout()
{
    if (width() > 0 && height() > 0 && !m_covers.isEmpty()) {
        placeCovers(0);
        return;
    }
    setSceneRect(0, 0, viewport()->width(), viewport()->height());
}

void GridView::rebuildLater()
{
    m_rebuildPending = true;
    m_relayoutLimiter.activate();
}

void GridView::rowsInserted(const QModelIndex& parent, int first, int last)
{
    // Rows appended at the end (a page fetched, say) add their covers and
    // leave the others in place; any other insertion rebuilds.
    if (m_rebuildPending || parent.isValid() || !m_model || first != m_covers.size()
        || m_model->rowCount() != last + 1) {
        rebuildLater();
        return;
    }
    for (int row = first; row <= last; ++row)
        addItem(row);
    if (width() > 0 && height() > 0 && m_laidOutColumns == numItemsPerRow())
        placeCovers(first);
    else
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
    for (int row = 0; row < m_model->rowCount(); ++row)
        addItem(row);
    doLayout();
    artworkAfterChange();
}

void GridView::loadArtwork()
{
    m_artworkTimer->stop();
    const QPair<int, int> range = visibleRange();
    if (range.first < 0)
        return;
    const int n = numItemsPerRow();
    const int margin = NEAR_ROWS * n;
    const int count = m_covers.size();
    for (int i = range.first; i <= qMin(range.second + margin, count - 1); ++i)
        m_covers[i]->loadArtwork();
    for (int i = range.first; i >= qMax(range.first - margin, 0); --i)
        m_covers[i]->loadArtwork();
    // Artwork far from the rows in view is let go a while after each load.
    m_cleanupTimer->start(CLEANUP_INTERVAL_MS);
}

void GridView::cleanUp()
{
    m_cleanupTimer->stop();
    const QPair<int, int> range = visibleRange();
    const int margin = NEAR_ROWS * numItemsPerRow();
    const int count = m_covers.size();
    int loaded = 0;
    for (GridViewItem* cover : qAsConst(m_covers)) {
        if (cover->isLoaded())
            ++loaded;
    }
    const int low = qMax(range.first - margin, 0);
    const int high = qMin(range.second + margin, count);
    // One walk: the covers inside the kept rows may alone be more than the
    // limit, and those stay.
    for (int i = 0; i < count && loaded > MAX_LOADED; ++i) {
        GridViewItem* cover = m_covers[i];
        if (cover->isLoaded() && (i < low || i > high)) {
            cover->clearArtwork();
            --loaded;
        }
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
    m_artworkTimer->start(ARTWORK_DELAY_MS);
}
