#pragma once

#include "DCViewController.h"
#include <QUuid>

// The play queue of one player.
// Stands in for the full controller until its list is built: it has no
// model yet, and otherwise answers as the library controller relies on.
class QueueController : public DCViewController
{
    Q_OBJECT
public:
    QueueController(DCController* controller, const QUuid& node, bool followRoom);

    // The player whose queue is shown.
    QUuid nodeId() const { return m_node; }
    // Whether the list follows the room when its player changes.
    bool followsRoom() const { return m_followRoom; }

    QAbstractItemModel* model() const override;
    int defaultView() const override;
    bool canEditQueue(const QModelIndex& index) const override;

private:
    QUuid m_node;
    bool m_followRoom;
};
