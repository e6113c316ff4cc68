#pragma once

#include <QModelIndex>
#include <QModelIndexList>
#include <QPixmap>
#include <QStringList>
#include <QTableView>

class QGraphicsView;
class QuadScene;

// The table view of the library's lists: column widths and hidden columns
// from the model's header roles (and resizes stored back), sorting by header
// clicks, drags of the selected rows with a badge counting their tracks,
// drops that rearrange a playlist or the queue, and, on a playlist page, the
// playlist's artwork collage over the top left corner.
class ListView : public QTableView
{
    Q_OBJECT
public:
    explicit ListView(QWidget* parent = nullptr);

    // Whether column 0 is an image column (a playlist page), whether the
    // page has the playlist artwork overlay, and the overlay's two label
    // lines. The overlay shows only while the list has rows: an empty list
    // shows nothing in its rows.
    void setColumn0IsImage(bool image, bool overlayShown, const QString& label1, const QString& label2);
    bool column0IsImage() const { return m_column0IsImage; }
    bool overlayShown() const { return m_overlayWanted; }
    QStringList overlayLabels() const { return m_overlayLabels; }
    QGraphicsView* overlay() const { return m_overlay; }

    void setModel(QAbstractItemModel* model) override;
    void sortModel(int column, Qt::SortOrder order);
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    int publicVerticalOffset() const;
    // The selected indexes that may be dragged.
    QModelIndexList selectedDraggableIndexes() const;
    // The drag image: the playlist tile with a badge counting the tracks of
    // the indexes' rows.
    QPixmap renderToPixmap(const QModelIndexList& indexes) const;

signals:
    // Screen position and index of a right click on an item.
    void contextMenuClick(QPoint pos, QModelIndex index);
    // A drag of track rows (not of a playlist's rows) starts, and ends.
    void dragging(bool b);
    void coverPlay(QModelIndex index, Qt::MouseButton button, QPoint globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private slots:
    void onColumnResize(int logicalIndex, int oldSize, int newSize);
    void onSectionClicked(int section);
    void updateOverlay();

private:
    bool isTracksDrag() const;
    void connectResizes(bool on);

    bool m_column0IsImage = false;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    int m_sortColumn = -1;
    QuadScene* m_scene = nullptr;
    QGraphicsView* m_overlay = nullptr;
    bool m_overlayWanted = false;
    QStringList m_overlayLabels;
};
