#pragma once

#include <Qt>

class QGraphicsItem;

// One slot of a graphics item layout: an item with its alignment and the
// number of columns it covers, or a blank that takes a slot but no room.
// The cell never owns its item.
class CardoCell
{
public:
    // A null item makes a blank cell (alignment 0).
    CardoCell(QGraphicsItem* item = nullptr, Qt::Alignment alignment = Qt::Alignment());

    void setColSpan(int span) { colSpan = static_cast<short>(span); }

    // Cells are the same when they hold the same item.
    bool operator==(const CardoCell& other) const { return item == other.item; }

    QGraphicsItem* item;
    Qt::Alignment alignment;
    // Columns covered; 0 means one.
    short colSpan = 0;
    bool blank;
};
