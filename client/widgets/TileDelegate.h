#pragma once

#include <QAbstractItemView>
#include <QPalette>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyle>
#include <QStyledItemDelegate>

// What the streaming pages' row painters share: the light stripe, the
// selection frame and the now-playing mark of every row, the style's item
// panel, the row under the pointer and the click on a play icon drawn over a
// row's artwork. The view is the delegate's parent and lives as long.
class TileDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // The row under the pointer, as the last mouse move without a button
    // left it; invalid at first.
    QModelIndex hoverIndex() const { return m_hoverIndex; }
    // Forgets the row under the pointer (leaving the view does not).
    void resetHover();

    // The style's width, the tile's height.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

signals:
    // The play icon of the index's row was clicked.
    void playItem(const QModelIndex& index);

protected:
    // Where the selection frame's left and right edges go: in column 0 and
    // the model's last column, or both in column 0.
    enum FrameEdges { EdgesAtRowEnds, EdgesInColumn0 };

    // Sets mouse tracking on the view (and on its viewport, which receives
    // the moves). Rows are `rowHeight` pixels high.
    TileDelegate(QAbstractItemView* view, int rowHeight);

    // Repaints the view whenever the image cache has loaded an image.
    void repaintOnArtwork();

    QAbstractItemView* view() const { return m_view; }

    // The stripe, its top line, the selection frame and the now-playing
    // mark of the cell. False, with nothing painted, for an index without a
    // model or with a negative row or column.
    bool paintRowBackground(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                            FrameEdges edges) const;
    // The option filled from the index, after the view's style has drawn its
    // item panel with it; the painter is saved first, with smooth pixmap
    // scaling on, and the caller restores it when the cell is done.
    QStyleOptionViewItem beginCell(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const;

    // The artwork square of a row: side minus 6 on every side of the square
    // of that side at x 26 (a position in the view, not in the cell) and the
    // row's top.
    static QRectF tileImageRect(const QRectF& row, int side);
    // A rectangle of the pixmap's size centred in the artwork.
    static QRectF centredIn(const QRectF& image, const QPixmap& pixmap);
    // The artwork, or the default artwork when it is null (none, or not
    // loaded yet).
    static QPixmap orDefaultArtwork(const QPixmap& artwork);
    // A track (by the kind in that role) that cannot be played.
    static bool isUnavailableTrack(const QModelIndex& index, int kindRole);
    // The colour group for texts of a cell in that state.
    static QPalette::ColorGroup colourGroup(QStyle::State state);

    // A tile's texts: row number, title, subtitle under it (role 60) and the
    // word for an item that cannot be played. `side` is the tile's height,
    // which places the texts right of the artwork.
    void paintTileTexts(QPainter* painter, const QStyleOptionViewItem& cell, const QModelIndex& index, int side,
                        const QString& unavailableText, bool unavailable) const;

    // A mouse move without buttons makes its row the hovered one and
    // repaints the row left and the row entered. True when the event was a
    // mouse move; the event is never taken.
    bool followPointer(QEvent* event, const QModelIndex& index);
    // A left press or release on the play icon of the hovered row, for an
    // item that qualifies: true (the view leaves the click alone), and on
    // release playItem.
    bool takePlayClick(QEvent* event, const QModelIndex& index, bool qualifies, const QRectF& icon);

private:
    void updateRow(const QModelIndex& index) const;

    QPointer<QAbstractItemView> m_view;
    int m_rowHeight;
    // Persistent, so that a row removed under the pointer is forgotten.
    QPersistentModelIndex m_hoverIndex;
};
