/*
 * Adds to the base button a single child item for HTML text, which the button creates and deletes
 * itself; callers set the bare text and update() places it.
 */
#pragma once

#include "CardoButtonBase.h"

#include <QFont>

class QGraphicsTextItem;

// A skinned scene button with one centred rich-text label.
class CardoButtonHTML : public CardoButtonBase
{
    Q_OBJECT
public:
    CardoButtonHTML(const QPixmap& normal, const QPixmap& pressed, bool move,
                    QGraphicsItem* parent = nullptr);
    CardoButtonHTML(int size, QString text, const QPixmap& upLeft, const QPixmap& upMid,
                    const QPixmap& upRight, const QPixmap& downLeft, const QPixmap& downMid,
                    const QPixmap& downRight, QGraphicsItem* parent = nullptr);
    ~CardoButtonHTML() override;

    // Gives the text as it was set, without the centring tags added for display.
    QString getText() const { return text; }
    void setText(const QString& text);
    void setFont(QFont font);

    QGraphicsTextItem* label() const { return htmlItem; }

    void update() override;

private:
    void createLabel();

    QGraphicsTextItem* htmlItem = nullptr;
};
