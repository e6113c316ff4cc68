/*
 * Keeps a button's state and look in step: presses, hover, checking and disabling choose a
 * three-piece skin set and copy it into curPixmaps, which paint() draws and boundingRect()
 * measures. A press goes down through setDownState() and may start a timer; a release inside
 * raises the button and reports a click unless a repeat already fired. The down flag pairs each
 * one-pixel shift with its way back. Label layout is left to update() in the derived class, so
 * setters such as setSize() and setPos() end by calling it.
 */
#include "CardoButtonBase.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPainter>
#include <QTimerEvent>

namespace {

const qreal BUTTON_Z = 400;

// QPixmap is implicitly shared, so this copies three references, not pixels.
void copyPieces(QPixmap* to, const QPixmap* from)
{
    for (int i = 0; i < 3; ++i)
        to[i] = from[i];
}

// Stores a three-piece skin and its pressed look; a missing pressed piece
// falls back to the normal one.
void setPieces(QPixmap* normal, QPixmap* pressed, const QPixmap& left, const QPixmap& mid,
               const QPixmap& right, const QPixmap& downLeft, const QPixmap& downMid,
               const QPixmap& downRight)
{
    normal[0] = left;
    normal[1] = mid;
    normal[2] = right;
    pressed[0] = downLeft.isNull() ? left : downLeft;
    pressed[1] = downMid.isNull() ? mid : downMid;
    pressed[2] = downRight.isNull() ? right : downRight;
}

}

CardoButtonBase::CardoButtonBase(int size, QString text, const QPixmap& upLeft, const QPixmap& upMid,
                                 const QPixmap& upRight, const QPixmap& downLeft,
                                 const QPixmap& downMid, const QPixmap& downRight,
                                 QGraphicsItem* parent)
    : QGraphicsItem(parent)
    , text(text)
    , size(size)
    , autoSize(size == 0)
{
    upPixmaps[0] = upLeft;
    upPixmaps[1] = upMid;
    upPixmaps[2] = upRight;
    // Start in the normal look, which also serves as the disabled look until setDisabledPixmaps()
    // gives one.
    copyPieces(curPixmaps, upPixmaps);
    copyPieces(disabledPixmaps, upPixmaps);
    downPixmaps[0] = downLeft;
    downPixmaps[1] = downMid;
    downPixmaps[2] = downRight;
    setZValue(BUTTON_Z);
}

CardoButtonBase::~CardoButtonBase() = default;

void CardoButtonBase::setId(int newId)
{
    id = newId;
}

void CardoButtonBase::setMove(bool newMove)
{
    move = newMove;
}

void CardoButtonBase::setAlign(int newAlign)
{
    align = newAlign;
}

void CardoButtonBase::setTextOffset(int x, int y)
{
    textOffsetX = x;
    textOffsetY = y;
}

// Both are milliseconds. With interval 100 and delay 500 the first fire comes about 600 ms into
// the press, with delay 0 after about 100. A delay with interval 0 fires nothing.
void CardoButtonBase::setAutoFire(int interval, int delay)
{
    autoFireInterval = interval;
    autoFireDelay = delay;
}

void CardoButtonBase::setSize(int newSize)
{
    // boundingRect() reads size, so the scene must hear of the change before it happens.
    prepareGeometryChange();
    size = newSize;
    autoSize = (size == 0);
    update();
}

void CardoButtonBase::setHoverMode(bool on)
{
    hoverMode = on;
    setAcceptHoverEvents(on);
}

void CardoButtonBase::setCurrent(const QPixmap* pieces)
{
    // The item's height comes from the middle piece alone; caps of another height are stretched to
    // it by paint().
    if (pieces[1].height() != curPixmaps[1].height())
        prepareGeometryChange();
    copyPieces(curPixmaps, pieces);
}

void CardoButtonBase::setPixmaps(const QPixmap& upLeft, const QPixmap& upMid, const QPixmap& upRight,
                                 const QPixmap& downLeft, const QPixmap& downMid,
                                 const QPixmap& downRight)
{
    setPieces(upPixmaps, downPixmaps, upLeft, upMid, upRight, downLeft, downMid, downRight);
    // While disabled the new pieces are only stored, and setEnabled() chooses a look again.
    if (!disabled)
        setCurrent(down ? downPixmaps : upPixmaps);
    update();
}

void CardoButtonBase::setLeftPixmaps(const QPixmap& up, const QPixmap& downPiece)
{
    setCapPixmaps(0, up, downPiece);
}

void CardoButtonBase::setMidPixmaps(const QPixmap& up, const QPixmap& downPiece)
{
    upPixmaps[1] = up;
    downPixmaps[1] = downPiece.isNull() ? up : downPiece;
    const QPixmap& shown = down ? downPixmaps[1] : upPixmaps[1];
    if (shown.height() != curPixmaps[1].height())
        prepareGeometryChange();
    curPixmaps[1] = shown;
    update();
}

void CardoButtonBase::setRightPixmaps(const QPixmap& up, const QPixmap& downPiece)
{
    setCapPixmaps(2, up, downPiece);
}

void CardoButtonBase::setCapPixmaps(int piece, const QPixmap& up, const QPixmap& downPiece)
{
    upPixmaps[piece] = up;
    downPixmaps[piece] = downPiece.isNull() ? up : downPiece;
    if (!disabled)
        curPixmaps[piece] = down ? downPixmaps[piece] : upPixmaps[piece];
    update();
}

void CardoButtonBase::setCheckedPixmaps(const QPixmap& left, const QPixmap& mid, const QPixmap& right,
                                        const QPixmap& downLeft, const QPixmap& downMid,
                                        const QPixmap& downRight)
{
    setPieces(checkedPixmaps, checkedDownPixmaps, left, mid, right, downLeft, downMid, downRight);
    // Giving these pieces is what makes the button checkable. It starts unchecked, and the look on
    // screen stays until the next state change.
    checkedFlag = false;
    checkable = true;
}

void CardoButtonBase::setDisabledPixmaps(const QPixmap& left, const QPixmap& mid, const QPixmap& right)
{
    disabledPixmaps[0] = left;
    disabledPixmaps[1] = mid;
    disabledPixmaps[2] = right;
}

void CardoButtonBase::setChecked(bool on)
{
    if (!checkable)
        return;
    // The flag is kept even while disabled, so that setEnabled() can show the matching look later.
    checkedFlag = on;
    if (disabled)
        return;
    setCurrent(on ? checkedPixmaps : upPixmaps);
    update();
}

// A second call does nothing, so a drag inside the button, which calls this on each move, shifts
// it only once. moveBy() redraws the item by itself; without a shift the repaint has to be asked
// for.
void CardoButtonBase::setDownState()
{
    if (down)
        return;
    setCurrent(checkedFlag ? checkedDownPixmaps : downPixmaps);
    if (move)
        moveBy(1, 1);
    else
        repaint();
    down = true;
}

// Undoes setDownState(). The look follows checkedFlag as it is now, so a caller that toggles the
// flag must do so first.
void CardoButtonBase::setUpState()
{
    if (!down)
        return;
    setCurrent(checkedFlag ? checkedPixmaps : upPixmaps);
    if (move)
        moveBy(-1, -1);
    else
        repaint();
    down = false;
}

void CardoButtonBase::stopTimers()
{
    if (repeatTimer)
        killTimer(repeatTimer);
    if (delayTimer)
        killTimer(delayTimer);
    // An id of 0 means idle; mousePressEvent() and timerEvent() test for it before starting a
    // timer.
    repeatTimer = 0;
    delayTimer = 0;
}

void CardoButtonBase::setDisabled()
{
    // A press held now ends here: its release must not reach a disabled
    // button.
    if (scene() && scene()->mouseGrabberItem() == this)
        ungrabMouse();
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    stopTimers();
    firedDuringPress = false;
    setCurrent(disabledPixmaps);
    // The shift is taken back by hand, because setUpState() would put the normal or checked look
    // over the disabled one.
    if (down) {
        if (move)
            moveBy(-1, -1);
        down = false;
    }
    disabled = true;
    repaint();
}

void CardoButtonBase::setEnabled()
{
    // Cleared first, because setChecked() leaves the look alone while it is set.
    disabled = false;
    if (checkable)
        setChecked(checkedFlag);
    else
        setCurrent(upPixmaps);
    repaint();
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptHoverEvents(hoverMode);
}

QRectF CardoButtonBase::boundingRect() const
{
    return QRectF(0, 0, size, curPixmaps[1].height());
}

void CardoButtonBase::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const int w = size;
    const int h = curPixmaps[1].height();
    const int l = curPixmaps[0].width();
    const int r = curPixmaps[2].width();
    if (!curPixmaps[0].isNull())
        painter->drawPixmap(QRect(0, 0, l, h), curPixmaps[0]);
    // At size 100 with caps 10 and 12 wide, the middle fills 78 pixels from x = 10. It is skipped
    // when the caps leave no room between them.
    if (!curPixmaps[1].isNull() && w - r > l) {
        painter->save();
        painter->setPen(Qt::NoPen);
        // The tiling starts at the item's origin (the painter's), not at
        // the left cap.
        painter->setBrushOrigin(0, 0);
        painter->setBrush(QBrush(curPixmaps[1]));
        painter->drawRect(QRect(l, 0, w - r - l, h));
        painter->restore();
    }
    if (!curPixmaps[2].isNull())
        painter->drawPixmap(QRect(w - r, 0, r, h), curPixmaps[2]);
}

void CardoButtonBase::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (disabled) {
        event->ignore();
        return;
    }
    firedDuringPress = false;
    setDownState();
    // With a delay set, the repeat timer is not started here but by timerEvent() once the delay is
    // over.
    if (autoFireDelay != 0) {
        if (delayTimer == 0)
            delayTimer = startTimer(autoFireDelay);
    } else if (autoFireInterval != 0 && repeatTimer == 0) {
        repeatTimer = startTimer(autoFireInterval);
    }
    emit pressed(id);
}

void CardoButtonBase::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (disabled)
        return;
    if (boundingRect().contains(event->pos())) {
        setDownState();
        return;
    }
    // Sliding off the button raises it and ends auto-fire; coming back presses it again but starts
    // no timer. The signal goes out for each move outside, not just the first.
    stopTimers();
    setUpState();
    emit canceled(id);
}

void CardoButtonBase::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (disabled || !boundingRect().contains(event->pos()))
        return;
    if (repeatTimer)
        killTimer(repeatTimer);
    if (delayTimer)
        killTimer(delayTimer);
    delayTimer = 0;
    if (checkable)
        checkedFlag = !checkedFlag;
    setUpState();
    // Only a press that fired is not a click: with a repeat interval and no
    // delay the repeat timer runs from the press, and a short click must
    // still count.
    const bool wasFiring = firedDuringPress;
    // Cleared before the signals go out, so their receivers find the press already over.
    repeatTimer = 0;
    firedDuringPress = false;
    if (!wasFiring)
        emit released(id);
    // Sent even after a press that fired, since the flag was toggled all the same.
    if (checkable)
        emit checked(id, checkedFlag);
}

void CardoButtonBase::hoverEnterEvent(QGraphicsSceneHoverEvent*)
{
    if (!hoverMode)
        return;
    // Hover shares the pressed look and the down flag with a real press, so pressing while
    // hovering shifts nothing further.
    setDownState();
    emit hovered(id);
}

void CardoButtonBase::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    if (!hoverMode)
        return;
    setUpState();
    emit canceled(id);
}

void CardoButtonBase::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == delayTimer && delayTimer != 0) {
        killTimer(delayTimer);
        delayTimer = 0;
        if (autoFireInterval != 0 && repeatTimer == 0)
            repeatTimer = startTimer(autoFireInterval);
        return;
    }
    // A repeat tick fires only while the scene has a view; otherwise auto-fire ends and the button
    // comes up.
    if (scene() && !scene()->views().isEmpty()) {
        firedDuringPress = true;
        emit fire(id);
        return;
    }
    stopTimers();
    setUpState();
}

// QGraphicsItem::setPos() is not virtual, so a call through a plain item pointer moves the button
// without laying out its label.
void CardoButtonBase::setPos(const QPointF& pos)
{
    QGraphicsItem::setPos(pos);
    update();
}

void CardoButtonBase::setPos(double x, double y)
{
    QGraphicsItem::setPos(x, y);
    update();
}
