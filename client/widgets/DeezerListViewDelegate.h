#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

class QTableView;

// The dark row painter of the Deezer lists: stripes that stay with their rows
// while the list scrolls, a line along the top and the bottom of every row,
// optional album separators and the now-playing mark. The selection is left
// to the view's style; there is no drop line and no artwork column.
class DeezerListViewDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // The view is not owned; its vertical header gives the scroll offset.
    explicit DeezerListViewDelegate(QTableView* view, QObject* parent = nullptr);

    bool albumSeparatorsVisible() const { return m_albumSeparatorsVisible; }
    void setAlbumSeparatorsVisible(bool visible) { m_albumSeparatorsVisible = visible; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool m_albumSeparatorsVisible = false;
    QPointer<QTableView> m_view;
};
