/*
 * Builds a cell, fixing whether it is blank at construction.
 */
#include "CardoCell.h"

CardoCell::CardoCell(QGraphicsItem* item, Qt::Alignment alignment)
    : item(item)
    , alignment(item ? alignment : Qt::Alignment())
    , blank(item == nullptr)
{
}
