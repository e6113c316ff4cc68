#pragma once

#include "SideBarEntry.h"

#include <QPointer>

class UPnPDevice;

// One media server in the side bar's menu of servers: its friendly name as
// text and object name.
class SideBarDLNAEntry : public SideBarEntry
{
    Q_OBJECT
public:
    SideBarDLNAEntry(SideBar* bar, UPnPDevice* device);

    UPnPDevice* mediaServer() const;

private:
    QPointer<UPnPDevice> device;
};
