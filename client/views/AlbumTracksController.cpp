/*
 * Shows one album's tracks as a page and turns the view's play, queue and search requests into
 * calls on the base class helpers. The constructor puts a track model made for the album behind a
 * sorting and filtering proxy. model() hands out that proxy, so a search narrows the very rows the
 * view shows, and the indexes the slots receive are expected to come from it.
 */
#include "AlbumTracksController.h"

#include "ClientDb.h"
#include "GreedyQueryModel.h"
#include "TracksProxyModel.h"

namespace {

// The track's position on its album.
constexpr int ALBUM_TRACKS_CONTROLLER_SORT_COLUMN = 6;

}

AlbumTracksController::AlbumTracksController(DCController* controller, int albumId)
    : TracksListProxyController(controller)
    , m_albumId(albumId)
    , m_proxy(new TracksProxyModel(room(), this, false))
{
    // Without a replica, or when it makes no model, the proxy gets no source here, and the page
    // still opens.
    if (ClientDb* db = ClientDb::instance()) {
        GreedyQueryModel* tracks = db->createAlbumTracksModel(albumId);
        if (tracks) {
            // The model was made for this page, so the page becomes its parent and deletes it
            // along with itself.
            tracks->setParent(this);
            m_proxy->setSourceModel(tracks);
        }
    }
    m_proxy->sort(ALBUM_TRACKS_CONTROLLER_SORT_COLUMN, Qt::AscendingOrder);
}

QAbstractItemModel* AlbumTracksController::model() const
{
    return m_proxy;
}

int AlbumTracksController::enabledViews() const
{
    return 4;
}

int AlbumTracksController::defaultView() const
{
    return DCController::ImageListMode;
}

DCViewController* AlbumTracksController::controllerForView(DCController::ViewMode)
{
    return this;
}

void AlbumTracksController::onPlayAll(const QModelIndex& index, int position)
{
    playAlbumOf(index, position);
}

void AlbumTracksController::onPlay(const QModelIndex& index)
{
    playTrackOf(index);
}

void AlbumTracksController::onPlayNow(const QModelIndex& index)
{
    queueTrackOf(index, PlayPosition::PLAY_NOW);
}

void AlbumTracksController::onPlayNext(const QModelIndex& index)
{
    queueTrackOf(index, PlayPosition::PLAY_NEXT);
}

void AlbumTracksController::onPlayLater(const QModelIndex& index)
{
    queueTrackOf(index, PlayPosition::PLAY_LATER);
}

void AlbumTracksController::onPlaySelection(const QVariantList& ids, int position)
{
    queueTracks(ids, position);
}

void AlbumTracksController::onSearch(const QString& text)
{
    m_proxy->setSearchTerm(text);
}

bool AlbumTracksController::canQueue(const QModelIndex&) const
{
    return true;
}
