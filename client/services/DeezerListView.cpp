/*
 * Shows a track table whose layout comes from the model's header data and whose drags go through
 * TrackListDrag. Setting a model hides and stretches columns, and each later resize is written
 * back into the model's header. A drop is turned into track ids and a target row, and the playlist
 * model does the moving.
 */
#include "DeezerListView.h"

#include "ItemRoles.h"
#include "PlaylistProxyModel.h"
#include "TrackListDrag.h"

#include <QContextMenuEvent>
#include <QDebug>
#include <QHeaderView>

namespace {

constexpr int DEEZER_LIST_IMAGE_COLUMN_WIDTH = 200;
// The column that takes the room left over.
constexpr int DEEZER_LIST_STRETCH_COLUMN = 4;

}

DeezerListView::DeezerListView(QWidget* parent)
    : QTableView(parent)
{
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &DeezerListView::onColumnResize);
    setWordWrap(false);
}

void DeezerListView::setColumn0IsImage(bool image)
{
    // Only stored here: setModel() reads it, so it has to be set before the model to affect the
    // layout.
    m_column0IsImage = image;
}

int DeezerListView::publicVerticalOffset() const
{
    return verticalOffset();
}

void DeezerListView::setModel(QAbstractItemModel* model)
{
    // The base call comes first because the header has no sections to size or hide until it has
    // the model.
    QTableView::setModel(model);
    if (!model)
        return;
    QHeaderView* header = horizontalHeader();
    int first = 0;
    if (m_column0IsImage) {
        header->resizeSection(0, DEEZER_LIST_IMAGE_COLUMN_WIDTH);
        // Skipping column 0 also means that its hidden flag is not read when it holds images.
        first = 1;
    }
    for (int column = first; column < model->columnCount(); ++column) {
        setColumnHidden(column, model->headerData(column, Qt::Horizontal, ItemRoles::HeaderHiddenRole).toBool());
        header->resizeSections(QHeaderView::Stretch);
    }
    // Section 4 exists only from five columns up; naming a section the header lacks is an error in
    // Qt. Hidden sections count too.
    if (header->count() > DEEZER_LIST_STRETCH_COLUMN)
        header->setSectionResizeMode(DEEZER_LIST_STRETCH_COLUMN, QHeaderView::Stretch);
}

void DeezerListView::onColumnResize(int logicalIndex, int, int newSize)
{
    if (model())
        model()->setHeaderData(logicalIndex, Qt::Horizontal, newSize, ItemRoles::HeaderWidthRole);
}

void DeezerListView::mousePressEvent(QMouseEvent* event)
{
    QTableView::mousePressEvent(event);
}

void DeezerListView::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu needs the screen position, while indexAt() needs the position inside the viewport.
    emit contextMenuClick(event->globalPos(), indexAt(event->pos()));
}

void DeezerListView::dragEnterEvent(QDragEnterEvent* event)
{
    TrackListDrag::acceptRearrangement(event);
}

void DeezerListView::dragMoveEvent(QDragMoveEvent* event)
{
    TrackListDrag::acceptRearrangement(event);
}

void DeezerListView::dropEvent(QDropEvent* event)
{
    auto* playlist = qobject_cast<PlaylistProxyModel*>(model());
    if (!playlist) {
        qWarning() << "drop-event on DeezerListView, but model is not a PlaylistProxyModel";
        return;
    }
    if (!TrackListDrag::carriesRearrangement(event->mimeData()))
        return;
    // A drop below the last row hits no index, so the row passed on is -1.
    const int row = indexAt(event->pos()).row();
    event->acceptProposedAction();
    playlist->moveTracksAfter(TrackListDrag::rearrangedIds(event->mimeData()), row);
}

QModelIndexList DeezerListView::selectedDraggableIndexes() const
{
    return TrackListDrag::draggable(selectedIndexes());
}

void DeezerListView::startDrag(Qt::DropActions supportedActions)
{
    // A null drag means there is nothing to start.
    if (QDrag* drag = TrackListDrag::prepare(this, selectedDraggableIndexes()))
        TrackListDrag::exec(this, drag, supportedActions);
}

QPixmap DeezerListView::renderToPixmap(const QModelIndexList& indexes) const
{
    return TrackListDrag::badgeImage(indexes);
}
