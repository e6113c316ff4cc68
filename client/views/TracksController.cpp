/*
 * Feeds the library's shared tracks model through a filtering, sorting proxy and turns actions on
 * its rows into room calls. Single-row actions go through the base class helpers with the row's
 * track id, while playing everything reads the ids back from the proxy, so a search narrows what
 * is played.
 */
#include "TracksController.h"

#include "ClientDb.h"
#include "GreedyQueryModel.h"
#include "TracksFooterWidget.h"
#include "TracksProxyModel.h"

namespace {

constexpr int TRACKS_CONTROLLER_SORT_COLUMN = 1;

}

TracksController::TracksController(DCController* controller)
    : TracksListProxyController(controller)
    , m_proxy(new TracksProxyModel(room(), this, true))
{
    // Without a database the proxy keeps no source, and tracks() then returns an empty list.
    if (ClientDb* db = ClientDb::instance())
        m_proxy->setSourceModel(db->tracksModel());
    m_proxy->sort(TRACKS_CONTROLLER_SORT_COLUMN, Qt::AscendingOrder);
    m_footer = new TracksFooterWidget(controller, nullptr);
}

// A footer never shown is still ours.
TracksController::~TracksController()
{
    // With a parent, the footer is deleted by that parent; the QPointer is null if that has
    // already happened.
    if (m_footer && !m_footer->parent())
        delete m_footer.data();
}

QAbstractItemModel* TracksController::model() const
{
    return m_proxy;
}

int TracksController::enabledViews() const
{
    return 4;
}

int TracksController::defaultView() const
{
    return DCController::ListMode;
}

QWidget* TracksController::createFooterWidget() const
{
    if (!m_footer)
        return nullptr;
    // Asking for the footer again must not add a second connection, or one click would play the
    // list twice.
    connect(m_footer.data(), &TracksFooterWidget::playAll, controller(), &DCController::onComboCoverPlay,
            Qt::UniqueConnection);
    return m_footer;
}

void TracksController::onPlayAll(const QModelIndex&, int position)
{
    queueTracks(m_proxy->tracks(), position);
}

void TracksController::onPlay(const QModelIndex& index)
{
    playTrackOf(index);
}

void TracksController::onPlayNow(const QModelIndex& index)
{
    queueTrackOf(index, PlayPosition::PLAY_NOW);
}

void TracksController::onPlayNext(const QModelIndex& index)
{
    queueTrackOf(index, PlayPosition::PLAY_NEXT);
}

void TracksController::onPlayLater(const QModelIndex& index)
{
    queueTrackOf(index, PlayPosition::PLAY_LATER);
}

void TracksController::onPlaySelection(const QVariantList& ids, int position)
{
    queueTracks(ids, position);
}

void TracksController::onSearch(const QString& text)
{
    m_proxy->setSearchTerm(text);
}

bool TracksController::canQueue(const QModelIndex&) const
{
    return true;
}
