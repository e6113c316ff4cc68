#pragma once

#include <QAbstractTableModel>
#include <QVariant>
#include <QVariantList>

#include <functional>

// The table model of a room's queue: one row per library track of the
// queue ("internal:<id>" entries), in queue order, with the eight columns
// of a library track row (id, title, duration, album title, performer,
// image id, position on the album, album id). Entries of other kinds are
// not shown; each row keeps the position of its entry in the players'
// queue (ItemRoles::QueueIndexRole), which is what the players' queue
// requests take. Rows are read from the replica lazily, once per track
// until the next reset.
class TrackListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Reads the eight column values of a track; invalid values for a
    // track the replica does not know.
    using RowReader = std::function<QVariantList(int track)>;

    explicit TrackListModel(QObject* parent = nullptr);
    ~TrackListModel() override;

    // The replica's rows (ClientDb::rowDataForTrack) unless set.
    void setRowReader(RowReader reader);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The queue position of a row's entry; -1 for no such row.
    int queueIndex(int row) const;

public slots:
    // The answer of "currentTrackList": a list of track id texts.
    void gotTracks(QVariant tl);

private:
    class TrackListModelPrivate;
    TrackListModelPrivate* d;
};
