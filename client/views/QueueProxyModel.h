#pragma once

#include "TracksProxyModel.h"

class DCController;

// The selected room's queue in the players' order. The list is never
// sorted and takes no tracks; dragged rows are moved by a request to every
// player of the room, and the list follows the room's queue changes.
class QueueProxyModel : public TracksProxyModel
{
    Q_OBJECT
public:
    explicit QueueProxyModel(DCController* controller, QObject* parent = nullptr);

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
    void onQueueChanged();

private:
    // The queue position of a row shown; -1 for no such row.
    int queuePositionOfRow(int row) const;

    DCController* m_controller;
};
