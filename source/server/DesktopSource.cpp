/*
 * Forwards the public calls to the private server object.
 */
#include "DesktopSource.h"

#include "DesktopSourcePrivate.h"
#include "DiscoveryPart.h"
#include "Node.h"

DesktopSource::DesktopSource(const ServerParts& parts, QObject* parent)
    : QObject(parent)
    , d(new DesktopSourcePrivate(parts, this))
{
}

DesktopSource::~DesktopSource() = default;

bool DesktopSource::init()
{
    return d->init();
}

bool DesktopSource::shutdown()
{
    d->shutdown();
    // True whatever the private shutdown returned.
    return true;
}

QSharedPointer<Node> DesktopSource::master() const
{
    // Null without a discovery part, or when that part has no master.
    return d->discovery() ? d->discovery()->master() : QSharedPointer<Node>();
}
