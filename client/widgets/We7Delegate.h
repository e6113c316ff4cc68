#pragma once

#include "TileDelegate.h"

#include <QPixmap>

// The rows of the we7 results (and of the media servers' pages): an 80-pixel
// tile with the item's framed artwork, its number, title and artist, and,
// under the pointer in an active window, a play icon on the artwork for the
// items that can be played. The tile is the first column; the columns after
// it (the media servers' pages have some) show each their own text.
class We7Delegate : public TileDelegate
{
    Q_OBJECT
public:
    explicit We7Delegate(QAbstractItemView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The artwork of the row (the rectangle of the row's option).
    QRectF imageRect(const QRectF& row) const;
    QRectF playIconRect(const QRectF& row) const;

private:
    // Artists, radios, albums and playable tracks; rows without a kind
    // when they say they are playable.
    static bool canPlay(const QModelIndex& index);
    // A column after the tile: its own text, left, elided to the column.
    static void paintColumnText(QPainter* painter, const QStyleOptionViewItem& cell);

    QPixmap playPixmap;
};
