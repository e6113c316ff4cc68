/*
 * Lays one rich-text label over the base class's skin. The constructors create the label as a
 * child item but do not place it; update() widens an auto-sized button to fit, centres the label
 * between the caps and repaints. setText() and setFont() end with it, as base setters such as
 * setSize() do.
 */
#include "CardoButtonHTML.h"

#include <QGraphicsTextItem>

namespace {

const QFont SCENE_FONT_HTML_BUTTON(QStringLiteral("Arial"), 12, 50, false);

// The text goes in as markup, so tags in it take effect.
QString centred(const QString& text)
{
    return QStringLiteral("<center>%1</center>").arg(text);
}

}

CardoButtonHTML::CardoButtonHTML(const QPixmap& normal, const QPixmap& pressed, bool,
                                 QGraphicsItem* parent)
    : CardoButtonBase(0, QString(), QPixmap(), normal, QPixmap(), QPixmap(), pressed, QPixmap(), parent)
{
    static const QColor defaultColor(Qt::black);
    createLabel();
    htmlItem->setDefaultTextColor(defaultColor);
}

CardoButtonHTML::CardoButtonHTML(int size, QString text, const QPixmap& upLeft, const QPixmap& upMid,
                                 const QPixmap& upRight, const QPixmap& downLeft,
                                 const QPixmap& downMid, const QPixmap& downRight,
                                 QGraphicsItem* parent)
    : CardoButtonBase(size, text, upLeft, upMid, upRight, downLeft, downMid, downRight, parent)
{
    static const QColor defaultColor(Qt::black);
    createLabel();
    htmlItem->setDefaultTextColor(defaultColor);
}

CardoButtonHTML::~CardoButtonHTML()
{
    // A deleted item leaves its parent's child list, so the base destructor does not delete it
    // again.
    delete htmlItem;
}

void CardoButtonHTML::createLabel()
{
    htmlItem = new QGraphicsTextItem(this);
    const int l = curPixmaps[0].width();
    const int r = curPixmaps[2].width();
    // At size 100, caps of 10 and 12 give 78; equal caps give 100, and update() then centres the
    // label over the whole button.
    htmlItem->setTextWidth(l == r ? size : size - l - r);
    htmlItem->setHtml(centred(text));
    htmlItem->setFont(SCENE_FONT_HTML_BUTTON);
    htmlItem->setZValue(50);
    // The label would take the presses on it for its text control: they
    // belong to the button.
    htmlItem->setAcceptedMouseButtons(Qt::NoButton);
}

void CardoButtonHTML::setText(const QString& newText)
{
    text = newText;
    htmlItem->setHtml(centred(newText));
    update();
}

void CardoButtonHTML::setFont(QFont font)
{
    htmlItem->setFont(font);
    update();
}

void CardoButtonHTML::update()
{
    const int h = curPixmaps[1].height();
    const int l = curPixmaps[0].width();
    const int r = curPixmaps[2].width();
    const QRectF label = htmlItem->boundingRect();
    if (autoSize) {
        // The width only grows here: from 0, caps 10 and 12 with a 50 wide label make 72.
        if (size - l - r < label.width()) {
            prepareGeometryChange();
            size = int(label.width() + l + r);
        }
        htmlItem->setTextWidth(size);
    }
    // Measured again, since a new text width changes the box.
    const QRectF placed = htmlItem->boundingRect();
    htmlItem->setPos(int(l + (size - l - r - placed.width()) * 0.5), int((h - placed.height()) * 0.5));
    // Calling update() here would recurse.
    repaint();
}
