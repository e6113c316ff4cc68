/*
 * Shows the library's albums as a grid and plays or opens the one chosen. Indexes from the view
 * are reduced to an album id through IdRole; the id then goes either to the room, with a queue
 * position, or to a new track page that takes this one's place. The room is given the album, not a
 * list of its tracks.
 */
#include "AlbumsController.h"

#include "AlbumTracksController.h"
#include "AlbumsProxyModel.h"
#include "ClientDb.h"
#include "GreedyQueryModel.h"
#include "ItemRoles.h"
#include "Room.h"

namespace {

constexpr int ALBUMS_CONTROLLER_SORT_COLUMN = 1;

}

AlbumsController::AlbumsController(DCController* controller)
    : DCViewController(controller)
    , m_proxy(new AlbumsProxyModel(this))
{
    // The albums model stays the replica's own: it is shared, so this page neither becomes its
    // parent nor deletes it.
    if (ClientDb* db = ClientDb::instance())
        m_proxy->setSourceModel(db->albumsModel());
    m_proxy->sort(ALBUMS_CONTROLLER_SORT_COLUMN, Qt::AscendingOrder);
}

QAbstractItemModel* AlbumsController::model() const
{
    return m_proxy;
}

int AlbumsController::enabledViews() const
{
    return 8;
}

int AlbumsController::defaultView() const
{
    return DCController::GridMode;
}

// The album's tracks replace the grid; the search text stays and filters
// them.
void AlbumsController::onDoubleClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // The id is read and the new page built before setController() runs, so nothing of this object
    // is used after its deletion.
    DCController* shell = controller();
    // Replacing the page deletes this controller.
    shell->setController(new AlbumTracksController(shell, index.data(ItemRoles::IdRole).toInt()));
}

// The one path of the four single-album play slots, which differ only in the position they pass.
// An invalid index does nothing.
void AlbumsController::playAlbumOf(const QModelIndex& index, int position)
{
    if (index.isValid())
        controller()->room()->playAlbumWhen(index.data(ItemRoles::IdRole).toInt(), position);
}

void AlbumsController::onPlay(const QModelIndex& index)
{
    playAlbumOf(index, PlayPosition::REPLACE_QUEUE);
}

void AlbumsController::onPlayNow(const QModelIndex& index)
{
    playAlbumOf(index, PlayPosition::PLAY_NOW);
}

void AlbumsController::onPlayNext(const QModelIndex& index)
{
    playAlbumOf(index, PlayPosition::PLAY_NEXT);
}

void AlbumsController::onPlayLater(const QModelIndex& index)
{
    playAlbumOf(index, PlayPosition::PLAY_LATER);
}

void AlbumsController::onPlaySelection(const QVariantList& ids, int position)
{
    // For ids 12 and 15 album 12 plays and 15 is ignored. The check is needed because first() must
    // not be called on an empty list.
    if (!ids.isEmpty())
        controller()->room()->playAlbumWhen(ids.first().toInt(), position);
}

void AlbumsController::onSearch(const QString& text)
{
    m_proxy->setSearchTerm(text);
}

bool AlbumsController::canQueue(const QModelIndex&) const
{
    return true;
}
