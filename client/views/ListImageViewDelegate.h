#pragma once

#include "ListViewDelegate.h"

#include <QModelIndex>
#include <QPoint>
#include <QRect>

class ListView;

// The row delegate of the album-grouped track list. Consecutive rows of one
// album (the model's group role) form a range; column 0 of a range shows one
// tile (the album's artwork with a shadow, its title and artist) cut into
// slices, one per row, and every range is made tall enough for the tile by
// stretching its last row. A play button shows over the tile while the
// mouse rests on it; releasing it asks for the album's details (or, with
// the right button, its context menu). The other columns are painted as the
// plain lists paint them.
class ListImageViewDelegate : public ListViewDelegate
{
    Q_OBJECT
public:
    // Watches the view's viewport for the mouse; the view is not owned.
    ListImageViewDelegate(ListView* view, QObject* parent = nullptr);
    ~ListImageViewDelegate() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    virtual QRect boundingRect() const;

    static int staticWidth();
    static int staticHeight();

    // The number of ordinary rows the tile is tall.
    void setImageRowHeight(int rows);
    // Only the first range of the list shows its tile.
    void setFirstOnly(bool firstOnly);
    bool firstOnly() const;
    // The height of a row: ordinary, or stretched when it ends a range
    // shorter than the tile.
    int heightForRow(int row) const;

public slots:
    // Follows the view's current model and groups its rows at once.
    void modelChanged();

signals:
    void coverDetails(QModelIndex index);
    void contextMenuClick(QPoint pos, QModelIndex index);

private:
    class ListImageViewDelegatePrivate;
    ListImageViewDelegatePrivate* d;
};
