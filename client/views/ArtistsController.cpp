/*
 * Shows the artists of one role as a grid and plays or opens the one chosen. The role given at
 * construction runs through everything: it selects the rows, the tracks an artist stands for, and
 * the page opened on a double click. To play an artist, the controller first looks up the track
 * ids itself and then hands the room that list.
 */
#include "ArtistsController.h"

#include "ArtistTracksController.h"
#include "ArtistsProxyModel.h"
#include "ClientDb.h"
#include "GreedyQueryModel.h"
#include "ItemRoles.h"
#include "Room.h"

namespace {

constexpr int ARTISTS_CONTROLLER_SORT_COLUMN = 1;

}

ArtistsController::ArtistsController(DCController* controller, ArtistRole role)
    : DCViewController(controller)
    , m_role(role)
    , m_proxy(new ArtistsProxyModel(role, this))
{
    // Set once, before there is a source. rebuildModel() swaps models without sorting again and
    // relies on the proxy to keep this order.
    m_proxy->sort(ARTISTS_CONTROLLER_SORT_COLUMN, Qt::AscendingOrder);
    rebuildModel();
    connect(controller, &DCController::sourceMaskChanged, this, &ArtistsController::rebuildModel);
}

// The old model goes once the proxy has the new one: the views may still
// be painting from it.
void ArtistsController::rebuildModel()
{
    ClientDb* db = ClientDb::instance();
    if (!db)
        return;
    GreedyQueryModel* fresh = db->createArtistsModel(m_role);
    // Returning here leaves the previous model in place, so the grid keeps its rows when no new
    // model can be made.
    if (!fresh)
        return;
    QAbstractItemModel* old = m_proxy->sourceModel();
    // There is no old model on the constructor's call. Otherwise deleteLater() only schedules the
    // deletion for the event loop, so the swap below is finished before the old model goes.
    if (old)
        old->deleteLater();
    fresh->setParent(this);
    m_proxy->setSourceModel(fresh);
}

QAbstractItemModel* ArtistsController::model() const
{
    return m_proxy;
}

int ArtistsController::enabledViews() const
{
    return 8;
}

int ArtistsController::defaultView() const
{
    return DCController::GridMode;
}

// The artist's tracks replace the grid, unfiltered: the search text is
// cleared first.
void ArtistsController::onDoubleClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    DCController* shell = controller();
    // The id is read before the search is cleared, because clearing it can refilter the grid and
    // leave the index pointing at another row or none.
    auto* tracks = new ArtistTracksController(shell, index.data(ItemRoles::IdRole).toInt(), m_role);
    shell->search(QString());
    // Replacing the page deletes this controller.
    shell->setController(tracks);
}

// Gives an empty list without a replica; the callers pass that on to the room unchecked.
QVariantList ArtistsController::tracksOf(int artist) const
{
    const ClientDb* db = ClientDb::instance();
    return db ? db->tracksForArtist(artist, m_role) : QVariantList();
}

void ArtistsController::queueArtistOf(const QModelIndex& index, int position)
{
    if (index.isValid())
        controller()->room()->addTrackListToQueue(tracksOf(index.data(ItemRoles::IdRole).toInt()), position);
}

void ArtistsController::onPlay(const QModelIndex& index)
{
    // Plain play hands over the list without a position, while the other play slots add it to the
    // queue at one.
    if (index.isValid())
        controller()->room()->playTrackList(tracksOf(index.data(ItemRoles::IdRole).toInt()));
}

void ArtistsController::onPlayNow(const QModelIndex& index)
{
    queueArtistOf(index, PlayPosition::PLAY_NOW);
}

void ArtistsController::onPlayNext(const QModelIndex& index)
{
    queueArtistOf(index, PlayPosition::PLAY_NEXT);
}

void ArtistsController::onPlayLater(const QModelIndex& index)
{
    queueArtistOf(index, PlayPosition::PLAY_LATER);
}

void ArtistsController::onPlaySelection(const QVariantList& ids, int position)
{
    // Of the ids 4 and 8 only artist 4 is expanded into tracks; an empty selection does nothing.
    if (!ids.isEmpty())
        controller()->room()->addTrackListToQueue(tracksOf(ids.first().toInt()), position);
}

void ArtistsController::onSearch(const QString& text)
{
    m_proxy->setSearchTerm(text);
}

bool ArtistsController::canQueue(const QModelIndex&) const
{
    return true;
}
