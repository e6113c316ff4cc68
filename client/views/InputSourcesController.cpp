/*
 * Feeds a list model of line inputs from the library controller's room and plays a chosen input.
 * The model gets the room's node id once at construction and again on each nodeChanged. Playing
 * goes by the roles of the activated row, not by the current room.
 */
#include "InputSourcesController.h"

#include "InputSourceModel.h"
#include "ItemRoles.h"
#include "Node.h"
#include "NodeFactory.h"
#include "Room.h"

#include <QDebug>

InputSourcesController::InputSourcesController(DCController* controller)
    : DCViewController(controller)
    , m_model(new InputSourceModel(this))
{
    m_model->setDiscovery(controller->discovery());
    connect(controller->room(), &Room::nodeChanged, this, &InputSourcesController::onRoomNodeChanged);
    // The signal reports later changes only, so the present node is read once here.
    onRoomNodeChanged();
}

QAbstractItemModel* InputSourcesController::model() const
{
    return m_model;
}

int InputSourcesController::enabledViews() const
{
    return 1;
}

int InputSourcesController::defaultView() const
{
    return DCController::ListMode;
}

void InputSourcesController::onRoomNodeChanged()
{
    Room* room = controller()->room();
    if (!room)
        return;
    const QSharedPointer<Node> node = room->node();
    if (node)
        m_model->setRoomNode(node->id().toString());
}

void InputSourcesController::onPlay(const QModelIndex& index)
{
    if (!index.data(ItemRoles::AvailableRole).toBool())
        return;
    const QString room = index.data(ItemRoles::RoomNodeRole).toString();
    // The row names its own room, which need not be the selected one.
    const QSharedPointer<Node> node = NodeFactory::instance()->getNode(QUuid(room));
    if (!node) {
        qDebug() << "playIndex: couldn't resolve room:" << room;
        return;
    }
    node->call(QStringLiteral("playInput"),
               QVariantList {node->id().toString(), index.data(ItemRoles::IdRole)});
}
