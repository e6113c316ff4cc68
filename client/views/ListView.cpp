/*
 * Presents a model as a table and lets the model's header data decide which columns show and how
 * wide they are. setColumn0IsImage must run before setModel, which reads that flag to pick the
 * fixed artwork column and to hand the model to the collage scene. Header clicks end in the
 * model's sort, drops in the track model's moveTracksAfter, and resizes go back into the model's
 * header data. The overlay lives on the viewport and follows both the page's wish and the scene's
 * collage state.
 */
#include "ListView.h"

#include "ItemRoles.h"
#include "PlaylistProxyModel.h"
#include "QuadScene.h"
#include "TrackListDrag.h"
#include "TracksProxyModel.h"

#include <QContextMenuEvent>
#include <QDebug>
#include <QGraphicsView>
#include <QHeaderView>

#include <algorithm>

namespace {

// Column 0 of a playlist page shows the artwork.
constexpr int LIST_VIEW_IMAGE_COLUMN_WIDTH = 182;
constexpr int LIST_VIEW_OVERLAY_MARGIN = 10;

}

ListView::ListView(QWidget* parent)
    : QTableView(parent)
{
    QHeaderView* header = horizontalHeader();
    header->setStretchLastSection(true);
    header->setMinimumSectionSize(fontMetrics().horizontalAdvance(QStringLiteral("MMMMMMM")));
    // The base class would sort by itself on header clicks; onSectionClicked decides instead, so
    // that a playlist can refuse.
    setSortingEnabled(false);
    setWordWrap(false);
    connectResizes(true);
    connect(header, &QHeaderView::sectionClicked, this, &ListView::onSectionClicked);

    m_overlay = new QGraphicsView(viewport());
    m_scene = new QuadScene(m_overlay);
    m_overlay->setScene(m_scene);
    connect(m_scene, qOverload<QModelIndex, Qt::MouseButton, QPoint>(&QuadScene::released), this,
            &ListView::coverPlay);
    // The collage can come or go after the page is set up, so visibility is worked out again on
    // each change.
    connect(m_scene, &QuadScene::collageChanged, this, &ListView::updateOverlay);
    m_overlay->setFrameShape(QFrame::NoFrame);
    m_overlay->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_overlay->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_overlay->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_overlay->resize(m_scene->sceneRect().size().toSize());
    m_overlay->move(LIST_VIEW_OVERLAY_MARGIN, header->height() + LIST_VIEW_OVERLAY_MARGIN);
    m_overlay->hide();
}

// UniqueConnection keeps a repeated call with true from storing each resize twice.
void ListView::connectResizes(bool on)
{
    if (on)
        connect(horizontalHeader(), &QHeaderView::sectionResized, this, &ListView::onColumnResize,
                Qt::UniqueConnection);
    else
        disconnect(horizontalHeader(), &QHeaderView::sectionResized, this, &ListView::onColumnResize);
}

void ListView::setColumn0IsImage(bool image, bool overlayShown, const QString& label1,
                                 const QString& label2)
{
    m_column0IsImage = image;
    // Without tracking, move events arrive only while a button is held; hover feedback therefore
    // needs a page without the overlay.
    setMouseTracking(!overlayShown);
    m_overlayWanted = overlayShown;
    m_overlayLabels = QStringList {label1, label2};
    m_scene->setLabel(label1, label2);
    updateOverlay();
}

// The overlay's own ground would paint an empty box where the collage is
// not: the overlay shows with the collage only.
void ListView::updateOverlay()
{
    m_overlay->setVisible(m_overlayWanted && m_scene->showsCollage());
}

// Opens the protected offset of the base class to other classes.
int ListView::publicVerticalOffset() const
{
    return verticalOffset();
}

void ListView::setModel(QAbstractItemModel* model)
{
    QTableView::setModel(model);
    if (!model)
        return;
    if (m_column0IsImage)
        m_scene->setModel(model);
    // Widths set below come from the model or are fixed here; with the connection on, they would
    // be written back as if the user had dragged them.
    connectResizes(false);
    QHeaderView* header = horizontalHeader();
    int first = 0;
    // A model without columns (its statement failed) has no section to size.
    if (m_column0IsImage && header->count() > 0) {
        header->setSectionResizeMode(0, QHeaderView::Fixed);
        setColumnWidth(0, LIST_VIEW_IMAGE_COLUMN_WIDTH);
        first = 1;
    }
    int lastShown = -1;
    // The model and the header may disagree on the count, so the loop stays within both.
    for (int column = first; column < std::min(model->columnCount(), header->count()); ++column) {
        const bool hidden = model->headerData(column, Qt::Horizontal, ItemRoles::HeaderHiddenRole).toBool();
        setColumnHidden(column, hidden);
        if (!hidden) {
            // The first visible column counts as the sort column until a click picks another. A
            // later model keeps the choice, as the value is then no longer -1.
            if (m_sortColumn == -1)
                m_sortColumn = column;
            // A missing, zero or negative width leaves the section as it is.
            const int width = model->headerData(column, Qt::Horizontal, ItemRoles::HeaderWidthRole).toInt();
            if (width > 0)
                setColumnWidth(column, width);
            lastShown = column;
        }
        // Also undoes the Fixed mode that an earlier model's last column may have left here.
        header->setSectionResizeMode(column, QHeaderView::Interactive);
    }
    // The last column stretches to the right edge; the user does not size it.
    if (lastShown >= 0)
        header->setSectionResizeMode(lastShown, QHeaderView::Fixed);
    connectResizes(true);
}

void ListView::onColumnResize(int logicalIndex, int, int newSize)
{
    if (model())
        model()->setHeaderData(logicalIndex, Qt::Horizontal, newSize, ItemRoles::HeaderWidthRole);
}

void ListView::onSectionClicked(int section)
{
    // A playlist keeps its own order.
    if (m_column0IsImage)
        return;
    // With column 2 ascending, a click on 2 gives descending, and a click on 3 then gives 3
    // ascending. As the order starts out ascending, the very first click on the initial sort
    // column sorts descending.
    if (section == m_sortColumn) {
        m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        m_sortColumn = section;
        m_sortOrder = Qt::AscendingOrder;
    }
    sortModel(section, m_sortOrder);
}

// Leaves m_sortColumn and m_sortOrder alone, so a direct call does not change what the next header
// click toggles.
void ListView::sortModel(int column, Qt::SortOrder order)
{
    if (model())
        model()->sort(column, order);
}

void ListView::mousePressEvent(QMouseEvent* event)
{
    QTableView::mousePressEvent(event);
}

void ListView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    // Empty space and the artwork column have no menu.
    if (!index.isValid() || (m_column0IsImage && index.column() == 0))
        return;
    emit contextMenuClick(event->globalPos(), index);
}

void ListView::dragEnterEvent(QDragEnterEvent* event)
{
    TrackListDrag::acceptRearrangement(event);
}

void ListView::dragMoveEvent(QDragMoveEvent* event)
{
    TrackListDrag::acceptRearrangement(event);
}

void ListView::dropEvent(QDropEvent* event)
{
    // Playlists pass this cast too, since their model derives from TracksProxyModel.
    auto* tracks = qobject_cast<TracksProxyModel*>(model());
    if (!tracks) {
        qWarning() << "drop-event on ListView, but not correct model type";
        return;
    }
    if (!TrackListDrag::carriesRearrangement(event->mimeData()))
        return;
    // Below the last row this is -1, which the playlist model takes as "after the last entry
    // shown". The base class is not called, so the drop does not reach dropMimeData from here.
    const int row = indexAt(event->pos()).row();
    event->acceptProposedAction();
    tracks->moveTracksAfter(TrackListDrag::rearrangedIds(event->mimeData()), row);
}

QModelIndexList ListView::selectedDraggableIndexes() const
{
    return TrackListDrag::draggable(selectedIndexes());
}

// Track lists and the queue, whose drags go to the side bar's playlists.
bool ListView::isTracksDrag() const
{
    // The second cast is needed because a playlist model is also a TracksProxyModel.
    return qobject_cast<TracksProxyModel*>(model()) && !qobject_cast<PlaylistProxyModel*>(model());
}

void ListView::startDrag(Qt::DropActions supportedActions)
{
    QDrag* drag = TrackListDrag::prepare(this, selectedDraggableIndexes());
    // Returning before the signal keeps dragging(true) and dragging(false) paired.
    if (!drag)
        return;
    // Decided once: the model may be replaced while the drag runs, and the
    // side bar must still hear that the drag ended.
    const bool tracksDrag = isTracksDrag();
    if (tracksDrag)
        emit dragging(true);
    TrackListDrag::exec(this, drag, supportedActions);
    if (tracksDrag)
        emit dragging(false);
}

QPixmap ListView::renderToPixmap(const QModelIndexList& indexes) const
{
    return TrackListDrag::badgeImage(indexes);
}
