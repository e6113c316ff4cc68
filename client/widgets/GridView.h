#pragma once

#include "SignalRateLimiter.h"

#include <QGraphicsView>
#include <QModelIndex>
#include <QPair>
#include <QPointer>
#include <QVector>

class GridViewItem;
class QAbstractItemModel;
class QGraphicsScene;
class QTimer;

// The rows of a list model as a scrolling grid of covers (GridViewItem), in
// rows that fit the view's width. Covers ask for their artwork only near the
// visible rows, 200 ms after scrolling pauses; artwork far from them is let
// go again once more than 200 covers hold theirs. Model changes are merged
// into one rebuild; rows appended at the end only add their covers.
class GridView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit GridView(QWidget* parent = nullptr, bool drawNumber = false, bool showInfo = false);
    ~GridView() override;

    void setModel(QAbstractItemModel* model);
    QAbstractItemModel* model() const;

    void setEdgeSpace(bool edgeSpace);
    void setShowInfo(bool showInfo);
    void setDrawNumber(bool drawNumber);
    bool edgeSpace() const { return m_edgeSpace; }
    bool showInfo() const { return m_showInfo; }
    bool drawNumber() const { return m_drawNumber; }

    float scrollPercent() const;

    static int itemWidth();
    static int itemHeight();
    static int itemSpacingX();
    static int itemSpacingY();

    int numItemsPerRow() const;
    int numRows() const;
    QPair<int, int> visibleRows() const;
    QPair<int, int> visibleRange() const;

    void addItem(int row);
    void deleteItems();
    void clear();

    // The covers in row order.
    const QVector<GridViewItem*>& items() const { return m_covers; }

    // Covers holding artwork beyond the visible rows that the cleanup keeps.
    static const int MAX_LOADED = 200;
    // Rows around the visible ones whose covers load their artwork.
    static const int NEAR_ROWS = 25;

signals:
    void doubleClicked(QModelIndex index);
    void play(QModelIndex index);
    void contextMenuClick(QPoint pos, QModelIndex index);
    void dragging(bool dragging);

public slots:
    void setScrollPercent(float percent);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private slots:
    void modelChanged();
    void loadArtwork();
    void cleanUp();
    void verticalScrollbarValueChanged(int value);
    void rowsInserted(const QModelIndex& parent, int first, int last);
    void rebuildLater();

private:
    void doLayout();
    void placeCovers(int from);
    void artworkAfterChange();

    QGraphicsScene* m_scene;
    QVector<GridViewItem*> m_covers;
    QPointer<QAbstractItemModel> m_model;
    SignalRateLimiter m_relayoutLimiter;
    QTimer* m_artworkTimer;
    QTimer* m_cleanupTimer;
    bool m_edgeSpace = true;
    bool m_pendingArtworkLoad = false;
    bool m_drawNumber;
    bool m_showInfo;
    // A rebuild waits in the limiter: appended rows wait for it too.
    bool m_rebuildPending = false;
    // Columns of the last layout (0: none yet).
    int m_laidOutColumns = 0;
};
