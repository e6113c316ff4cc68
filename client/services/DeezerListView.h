#pragma once

#include <QModelIndex>
#include <QModelIndexList>
#include <QPixmap>
#include <QTableView>

// A table of Deezer tracks: the library list's leaner sibling. Hidden
// columns come from the model's header, every column stretches; rows are
// dragged with a badge counting their tracks, and a drop rearranges a
// playlist. A right click anywhere asks for a context menu.
class DeezerListView : public QTableView
{
    Q_OBJECT
public:
    explicit DeezerListView(QWidget* parent = nullptr);

    // Whether column 0 is an image column (200 pixels wide).
    void setColumn0IsImage(bool image);
    bool column0IsImage() const { return m_column0IsImage; }

    void setModel(QAbstractItemModel* model) override;
    int publicVerticalOffset() const;
    // The selected indexes that may be dragged.
    QModelIndexList selectedDraggableIndexes() const;
    // The drag image: the playlist tile with a badge counting the tracks of
    // the indexes' rows.
    QPixmap renderToPixmap(const QModelIndexList& indexes) const;

signals:
    // Screen position and index (invalid below the rows) of a right click.
    void contextMenuClick(QPoint pos, QModelIndex index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private slots:
    void onColumnResize(int logicalIndex, int oldSize, int newSize);

private:
    bool m_column0IsImage = false;
};
