#include "DeezerModel.h"

#include "client/model/ItemRoles.h"

namespace {

constexpr int DEEZER_MODEL_ROWS = 9;
constexpr int DEEZER_MODEL_COLUMNS = 7;

}

DeezerModel::DeezerModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

// A flat table: an item has no rows under it (views that walk a tree
// would otherwise find nine rows under every cell, without end).
int DeezerModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : DEEZER_MODEL_ROWS;
}

int DeezerModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : DEEZER_MODEL_COLUMNS;
}

QVariant DeezerModel::data(const QModelIndex& index, int role) const
{
    // The roles the delegates read come from the row's display data.
    int column = -1;
    switch (role) {
    case ItemRoles::GroupRole:
        column = 0;
        break;
    case ItemRoles::ArtistNameRole:
    case ItemRoles::SecondLineRole:
        column = 2;
        break;
    case ItemRoles::ArtworkIdRole:
        column = 3;
        break;
    case ItemRoles::FirstLineRole:
        column = 1;
        break;
    default:
        return QVariant();
    }
    return index.sibling(index.row(), column).data(Qt::DisplayRole);
}

QVariant DeezerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == ItemRoles::HeaderLastColumnRole)
        return section == DEEZER_MODEL_COLUMNS - 1;
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 1:
        return tr("Title");
    case 2:
        return tr("Duration");
    case 3:
        return tr("Album");
    case 4:
        return tr("Artist");
    case 6:
        return tr("Position");
    default:
        return QVariant();
    }
}
