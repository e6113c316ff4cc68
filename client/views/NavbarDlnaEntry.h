#pragma once

#include "NavBarEntry.h"

#include <QPointer>

class UPnPDevice;

// One media server of the navigation bar; its object name is the server's
// friendly name, the text of its head.
class NavbarDlnaEntry : public NavBarEntry
{
    Q_OBJECT
public:
    explicit NavbarDlnaEntry(UPnPDevice* device);

    UPnPDevice* mediaServer() const;

private:
    QPointer<UPnPDevice> device;
};
