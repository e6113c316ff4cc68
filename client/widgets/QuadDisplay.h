#pragma once

#include <QGraphicsItem>
#include <QObject>
#include <QPixmap>

// The artwork of the playlist collage: one image, or four in a 2 x 2 grid
// (top-left, top-right, bottom-left, bottom-right). Pointing at it draws the
// hover image over it and reports the row id of the cell pointed at;
// releasing the mouse on it reports that id with the button and the screen
// position. With a single id the whole display is one cell (0).
class QuadDisplay : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    // No cell is pointed at.
    static constexpr quint8 NO_CELL = 255;

    QuadDisplay(const QPixmap& image, const QPixmap& hover, QGraphicsItem* parent = nullptr);
    QuadDisplay(const QPixmap& image1, const QPixmap& image2, const QPixmap& image3, const QPixmap& image4,
                const QPixmap& hover, QGraphicsItem* parent = nullptr);

    void setImage(const QPixmap& image);
    void setImages(const QPixmap& image1, const QPixmap& image2, const QPixmap& image3, const QPixmap& image4);
    // One id for the whole display; -1, the id until one is set, reports an
    // invalid row.
    void setId(int id);
    void setIds(int id1, int id2, int id3, int id4);
    void setEnableHover(bool enable);

    int id(int cell) const { return ids[cell]; }
    quint8 hoveredCellNumber() const { return hoveredCell; }
    bool showsFourImages() const { return fourImages; }
    QPixmap imageAt(int cell) const { return images[cell]; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    void released(int id, Qt::MouseButton button, QPoint screenPos);
    void hovered(int id);
    void hoveredOut();

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void setHalfSizes();
    quint8 cellAt(const QPointF& pos) const;

    QPixmap images[4];
    QPixmap hoverImage;
    float halfWidth = 0;
    float halfHeight = 0;
    bool fourImages = false;
    bool fourIds = false;
    int ids[4] = {-1, -1, -1, -1};
    quint8 hoveredCell = NO_CELL;
};
