#include "TrackListModel.h"

TrackListModel::TrackListModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

int TrackListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_tracks.size();
}

int TrackListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant TrackListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.column() != 0
        || index.row() >= m_tracks.size())
        return QVariant();
    return m_tracks.at(index.row());
}

void TrackListModel::gotTracks(QVariant tl)
{
    beginResetModel();
    m_tracks.clear();
    if (tl.type() == QVariant::List) {
        for (const QVariant& element : tl.toList())
            m_tracks << element.toString();
    }
    endResetModel();
}
