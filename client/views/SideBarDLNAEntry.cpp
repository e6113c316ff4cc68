/*
 * Ties an entry to its device through a guarded pointer, so mediaServer() returns null once the
 * device is deleted.
 */
#include "SideBarDLNAEntry.h"

#include "SideBar.h"
#include "UPnPDevice.h"

SideBarDLNAEntry::SideBarDLNAEntry(SideBar* bar, UPnPDevice* device)
    : SideBarEntry(bar, bar ? bar->scrollArea() : nullptr, device->name())
    , device(device)
{
    setObjectName(device->name());
}

UPnPDevice* SideBarDLNAEntry::mediaServer() const
{
    return device;
}
