/*
 * Presents a tracks model with formatted durations, a now-playing mark and small artwork icons.
 * Views pull everything through data(); the title's decoration asks the image cache for artwork
 * and, when it is not there yet, shows a placeholder and notes the source row. iconLoaded later
 * has those rows repainted. Room signals update the current track id, and markRowsOf announces the
 * rows it affects. Sorting works on source indexes, while cell() is given proxy indexes.
 */
#include "TracksProxyModel.h"

#include "ClientDb.h"
#include "ClientImageCache.h"
#include "ClientResources.h"
#include "ItemRoles.h"
#include "Room.h"
#include "TrackListMime.h"

#include <QDebug>
#include <QPainter>

namespace {

// The values are column numbers of the source model, so their order must match it;
// defaultColumnSizes lists its widths in the same order.
enum TrackColumn {
    TrackIdColumn,
    TrackTitleColumn,
    TrackDurationColumn,
    TrackAlbumColumn,
    TrackArtistColumn,
    TrackArtworkColumn,
    TrackPositionColumn,
    TrackAlbumIdColumn
};

// Artwork is drawn unscaled from the top left, so a 29 x 29 picture loses its last row and column
// on the 28 x 28 icon.
const QSize ICON_FETCH_SIZE(29, 29);
const QSize ICON_SIZE(28, 28);
const QPoint SPEAKER_OFFSET(5, 8);
const char* const PLACEHOLDER = ":/icons/default-artwork-wpn";
// Icons made before the cache drops them; they are small.
constexpr int MAX_ICONS = 512;

QPixmap iconCanvas()
{
    QPixmap canvas(ICON_SIZE);
    // A new QPixmap has undefined content, so it is cleared before anything is drawn on it.
    canvas.fill(Qt::transparent);
    return canvas;
}

// The artwork drawn at the top left of a transparent 28 x 28 image.
QPixmap iconWith(const QPixmap& artwork)
{
    QPixmap icon = iconCanvas();
    QPainter painter(&icon);
    painter.drawPixmap(0, 0, artwork);
    return icon;
}

}

TracksProxyModel::TracksProxyModel(Room* room, QObject* parent, bool showArtwork)
    : BaseProxyModel(parent)
    , m_room(room)
    , m_showArtwork(showArtwork)
{
    initClientResources();
    if (!room)
        return;
    connect(room, &Room::trackChanged, this, &TracksProxyModel::onCurrentTrackChanged);
    connect(room, &Room::playing, this, &TracksProxyModel::onPlayingChanged);
    connect(room, &Room::paused, this, &TracksProxyModel::onPlayingChanged);
    // The signals only report later changes, so the track that is already current is read here.
    const TrackId current = room->currentTrack();
    if (current.isInternal())
        m_currentTrack = current.toInternal();
}

QVariantList TracksProxyModel::defaultColumnSizes() const
{
    return {-1, 300, 100, 200, 200, -1, 64, -1};
}

void TracksProxyModel::sourceChanged()
{
    // Album covers and waiting row numbers belong to the old source. The pending ids themselves
    // stay, so iconLoaded can still count them off and disconnect after the last.
    m_albumImages.clear();
    for (QSet<int>& rows : m_pendingIcons)
        rows.clear();
    BaseProxyModel::sourceChanged();
}

QString TracksProxyModel::durationText(qint64 milliseconds)
{
    // Fractions of a second are dropped: 185900 ms is 185 s, shown as "3:05", and 3725000 ms is
    // 3725 s, shown as "1:02:05".
    const qint64 seconds = milliseconds / 1000;
    const QLatin1Char zero('0');
    if (seconds < 3600)
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, zero);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, zero)
        .arg(seconds % 60, 2, 10, zero);
}

QVariantList TracksProxyModel::tracks() const
{
    QVariantList ids;
    if (!sourceModel())
        return ids;
    const int rows = rowCount();
    ids.reserve(rows);
    for (int row = 0; row < rows; ++row)
        ids.append(cell(index(row, TrackIdColumn), TrackIdColumn));
    return ids;
}

void TracksProxyModel::moveTracksAfter(QStringList, int)
{
    qWarning() << "TracksProxyModel::moveTracksAfter: ***should not get here***";
}

QVariant TracksProxyModel::artworkId(const QModelIndex& index) const
{
    // A track without artwork of its own (NULL or '') shows its album's.
    const QVariant own = cell(index, TrackArtworkColumn);
    if (!own.isNull() && !own.toString().isEmpty())
        return own;
    const int album = cell(index, TrackAlbumIdColumn).toInt();
    // A missing album id reads as 0 and has no cover to look up.
    if (album <= 0)
        return QVariant();
    auto found = m_albumImages.constFind(album);
    if (found == m_albumImages.constEnd()) {
        const QString image
            = ClientDb::instance() ? ClientDb::instance()->getImageIdForAlbum(album) : QString();
        // An empty answer is stored too, so an album without a cover is looked up once, not at
        // every paint.
        found = m_albumImages.insert(album, image);
    }
    if (found.value().isEmpty())
        return QVariant();
    return found.value();
}

QPixmap TracksProxyModel::speaker() const
{
    const bool playing = m_room && m_room->isPlaying();
    return QPixmap(playing ? QStringLiteral(":/volumeslider/loudspeaker-three")
                           : QStringLiteral(":/volumeslider/loudspeaker-low"));
}

QVariant TracksProxyModel::decoration(const QModelIndex& index) const
{
    const bool current = cell(index, TrackIdColumn).toInt() == m_currentTrack;
    // Without artwork only the current row differs from the base class, and the image cache is not
    // touched.
    if (!m_showArtwork)
        return current ? QVariant(speaker()) : BaseProxyModel::data(index, Qt::DecorationRole);

    ClientImageCache* cache = ClientImageCache::instance();
    const QString id = artworkId(index).toString();
    QPixmap artwork = cache->recieveImage(id, ICON_FETCH_SIZE);
    if (artwork.isNull()) {
        // A row without any artwork (an empty id) has nothing coming.
        if (!id.isEmpty()) {
            // A set keeps repeated paints of one row from piling up, and several rows can wait for
            // the same picture.
            m_pendingIcons[id].insert(mapToSource(index).row());
            connect(cache, &ClientImageCache::imageLoaded, this, &TracksProxyModel::iconLoaded,
                    Qt::UniqueConnection);
        }
        if (m_placeholderIcon.isNull())
            m_placeholderIcon = iconWith(
                cache->recieveImage(QString::fromLatin1(PLACEHOLDER), ICON_SIZE));
        // The current row goes on without artwork, because its icon is just the speaker. Its
        // artwork was still requested above, ready for when another track becomes current.
        if (!current)
            return m_placeholderIcon;
    }
    if (current) {
        QPixmap icon = iconCanvas();
        QPainter painter(&icon);
        painter.drawPixmap(SPEAKER_OFFSET, speaker());
        return icon;
    }
    // Rows whose artwork is the same pixmap share one cache key and so one finished icon.
    auto found = m_icons.constFind(artwork.cacheKey());
    if (found != m_icons.constEnd())
        return found.value();
    const QPixmap icon = iconWith(artwork);
    // The cache is emptied as a whole: with 512 icons held, the next new one clears them and
    // becomes the only entry. Dropped icons are made again when painted.
    if (m_icons.size() >= MAX_ICONS)
        m_icons.clear();
    m_icons.insert(artwork.cacheKey(), icon);
    return icon;
}

QVariant TracksProxyModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !sourceModel())
        return BaseProxyModel::data(index, role);
    switch (role) {
    case Qt::DisplayRole:
        // Only the displayed text is formatted; the source cell keeps its milliseconds.
        if (index.column() == TrackDurationColumn)
            return durationText(cell(index, TrackDurationColumn).toLongLong());
        break;
    case Qt::DecorationRole:
        if (index.column() == TrackTitleColumn)
            return decoration(index);
        break;
    case ItemRoles::GroupRole:
        return cell(index, TrackAlbumIdColumn);
    case ItemRoles::ArtistNameRole:
    case ItemRoles::SecondLineRole:
        return cell(index, TrackArtistColumn);
    case ItemRoles::ArtworkIdRole:
        return artworkId(index);
    case ItemRoles::TrackIdsRole:
        // The answer covers the whole shown list whichever row is asked, and is built anew on each
        // call.
        return tracks();
    case ItemRoles::FirstLineRole:
        return cell(index, TrackTitleColumn);
    case ItemRoles::NowPlayingRole:
        return cell(index, TrackIdColumn).toInt() == m_currentTrack;
    case ItemRoles::FourthColumnRole:
        return cell(index, TrackAlbumColumn);
    default:
        break;
    }
    return BaseProxyModel::data(index, role);
}

QVariant TracksProxyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == ItemRoles::HeaderLastColumnRole)
        return section == TrackAlbumIdColumn;
    if (role == Qt::DisplayRole) {
        switch (section) {
        case TrackIdColumn:
            return QVariant();
        case TrackTitleColumn:
            return tr("Title");
        case TrackDurationColumn:
            return tr("Duration");
        case TrackAlbumColumn:
            return tr("Album");
        case TrackArtistColumn:
            return tr("Artist");
        case TrackPositionColumn:
            return tr("Position");
        default:
            // The artwork and album id columns have no title of their own here and take the
            // source's.
            return sourceHeader(section, orientation, role);
        }
    }
    return BaseProxyModel::headerData(section, orientation, role);
}

Qt::ItemFlags TracksProxyModel::flags(const QModelIndex& index) const
{
    return draggableFlags(index);
}

QStringList TracksProxyModel::mimeTypes() const
{
    return {QString::fromLatin1(OV_MIME_TRACKLIST)};
}

QMimeData* TracksProxyModel::mimeData(const QModelIndexList& indexes) const
{
    return trackListMimeData(indexes,
                             [](const QVariant& track) { return QStringList(track.toString()); });
}

bool TracksProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    if (searchTerm().isEmpty())
        return true;
    // The whole term must occur within one of the three columns; it is not matched across them.
    return sourceContainsTerm(sourceRow, TrackTitleColumn) || sourceContainsTerm(sourceRow, TrackAlbumColumn)
        || sourceContainsTerm(sourceRow, TrackArtistColumn);
}

bool TracksProxyModel::albumLessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // The sort passes source indexes, so neighbouring cells are read from the source directly
    // instead of through cell().
    const auto sibling = [](const QModelIndex& index, int column) {
        return index.sibling(index.row(), column);
    };
    const QString leftAlbum = sibling(left, TrackAlbumColumn).data().toString();
    const QString rightAlbum = sibling(right, TrackAlbumColumn).data().toString();
    if (leftAlbum == rightAlbum) {
        // Tracks without an album form no group to keep in track order, so their titles decide.
        if (leftAlbum.isEmpty())
            return standardLessThan(sibling(left, TrackTitleColumn), sibling(right, TrackTitleColumn));
        // Two albums of one title stay apart, each in track order.
        if (sibling(left, TrackAlbumIdColumn).data() == sibling(right, TrackAlbumIdColumn).data())
            return standardLessThan(sibling(left, TrackPositionColumn),
                                    sibling(right, TrackPositionColumn));
        return standardLessThan(sibling(left, TrackAlbumIdColumn), sibling(right, TrackAlbumIdColumn));
    }
    // Ascending order puts tracks without an album last; descending order turns the comparison
    // round and puts them first.
    if (leftAlbum.isEmpty())
        return false;
    if (rightAlbum.isEmpty())
        return true;
    return standardLessThan(sibling(left, TrackAlbumColumn), sibling(right, TrackAlbumColumn));
}

bool TracksProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    switch (left.column()) {
    case TrackArtistColumn: {
        const ColumnSortKeys& keys = sortKeys(TrackArtistColumn);
        // One artist's tracks are ordered by album, then position. The keys are looked up by
        // source row, which is what left and right carry.
        if (keys.sameKey(left.row(), right.row()))
            return albumLessThan(left, right);
        if (keys.isEmpty(left.row()))
            return false;
        if (keys.isEmpty(right.row()))
            return true;
        return keys.compare(left.row(), right.row()) < 0;
    }
    case TrackAlbumColumn:
        return albumLessThan(left, right);
    default:
        return standardLessThan(left, right);
    }
}

void TracksProxyModel::markRowsOf(int track)
{
    // A negative id stands for no current library track, so there is no row to mark.
    if (track < 0 || !sourceModel())
        return;
    const int rows = rowCount();
    const int lastColumn = columnCount() - 1;
    // The scan goes on after a match, because a list built on this model may hold the same track
    // more than once.
    for (int row = 0; row < rows; ++row) {
        const QModelIndex first = index(row, TrackIdColumn);
        if (cell(first, TrackIdColumn).toInt() == track)
            emit dataChanged(first, index(row, lastColumn));
    }
}

void TracksProxyModel::onPlayingChanged()
{
    // The track is the same, but its speaker picture depends on whether the room is playing.
    markRowsOf(m_currentTrack);
}

void TracksProxyModel::onCurrentTrackChanged()
{
    if (!m_room)
        return;
    const TrackId current = m_room->currentTrack();
    const int track = current.isInternal() ? current.toInternal() : -1;
    if (track == m_currentTrack)
        return;
    const int previous = m_currentTrack;
    // The new id must be stored before rows are announced, since views answer by reading data()
    // again. Going from track 7 to 9, rows of 7 must already compare unequal to lose their mark.
    m_currentTrack = track;
    markRowsOf(previous);
    markRowsOf(m_currentTrack);
}

void TracksProxyModel::iconLoaded(QString path)
{
    auto found = m_pendingIcons.find(path);
    if (found == m_pendingIcons.end())
        return;
    // The rows are copied and the entry erased before any signal goes out: a repaint may call
    // decoration(), which inserts into the same hash and would invalidate the iterator.
    const QSet<int> waiting = found.value();
    m_pendingIcons.erase(found);
    if (m_pendingIcons.isEmpty())
        disconnect(ClientImageCache::instance(), &ClientImageCache::imageLoaded, this,
                   &TracksProxyModel::iconLoaded);
    if (!sourceModel())
        return;
    for (int sourceRow : waiting) {
        const QModelIndex row = mapFromSource(sourceModel()->index(sourceRow, TrackTitleColumn));
        // A row that the filter now hides maps to an invalid index and needs no repaint.
        if (row.isValid())
            emit dataChanged(row, row, {Qt::DecorationRole});
    }
}
