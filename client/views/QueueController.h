#pragma once

#include "DCViewController.h"

#include <QPointer>
#include <QUuid>

class QueueFooterWidget;
class QueueProxyModel;

// The play queue of the selected room, in the players' order, with the
// "Clear Queue" footer. A row chosen becomes the room's current entry. The
// list is never filtered or sorted.
class QueueController : public DCViewController
{
    Q_OBJECT
public:
    // Shows nothing when no node has the id.
    QueueController(DCController* controller, const QUuid& node, bool followRoom);
    ~QueueController() override;

    // The player whose queue is shown.
    QUuid nodeId() const { return m_node; }
    // Whether the list follows the room when its player changes.
    bool followsRoom() const { return m_followRoom; }

    QAbstractItemModel* model() const override;
    int enabledViews() const override;
    int defaultView() const override;
    QWidget* createFooterWidget() const override;

public slots:
    // Makes the row's entry current (its queue position,
    // ItemRoles::QueueIndexRole).
    void onPlay(const QModelIndex& index) override;
    bool canQueue(const QModelIndex& index) const override;
    bool canEditQueue(const QModelIndex& index) const override;

private slots:
    void rebuildModel();
    void clearQueue();

private:
    QUuid m_node;
    bool m_followRoom;
    QueueProxyModel* m_proxy = nullptr;
    // Made without a parent; the main window takes it over once shown.
    QPointer<QueueFooterWidget> m_footer;
};
