/*
 * Copies the container's child list into the table's rows, with the model reset opened before
 * children are added and closed after the copy.
 */
#include "DLNAContainerList.h"

#include "UPnPCDContainer.h"

ContainerList::ContainerList(UPnPCDContainer* container, QObject* parent)
    : ObjectsList(container->children(), parent)
    , container(container)
{
    connect(container, &UPnPCDContainer::willAddChildren, this, &ContainerList::onWillAddChildren);
    connect(container, &UPnPCDContainer::childrenAdded, this, &ContainerList::onChildrenChanged);
}

int ContainerList::rowOf(UPnPCDObject* obj) const
{
    if (!obj)
        return -1;
    // The container knows its children's places without a walk.
    const int row = container->indexOfChild(obj);
    // The container can already hold children not yet copied here: with 50 rows, place 60 gives
    // -1.
    return row < objects.size() ? row : -1;
}

void ContainerList::onWillAddChildren()
{
    // A reset already open is left open: a second beginResetModel() would have no matching end.
    if (resetting)
        return;
    resetting = true;
    beginResetModel();
}

void ContainerList::onChildrenChanged()
{
    if (!resetting)
        beginResetModel();
    objects = container->children();
    resetting = false;
    endResetModel();
}
