#pragma once

#include <QList>
#include <QUrl>

class SSDPListener;
class UPnPDevice;

// The manufacturer URL of one outside vendor's network players, whose
// built-in media servers are never listed.
extern const QUrl DLNA_EXCLUDED_MANUFACTURER_URL;

// Removes the media servers that are not to be listed: the excluded
// vendor's, and, while "dlna-only-twonky" is on, those whose model name
// does not contain "Twonky".
void dlnaFilterDevices(QList<UPnPDevice*>& devices);

// Friendly names in case-insensitive order.
struct OrderDevices
{
    bool operator()(UPnPDevice* a, UPnPDevice* b) const;
};

// The listener's media servers to list, filtered and in OrderDevices order
// (stable: names equal but for case keep the listener's order).
QList<UPnPDevice*> dlnaListedServers(SSDPListener* listener);
