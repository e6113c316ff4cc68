/*
 * Keeps the list of playable rooms in step with discovery and passes the outside world's selection
 * on to the entries. New players are first asked whether they are set up; the private object lists
 * them on a yes, and pellorSetupComplete() lists those that finish later. Both ways end in
 * didAddRooms(), which sorts and enables what addRoom() only appended.
 */
#include "RoomSelectionManager.h"

#include "Discovery.h"
#include "ListViewComboBox.h"
#include "Node.h"
#include "NodeFactory.h"
#include "RoomSelectionManagerPrivate.h"

#include <QActionGroup>
#include <QMenu>
#include <QStandardItemModel>

RoomSelectionManager::RoomSelectionManager(Discovery* discovery, QObject* parent)
    : QObject(parent)
    , d(nullptr)
{
    qRegisterMetaType<IdList>("IdList");
    d = new RoomSelectionManagerPrivate(this, discovery);
    // Connected once d exists, because the slot uses it at once.
    connect(discovery, &Discovery::roomsChanged, this, &RoomSelectionManager::onRoomsChanged);
    connect(NodeFactory::instance(), &NodeFactory::disconnected, d,
            &RoomSelectionManagerPrivate::onNodeDisconnected);
}

RoomSelectionManager::~RoomSelectionManager()
{
    // The private part goes first, with its actions, while the model it
    // reads still exists.
    delete d;
    d = nullptr;
}

QMenu* RoomSelectionManager::roomMenu()
{
    return d->menu;
}

QComboBox* RoomSelectionManager::roomComboBox()
{
    return d->comboBox;
}

QList<QAction*> RoomSelectionManager::roomSelectionActions()
{
    return d->actionGroup->actions();
}

bool RoomSelectionManager::haveRoomsToSetup() const
{
    return !d->roomsToSetup.isEmpty();
}

void RoomSelectionManager::didAddRooms()
{
    d->model->sort(0, Qt::AscendingOrder);
    d->enableWidgets();
}

void RoomSelectionManager::selectFirstAvaliableRoom()
{
    if (d->rooms.isEmpty())
        return;
    // A QSet keeps no order, so this need not be the first room by name.
    emit roomSelected(*d->rooms.constBegin());
}

void RoomSelectionManager::onRoomsChanged()
{
    NodeFactory* factory = NodeFactory::instance();
    const QList<QUuid> ids = d->discovery->rooms();
    for (const QUuid& id : ids) {
        const QSharedPointer<Node> node = factory->getNode(id);
        // A listed room or an open question is skipped, which prevents double entries; a player
        // known as not set up is asked again.
        if (!node || d->rooms.contains(node->id()) || d->askedSetup.contains(node->id()))
            continue;
        d->askHasBeenSetup(node);
    }
    didAddRooms();
}

void RoomSelectionManager::onRoomChanged(QUuid id)
{
    d->select(id.toString());
}

void RoomSelectionManager::onRoomChanged(IdList)
{
    // The ids are not looked at: any list marks the party entry, if there is one.
    d->select(RoomSelectionManagerPrivate::allId());
}

void RoomSelectionManager::pellorSetupComplete(QString roomUuid)
{
    const QUuid id(roomUuid);
    d->roomsToSetup.remove(id);
    const QSharedPointer<Node> node = NodeFactory::instance()->getNode(id);
    if (!node) {
        qDebug() << "heard pellor setup, but don't have a node!";
        return;
    }
    // An earlier answer may have listed the room already.
    if (!d->rooms.contains(id))
        d->addRoom(node);
    didAddRooms();
}
