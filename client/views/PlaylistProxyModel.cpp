/*
 * Serves one playlist's entries from a query model that is replaced as a whole on each reported
 * change. Edits never touch the local rows: drops and moves become calls to the master, and their
 * result comes back through playlistChanged and loadPlaylist. Since a search may hide entries,
 * moves translate shown rows into playlist positions first.
 */
#include "PlaylistProxyModel.h"

#include "ClientDb.h"
#include "DCController.h"
#include "GreedyQueryModel.h"
#include "ItemRoles.h"
#include "Node.h"
#include "TrackListMime.h"

#include <QDebug>
#include <QMimeData>

namespace {

// The column of the playlist tracks model that holds the entry's position.
constexpr int PLAYLIST_POSITION_COLUMN = 8;

}

PlaylistProxyModel::PlaylistProxyModel(int playlistId, DCController* controller, QObject* parent)
    : TracksProxyModel(controller ? controller->room() : nullptr, parent, true)
    , m_playlistId(playlistId)
    , m_controller(controller)
{
    loadPlaylist();
    if (ClientDb* db = ClientDb::instance())
        connect(db, &ClientDb::playlistChanged, this, &PlaylistProxyModel::onPlaylistChanged);
}

void PlaylistProxyModel::loadPlaylist()
{
    ClientDb* db = ClientDb::instance();
    if (!db)
        return;
    QAbstractItemModel* old = sourceModel();
    GreedyQueryModel* fresh = db->createPlaylistTracksModel(m_playlistId);
    // On failure the old model stays in place, so the list keeps its rows.
    if (!fresh)
        return;
    // Ownership also marks the model as ours: the parent check below deletes no model that belongs
    // to someone else.
    fresh->setParent(this);
    setSourceModel(fresh);
    // The proxy no longer reads the model it replaced.
    if (old && old->parent() == this)
        delete old;
}

void PlaylistProxyModel::onPlaylistChanged(int id)
{
    if (id == m_playlistId)
        loadPlaylist();
}

QVariant PlaylistProxyModel::data(const QModelIndex& index, int role) const
{
    if (index.isValid() && sourceModel()) {
        if (role == ItemRoles::PlaylistIdRole)
            return m_playlistId;
        // Read from the source's column, so it stays right for filtered rows.
        if (role == ItemRoles::PlaylistPositionRole)
            return cell(index, PLAYLIST_POSITION_COLUMN);
    }
    return TracksProxyModel::data(index, role);
}

QMimeData* PlaylistProxyModel::mimeData(const QModelIndexList& indexes) const
{
    QMimeData* mime = TracksProxyModel::mimeData(indexes);
    const ClientDb* db = ClientDb::instance();
    const int user = m_controller ? m_controller->currentUser() : 0;
    // The rearrangement format is added only for a user who may change the playlist; other drags
    // carry just what the base class put in.
    if (db && db->canUserModifyPlaylist(user, m_playlistId))
        mime->setData(QString::fromLatin1(OV_MIME_REARRANGEPLAYLIST),
                      rearrangementPayload(indexes));
    return mime;
}

bool PlaylistProxyModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                         const QModelIndex&) const
{
    return data && data->hasFormat(QString::fromLatin1(OV_MIME_TRACKLIST));
}

bool PlaylistProxyModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                      const QModelIndex&)
{
    if (!data || !data->hasFormat(QString::fromLatin1(OV_MIME_TRACKLIST))) {
        qWarning() << "no OV_MIME_TRACKLIST in drop data";
        return false;
    }
    QList<int> tracks;
    for (const QByteArray& part : data->data(QString::fromLatin1(OV_MIME_TRACKLIST)).split(',')) {
        // Parts that are not numbers are skipped: "12,x,15" gives 12 and 15.
        bool ok = false;
        const int track = part.toInt(&ok, 10);
        if (ok)
            tracks << track;
    }
    if (tracks.isEmpty()) {
        qWarning() << "PlaylistProxyModel::dropMimeData: no valid tracks";
        return false;
    }
    const QSharedPointer<Node> master = m_controller ? m_controller->master() : QSharedPointer<Node>();
    if (!master) {
        qWarning() << "PlaylistProxyModel::dropMimeData: no library";
        return false;
    }
    // A row of -1 or past the end means append. With 5 rows, two tracks dropped at row 2 are sent
    // with positions 2 and 3, and at row -1 with 5 and 6, so they keep their order.
    int position = row >= 0 && row < rowCount() ? row : rowCount();
    for (int track : qAsConst(tracks))
        master->call(QStringLiteral("insertIntoPlaylist"), QVariantList {m_playlistId, position++, track});
    return true;
}

Qt::DropActions PlaylistProxyModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

// Deliberately empty: a sort request from a view must not disturb the playlist's order.
void PlaylistProxyModel::sort(int, Qt::SortOrder)
{
}

QVariantList PlaylistProxyModel::defaultColumnSizes() const
{
    // One entry more than the base class's list.
    return TracksProxyModel::defaultColumnSizes() << -1;
}

QString PlaylistProxyModel::positionOfRow(int row) const
{
    if (row < 0 || row >= rowCount())
        return QString();
    return index(row, 0).data(ItemRoles::PlaylistPositionRole).toString();
}

// If a search shows positions 2, 5 and 9 as rows 0, 1 and 2, dropping rows 0 and 2 on row 1 asks
// the master to move 2 and 9 after 5.
void PlaylistProxyModel::moveTracksAfter(QStringList rows, int row)
{
    const QSharedPointer<Node> master = m_controller ? m_controller->master() : QSharedPointer<Node>();
    if (!master) {
        qWarning() << "PlaylistProxyModel::moveTracksAfter: no library";
        return;
    }
    // The master moves entries by their positions in the playlist. The rows
    // are those shown, which differ from the positions while a search term
    // filters the list, so each row is sent as its entry's position.
    QVariantList positions;
    for (const QString& text : qAsConst(rows)) {
        bool ok = false;
        // Text that is no number converts to 0, a real row, so ok must be checked as well as the
        // position.
        const QString position = positionOfRow(text.toInt(&ok));
        if (ok && !position.isEmpty())
            positions << position;
        else
            qWarning() << "PlaylistProxyModel::moveTracksAfter: no row" << text;
    }
    // Below the last row means after the last entry shown; the master reads
    // -1 as "before the first entry".
    const QString after = positionOfRow(row >= 0 && row < rowCount() ? row : rowCount() - 1);
    // An empty list has no entry to move after, and positionOfRow(-1) is then empty; converted
    // anyway, it would read as position 0.
    if (positions.isEmpty() || after.isEmpty())
        return;
    master->call(QStringLiteral("moveTracksAfter"), QVariantList {m_playlistId, positions, after.toInt()});
}
