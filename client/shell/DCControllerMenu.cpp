// The library controller's context menu and queue pop-ups: the clicks of
// the library views become play, queue and edit requests of the current
// view controller and the room; with the small operations other parts of
// the shell call (adding tracks to a playlist, selecting an item's rows,
// playing the room's first input).

#include "DCController.h"

#include "ContextMenuSelection.h"
#include "DCViewController.h"
#include "ItemRoles.h"
#include "ListView.h"
#include "Node.h"
#include "PlaylistController.h"
#include "QueuePopUp.h"
#include "Room.h"
#include "ShellPieces.h"
#include "TracksListProxyController.h"

#include <QAction>
#include <QDebug>
#include <QItemSelectionModel>
#include <QMenu>
#include <QStringList>

namespace {

// The view controllers whose rows are single tracks: activating one asks
// how to queue it, a right click opens the menu for its group.
bool isTrackListId(const QString& id)
{
    static const QStringList trackLists {QStringLiteral("TracksController"),
                                         QStringLiteral("AlbumTracksController"),
                                         QStringLiteral("ArtistTracksController"),
                                         QStringLiteral("PlaylistController")};
    return trackLists.contains(id);
}

// The rows of the clicked row's album group (an album's or an artist's
// tracks), for a whole-group click.
QVector<QModelIndex> groupRows(const QModelIndex& clicked)
{
    QVector<QModelIndex> rows;
    const QAbstractItemModel* model = clicked.model();
    if (!model)
        return rows;
    const QString group = clicked.data(ItemRoles::GroupRole).toString();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data(ItemRoles::GroupRole).toString() == group)
            rows << index;
    }
    return rows;
}

}

void DCController::onViewContextMenu(QPoint pos, QModelIndex index)
{
    displayContextMenu(pos, index, false);
}

void DCController::onViewContextMenuListViewImage(QPoint pos, QModelIndex index)
{
    displayContextMenu(pos, index, true);
}

QItemSelectionModel* DCController::selectionModelOf(int mode) const
{
    switch (mode) {
    case ListMode:
        return m_listView->selectionModel();
    case ImageColumnMode:
        return m_imageColumnView->selectionModel();
    case ImageListMode:
        return m_imageListView->selectionModel();
    default:
        return nullptr;
    }
}

void DCController::fillContextMenu(bool canQueue, int queued, bool canDelete, bool canEditQueue)
{
    // The entries are made once and only taken out and put back: the menu
    // is refilled on every right click.
    if (!m_contextMenu) {
        m_contextMenu = new QMenu;
        const QString texts[] = {tr("Play Now"), tr("Play Next"), tr("Add to Queue"), tr("Replace Queue"),
                                 tr("Delete"), tr("Remove from Queue")};
        for (const QString& text : texts)
            m_menuEntries << new QAction(text, m_contextMenu);
    }
    for (QAction* entry : qAsConst(m_menuEntries))
        m_contextMenu->removeAction(entry);
    const bool shown[] = {canQueue, canQueue && queued > 0, canQueue && queued >= 2, canQueue && queued >= 2,
                          canDelete, canEditQueue};
    QAction** const pointers[] = {&m_playNowAction, &m_playNextAction, &m_addToQueueAction,
                                  &m_replaceQueueAction, &m_deleteAction, &m_removeFromQueueAction};
    for (int i = 0; i < m_menuEntries.size(); ++i) {
        *pointers[i] = shown[i] ? m_menuEntries.at(i) : nullptr;
        if (shown[i])
            m_contextMenu->addAction(m_menuEntries.at(i));
    }
}

void DCController::displayContextMenu(QPoint globalPos, const QModelIndex& index, bool wholeGroup)
{
    // The menu is modal and the controller may change while it is open (a
    // master or user change replaces the view controller and frees its
    // model): the choice acts only on what the menu was built for.
    const QPointer<DCViewController> controller = m_viewController;
    if (!controller)
        return;
    const QPointer<QAbstractItemModel> model = const_cast<QAbstractItemModel*>(index.model());
    const QPersistentModelIndex clicked(index);
    const bool canDelete = controller->canDeleteIndex(index);
    const bool canQueue = controller->canQueue(index);
    const bool canEditQueue = controller->canEditQueue(index);
    const int queued = m_room->queueCount();
    if (!canDelete && !canQueue && !canEditQueue)
        return;

    QItemSelectionModel* selectionModel = selectionModelOf(m_viewMode);
    // The grid has no selection model: it starts from the clicked cover,
    // which the rows below add.
    ContextMenuSelection selection(selectionModel);
    const int defaultView = controller->defaultView();
    if (wholeGroup && defaultView == ImageColumnMode) {
        // A playlist's cover: every row of the list.
        selection.addWholeList(model.data());
    } else if (wholeGroup && defaultView == ImageListMode) {
        selection.add(groupRows(index));
    } else {
        if (wholeGroup)
            selection.clear();
        if (index.isValid())
            selection.add({index.sibling(index.row(), 0)});
    }

    fillContextMenu(canQueue, queued, canDelete, canEditQueue);
    QAction* chosen = ShellPieces::instance()->runMenu(m_contextMenu, globalPos);
    if (!chosen || !controller || controller != m_viewController || !model
        || controller->model() != model || !clicked.isValid())
        return;
    if (wholeGroup && !qobject_cast<TracksListProxyController*>(controller.data()))
        return;

    const QList<QModelIndex> rows = selection.sorted();
    const int position = chosen == m_playNowAction         ? PlayPosition::PLAY_NOW
                         : chosen == m_playNextAction      ? PlayPosition::PLAY_NEXT
                         : chosen == m_addToQueueAction    ? PlayPosition::PLAY_LATER
                         : chosen == m_replaceQueueAction  ? PlayPosition::REPLACE_QUEUE
                                                           : -1;
    if (position >= 0) {
        const int queuedNow = m_room->queueCount();
        const int needed = position == PlayPosition::PLAY_NOW ? 0 : position == PlayPosition::PLAY_NEXT ? 1 : 2;
        if (!controller->canQueue(clicked) || queuedNow < needed)
            return;
        QVariantList ids;
        ids.reserve(rows.size());
        for (const QModelIndex& row : rows)
            ids << QVariant(row.sibling(row.row(), 0).data().toInt());
        controller->onPlaySelection(ids, position);
    } else if (chosen == m_deleteAction) {
        if (!controller->canDeleteIndex(clicked) || !controller->confirmDelete(rows))
            return;
        // Highest row first: the rows below keep their positions.
        const QList<QPersistentModelIndex> doomed(rows.crbegin(), rows.crend());
        for (const QPersistentModelIndex& row : doomed) {
            if (!controller || controller != m_viewController)
                return;
            if (row.isValid())
                controller->deleteIndex(row);
        }
    } else if (chosen == m_removeFromQueueAction) {
        if (!controller->canEditQueue(clicked))
            return;
        QList<int> positions;
        for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
            // A queue row knows its entry's place among the players' queue,
            // which holds entries the list does not show.
            const QVariant entry = row->data(ItemRoles::QueueIndexRole);
            positions << (entry.isValid() ? entry.toInt() : row->row());
        }
        for (int entry : positions)
            m_room->removeFromQueue(entry);
    }
}

// --- the pop-up triggers

void DCController::showQueuePopUp(const QModelIndex& index, bool playAll, const QString& title)
{
    // A double click on a cover's play icon reports the press twice: the
    // pop-up already up stays the only one.
    if (m_popUp && m_popUp->isVisible()) {
        m_popUp->raise();
        return;
    }
    m_popUpIndex = index;
    auto* popUp = new QueuePopUp(m_popUpIndex, this, playAll, nullptr);
    popUp->setTitle(title);
    popUp->setVisible(true);
    popUp->raise();
    m_popUp = popUp;
}

void DCController::onCoverPlay(QModelIndex index)
{
    if (!m_viewController)
        return;
    const QString id = m_viewController->viewStateId();
    if (id == QLatin1String("AlbumsController") || id == QLatin1String("ArtistsController"))
        showQueuePopUp(index, false, index.data(ItemRoles::FirstLineRole).toString());
    else
        m_viewController->onPlay(index);
}

void DCController::onComboCoverPlay(QModelIndex index)
{
    if (qobject_cast<TracksListProxyController*>(m_viewController))
        showQueuePopUp(index, true, index.data(ItemRoles::FourthColumnRole).toString());
}

void DCController::viewSingleTrackMenu(QModelIndex index)
{
    viewSingleTrackMenu(index, Qt::LeftButton, QPoint(0, 0));
}

void DCController::viewSingleTrackMenu(QModelIndex index, Qt::MouseButton button, QPoint pos)
{
    if (!m_viewController)
        return;
    if (!isTrackListId(m_viewController->viewStateId())) {
        m_viewController->onDoubleClicked(index);
        return;
    }
    if (button == Qt::RightButton)
        displayContextMenu(pos, index, true);
    else
        showQueuePopUp(index, false, index.data(ItemRoles::FirstLineRole).toString());
}

void DCController::onPlaylistCoverPlay(QModelIndex index, Qt::MouseButton button, QPoint pos)
{
    auto* playlist = qobject_cast<PlaylistController*>(m_viewController);
    if (!playlist)
        return;
    if (button == Qt::RightButton)
        displayContextMenu(pos, index, true);
    else
        showQueuePopUp(index, true, playlist->playlistName());
}

// --- operations for the rest of the shell

void DCController::addTracksToPlayList(int playlist, QStringList tracks)
{
    if (!m_master) {
        qDebug() << "DCController:addTracksToPlayList: not connected";
        return;
    }
    for (const QString& track : tracks)
        m_master->call(QStringLiteral("addTrackToPlaylist"), {track, playlist});
}

void DCController::playIPodInput()
{
    const QSharedPointer<Node> node = m_room->node();
    if (node)
        m_room->playInput(node, 1);
}

// Selecting with QItemSelectionModel::Current replaces the previous
// row's selection at each call, which would leave only the last of an
// item's rows selected: all its rows are selected, and the first becomes
// current.
void DCController::selectRowsOf(const std::function<bool(const QVariant&)>& matches)
{
    QAbstractItemModel* model = m_listView->model();
    QItemSelectionModel* selection = m_listView->selectionModel();
    if (!model || !selection)
        return;
    selection->clear();
    QModelIndex first;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (!matches(index.data(ItemRoles::IdRole)))
            continue;
        selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (!first.isValid())
            first = index;
    }
    if (first.isValid())
        selection->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
}

void DCController::selectById(int id)
{
    const QVariant wanted(id);
    selectRowsOf([&](const QVariant& value) { return value == wanted; });
}

void DCController::selectById(TrackId id)
{
    if (!id.isValid()) {
        selectRowsOf([](const QVariant&) { return false; });
        return;
    }
    // A library track's rows hold its number; other rows their id's text.
    bool numbered = false;
    id.id().toInt(&numbered);
    const int number = id.isInternal() && numbered ? id.toInternal() : -1;
    const QString text = id.toString();
    selectRowsOf([&](const QVariant& value) {
        switch (value.userType()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return number >= 0 && value.toLongLong() == number;
        case QMetaType::QString:
            return value.toString() == text;
        default:
            return false;
        }
    });
}
