#include "GridViewItem.h"

#include "CardoButton.h"
#include "ClientImageCache.h"
#include "client/model/ItemRoles.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDebug>
#include <QDrag>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace {

const QSize ARTWORK_SIZE(160, 160);
const QPoint INFO_POSITION(61, 101);
// The white ground of the texts under the artwork.
const QRect COVER_TEXT_AREA(-80, 80, 160, 40);

GridViewItem::DragStarter& dragStarter()
{
    static GridViewItem::DragStarter starter;
    return starter;
}

QPen linePen(const QColor& colour)
{
    return QPen(QBrush(colour), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// The shadow under and right of the artwork: 1 px lines, each one row or
// column of whole pixels in its own colour (filled as such, rather than
// stroked with antialiasing through the pixels' centres).
struct CoverShadowLine
{
    QColor colour;
    QRect pixels;
};
const CoverShadowLine COVER_SHADOW_LINES[] = {
    {QColor(170, 170, 170), QRect(QPoint(-79, 120), QPoint(80, 120))},
    {QColor(202, 202, 202), QRect(QPoint(-78, 121), QPoint(81, 121))},
    {QColor(222, 222, 222), QRect(QPoint(-77, 122), QPoint(82, 122))},
    {QColor(170, 170, 170), QRect(QPoint(80, -79), QPoint(80, 120))},
    {QColor(202, 202, 202), QRect(QPoint(81, -78), QPoint(81, 121))},
    {QColor(222, 222, 222), QRect(QPoint(82, -77), QPoint(82, 122))},
};
// The two pictures' areas, apart: the rows under the artwork and the
// columns right of it above them.
const QRect COVER_SHADOW_BOTTOM(QPoint(-79, 120), QPoint(82, 122));
const QRect COVER_SHADOW_RIGHT(QPoint(80, -79), QPoint(82, 119));

// The part of the shadow inside `area`, as a picture of that area.
QPixmap makeCoverShadow(const QRect& area)
{
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(-area.topLeft());
    for (const CoverShadowLine& line : COVER_SHADOW_LINES)
        painter.fillRect(line.pixels, line.colour);
    painter.end();
    return QPixmap::fromImage(image);
}

// A shared picture made on first use and kept while the program runs.
const QPixmap& keep(QPixmap*& held, const std::function<QPixmap()>& make)
{
    if (!held)
        held = new QPixmap;
    if (held->isNull())
        *held = make();
    return *held;
}

const QPixmap& coverShadow(const QRect& area)
{
    static QPixmap* bottom = nullptr;
    static QPixmap* right = nullptr;
    return keep(area == COVER_SHADOW_BOTTOM ? bottom : right, [area] { return makeCoverShadow(area); });
}

}

GridViewItem::GridViewItem(QGraphicsItem* parent, QAbstractItemModel* model, int row,
                           bool drawNumber, bool info, bool infoLater)
    : QGraphicsObject(parent)
    , drawNumber(drawNumber)
    , showInfo(info)
{
    readRow(model, row);
    setFlag(QGraphicsItem::ItemIsSelectable);
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
    // The info button lies inside the cover: the scene passes over it when
    // the cover is out of view (most covers the grid holds are).
    setFlag(QGraphicsItem::ItemContainsChildrenInShape);
    setAcceptHoverEvents(true);
    ClientImageCache::instance()->setResizeMode(Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (!infoLater)
        makeInfoButton();
}

void GridViewItem::readRow(QAbstractItemModel* model, int row)
{
    number = row + 1;
    const QModelIndex at = model ? model->index(row, 0) : QModelIndex();
    index = at;
    title = model ? model->data(at, ItemRoles::FirstLineRole).toString() : QString();
    subtitle = model ? model->data(at, ItemRoles::SecondLineRole).toString() : QString();
    artworkId = model ? model->data(at, ItemRoles::ArtworkIdRole).toString() : QString();
    elided = false;
    textStrip = QPixmap();
}

void GridViewItem::showRow(QAbstractItemModel* model, int row)
{
    disconnect(ClientImageCache::instance(), &ClientImageCache::imageLoaded, this,
               &GridViewItem::onImageLoaded);
    delete artwork;
    artwork = nullptr;
    hovered = false;
    pressPos = QPointF();
    infoPressed = false;
    readRow(model, row);
    update();
}

void GridViewItem::makeInfoButton()
{
    if (!showInfo || infoButton)
        return;
    infoButton = new CardoButton(infoImage(), infoHoverImage(), false, this);
    infoButton->setHoverMode(true);
    infoButton->setPos(INFO_POSITION);
    // A picture button: its text lines stay empty, and are not painted.
    infoButton->line1()->hide();
    infoButton->line2()->hide();
    connect(infoButton, &CardoButtonBase::released, this, &GridViewItem::info);
}

CardoButton* GridViewItem::infoItem() const
{
    const_cast<GridViewItem*>(this)->makeInfoButton();
    return infoButton;
}

GridViewItem::~GridViewItem()
{
    delete artwork;
}

const QPixmap& GridViewItem::playIcon()
{
    static QPixmap* icon = nullptr;
    return keep(icon, [] { return QPixmap(QStringLiteral(":/icons/play-white")); });
}

const QPixmap& GridViewItem::backdropImage()
{
    static QPixmap* backdrop = nullptr;
    return keep(backdrop, [] {
        return ClientImageCache::instance()->recieveImage(QStringLiteral(":/icons/default-backdrop"),
                                                         ARTWORK_SIZE);
    });
}

const QPixmap& GridViewItem::defaultArtworkImage()
{
    static QPixmap* artwork = nullptr;
    return keep(artwork, [] {
        return ClientImageCache::instance()->recieveImage(QStringLiteral(":/icons/default-artwork"),
                                                         ARTWORK_SIZE);
    });
}

const QPixmap& GridViewItem::infoImage()
{
    static QPixmap* normal = nullptr;
    return keep(normal, [] { return QPixmap(QStringLiteral(":info/btn-nom")); });
}

const QPixmap& GridViewItem::infoHoverImage()
{
    static QPixmap* hover = nullptr;
    return keep(hover, [] { return QPixmap(QStringLiteral(":info/btn-hov")); });
}

QRectF GridViewItem::playArea()
{
    const QSize icon = playIcon().size();
    return QRectF(-icon.width() / 2.0, -icon.height() / 2.0, icon.width(), icon.height());
}

void GridViewItem::setDragStarter(DragStarter starter)
{
    dragStarter() = std::move(starter);
}

QRectF GridViewItem::boundingRect() const
{
    return QRectF(-staticWidth() / 2, -staticHeight() / 2 + 20, staticWidth(), staticHeight());
}

void GridViewItem::info()
{
    emit doubleClicked(index);
}

void GridViewItem::loadArtwork()
{
    if (artwork || artworkId.isEmpty())
        return;
    ClientImageCache* cache = ClientImageCache::instance();
    artwork = new QPixmap(cache->recieveImage(artworkId, ARTWORK_SIZE));
    if (artwork->isNull())
        connect(cache, &ClientImageCache::imageLoaded, this, &GridViewItem::onImageLoaded,
                Qt::UniqueConnection);
    else
        update();
}

bool GridViewItem::isLoaded() const
{
    return artwork && !artwork->isNull();
}

QPixmap GridViewItem::loadedArtwork() const
{
    return artwork ? *artwork : QPixmap();
}

void GridViewItem::adoptArtwork(const QPixmap& loaded)
{
    if (loaded.isNull() || artworkId.isEmpty())
        return;
    disconnect(ClientImageCache::instance(), &ClientImageCache::imageLoaded, this,
               &GridViewItem::onImageLoaded);
    if (artwork)
        *artwork = loaded;
    else
        artwork = new QPixmap(loaded);
    update();
}

void GridViewItem::clearArtwork()
{
    disconnect(ClientImageCache::instance(), &ClientImageCache::imageLoaded, this,
               &GridViewItem::onImageLoaded);
    delete artwork;
    artwork = nullptr;
    ClientImageCache::instance()->clearFromCache(artworkId, ARTWORK_SIZE);
    update();
}

void GridViewItem::onImageLoaded(QString id)
{
    if (id != artworkId || !artwork)
        return;
    if (artwork->isNull()) {
        ClientImageCache* cache = ClientImageCache::instance();
        disconnect(cache, &ClientImageCache::imageLoaded, this, &GridViewItem::onImageLoaded);
        *artwork = cache->recieveImage(artworkId, ARTWORK_SIZE);
    }
    update();
}

void GridViewItem::hoverEnterEvent(QGraphicsSceneHoverEvent*)
{
    makeInfoButton();
}

void GridViewItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    const bool over = QRectF(artworkRect()).contains(QPointF(event->pos().toPoint()));
    if (over == hovered)
        return;
    hovered = over;
    update();
}

void GridViewItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    hovered = false;
    update();
}

void GridViewItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    pressPos = event->pos();
    // A press on the button's look reaches the cover only when the button
    // was not made before the press (the scene's hover handling just before
    // it makes it, too late for this press): the release is handled as the
    // button would.
    infoPressed = showInfo && infoRect().contains(pressPos);
    if (infoPressed)
        makeInfoButton();
}

QRectF GridViewItem::infoRect()
{
    return QRectF(INFO_POSITION, infoImage().size());
}

void GridViewItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (infoPressed)
        return;
    const QAbstractItemModel* model = index.model();
    if (!model || !(model->flags(index) & Qt::ItemIsDragEnabled))
        return;
    if ((event->pos() - pressPos).manhattanLength() <= QApplication::startDragDistance())
        return;
    startDrag(event->widget());
}

void GridViewItem::startDrag(QWidget* widget)
{
    const QAbstractItemModel* model = index.model();
    QMimeData* mime = model->mimeData({QModelIndex(index)});
    if (!mime) {
        qDebug() << "got empty mime data for item";
        return;
    }
    emit dragging(true);
    auto* drag = new QDrag(widget ? static_cast<QObject*>(widget) : static_cast<QObject*>(this));
    drag->setMimeData(mime);

    QPixmap picture(ARTWORK_SIZE);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.translate(80, 80);
        const bool wasHovered = hovered;
        const bool wasShowingText = showText;
        hovered = false;
        showText = false;
        QStyleOptionGraphicsItem option;
        paint(&painter, &option, nullptr);
        hovered = wasHovered;
        showText = wasShowingText;
    }
    drag->setPixmap(picture);
    drag->setHotSpot(QPoint(20, picture.height() / 2));
    if (dragStarter())
        dragStarter()(drag, Qt::CopyAction);
    else
        drag->exec(Qt::CopyAction);
    emit dragging(false);
}

void GridViewItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (infoPressed) {
        infoPressed = false;
        if (infoRect().contains(event->pos()))
            info();
        return;
    }
    if (scene())
        scene()->clearSelection();
    if ((event->modifiers() & Qt::ControlModifier) || !playArea().contains(event->pos())) {
        QGraphicsObject::mouseReleaseEvent(event);
        return;
    }
    setSelected(true);
    if (event->button() != Qt::RightButton)
        emit play(index);
}

void GridViewItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::RightButton || playArea().contains(event->pos()))
        return;
    emit doubleClicked(index);
}

void GridViewItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    if (scene())
        scene()->clearSelection();
    setSelected(true);
    emit contextMenuClick(event->screenPos(), index);
}

const GridViewItem::TextFonts& GridViewItem::textFonts(const QFont& base)
{
    // Every cover paints with the same font: the derived fonts and metrics
    // are made once for it.
    static TextFonts* fonts = nullptr;
    if (fonts && fonts->base == base)
        return *fonts;
    QFont bold = base;
    bold.setWeight(75);
    QFont second = bold;
    second.setWeight(50);
    second.setPixelSize(QFontInfo(bold).pixelSize() - 2);
    delete fonts;
    fonts = new TextFonts{base,
                          bold,
                          second,
                          QFontMetrics(bold),
                          QFontMetrics(bold).lineSpacing(),
                          QFontMetricsF(bold).ascent(),
                          QFontMetricsF(second).ascent()};
    return *fonts;
}

void GridViewItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    painter->save();
    if (isSelected()) {
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->fillRect(boundingRect(), QColor(96, 171, 205));
        painter->setPen(linePen(QColor(184, 199, 205)));
        painter->drawLine(QPoint(-84, -84), QPoint(83, -84));
        painter->drawLine(QPoint(-80, 120), QPoint(79, 120));
    } else {
        // Nothing below is drawn off the pixel grid: antialiasing (of shapes;
        // text has its own) would only take the slow path to the same pixels.
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // The shadow: two pictures made once, each copied in one go (filling
        // its 1 px lines one by one costs a call per row of pixels).
        painter->drawPixmap(COVER_SHADOW_BOTTOM, coverShadow(COVER_SHADOW_BOTTOM));
        painter->drawPixmap(COVER_SHADOW_RIGHT, coverShadow(COVER_SHADOW_RIGHT));
    }

    const QRect square = artworkRect();
    const QPixmap* shown = nullptr;
    if (!artworkId.isEmpty()) {
        if (artwork && !artwork->isNull())
            shown = artwork;
    } else if (!defaultArtworkImage().isNull()) {
        shown = &defaultArtworkImage();
    }
    // An opaque picture hides the backdrop under it.
    if (!shown || shown->hasAlphaChannel())
        painter->drawPixmap(square, backdropImage());
    if (shown)
        painter->drawPixmap(square, *shown);

    painter->setPen(hovered || isSelected() ? QColor(51, 51, 51) : QColor(104, 104, 104));

    // Texts out of the exposed part (a cover whose artwork only shows at
    // the edge of the view) are not laid out; no exposed part given: all.
    const bool textExposed = !option || option->exposedRect.isNull()
                             || option->exposedRect.intersects(COVER_TEXT_AREA);
    if (showText && textExposed) {
        const QFont base = painter->font();
        const QTransform& transform = painter->worldTransform();
        // The strip is copied to whole device pixels only: under any other
        // transform (none in the grid) the text is drawn as it is.
        const bool whole = transform.type() <= QTransform::TxTranslate
                           && transform.dx() == qRound(transform.dx())
                           && transform.dy() == qRound(transform.dy());
        if (!whole) {
            paintText(painter, base);
        } else {
            const bool infoLook = showInfo && !infoButton;
            const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
            if (textStrip.isNull() || textStrip.devicePixelRatioF() != ratio || !(textStripFont == base)
                || textStripPen != painter->pen().color() || textStripInfoLook != infoLook) {
                textStripFont = base;
                textStripPen = painter->pen().color();
                textStripInfoLook = infoLook;
                textStrip = QPixmap(COVER_TEXT_AREA.size() * ratio);
                textStrip.setDevicePixelRatio(ratio);
                QPainter strip(&textStrip);
                strip.setRenderHints(painter->renderHints());
                strip.setFont(base);
                strip.setPen(painter->pen());
                strip.translate(-COVER_TEXT_AREA.topLeft());
                paintText(&strip, base);
            }
            painter->drawPixmap(COVER_TEXT_AREA.topLeft(), textStrip);
        }
    }

    if (hovered) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        const QPixmap& icon = playIcon();
        painter->drawPixmap(QPoint(-icon.width() / 2, -icon.height() / 2), icon);
    }
    painter->restore();
}

void GridViewItem::paintText(QPainter* painter, const QFont& base)
{
    QRect area = COVER_TEXT_AREA;
    painter->fillRect(area, Qt::white);
    if (drawNumber) {
        QFont numberFont(base.family(), area.height() - 22, 75, false);
        painter->setFont(numberFont);
        painter->drawText(QRect(-80, 80, 45, 40), Qt::AlignCenter,
                          QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')));
        painter->setFont(base);
        area.setLeft(-40);
    }
    const TextFonts& fonts = textFonts(base);
    painter->setFont(fonts.bold);
    area.setLeft(area.left() + 5);
    area.setTop(area.top() + 5);
    area.setRight(area.right() - 5);
    // The elided lines depend only on the fonts: made again when the
    // painter's font is another than last time.
    const bool elide = !elided || !(elidedFor == base);
    if (elide) {
        elidedFor = base;
        elided = true;
    }
    const QFontMetrics& boldMetrics = fonts.boldMetrics;
    // Each line is drawn from its top-left corner. Drawn once into the text
    // strip, the lines are plain text: a static text would lay each one out
    // a second time, for the one time it is drawn.
    if (subtitle.isEmpty()) {
        if (showInfo)
            area.setRight(area.right() - 16);
        area.translate(0, fonts.lineSpacing);
        const int width = area.right() + 1 - area.left();
        if (elide)
            elidedTitle = boldMetrics.elidedText(title, Qt::ElideRight, width);
        painter->drawText(QPointF(area.left(), area.top() + fonts.boldAscent), elidedTitle);
    } else {
        const int width = area.right() + 1 - area.left();
        if (elide)
            elidedTitle = boldMetrics.elidedText(title, Qt::ElideRight, width);
        painter->drawText(QPointF(area.left(), area.top() + fonts.boldAscent), elidedTitle);
        if (showInfo)
            area.setRight(area.right() - 16);
        const int secondWidth = area.right() + 1 - area.left();
        if (elide)
            elidedSubtitle = boldMetrics.elidedText(subtitle, Qt::ElideRight, secondWidth);
        area.translate(0, fonts.lineSpacing);
        painter->setFont(fonts.second);
        painter->drawText(QPointF(area.left(), area.top() + fonts.secondAscent), elidedSubtitle);
    }
    // The button's normal look until the button itself is made.
    if (showInfo && !infoButton)
        painter->drawPixmap(INFO_POSITION, infoImage());
}
