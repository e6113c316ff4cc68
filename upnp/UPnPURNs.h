#pragma once

#include "UPnPURN.h"

// The device and service types this system looks for and offers. The vendor
// domain is the one the players and the desktop source's description use.
inline const QString UPNP_VENDOR_DOMAIN = QStringLiteral("orvane-net");

inline const UPnPURN UPNP_MEDIA_SERVER_URN
    = UPnPURN::device(UPnPURN::DEFAULT_DOMAIN, QStringLiteral("MediaServer"), 1);
inline const UPnPURN UPNP_CONTENT_DIRECTORY_URN
    = UPnPURN::service(UPnPURN::DEFAULT_DOMAIN, QStringLiteral("ContentDirectory"), 1);
inline const UPnPURN UPNP_PELLOR_URN
    = UPnPURN::device(UPNP_VENDOR_DOMAIN, QStringLiteral("Pellor"), 1);
inline const UPnPURN UPNP_COMPUTERSOURCE_URN
    = UPnPURN::device(UPNP_VENDOR_DOMAIN, QStringLiteral("ComputerSource"), 1);
inline const UPnPURN UPNP_MASTER_SERVICE_URN
    = UPnPURN::service(UPNP_VENDOR_DOMAIN, QStringLiteral("Master"), 1);
inline const UPnPURN UPNP_SOURCE_SERVICE_URN
    = UPnPURN::service(UPNP_VENDOR_DOMAIN, QStringLiteral("Source"), 1);
