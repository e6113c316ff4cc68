/*
 * Groups consecutive rows with the same group value into ranges, gives the rows their heights and
 * paints each range's tile. The ranges list holds one entry per row, so all rows of a range share
 * one pointer. Model signals start a timer that leads to onModelReset(), which regroups, resizes
 * and repaints; for a hidden view this waits until it is shown or a row is asked for. Regrouping
 * deletes every Range along with its composite and hover mark, so no Range pointer may be kept
 * across it.
 */
#include "ListImageViewDelegatePrivate.h"

#include "BaseProxyModel.h"
#include "ClientImageCache.h"
#include "ItemRoles.h"
#include "ListRowPainting.h"
#include "ListView.h"

#include <QDebug>
#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QtMath>

namespace {

// The artwork square of the tile, the caption box under it, and the width
// the texts are elided to.
const QRect TILE_ARTWORK_SQUARE(10, 10, 160, 160);
// Both corners are inclusive: 160 wide and 40 tall. Its top row, 169, is also the artwork's last,
// which the caption covers.
const QRect TILE_CAPTION_BOX(QPoint(10, 169), QPoint(169, 208));
// The 160 pixels of the caption box less 5 of padding on each side.
constexpr int TILE_TEXT_WIDTH = 150;
const QSize TILE_ARTWORK_SIZE(160, 160);
const QColor TILE_TEXT_COLOUR(104, 104, 104);
const char* const TILE_DEFAULT_ARTWORK = ":/icons/default-artwork";

// The shadow along the bottom and the right of the artwork square: three
// lines each side, darkest innermost.
struct TileShadowLine
{
    int grey;
    int horizontalY, horizontalFrom, horizontalTo;
    int verticalX, verticalFrom, verticalTo;
};
// Each further line is lighter and lies one pixel further right and down. The first horizontal
// line, at y = 209, runs directly below the caption box, whose last row is 208.
const TileShadowLine TILE_SHADOW[] = {
    {170, 209, 11, 169, 169, 11, 209},
    {202, 210, 12, 170, 170, 12, 210},
    {222, 211, 13, 171, 171, 13, 211},
};

const QPixmap& tileBackdrop()
{
    // Loaded on first use, because a QPixmap cannot be made before the application object exists.
    static const QPixmap backdrop(QStringLiteral(":/icons/default-backdrop"));
    return backdrop;
}

// A one-pixel line over whole pixels: drawn through the pixel centres, so
// that antialiasing does not spread it over two rows or columns.
void drawTilePixelLine(QPainter& painter, int x1, int y1, int x2, int y2)
{
    painter.drawLine(QPointF(x1 + 0.5, y1 + 0.5), QPointF(x2 + 0.5, y2 + 0.5));
}

QFont tileSmallerFont(QFont font, int by)
{
    // pixelSize() is -1 for a font set in points; QFontInfo then gives the size really used. A 13
    // pixel font made smaller by 2 becomes 11, and the result never drops below 1, as Qt refuses a
    // size of 0 or less.
    const int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    font.setPixelSize(qMax(1, pixels - by));
    return font;
}

}

// The row's place within the range: row 6 of a range 4 to 6 gives 2. A row outside it is logged
// and treated as the first.
int ListImageViewDelegate::ListImageViewDelegatePrivate::Range::offset(int row) const
{
    if (row >= first && row <= last)
        return row - first;
    qWarning() << "Range::offset: not in range:" << row << static_cast<const void*>(this) << first
               << last;
    return 0;
}

ListImageViewDelegate::ListImageViewDelegatePrivate::ListImageViewDelegatePrivate(
    ListImageViewDelegate* q, ListView* view)
    : QObject(q)
    , q(q)
    , view(view)
{
    // Data changes come in bursts (artwork arriving row by row, a filter
    // taking rows out range by range): the ranges are rebuilt and the rows
    // sized once for the whole burst.
    rebuildTimer.setSingleShot(true);
    // Zero fires as soon as control is back in the event loop, after the whole burst.
    rebuildTimer.setInterval(0);
    connect(&rebuildTimer, &QTimer::timeout, this, &ListImageViewDelegatePrivate::onRebuildDue);
    // Installed on the view itself, whose Show event triggers the sizing that was put off.
    if (view)
        view->installEventFilter(this);
}

ListImageViewDelegate::ListImageViewDelegatePrivate::~ListImageViewDelegatePrivate()
{
    deleteRanges();
}

ListImageViewDelegate::ListImageViewDelegatePrivate::Range*
ListImageViewDelegate::ListImageViewDelegatePrivate::rangeOf(int row) const
{
    // Rows can be asked for while the view is hidden and its grouping outdated, so the regrouping
    // happens here on demand, from a const method. Ranges fetched earlier are gone afterwards.
    if (rangesStale)
        const_cast<ListImageViewDelegatePrivate*>(this)->rebuildRanges();
    return row >= 0 && row < ranges.size() ? ranges.at(row) : nullptr;
}

bool ListImageViewDelegate::ListImageViewDelegatePrivate::showsTile(const Range* range) const
{
    return !firstOnly || (!ranges.isEmpty() && range == ranges.first());
}

int ListImageViewDelegate::ListImageViewDelegatePrivate::heightForRow(int row) const
{
    const Range* range = rangeOf(row);
    if (!range || row != range->last)
        return rowHeight;
    const int count = range->last - range->first + 1;
    // The last row makes up what the range lacks. With 11 image rows of 20 pixels, a range of 3
    // gets a last row of 20 * (12 - 3) = 180, and 20 + 20 + 180 = 220 is the tile's height. From
    // 11 rows on, the row keeps its ordinary height.
    return qMax(rowHeight, rowHeight * (imageRows + 1 - count));
}

void ListImageViewDelegate::ListImageViewDelegatePrivate::deleteRanges()
{
    Range* previous = nullptr;
    for (Range* range : qAsConst(ranges)) {
        // A range fills neighbouring entries, so deleting it only where the pointer changes frees
        // it once.
        if (range != previous)
            delete range;
        previous = range;
    }
    ranges.clear();
    hoveredRange = nullptr;
}

void ListImageViewDelegate::ListImageViewDelegatePrivate::rebuildRanges()
{
    // Cleared first, so that a rangeOf() call during the rebuild does not start another.
    rangesStale = false;
    deleteRanges();
    if (!model)
        return;
    const int rows = model->rowCount();
    ranges.reserve(rows);
    Range* current = nullptr;
    QVariant previous;
    for (int row = 0; row < rows; ++row) {
        const QVariant album = model->index(row, 0).data(ItemRoles::GroupRole);
        // A row without a group value is a range of its own, even next to another such row: the
        // groups A, A, null, null, B give the ranges 0-1, 2, 3 and 4.
        if (!current || previous.isNull() || album != previous) {
            current = new Range;
            current->first = row;
        }
        current->last = row;
        ranges.append(current);
        previous = album;
    }
}

void ListImageViewDelegate::ListImageViewDelegatePrivate::follow(QAbstractItemModel* next)
{
    // The slots are lambdas, which can be disconnected only through their connection handles. Left
    // connected, the former model would go on triggering rebuilds.
    for (const QMetaObject::Connection& connection : qAsConst(modelConnections))
        disconnect(connection);
    modelConnections.clear();
    model = next;
    if (next) {
        // Besides resets and data changes: sorts arrive as layout changes
        // and a filter's rows as insertions and removals, and the ranges
        // must follow them all before any row is read through them.
        const auto rebuild = [this] { scheduleRebuild(); };
        modelConnections << connect(next, &QAbstractItemModel::modelReset, this, rebuild)
                         << connect(next, &QAbstractItemModel::dataChanged, this, rebuild)
                         << connect(next, &QAbstractItemModel::layoutChanged, this, rebuild)
                         << connect(next, &QAbstractItemModel::rowsInserted, this, rebuild)
                         << connect(next, &QAbstractItemModel::rowsRemoved, this, rebuild)
                         << connect(next, &QAbstractItemModel::rowsMoved, this, rebuild);
        if (auto* proxy = qobject_cast<BaseProxyModel*>(next))
            modelConnections << connect(proxy, &BaseProxyModel::filterChanged, this, rebuild);
    }
    // Done at once rather than by the timer, since the ranges still describe the former model's
    // rows.
    onModelReset();
}

void ListImageViewDelegate::ListImageViewDelegatePrivate::scheduleRebuild()
{
    // A running timer is not restarted, so a steady stream of changes cannot put the rebuild off.
    if (!rebuildTimer.isActive())
        rebuildTimer.start();
}

// The library controller hands every model to all its views, most of them
// hidden: grouping and sizing the rows of a long list for a view nobody
// sees held up the first paint of the one shown.
void ListImageViewDelegate::ListImageViewDelegatePrivate::onRebuildDue()
{
    if (view && !view->isVisible()) {
        // Two flags, because rangeOf() may regroup while the view is hidden and clear the first
        // one; the row heights still have to be set when the view is shown.
        rangesStale = true;
        sizeWhenShown = true;
        return;
    }
    onModelReset();
}

bool ListImageViewDelegate::ListImageViewDelegatePrivate::eventFilter(QObject* watched, QEvent* event)
{
    // Runs before the view handles the event, so the rows have their heights before the first
    // paint. The event itself is always passed on.
    if (event->type() == QEvent::Show && watched == view && sizeWhenShown)
        onModelReset();
    return false;
}

void ListImageViewDelegate::ListImageViewDelegatePrivate::onModelReset()
{
    // This call does the work of a pending rebuild, which is therefore dropped.
    rebuildTimer.stop();
    sizeWhenShown = false;
    rebuildRanges();
    if (!view)
        return;
    // Must follow the regrouping: the heights come from sizeHint(), which reads the ranges.
    view->resizeRowsToContents();
    repaintView();
}

void ListImageViewDelegate::ListImageViewDelegatePrivate::repaintView()
{
    // An item view draws its rows on the viewport, so that is the widget to update.
    if (view)
        view->viewport()->update();
}

void ListImageViewDelegate::ListImageViewDelegatePrivate::clearHover()
{
    if (hoveredRange)
        hoveredRange->hovered = false;
    hoveredRange = nullptr;
}

void ListImageViewDelegate::ListImageViewDelegatePrivate::onImageLoaded(QString id)
{
    bool repaint = false;
    Range* previous = nullptr;
    for (Range* range : qAsConst(ranges)) {
        // Several ranges may wait for the same artwork, so the search goes on after a match.
        // Dropping the composite makes the next paint() compose the tile again, now with the image
        // from the cache.
        if (range != previous && !range->awaitedArtwork.isEmpty() && range->awaitedArtwork == id) {
            range->composite = QPixmap();
            range->awaitedArtwork.clear();
            repaint = true;
        }
        previous = range;
    }
    if (repaint)
        repaintView();
}

const QPixmap& ListImageViewDelegate::ListImageViewDelegatePrivate::playIcon()
{
    static const QPixmap play(QStringLiteral(":/icons/play-white"));
    return play;
}

QRect ListImageViewDelegate::ListImageViewDelegatePrivate::playRect(const Range* range) const
{
    const QPixmap& play = playIcon();
    // Measured from the range's first row even when that is scrolled out above, where its position
    // is negative. The result is in viewport coordinates, as paint() and the mouse positions in
    // eventFilter() need it.
    const QRect firstCell = view->visualRect(model->index(range->first, 0));
    // Centred on the artwork, which starts 10 pixels into the tile, then moved 2 right and 1 down.
    // A 40 pixel icon gets left = 60 + 12 = 72 and top = 60 + 11 = 71.
    const int left = qFloor((TILE_ARTWORK_SIZE.width() - play.width()) * 0.5 + 10 + 2);
    const int top = qFloor((TILE_ARTWORK_SIZE.height() - play.height()) * 0.5 + 10 + 1);
    return QRect(QPoint(firstCell.left() + left, firstCell.top() + top), play.size());
}

// Paints the whole tile once, for paint() to cut into slices. The index is whichever row of the
// range is drawn first, and the artwork, album and artist are read from that row. If the artwork
// is not in the cache yet, the tile gets the default one and the range notes the id, so that
// onImageLoaded() can have it painted again.
QPixmap ListImageViewDelegate::ListImageViewDelegatePrivate::paintComposite(
    const QStyleOptionViewItem& option, const QModelIndex& index, Range* range)
{
    const QString artworkId = index.data(ItemRoles::ArtworkIdRole).toString();
    const QString album = index.data(ItemRoles::FourthColumnRole).toString();
    const QString artist = index.data(ItemRoles::ArtistNameRole).toString();

    QPixmap artwork;
    if (!artworkId.isEmpty()) {
        ClientImageCache* cache = ClientImageCache::instance();
        artwork = cache->recieveImage(artworkId, TILE_ARTWORK_SIZE);
        if (artwork.isNull()) {
            // The cache fetches it; album and artist lists ask for no icons,
            // so no data change would bring it: the tile waits for it itself.
            range->awaitedArtwork = artworkId;
            // Many ranges may get here; the unique connection keeps one image from being reported
            // several times.
            connect(cache, &ClientImageCache::imageLoaded, this,
                    &ListImageViewDelegatePrivate::onImageLoaded, Qt::UniqueConnection);
        }
    }
    if (artwork.isNull())
        artwork = QPixmap(QString::fromLatin1(TILE_DEFAULT_ARTWORK));

    // Exactly as tall as the image rows together, which the slice arithmetic in paint() relies on.
    QImage tile(width, imageRows * rowHeight, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so every pixel is set first, to the colour paint()
    // gives the cells.
    tile.fill(option.palette.color(QPalette::Window));
    QPainter painter(&tile);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                           | QPainter::SmoothPixmapTransform);

    for (const TileShadowLine& line : TILE_SHADOW) {
        painter.setPen(ListRowPainting::solidPen(QColor(line.grey, line.grey, line.grey), 1));
        drawTilePixelLine(painter, line.horizontalFrom, line.horizontalY, line.horizontalTo,
                          line.horizontalY);
    }
    // Each vertical line ends on the pixel where its horizontal partner ends, (170, 210) for the
    // second entry, so the corner closes in one grey.
    for (const TileShadowLine& line : TILE_SHADOW) {
        painter.setPen(ListRowPainting::solidPen(QColor(line.grey, line.grey, line.grey), 1));
        drawTilePixelLine(painter, line.verticalX, line.verticalFrom, line.verticalX,
                          line.verticalTo);
    }

    painter.setRenderHint(QPainter::Antialiasing, false);
    // Both pixmaps are scaled to fill the square. The backdrop goes first and shows through where
    // the artwork is transparent.
    painter.drawPixmap(TILE_ARTWORK_SQUARE, tileBackdrop());
    painter.drawPixmap(TILE_ARTWORK_SQUARE, artwork);

    QFont titleFont = option.font;
    titleFont.setWeight(QFont::Bold);
    const QFontMetrics titleMetrics(titleFont);
    painter.setPen(TILE_TEXT_COLOUR);
    painter.setFont(titleFont);
    // Painted after the artwork, because the box overlaps its last row.
    painter.fillRect(TILE_CAPTION_BOX, Qt::white);
    const QRect textBox = TILE_CAPTION_BOX.adjusted(5, 5, -5, 0);
    const int textFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    painter.drawText(textBox, textFlags,
                     titleMetrics.elidedText(album, Qt::ElideRight, TILE_TEXT_WIDTH));
    // The artist is drawn only beneath an album title; without one the caption stays blank.
    if (!album.isEmpty()) {
        QFont artistFont = tileSmallerFont(titleFont, 2);
        artistFont.setWeight(QFont::Normal);
        painter.setFont(artistFont);
        // One title line further down, less a pixel: a line spacing of 16 moves the text by 15.
        painter.drawText(textBox.translated(0, titleMetrics.lineSpacing() - 1), textFlags,
                         titleMetrics.elidedText(artist, Qt::ElideRight, TILE_TEXT_WIDTH));
    }
    // The painter has to let go of the image before it is converted.
    painter.end();
    return QPixmap::fromImage(tile);
}
