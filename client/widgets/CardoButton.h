#pragma once

#include "CardoButtonBase.h"

#include <QBrush>
#include <QFont>

class QGraphicsPixmapItem;
class QGraphicsSimpleTextItem;

// A skinned scene button with one or two lines of plain text, elided with
// "..." to fit its width, or with a picture in place of the text. A button
// made from a single picture is that picture's size and has no caps.
class CardoButton : public CardoButtonBase
{
    Q_OBJECT
public:
    // A picture button: `normal` as its look, `pressed` while pressed (or
    // hovered in hover mode). It belongs to its parent's scene.
    CardoButton(const QPixmap& normal, const QPixmap& pressed, bool move,
                QGraphicsItem* parent = nullptr);
    // A text button `size` pixels wide (0: as wide as caps and text).
    CardoButton(int size, QString text, const QPixmap& upLeft, const QPixmap& upMid,
                const QPixmap& upRight, const QPixmap& downLeft, const QPixmap& downMid,
                const QPixmap& downRight, QGraphicsItem* parent = nullptr);
    ~CardoButton() override;

    void setText(const QString& text);
    QString getText() const { return text; }
    QString getText2() const { return text2; }
    QString getOriginalString() const { return fullText; }
    void setText2(const QString& text);
    void setFont(QFont font);
    void setFont2(QFont font);
    void setBrush(QBrush brush);
    void setNoWrap(bool noWrap);
    void setTextImage(QPixmap& image);
    void setSize(int size);

    // The label items, for those who look at the layout.
    QGraphicsSimpleTextItem* line1() const { return textItem; }
    QGraphicsSimpleTextItem* line2() const { return text2Item; }
    QGraphicsPixmapItem* pictureItem() const { return textImageItem; }

    void update() override;

private:
    // The two label lines in the button's font and colour, `z` above it.
    void makeTextItems(qreal z);

    QGraphicsSimpleTextItem* textItem;
    QGraphicsSimpleTextItem* text2Item;
    QGraphicsPixmapItem* textImageItem = nullptr;
    QPixmap textImage;
    QString fullText;
    QString text2;
    bool noWrap;
};
