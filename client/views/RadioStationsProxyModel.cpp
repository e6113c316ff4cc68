/*
 * Uses one column, the name, both for the ascending order and for the search, so the two cannot
 * drift apart.
 */
#include "RadioStationsProxyModel.h"

namespace {

constexpr int NAME_COLUMN = 1;

}

RadioStationsProxyModel::RadioStationsProxyModel(QObject* parent)
    : BaseProxyModel(parent)
{
    sort(NAME_COLUMN, Qt::AscendingOrder);
}

QVariantList RadioStationsProxyModel::defaultColumnSizes() const
{
    return {-1, 400, 200, 200, 150};
}

bool RadioStationsProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    return sourceContainsTerm(sourceRow, NAME_COLUMN);
}
