/*
 * Sets up the repeating master search timer, and on destruction deletes whichever feed still
 * exists; either pointer may be null.
 */
#include "DiscoveryPrivate.h"

#include "Broadcast.h"
#include "Node.h"
#include "SSDPListener.h"

Discovery::DiscoveryPrivate::DiscoveryPrivate()
{
    masterSearchTimer.setObjectName(QStringLiteral("masterSearchTimer"));
    masterSearchTimer.setSingleShot(false);
}

Discovery::DiscoveryPrivate::~DiscoveryPrivate()
{
    delete listener;
    delete broadcast;
}
