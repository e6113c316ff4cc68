#pragma once

#include "DCController.h"

#include <QModelIndex>
#include <QObject>
#include <QVariantList>

class QAbstractItemModel;
class QWidget;

// The base of the library's view controllers: one kind of list (albums,
// tracks, a playlist, the queue, ...) as the library controller shows it. A
// view controller supplies the model, the view mode it opens in, the footer
// and search widgets and the reactions to clicks, plays and deletes; the
// library controller owns the current one.
class DCViewController : public QObject
{
    Q_OBJECT
public:
    // The controller is also the parent.
    explicit DCViewController(DCController* controller);
    ~DCViewController() override;

    DCController* controller() const { return m_controller; }

    virtual QAbstractItemModel* model() = 0;
    // Bit set of the view modes offered to the user (1 << mode).
    virtual int enabledViews() const;
    // The view mode to open in; -1 for the one the user chose last.
    virtual int defaultView() const;
    // Bit 0 grid edge, bit 1 info buttons, bit 2 numbered covers, bit 3 the
    // first row of each cover group only; higher bits are the controller's.
    virtual int viewFlags() const;
    // Names the settings map of this kind of list's scroll positions.
    virtual QString viewStateId() const;
    // The controller that shows this list in another view mode.
    virtual DCViewController* controllerForView(DCController::ViewMode mode);
    // Widgets made for the library controller, which takes them over.
    virtual QWidget* createFooterWidget();
    virtual QWidget* createSearchWidget();

    virtual void onClicked(const QModelIndex& index);
    virtual void onDoubleClicked(const QModelIndex& index);
    virtual void onPlay(const QModelIndex& index);
    virtual void onPlayNow(const QModelIndex& index);
    virtual void onPlayNext(const QModelIndex& index);
    virtual void onPlayLater(const QModelIndex& index);
    virtual void onPlaySelection(const QVariantList& ids, int position);
    virtual void onSearch(const QString& text);

    virtual bool canDeleteIndex(const QModelIndex& index) const;
    virtual bool canQueue(const QModelIndex& index) const;
    virtual bool canEditQueue(const QModelIndex& index) const;
    virtual bool confirmDelete(const QModelIndexList& indexes);
    virtual void deleteIndex(const QModelIndex& index);

private:
    DCController* m_controller;
};
