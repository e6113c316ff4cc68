#pragma once

#include "TileDelegate.h"

// The Deezer track lists: each row's number, title, artist and duration in
// columns of their own, all in the cell of column 0 (the other columns get
// the stripe alone). A track Deezer cannot play is written in a lighter
// colour and marked "Unavailable". No play icon.
class DeezerTracksDelegate : public TileDelegate
{
    Q_OBJECT
public:
    explicit DeezerTracksDelegate(QAbstractItemView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // "m:ss", or "h:mm:ss" from an hour on.
    static QString durationText(int seconds);

private:
    void paintFocus(QPainter* painter, const QStyleOptionViewItem& cell) const;
};
