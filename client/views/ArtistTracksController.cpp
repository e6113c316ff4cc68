/*
 * Shows the tracks of one artist in one role and passes the view's play, queue and search requests
 * to the base class helpers. The id and role given to the constructor choose the rows once; after
 * that a search only narrows them through the proxy that model() returns.
 */
#include "ArtistTracksController.h"

#include "ClientDb.h"
#include "GreedyQueryModel.h"
#include "TracksProxyModel.h"

ArtistTracksController::ArtistTracksController(DCController* controller, int artistId, ArtistRole role)
    : TracksListProxyController(controller)
    , m_artistId(artistId)
    , m_role(role)
    , m_proxy(new TracksProxyModel(room(), this, false))
{
    if (ClientDb* db = ClientDb::instance()) {
        GreedyQueryModel* tracks = db->createArtistTracksModel(artistId, role);
        if (tracks) {
            // The page owns this model, which is therefore deleted with it.
            tracks->setParent(this);
            // No sort is set here, unlike on the album page, so the source's row order is kept.
            m_proxy->setSourceModel(tracks);
        }
    }
}

QAbstractItemModel* ArtistTracksController::model() const
{
    return m_proxy;
}

int ArtistTracksController::enabledViews() const
{
    return 4;
}

int ArtistTracksController::defaultView() const
{
    return DCController::ImageListMode;
}

void ArtistTracksController::onPlayAll(const QModelIndex& index, int position)
{
    // This goes by the row's album, not the artist, so tracks of the album that are missing from
    // this list play too.
    playAlbumOf(index, position);
}

void ArtistTracksController::onPlay(const QModelIndex& index)
{
    playTrackOf(index);
}

void ArtistTracksController::onPlayNow(const QModelIndex& index)
{
    queueTrackOf(index, PlayPosition::PLAY_NOW);
}

void ArtistTracksController::onPlayNext(const QModelIndex& index)
{
    queueTrackOf(index, PlayPosition::PLAY_NEXT);
}

void ArtistTracksController::onPlayLater(const QModelIndex& index)
{
    queueTrackOf(index, PlayPosition::PLAY_LATER);
}

void ArtistTracksController::onPlaySelection(const QVariantList& ids, int position)
{
    queueTracks(ids, position);
}

void ArtistTracksController::onSearch(const QString& text)
{
    m_proxy->setSearchTerm(text);
}

bool ArtistTracksController::canQueue(const QModelIndex&) const
{
    return true;
}
