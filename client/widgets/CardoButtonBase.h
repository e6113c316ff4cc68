#pragma once

#include <QGraphicsItem>
#include <QObject>
#include <QPixmap>
#include <QString>

// A button drawn in a graphics scene from three-piece skins (left cap, tiled
// middle, right cap), one set per look: normal, pressed (also the hover look
// in hover mode), disabled, checked and checked-pressed. It can be checkable
// and can repeat while held (auto-fire). Every signal carries the button's id.
class CardoButtonBase : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    CardoButtonBase(int size, QString text, const QPixmap& upLeft, const QPixmap& upMid,
                    const QPixmap& upRight, const QPixmap& downLeft, const QPixmap& downMid,
                    const QPixmap& downRight, QGraphicsItem* parent = nullptr);
    ~CardoButtonBase() override;

    void setId(int id);
    int getId() const { return id; }
    void setMove(bool move);
    void setAlign(int align);
    void setTextOffset(int x, int y);
    void setAutoFire(int interval, int delay);
    void setSize(int size);
    bool isChecked() const { return checkedFlag; }
    void setHoverMode(bool hoverMode);

    void setPixmaps(const QPixmap& upLeft, const QPixmap& upMid, const QPixmap& upRight,
                    const QPixmap& downLeft, const QPixmap& downMid, const QPixmap& downRight);
    void setLeftPixmaps(const QPixmap& up, const QPixmap& down);
    void setMidPixmaps(const QPixmap& up, const QPixmap& down);
    void setRightPixmaps(const QPixmap& up, const QPixmap& down);
    void setCheckedPixmaps(const QPixmap& left, const QPixmap& mid, const QPixmap& right,
                           const QPixmap& downLeft, const QPixmap& downMid,
                           const QPixmap& downRight);
    void setDisabledPixmaps(const QPixmap& left, const QPixmap& mid, const QPixmap& right);
    void setChecked(bool checked);

    void setDownState();
    void setUpState();
    void setDisabled();
    void setEnabled();

    bool isDown() const { return down; }
    bool isDisabled() const { return disabled; }
    // The pieces painted now (left, middle, right).
    const QPixmap* currentPixmaps() const { return curPixmaps; }

    // Lays the label out again and repaints. Hides QGraphicsItem::update(),
    // so a plain repaint is QGraphicsItem::update().
    virtual void update() = 0;
    // Moves the button and lays it out again.
    void setPos(const QPointF& pos);
    void setPos(double x, double y);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
               QWidget* widget = nullptr) override;

signals:
    void released(int id);
    void pressed(int id);
    void canceled(int id);
    void hovered(int id);
    void fire(int id);
    void checked(int id, bool checked);

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

    void setCurrent(const QPixmap* pieces);
    void stopTimers();
    void repaint() { QGraphicsItem::update(); }

    QPixmap curPixmaps[3];
    QPixmap upPixmaps[3];
    QPixmap downPixmaps[3];
    QPixmap disabledPixmaps[3];
    QPixmap checkedPixmaps[3];
    QPixmap checkedDownPixmaps[3];
    QString text;
    int size;
    int id = -1;
    int autoFireInterval = 0;
    int autoFireDelay = 0;
    int repeatTimer = 0;
    int delayTimer = 0;
    int align = 0;
    int textOffsetX = 0;
    int textOffsetY = 0;
    bool down = false;
    bool autoSize;
    bool checkedFlag = false;
    bool disabled = false;
    bool checkable = false;
    bool move = true;
    bool hoverMode = false;
    // A fire was emitted during the press being held: its release is not a
    // click.
    bool firedDuringPress = false;

private:
    // One cap (0 left, 2 right) and its pressed look, shown at once unless
    // the button is disabled.
    void setCapPixmaps(int piece, const QPixmap& up, const QPixmap& downPiece);
};
