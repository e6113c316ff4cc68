#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

class QTableView;

// Paints the rows of the client's library lists: zebra stripes that stay with
// their rows while the list scrolls, a line along the top of every row, a
// framed selection, a line where the album changes, the drop line while
// something is dragged over the list, a blank artwork column when asked, and
// the now-playing mark.
//
// The view is any QTableView: its vertical scroll offset is read from its
// vertical header, which is what the library list view reports as its offset.
class ListViewDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // Watches the view's viewport for drags; the view is not owned.
    explicit ListViewDelegate(QTableView* view, QObject* parent = nullptr);

    bool albumSeparatorsVisible() const { return m_albumSeparatorsVisible; }
    // Takes effect on the next repaint.
    void setAlbumSeparatorsVisible(bool visible) { m_albumSeparatorsVisible = visible; }
    // Column 0 shows only the window colour: the view's overlay draws the
    // artwork there.
    void setColumn0IsImage(bool image);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void updateView();

    bool m_albumSeparatorsVisible = false;
    bool m_column0IsImage = false;
    QPointer<QTableView> m_view;
    // The model row under the current drag, -1 when nothing is dragged over.
    int m_dragRow = -1;
};
