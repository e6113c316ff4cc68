#pragma once

#include "TileDelegate.h"

#include <QPixmap>

// The Deezer results shown as rows with a small cover: artists, albums,
// playlists, tracks and radios, each with its number, title and artist, and
// a play icon on the cover of the row under the pointer. Deezer decides
// itself what it can play: a track marked unplayable still gets its icon.
class DeezerDelegate : public TileDelegate
{
    Q_OBJECT
public:
    explicit DeezerDelegate(QAbstractItemView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    QRectF imageRect(const QRectF& row) const;
    QRectF playIconRect(const QRectF& row) const;

private:
    // Every kind of Deezer row has a play icon.
    static bool hasPlayIcon(const QModelIndex& index);

    QPixmap playPixmap;
};
