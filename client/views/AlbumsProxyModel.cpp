/*
 * Presents the replica's album rows to the views: it maps item roles to source columns, filters by
 * the search term, sorts, and turns dragged albums into track ids. Track counts and the albums
 * found through their track titles come from separate replica queries, so both are cached in
 * mutable members that the const methods fill on demand. sourceChanged() drops these caches, since
 * their answers hold only for the source they were asked under.
 */
#include "AlbumsProxyModel.h"

#include "ClientDb.h"
#include "ItemRoles.h"
#include "TrackListMime.h"


namespace {

// These values are used directly as source column numbers, so their order must match the columns
// of the albums model.
enum AlbumColumn { AlbumIdColumn, AlbumTitleColumn, AlbumArtistColumn, AlbumArtworkColumn, AlbumCompilationColumn };

}

AlbumsProxyModel::AlbumsProxyModel(QObject* parent)
    : BaseProxyModel(parent)
{
}

QVariantList AlbumsProxyModel::defaultColumnSizes() const
{
    return {-1, 300, 300, -1, -1};
}

void AlbumsProxyModel::sourceChanged()
{
    m_trackCounts.clear();
    // Clearing the flag forces a new query even if the search term stays the same, so
    // m_matchedTerm may keep its old value.
    m_titleMatchesKnown = false;
    m_titleMatches.clear();
    BaseProxyModel::sourceChanged();
}

QVariant AlbumsProxyModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !sourceModel())
        return BaseProxyModel::data(index, role);
    switch (role) {
    case ItemRoles::GroupRole:
        return cell(index, AlbumIdColumn);
    case ItemRoles::ArtistNameRole:
    case ItemRoles::SecondLineRole:
        return cell(index, AlbumArtistColumn);
    case ItemRoles::ArtworkIdRole:
        return cell(index, AlbumArtworkColumn);
    case ItemRoles::FirstLineRole:
        return cell(index, AlbumTitleColumn);
    // The first request for an album queries the replica and later ones read the hash. A count of
    // 0 is kept too, including the 0 given when there is no replica.
    case ItemRoles::TrackCountRole: {
        const int album = cell(index, AlbumIdColumn).toInt();
        auto found = m_trackCounts.constFind(album);
        if (found != m_trackCounts.constEnd())
            return found.value();
        const int count = ClientDb::instance() ? ClientDb::instance()->numTracksForAlbum(album) : 0;
        m_trackCounts.insert(album, count);
        return count;
    }
    default:
        return BaseProxyModel::data(index, role);
    }
}

QVariant AlbumsProxyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == ItemRoles::HeaderLastColumnRole)
        return section == AlbumArtistColumn;
    if (role == Qt::DisplayRole) {
        switch (section) {
        case AlbumIdColumn:
            return QVariant();
        case AlbumTitleColumn:
            return tr("Title");
        case AlbumArtistColumn:
            return tr("Artist");
        case AlbumCompilationColumn:
            return tr("Compilation");
        default:
            return sourceHeader(section, orientation, role);
        }
    }
    return BaseProxyModel::headerData(section, orientation, role);
}

Qt::ItemFlags AlbumsProxyModel::flags(const QModelIndex& index) const
{
    return draggableFlags(index);
}

QStringList AlbumsProxyModel::mimeTypes() const
{
    return {QString::fromLatin1(OV_MIME_TRACKLIST)};
}

QMimeData* AlbumsProxyModel::mimeData(const QModelIndexList& indexes) const
{
    ClientDb* db = ClientDb::instance();
    // Expands one dragged album into its track ids as decimal text, so tracks 7 and 9 become "7"
    // and "9". Without a replica an album adds no tracks.
    return trackListMimeData(indexes, [db](const QVariant& album) {
        QStringList tracks;
        for (int track : db ? db->getTracksForAlbum(album.toInt()) : QList<int>())
            tracks.append(QString::number(track));
        return tracks;
    });
}

bool AlbumsProxyModel::trackTitleMatches(int album) const
{
    // One question per search term, not one per album.
    if (!m_titleMatchesKnown || m_matchedTerm != searchTerm()) {
        ClientDb* db = ClientDb::instance();
        m_titleMatches = db ? db->albumsWithTrackTitlesMatching(searchTerm()) : QSet<int>();
        m_matchedTerm = searchTerm();
        m_titleMatchesKnown = true;
    }
    return m_titleMatches.contains(album);
}

bool AlbumsProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    if (searchTerm().isEmpty())
        return true;
    // The row's own text is tested first, so the replica is asked about track titles only when
    // neither title nor artist holds the term.
    if (sourceContainsTerm(sourceRow, AlbumTitleColumn) || sourceContainsTerm(sourceRow, AlbumArtistColumn))
        return true;
    return trackTitleMatches(sourceModel()->index(sourceRow, AlbumIdColumn).data().toInt());
}

bool AlbumsProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    if (left.column() != AlbumArtistColumn)
        return standardLessThan(left, right);
    const ColumnSortKeys& keys = sortKeys(AlbumArtistColumn);
    // Albums of one artist are ordered by title: "Blue" comes before "Red" whatever their source
    // rows are.
    if (keys.sameKey(left.row(), right.row()))
        return standardLessThan(left.sibling(left.row(), AlbumTitleColumn),
                                right.sibling(right.row(), AlbumTitleColumn));
    // The left side is tested first, so two rows without an artist are never each less than the
    // other. If only the right one is empty, the left comes first, which puts empty artists at the
    // end in ascending order.
    if (keys.isEmpty(left.row()))
        return false;
    if (keys.isEmpty(right.row()))
        return true;
    return keys.compare(left.row(), right.row()) < 0;
}
