#pragma once

#include "DCController.h"

#include <QModelIndex>
#include <QObject>
#include <QVariantList>

class QAbstractItemModel;
class QWidget;

// The bits of a view controller's viewFlags(), applied by the library
// controller each time the view controller becomes active. Higher bits have
// no effect.
namespace ViewFlags {
// The cover grid leaves space at its edges.
constexpr int GRID_EDGE_SPACE = 0x1;
// The cover grid shows the text lines under each cover.
constexpr int GRID_SHOW_INFO = 0x2;
// The cover grid draws a number on each cover.
constexpr int GRID_DRAW_NUMBER = 0x4;
// The album-grouped list draws a cover for its first album group only.
constexpr int GROUPED_FIRST_ONLY = 0x8;
}

// Where a play action puts what it plays: passed down to the room and from
// there to the players.
namespace PlayPosition {
constexpr int PLAY_NOW = 0;
// After the current track.
constexpr int PLAY_NEXT = 1;
// At the end of the queue.
constexpr int PLAY_LATER = 2;
// In place of the queue, playing at once.
constexpr int REPLACE_QUEUE = 3;
}

// The base of the library's view controllers: one kind of list (albums,
// tracks, a playlist, the queue, ...) as the library controller shows it. A
// view controller supplies the model, the view mode it opens in, the footer
// and search widgets and the reactions to clicks, plays and deletes; the
// library controller owns the current one and routes its views' signals to
// the slots below.
class DCViewController : public QObject
{
    Q_OBJECT
public:
    // The controller is also the parent.
    explicit DCViewController(DCController* controller);
    ~DCViewController() override;

    DCController* controller() const { return m_controller; }

    // The model of the three list views and the grid; null leaves them empty.
    virtual QAbstractItemModel* model() const = 0;
    // Bit set of the view modes offered (1 << mode).
    virtual int enabledViews() const;
    // The view mode to open in; -1 for the one chosen last.
    virtual int defaultView() const;
    // ViewFlags bits.
    virtual int viewFlags() const;
    // Names the settings map of this kind of list's scroll positions; the
    // library controller also tells the kinds apart by it.
    virtual QString viewStateId() const;
    // The controller that shows this list in another view mode.
    virtual DCViewController* controllerForView(DCController::ViewMode mode);
    // Widgets made for the main window, which takes them over; null for none.
    virtual QWidget* createFooterWidget() const;
    virtual QWidget* createSearchWidget() const;

public slots:
    virtual void onClicked(const QModelIndex& index);
    // Plays the item, unless a view controller does something else with it.
    virtual void onDoubleClicked(const QModelIndex& index);
    virtual void onPlay(const QModelIndex& index);
    virtual void onPlayNow(const QModelIndex& index);
    virtual void onPlayNext(const QModelIndex& index);
    virtual void onPlayLater(const QModelIndex& index);
    // The ids of the chosen rows (column 0), in row order, with a
    // PlayPosition.
    virtual void onPlaySelection(const QVariantList& ids, int position);
    virtual void onSearch(const QString& text);

    virtual bool canDeleteIndex(const QModelIndex& index) const;
    virtual bool canQueue(const QModelIndex& index) const;
    virtual bool canEditQueue(const QModelIndex& index) const;
    // Asked before the rows are deleted; true goes ahead.
    virtual bool confirmDelete(const QModelIndexList& indexes);
    // Called once per row to delete, the highest row first.
    virtual void deleteIndex(const QModelIndex& index);

private:
    DCController* m_controller;
};
