#pragma once

#include "DLNAObjectsList.h"

class UPnPCDContainer;

// The children of a container, in step with it: each page of children the
// directory fetches resets the model once.
class ContainerList : public ObjectsList
{
    Q_OBJECT
public:
    explicit ContainerList(UPnPCDContainer* container, QObject* parent = nullptr);

    int rowOf(UPnPCDObject* obj) const override;

private slots:
    void onWillAddChildren();
    void onChildrenChanged();

protected:
    UPnPCDContainer* container;

private:
    bool resetting = false;
};
