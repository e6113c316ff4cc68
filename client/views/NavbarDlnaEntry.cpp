/*
 * Names an entry after its server and holds the server by weak pointer.
 */
#include "NavbarDlnaEntry.h"

#include "UPnPDevice.h"

NavbarDlnaEntry::NavbarDlnaEntry(UPnPDevice* device)
    : NavBarEntry(nullptr, device->name())
    , device(device)
{
    setObjectName(device->name());
}

UPnPDevice* NavbarDlnaEntry::mediaServer() const
{
    return device;
}
