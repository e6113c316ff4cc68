#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QGraphicsObject>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QPointF>
#include <QString>

#include <functional>

class CardoButton;
class QAbstractItemModel;
class QDrag;

// One cover of the cover grid: the artwork of one model row (roles: first
// line, second line, artwork id), optionally the row number, and two lines
// of text under it. Pointing at the artwork shows a play icon; releasing on
// it plays the row. The item's position is the centre of its artwork.
class GridViewItem : public QGraphicsObject
{
    Q_OBJECT
public:
    // Runs a drag and returns its action; QDrag::exec by default.
    using DragStarter = std::function<Qt::DropAction(QDrag* drag, Qt::DropAction action)>;

    // With `info` the cover has an info button; it is made at once unless
    // `infoLater` is set, when whoever shows the cover makes it with
    // infoItem() as the cover comes into view (the grid does, so that covers
    // only made around the visible rows cost no button). A cover without its
    // button item yet paints the button's look and takes a press on it, and
    // makes it when the pointer comes over the cover.
    GridViewItem(QGraphicsItem* parent, QAbstractItemModel* model, int row, bool drawNumber,
                 bool info, bool infoLater = false);
    ~GridViewItem() override;

    // Shows another row of the model (the grid moves covers to the rows
    // coming into view): reads the row as the constructor does, and drops
    // the artwork, the hover and any press of the row shown before.
    void showRow(QAbstractItemModel* model, int row);

    void loadArtwork();
    bool isLoaded() const;
    // The artwork held (null when none was asked for or it is loading).
    QPixmap loadedArtwork() const;
    // Takes artwork loaded earlier for this row (by a cover of the same row
    // that is gone) as if it had been asked for and had arrived.
    void adoptArtwork(const QPixmap& loaded);
    // True once the artwork was asked for (it may still be loading).
    bool isRequested() const { return artwork != nullptr; }
    void clearArtwork();

    static int staticWidth() { return 168; }
    static int staticHeight() { return 208; }
    static QRect artworkRect() { return QRect(-80, -80, 160, 160); }
    static QRectF playArea();
    // The info button's rectangle in item coordinates.
    static QRectF infoRect();

    QString artworkIdentifier() const { return artworkId; }
    QModelIndex modelIndex() const { return index; }
    // The info button, made if it was not yet (null for a cover without one).
    CardoButton* infoItem() const;
    bool hasInfo() const { return showInfo; }
    bool isHovered() const { return hovered; }

    // The three pictures all covers share.
    static const QPixmap& playIcon();
    static const QPixmap& backdropImage();
    static const QPixmap& defaultArtworkImage();
    // The info button's two looks (15 x 15).
    static const QPixmap& infoImage();
    static const QPixmap& infoHoverImage();

    // Replaces how drags are run (tests: QDrag::exec blocks without a
    // windowing system); an empty starter restores QDrag::exec.
    static void setDragStarter(DragStarter starter);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
               QWidget* widget = nullptr) override;

signals:
    void play(QModelIndex index);
    void doubleClicked(QModelIndex index);
    void contextMenuClick(QPoint pos, QModelIndex index);
    void dragging(bool dragging);

public slots:
    void onImageLoaded(QString id);
    void info();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    // The text fonts derived from the painter's font.
    struct TextFonts
    {
        QFont base;
        QFont bold;
        QFont second;
        QFontMetrics boldMetrics;
        int lineSpacing;
        // From the top of a line to its base line.
        qreal boldAscent;
        qreal secondAscent;
    };
    static const TextFonts& textFonts(const QFont& base);

    void startDrag(QWidget* widget);
    // The two lines (and the number, and the info button's look while the
    // button is not made) on their white ground, in item coordinates.
    void paintText(QPainter* painter, const QFont& base);
    void readRow(QAbstractItemModel* model, int row);
    void makeInfoButton();

    int number;
    QString title;
    QString subtitle;
    QString artworkId;
    // The two lines as last elided, and the painter's font
    // they were for.
    QFont elidedFor;
    QString elidedTitle;
    QString elidedSubtitle;
    bool elided = false;
    // The text area as last painted, made again when the font, the pen, the
    // info button's look or the texts change: a cover stays in view for many
    // frames as the grid scrolls, and laying glyphs out each time costs more
    // than copying the pixels. Dropped as the cover shows another row.
    QPixmap textStrip;
    QFont textStripFont;
    QColor textStripPen;
    bool textStripInfoLook = false;
    QPixmap* artwork = nullptr;
    // Persistent, so that a row removed before the grid rebuilds reads as
    // an invalid index rather than as the row that moved into its place.
    QPersistentModelIndex index;
    bool hovered = false;
    QPointF pressPos;
    bool showText = true;
    bool drawNumber;
    // Whether the cover has an info button (made or still to be made).
    bool showInfo;
    CardoButton* infoButton = nullptr;
    // The current press landed where the info button is painted before it
    // was made.
    bool infoPressed = false;
};
