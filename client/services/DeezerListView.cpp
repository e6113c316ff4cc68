#include "DeezerListView.h"

#include "ItemRoles.h"
#include "PlaylistProxyModel.h"
#include "TrackListMime.h"

#include <QContextMenuEvent>
#include <QDebug>
#include <QDrag>
#include <QHeaderView>
#include <QMap>
#include <QMimeData>
#include <QPainter>

namespace {

constexpr int DEEZER_LIST_IMAGE_COLUMN_WIDTH = 200;
// The column that takes the room left over.
constexpr int DEEZER_LIST_STRETCH_COLUMN = 4;

bool deezerListRearranges(const QMimeData* data)
{
    return data && data->hasFormat(QString::fromLatin1(OV_MIME_REARRANGEPLAYLIST));
}

const QPixmap& deezerListDragTile()
{
    static const QPixmap tile(QStringLiteral(":/icons/drag-playlist"));
    return tile;
}

}

DeezerListView::DeezerListView(QWidget* parent)
    : QTableView(parent)
{
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &DeezerListView::onColumnResize);
    setWordWrap(false);
}

void DeezerListView::setColumn0IsImage(bool image)
{
    m_column0IsImage = image;
}

int DeezerListView::publicVerticalOffset() const
{
    return verticalOffset();
}

void DeezerListView::setModel(QAbstractItemModel* model)
{
    QTableView::setModel(model);
    if (!model)
        return;
    QHeaderView* header = horizontalHeader();
    int first = 0;
    if (m_column0IsImage) {
        header->resizeSection(0, DEEZER_LIST_IMAGE_COLUMN_WIDTH);
        first = 1;
    }
    for (int column = first; column < model->columnCount(); ++column) {
        setColumnHidden(column, model->headerData(column, Qt::Horizontal, ItemRoles::HeaderHiddenRole).toBool());
        header->resizeSections(QHeaderView::Stretch);
    }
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
    emit contextMenuClick(event->globalPos(), indexAt(event->pos()));
}

void DeezerListView::dragEnterEvent(QDragEnterEvent* event)
{
    if (deezerListRearranges(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DeezerListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (deezerListRearranges(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DeezerListView::dropEvent(QDropEvent* event)
{
    auto* playlist = qobject_cast<PlaylistProxyModel*>(model());
    if (!playlist) {
        qWarning() << "drop-event on DeezerListView, but model is not a PlaylistProxyModel";
        return;
    }
    if (!deezerListRearranges(event->mimeData()))
        return;
    const int row = indexAt(event->pos()).row();
    event->acceptProposedAction();
    QByteArray payload = event->mimeData()->data(QString::fromLatin1(OV_MIME_REARRANGEPLAYLIST));
    const int end = payload.indexOf('\0');
    if (end >= 0)
        payload.truncate(end);
    playlist->moveTracksAfter(QString::fromLatin1(payload).split(QLatin1Char(',')), row);
}

QModelIndexList DeezerListView::selectedDraggableIndexes() const
{
    QModelIndexList indexes = selectedIndexes();
    for (int i = indexes.count() - 1; i >= 0; --i) {
        if (!(model()->flags(indexes.at(i)) & Qt::ItemIsDragEnabled))
            indexes.removeAt(i);
    }
    return indexes;
}

void DeezerListView::startDrag(Qt::DropActions supportedActions)
{
    const QModelIndexList indexes = selectedDraggableIndexes();
    if (indexes.isEmpty())
        return;
    QMimeData* data = model()->mimeData(indexes);
    if (!data)
        return;
    auto* drag = new QDrag(this);
    const QPixmap image = renderToPixmap(indexes);
    drag->setPixmap(image);
    drag->setMimeData(data);
    drag->setHotSpot(QPoint(image.width() + 1, image.height() / 2));
    Qt::DropAction defaultAction = Qt::IgnoreAction;
    if (defaultDropAction() != Qt::IgnoreAction && (supportedActions & defaultDropAction()))
        defaultAction = defaultDropAction();
    else if ((supportedActions & Qt::CopyAction) && dragDropMode() != QAbstractItemView::InternalMove)
        defaultAction = Qt::CopyAction;
    drag->exec(supportedActions, defaultAction);
}

QPixmap DeezerListView::renderToPixmap(const QModelIndexList& indexes) const
{
    QMap<int, QModelIndex> firstOfRow;
    for (const QModelIndex& index : indexes) {
        auto found = firstOfRow.find(index.row());
        if (found == firstOfRow.end())
            firstOfRow.insert(index.row(), index);
        else if (index.column() < found.value().column())
            found.value() = index;
    }
    if (firstOfRow.isEmpty())
        return QPixmap();
    int count = 0;
    for (const QModelIndex& first : qAsConst(firstOfRow)) {
        const QVariant tracks = first.data(ItemRoles::TrackCountRole);
        count += tracks.isNull() ? 1 : tracks.toInt();
    }

    const QPixmap& tile = deezerListDragTile();
    const int width = tile.width(), height = tile.height();
    QImage image(width, height + 6, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.setOpacity(0.5);
    painter.drawPixmap(0, 0, tile);
    painter.setOpacity(0.75);
    QFont font = painter.font();
    font.setWeight(75);
    font.setPixelSize(8);
    painter.setFont(font);
    const QRect badge(QPoint(3, height - 5), QPoint(width - 4, height + 5));
    painter.fillRect(badge, QColor(QStringLiteral("#006fba")));
    painter.drawRoundedRect(badge, 25, 25, Qt::RelativeSize);
    painter.setPen(QPen(QColor(QStringLiteral("#ffffff")), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const QString text = painter.fontMetrics().elidedText(QStringLiteral("%1").arg(count), Qt::ElideMiddle, width - 6);
    painter.drawText(badge, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.end();
    return QPixmap::fromImage(image);
}
