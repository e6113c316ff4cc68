/*
 * Turns the answer to the players' queue request into table rows. gotTracks keeps the library
 * entries in two parallel lists, track ids and queue positions, and data reads cells through a row
 * cache that the row reader fills on first use. Both gotTracks and setRowReader clear that cache
 * inside a model reset, so a cached row lives no longer than the list or reader it was read under.
 */
#include "TrackListModel.h"

#include "ClientDb.h"
#include "ItemRoles.h"

#include <QHash>
#include <QList>

namespace {

constexpr int TRACK_LIST_COLUMNS = 8;

QVariantList emptyTrackRow()
{
    QVariantList row;
    for (int i = 0; i < TRACK_LIST_COLUMNS; ++i)
        row.append(QVariant());
    return row;
}

QVariantList replicaTrackRow(int track)
{
    const ClientDb* db = ClientDb::instance();
    // Without a replica a track still gets a row of invalid cells. That blank row is cached like a
    // real one, so it stays until the next reset.
    return db ? db->rowDataForTrack(track) : emptyTrackRow();
}

}

class TrackListModel::TrackListModelPrivate
{
public:
    // The library tracks of the queue, in queue order, and the position of
    // each one's entry in the queue.
    QList<int> trackIds;
    // Runs parallel to trackIds: both have the same length and one model row indexes both. A queue
    // of "internal:7", "other:1", "internal:9" gives trackIds 7, 9 and queueIndexes 0, 2.
    QList<int> queueIndexes;
    // Rows read since the last reset, by track id.
    QHash<int, QVariantList> rowCache;
    RowReader reader = replicaTrackRow;

    // Calls the reader on a cache miss only, so a track queued twice shares one row. The reference
    // points into rowCache: take what you need from it before the cache changes.
    const QVariantList& row(int track)
    {
        auto cached = rowCache.find(track);
        if (cached == rowCache.end()) {
            QVariantList values = reader(track);
            // Whatever the reader gives, a row has its eight cells.
            while (values.size() < TRACK_LIST_COLUMNS)
                values.append(QVariant());
            cached = rowCache.insert(track, values);
        }
        return cached.value();
    }
};

TrackListModel::TrackListModel(QObject* parent)
    : QAbstractTableModel(parent)
    , d(new TrackListModelPrivate)
{
}

TrackListModel::~TrackListModel()
{
    delete d;
}

void TrackListModel::setRowReader(RowReader reader)
{
    beginResetModel();
    // An empty function restores the replica reader, so row() can call the reader without testing
    // it.
    d->reader = reader ? std::move(reader) : RowReader(replicaTrackRow);
    d->rowCache.clear();
    endResetModel();
}

int TrackListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : d->trackIds.size();
}

int TrackListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : TRACK_LIST_COLUMNS;
}

QVariant TrackListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= d->trackIds.size() || index.column() >= TRACK_LIST_COLUMNS)
        return QVariant();
    // Answered for a cell in any column and before the row is touched, so asking for the queue
    // position never triggers a read of the track.
    if (role == ItemRoles::QueueIndexRole)
        return d->queueIndexes.at(index.row());
    if (role != Qt::DisplayRole)
        return QVariant();
    return d->row(d->trackIds.at(index.row())).at(index.column());
}

QVariant TrackListModel::headerData(int, Qt::Orientation, int) const
{
    return QVariant();
}

Qt::ItemFlags TrackListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

bool TrackListModel::setData(const QModelIndex&, const QVariant&, int)
{
    return false;
}

int TrackListModel::queueIndex(int row) const
{
    // Takes any number, including the -1 that an invalid index reports as its row.
    return row >= 0 && row < d->queueIndexes.size() ? d->queueIndexes.at(row) : -1;
}

void TrackListModel::gotTracks(QVariant tl)
{
    beginResetModel();
    d->trackIds.clear();
    d->queueIndexes.clear();
    d->rowCache.clear();
    // A value that converts to no list yields no entries, which leaves the model empty.
    const QVariantList entries = tl.toList();
    for (int position = 0; position < entries.size(); ++position) {
        const QStringList parts = entries.at(position).toString().split(QLatin1Char(':'));
        if (parts.size() < 2 || parts.first() != QLatin1String("internal"))
            continue;
        // An entry whose id is no number stands for no library track: it is
        // left out like entries of other kinds rather than shown as track 0.
        bool ok = false;
        // Just the second part is read: "internal:42:x" gives track 42, while "internal:abc" fails
        // the conversion.
        const int track = parts.at(1).toInt(&ok, 10);
        if (!ok)
            continue;
        d->trackIds.append(track);
        // The position counts the skipped entries too, as it must name the place in the players'
        // queue and not the row shown here.
        d->queueIndexes.append(position);
    }
    endResetModel();
}
