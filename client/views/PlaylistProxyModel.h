#pragma once

#include "TracksProxyModel.h"

class DCController;

// The entries of one playlist in the master's order. The list is never
// sorted; dragged rows are moved and dropped tracks inserted by requests to
// the master, and the list reloads as a whole when the replica reports the
// playlist changed.
class PlaylistProxyModel : public TracksProxyModel
{
    Q_OBJECT
public:
    PlaylistProxyModel(int playlistId, DCController* controller, QObject* parent = nullptr);

    int playlistId() const { return m_playlistId; }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    QVariantList defaultColumnSizes() const override;
    void moveTracksAfter(QStringList rows, int row) override;

public slots:
    void onPlaylistChanged(int id);

private:
    void loadPlaylist();
    // The playlist position of a row shown, as text; empty for no such row.
    QString positionOfRow(int row) const;

    int m_playlistId;
    DCController* m_controller;
};
