#pragma once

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

    GridViewItem(QGraphicsItem* parent, QAbstractItemModel* model, int row, bool drawNumber,
                 bool info);
    ~GridViewItem() override;

    void loadArtwork();
    bool isLoaded() const;
    // True once the artwork was asked for (it may still be loading).
    bool isRequested() const { return artwork != nullptr; }
    void clearArtwork();

    static int staticWidth() { return 168; }
    static int staticHeight() { return 208; }
    static QRect artworkRect() { return QRect(-80, -80, 160, 160); }
    static QRectF playArea();

    QString artworkIdentifier() const { return artworkId; }
    QModelIndex modelIndex() const { return index; }
    CardoButton* infoItem() const { return infoButton; }
    bool isHovered() const { return hovered; }

    // The three pictures all covers share.
    static const QPixmap& playIcon();
    static const QPixmap& backdropImage();
    static const QPixmap& defaultArtworkImage();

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
    void startDrag(QWidget* widget);

    int number;
    QString title;
    QString subtitle;
    QString artworkId;
    QPixmap* artwork = nullptr;
    // Persistent, so that a row removed before the grid rebuilds reads as
    // an invalid index rather than as the row that moved into its place.
    QPersistentModelIndex index;
    bool hovered = false;
    QPointF pressPos;
    bool showText = true;
    bool drawNumber;
    CardoButton* infoButton = nullptr;
};
