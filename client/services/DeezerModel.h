#pragma once

#include <QAbstractTableModel>

// A fixed table with the columns of a Deezer track list (Title, Duration,
// Album, Artist and Position between two untitled columns): nine rows that
// hold nothing yet, the shape a Deezer track page's list starts from.
class DeezerModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DeezerModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};
