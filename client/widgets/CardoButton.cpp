/*
 * Places a label of one or two lines, or a picture instead, over a button made of left, middle and
 * right pixmaps. Setters store their value and, where it affects the layout, call update(), which
 * sizes, shortens and positions the child items before repainting. The complete label stays in
 * fullText, because the text item may hold only a shortened form of it.
 */
#include "CardoButton.h"

#include <QDebug>
#include <QGraphicsPixmapItem>
#include <QGraphicsSimpleTextItem>

namespace {

const QFont SCENE_FONT_BUTTON(QStringLiteral("Arial"), 12, 50, false);

int trunc(double value)
{
    return int(value);
}

}

CardoButton::CardoButton(const QPixmap& normal, const QPixmap& pressed, bool move,
                         QGraphicsItem* parent)
    : CardoButtonBase(0, QString(), QPixmap(), normal, QPixmap(), QPixmap(), pressed, QPixmap(), parent)
{
    makeTextItems(500);
    size = normal.width();
    // An empty pixmap gives no width, so update() takes the width from the text instead.
    autoSize = (size == 0);
    this->move = move;
    noWrap = true;
    update();
}

CardoButton::CardoButton(int size, QString text, const QPixmap& upLeft, const QPixmap& upMid,
                         const QPixmap& upRight, const QPixmap& downLeft, const QPixmap& downMid,
                         const QPixmap& downRight, QGraphicsItem* parent)
    : CardoButtonBase(size, text, upLeft, upMid, upRight, downLeft, downMid, downRight, parent)
{
    makeTextItems(50);
    textItem->setText(text);
    fullText = text;
    noWrap = false;
    update();
}

void CardoButton::makeTextItems(qreal z)
{
    static const QBrush brush(Qt::black, Qt::SolidPattern);
    textItem = new QGraphicsSimpleTextItem(this);
    text2Item = new QGraphicsSimpleTextItem(this);
    for (QGraphicsSimpleTextItem* line : {textItem, text2Item}) {
        line->setFont(SCENE_FONT_BUTTON);
        line->setBrush(brush);
        line->setZValue(z);
    }
}

CardoButton::~CardoButton()
{
    // A deleted child item removes itself from its parent, so the base destructor does not delete
    // it again.
    delete textItem;
    delete text2Item;
    delete textImageItem;
}

void CardoButton::setText(const QString& newText)
{
    qDebug().nospace() << "string = " << newText;
    text = newText;
    fullText = newText;
    textItem->setText(newText);
    setText2(QString());
    textItem->update();
    text2Item->update();
    update();
}

void CardoButton::setText2(const QString& newText)
{
    text2 = newText;
    text2Item->setText(newText);
    text2Item->update();
    update();
}

void CardoButton::setFont(QFont font)
{
    textItem->setFont(font);
    text2Item->setFont(font);
    update();
}

void CardoButton::setFont2(QFont font)
{
    // setFont changes both lines, so a different second font has to be set after it.
    text2Item->setFont(font);
    update();
}

void CardoButton::setBrush(QBrush brush)
{
    textItem->setBrush(brush);
    text2Item->setBrush(brush);
}

void CardoButton::setNoWrap(bool on)
{
    noWrap = on;
    update();
}

void CardoButton::setTextImage(QPixmap& image)
{
    if (!textImageItem)
        textImageItem = new QGraphicsPixmapItem(this);
    textImage = image;
    update();
}

void CardoButton::setSize(int newSize)
{
    // The item may show a shortened label; restoring the full one lets a wider button display more
    // of it.
    textItem->setText(fullText);
    CardoButtonBase::setSize(newSize);
}

void CardoButton::update()
{
    const int h = curPixmaps[1].height();
    const int l = curPixmaps[0].width();
    const int r = curPixmaps[2].width();
    const int ul = upPixmaps[0].width();
    const int ur = upPixmaps[2].width();

    if (autoSize) {
        textItem->setText(fullText);
        // Qt must be told before the item's bounds change, or its scene index goes stale.
        prepareGeometryChange();
        size = trunc(l + textItem->boundingRect().width() + r);
        text2Item->hide();
        // Measuring happens once; later, longer labels are shortened to this width.
        autoSize = false;
    }
    const int w = size;

    const int available = w - l - r - textOffsetX;
    // Both widths are truncated alike, so an auto-sized label still fits: with no end pixmaps or
    // offset, 83.6 gives size 83, and 83 is not above 83.
    if (trunc(textItem->boundingRect().width()) > available) {
        QString shortened = fullText;
        while (true) {
            // "Play all" becomes "Play al...", then "Play a...", until it fits or only the dots
            // remain.
            shortened.chop(1);
            textItem->setText(shortened + QStringLiteral("..."));
            if (trunc(textItem->boundingRect().width()) <= available || shortened.isEmpty())
                break;
        }
    }

    if (!textImage.isNull()) {
        textItem->hide();
        text2Item->hide();
        textImageItem->setPixmap(textImage);
        const QRectF picture = textImageItem->boundingRect();
        // Centred between the end pixmaps: width 100, ends of 10 and a picture of 30 give 10 + 50
        // * 0.5 = 35.
        textImageItem->setPos(trunc(ul + (w - ul - ur - picture.width()) * 0.5),
                              trunc((h - picture.height()) * 0.5));
        textImageItem->setZValue(20);
        textImageItem->show();
        repaint();
        return;
    }

    const QRectF line1 = textItem->boundingRect();
    const bool leftAligned = (align & Qt::AlignLeft) != 0;
    if (!noWrap && !text2.isEmpty()) {
        const QRectF line2 = text2Item->boundingRect();
        const float h1 = float(line1.height());
        const float h2 = float(line2.height());
        // The lines overlap by about a pixel. For height 50 and two lines of 18, block is 35 and
        // top 7.5, so centred lines start at 7 and 24.
        const float block = float(trunc(h1 + h2 - 1.0f));
        const float top = (float(h) - block) * 0.5f;
        if (leftAligned) {
            textItem->setPos(ul, top);
            text2Item->setPos(ul, h - top - h2);
        } else {
            textItem->setPos(trunc(ul + (w - ul - ur - line1.width()) * 0.5), trunc(top));
            text2Item->setPos(trunc(ul + (w - ul - ur - line2.width()) * 0.5), trunc(h - top - h2));
        }
    } else if (leftAligned) {
        textItem->setPos(ul, (h - line1.height()) * 0.5);
    } else {
        textItem->setPos(trunc(ul + (w - ul - ur - line1.width()) * 0.5),
                         trunc((h - line1.height()) * 0.5));
    }
    // Every branch above sets an absolute position first, so the offset does not build up over
    // repeated updates.
    textItem->moveBy(textOffsetX, textOffsetY);
    repaint();
}
