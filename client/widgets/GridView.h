#pragma once

#include "SignalRateLimiter.h"

#include <QGraphicsView>
#include <QMap>
#include <QModelIndex>
#include <QPair>
#include <QPixmap>
#include <QPointer>
#include <QVector>

class GridViewItem;
class QAbstractItemModel;
class QGraphicsScene;
class QTimer;

// The rows of a list model as a scrolling grid of covers (GridViewItem), in
// rows that fit the view's width. The scene spans every row, but covers exist
// only for the visible rows and the 25 rows around them: they are made as
// the view scrolls towards them, from those it has scrolled away from (a
// selected cover, or one under a press, is kept until it no longer is).
// After a rebuild the first frame is painted with the visible covers alone;
// the covers around them (and the info buttons of those in view) follow
// once it is painted, or at once when the view scrolls or a caller asks for
// the covers.
// Covers ask for their artwork only near the visible rows, 200 ms after
// scrolling pauses; artwork of covers let go is kept for the row, and artwork
// far from the visible rows is let go once more than 200 rows hold theirs.
// Model changes are merged into one rebuild; rows appended at the end only
// extend the grid.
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

    // The rows the grid shows (covers made or not).
    int numItems() const { return m_rowCount; }
    int numItemsPerRow() const;
    int numRows() const;
    QPair<int, int> visibleRows() const;
    QPair<int, int> visibleRange() const;

    void addItem(int row);
    void deleteItems();
    void clear();

    // The covers that exist, in row order (those still to be made around
    // the visible rows after a rebuild are made first, as for the two below).
    QVector<GridViewItem*> items() const;
    // The cover of a row, or null while the row is far from the visible ones.
    GridViewItem* cover(int row) const;
    // Rows whose artwork is loaded: those of covers and those kept for rows
    // whose covers were let go.
    int loadedArtworkCount() const;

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
    void paintEvent(QPaintEvent* event) override;

private slots:
    void modelChanged();
    void loadArtwork();
    void cleanUp();
    void verticalScrollbarValueChanged(int value);
    void rowsInserted(const QModelIndex& parent, int first, int last);
    void rebuildLater();
    // Makes the covers still owed around the visible rows since a rebuild,
    // and asks them for their artwork as the rebuild's load would have.
    void completeCovers();

private:
    void doLayout();
    void placeCover(int row, GridViewItem* cover) const;
    // Makes the covers of the visible rows and the rows around them (only
    // those of the visible rows while the first frame after a rebuild is
    // owed), and lets go of the others.
    void updateCovers();
    // Takes a cover off its row, keeping its artwork for the row, and puts it
    // aside for another row.
    QMap<int, GridViewItem*>::iterator releaseCover(QMap<int, GridViewItem*>::iterator at,
                                                   QVector<GridViewItem*>& spare);
    void takeHeldArtwork(int row, GridViewItem* cover);
    // loadedArtworkCount() as things stand, owed covers not made.
    int countLoadedArtwork() const;
    void artworkAfterChange();
    // The first and last row index whose covers exist and load artwork,
    // (-1, -1) when none.
    QPair<int, int> nearRange() const;

    // Artwork a cover had loaded when it was let go, for the next cover of
    // the row.
    struct HeldArtwork
    {
        QString id;
        QPixmap pixmap;
    };

    QGraphicsScene* m_scene;
    // The covers that exist, by row; cover i shows row i.
    QMap<int, GridViewItem*> m_covers;
    // Covers off their rows, hidden, waiting for rows coming into view.
    QVector<GridViewItem*> m_spareCovers;
    int m_rowCount = 0;
    // Rows whose covers exist (apart from those kept while selected or
    // pressed); (-1, -1) when none.
    QPair<int, int> m_coveredRange = qMakePair(-1, -1);
    // The visible covers when the covers were last brought up to date.
    QPair<int, int> m_shownRange = qMakePair(-1, -1);
    QMap<int, HeldArtwork> m_heldArtwork;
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
    // Since a rebuild, until its first frame is painted: covers are made
    // for the visible rows only, and those around them are owed.
    bool m_nearOwed = false;
    // completeCovers() is queued, to run after the frame painted.
    bool m_completionQueued = false;
    // The last update of the covers made the whole window (not only the
    // visible covers).
    bool m_coveredAll = false;
    // Columns of the last layout (0: none yet).
    int m_laidOutColumns = 0;
};
