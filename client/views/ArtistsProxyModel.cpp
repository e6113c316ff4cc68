/*
 * Presents rows of artists, conductors or composers to the views: it maps item roles to source
 * columns, filters by name, sorts, and turns dragged artists into track ids. The role fixed at
 * construction picks the default name header and is passed along when tracks are counted or
 * collected. Images and track counts are looked up in the replica on first request and kept until
 * the source changes.
 */
#include "ArtistsProxyModel.h"

#include "ClientDb.h"
#include "ItemRoles.h"
#include "TrackListMime.h"


namespace {

// Used directly as source column numbers, so the order must match the columns of the artists
// model.
enum ArtistColumn { ArtistIdColumn, ArtistNameColumn, ArtistAlbumsColumn, ArtistTracksColumn };

}

ArtistsProxyModel::ArtistsProxyModel(ArtistRole role, QObject* parent)
    : BaseProxyModel(parent)
    , m_role(role)
{
    switch (role) {
    case Conductor:
        m_headerTitle = tr("Conductor");
        break;
    case Composer:
        m_headerTitle = tr("Composer");
        break;
    default:
        m_headerTitle = tr("Artist");
        break;
    }
}

void ArtistsProxyModel::setArtistHeaderTitle(QString title)
{
    // Replaces the title the constructor chose from the role; headerData() returns it the next
    // time it is asked.
    m_headerTitle = title;
}

QVariantList ArtistsProxyModel::defaultColumnSizes() const
{
    return {-1, 300, 100, 100};
}

void ArtistsProxyModel::sourceChanged()
{
    // Both caches are emptied before the base class handles the change, so nothing it sets off can
    // read answers kept from the old source.
    m_images.clear();
    m_trackCounts.clear();
    BaseProxyModel::sourceChanged();
}

QVariant ArtistsProxyModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !sourceModel())
        return BaseProxyModel::data(index, role);
    switch (role) {
    case ItemRoles::IdRole:
        return cell(index, ArtistIdColumn);
    case ItemRoles::FirstLineRole:
        return cell(index, ArtistNameColumn);
    case ItemRoles::SecondLineRole:
        // This number comes from the row's own tracks column, not from the query behind
        // TrackCountRole: a cell holding 12 gives "tracks: 12".
        return tr("tracks: %1").arg(cell(index, ArtistTracksColumn).toInt());
    case ItemRoles::ArtworkIdRole: {
        const int artist = cell(index, ArtistIdColumn).toInt();
        auto found = m_images.constFind(artist);
        if (found != m_images.constEnd())
            return found.value();
        const QString image = ClientDb::instance() ? ClientDb::instance()->imageForArtist(artist)
                                                   : QString();
        // An empty answer is stored as well, so an artist without an image is looked up once and
        // not at every request.
        m_images.insert(artist, image);
        return image;
    }
    case ItemRoles::TrackCountRole: {
        const int artist = cell(index, ArtistIdColumn).toInt();
        auto found = m_trackCounts.constFind(artist);
        if (found != m_trackCounts.constEnd())
            return found.value();
        const int count
            = ClientDb::instance() ? ClientDb::instance()->numTracksForArtist(m_role, artist) : 0;
        // The artist id is enough as a key because m_role never changes during the proxy's life.
        m_trackCounts.insert(artist, count);
        return count;
    }
    default:
        return BaseProxyModel::data(index, role);
    }
}

QVariant ArtistsProxyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::DisplayRole) {
        switch (section) {
        case ArtistNameColumn:
            return m_headerTitle;
        case ArtistAlbumsColumn:
            return tr("Albums");
        case ArtistTracksColumn:
            return tr("Tracks");
        default:
            return QVariant();
        }
    }
    return BaseProxyModel::headerData(section, orientation, role);
}

Qt::ItemFlags ArtistsProxyModel::flags(const QModelIndex& index) const
{
    return draggableFlags(index);
}

QStringList ArtistsProxyModel::mimeTypes() const
{
    return {QString::fromLatin1(OV_MIME_TRACKLIST)};
}

QMimeData* ArtistsProxyModel::mimeData(const QModelIndexList& indexes) const
{
    ClientDb* db = ClientDb::instance();
    // Expands one dragged artist into the ids of the tracks held in this role, so dragging a
    // composer carries the composed tracks. Without a replica it adds none.
    return trackListMimeData(indexes, [this, db](const QVariant& artist) {
        QStringList tracks;
        for (const QVariant& track : db ? db->tracksForArtist(artist.toInt(), m_role) : QVariantList())
            tracks.append(QString::number(track.toInt()));
        return tracks;
    });
}

bool ArtistsProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    // Only the name is searched. An empty term has no shortcut here, so sourceContainsTerm()
    // decides what it matches.
    return sourceContainsTerm(sourceRow, ArtistNameColumn);
}

bool ArtistsProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // Each column sorts by its own keys with no second criterion. Equal keys compare as 0, so
    // neither row is less than the other, as sorting requires.
    return sortKeys(left.column()).compare(left.row(), right.row()) < 0;
}
