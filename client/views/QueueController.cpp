#include "QueueController.h"

QueueController::QueueController(DCController* controller, const QUuid& node, bool followRoom)
    : DCViewController(controller)
    , m_node(node)
    , m_followRoom(followRoom)
{
}

QAbstractItemModel* QueueController::model() const
{
    return nullptr;
}

int QueueController::defaultView() const
{
    return 0;
}

bool QueueController::canEditQueue(const QModelIndex&) const
{
    return true;
}
