#pragma once

#include "ListImageViewDelegate.h"

#include <QList>
#include <QMetaObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVector>

class QAbstractItemModel;
class QStyleOptionViewItem;

// The delegate's state: the ranges of the rows, the tile geometry and the
// model it follows. A child of the delegate, deleted with it.
class ListImageViewDelegate::ListImageViewDelegatePrivate : public QObject
{
    Q_OBJECT
public:
    // One run of consecutive rows of one album.
    struct Range
    {
        // The painted tile, null until first painted.
        QPixmap composite;
        // The mouse rests on the tile.
        bool hovered = false;
        int first = 0;
        int last = 0;
        // The artwork id the tile was painted without (it was not cached
        // yet): the tile is painted again once it arrives.
        QString awaitedArtwork;

        // The row's place in the range; 0, with a warning, outside it.
        int offset(int row) const;
    };

    ListImageViewDelegatePrivate(ListImageViewDelegate* q, ListView* view);
    ~ListImageViewDelegatePrivate() override;

    // The range that holds the row; null for a row the ranges do not know
    // (yet).
    Range* rangeOf(int row) const;
    // Whether the range shows its tile: every range, or only the first one.
    bool showsTile(const Range* range) const;
    int heightForRow(int row) const;
    // The tile of the range the index's row belongs to.
    QPixmap paintComposite(const QStyleOptionViewItem& option, const QModelIndex& index,
                           Range* range);
    // The play button's picture.
    static const QPixmap& playIcon();
    // Where the play button of the range stands, in viewport coordinates.
    QRect playRect(const Range* range) const;
    // Follows the model (only this one) and rebuilds its ranges.
    void follow(QAbstractItemModel* model);
    // Asks for one rebuild once the current turn of the event loop is over.
    void scheduleRebuild();
    // The rebuild asked for: at once while the view shows, else when it is
    // shown (a hidden view's rows are grouped only when first read).
    void onRebuildDue();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void rebuildRanges();
    void deleteRanges();
    void clearHover();
    void repaintView();

    // One entry per model row: the range that holds it.
    QVector<Range*> ranges;
    ListImageViewDelegate* q;
    int imageRows = 7;
    int rowHeight = 31;
    QPointer<ListView> view;
    int width = 200;
    bool firstOnly = false;

    QPointer<QAbstractItemModel> model;
    QList<QMetaObject::Connection> modelConnections;
    QTimer rebuildTimer;
    // The model changed while the view was hidden: the ranges are rebuilt
    // on their first use, the rows sized when the view is shown.
    bool rangesStale = false;
    bool sizeWhenShown = false;
    Range* hoveredRange = nullptr;
    // The row under the mouse in the tile column at the last move; -1 when
    // the mouse is elsewhere.
    int lastRow = -1;

public slots:
    // Rebuilds the ranges, sizes the rows and repaints the view.
    void onModelReset();

private slots:
    void onImageLoaded(QString id);
};
