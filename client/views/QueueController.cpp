/*
 * Ties a room's queue to a list page. The constructor builds the proxy and the footer. A chosen
 * row goes to the room as a queue position, and the footer's signal returns here to clear the
 * queue. With an unknown node both members stay null, so the methods using them test for null or
 * pass it on.
 */
#include "QueueController.h"

#include "ItemRoles.h"
#include "Node.h"
#include "NodeFactory.h"
#include "QueueFooterWidget.h"
#include "QueueProxyModel.h"
#include "Room.h"
#include "TrackListModel.h"

#include <QDebug>

QueueController::QueueController(DCController* controller, const QUuid& node, bool followRoom)
    : DCViewController(controller)
    , m_node(node)
    , m_followRoom(followRoom)
{
    if (!NodeFactory::instance()->getNode(node)) {
        qDebug() << "unable to find node for id:" << node.toString();
        return;
    }
    m_proxy = new QueueProxyModel(controller, this);
    m_footer = new QueueFooterWidget(controller, nullptr);
    if (followRoom)
        connect(controller->room(), &Room::nodeChanged, this, &QueueController::rebuildModel);
}

// A footer never shown is still ours.
QueueController::~QueueController()
{
    // Once shown, the footer belongs to its parent, which deletes it; the guarded pointer is then
    // null or has a parent, and a second delete is avoided.
    if (m_footer && !m_footer->parent())
        delete m_footer.data();
}

QAbstractItemModel* QueueController::model() const
{
    return m_proxy;
}

int QueueController::enabledViews() const
{
    return 4;
}

int QueueController::defaultView() const
{
    return DCController::ListMode;
}

QWidget* QueueController::createFooterWidget() const
{
    if (!m_footer)
        return nullptr;
    // Repeated calls hand out the same footer, so without the unique connection one click would
    // clear the queue once for each call.
    connect(m_footer.data(), &QueueFooterWidget::clearQueue, this, &QueueController::clearQueue,
            Qt::UniqueConnection);
    return m_footer;
}

// The players take queue positions: the list leaves out entries that are
// no library track, so a row's entry may stand further down the queue.
void QueueController::onPlay(const QModelIndex& index)
{
    // A row without a position is ignored, since toInt() would turn it into 0 and select the first
    // entry.
    const QVariant position = index.data(ItemRoles::QueueIndexRole);
    if (position.isValid())
        controller()->room()->selectTrackAtIndex(position.toInt());
}

bool QueueController::canQueue(const QModelIndex&) const
{
    return false;
}

bool QueueController::canEditQueue(const QModelIndex&) const
{
    return true;
}

void QueueController::rebuildModel()
{
    if (m_proxy)
        m_proxy->setSourceModel(controller()->room()->queue());
}

void QueueController::clearQueue()
{
    controller()->room()->clearQueue();
}
