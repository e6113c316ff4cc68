/*
 * Passes lookups on to discovery or the node factory, unless other peers are installed, in which
 * case instance() returns those. A pointer taken earlier does not follow a later setInstance().
 */
#include "LibraryPeers.h"

#include "Discovery.h"
#include "Node.h"
#include "NodeFactory.h"

LibraryPeers::~LibraryPeers() = default;

QSharedPointer<Node> LibraryPeers::master(Discovery* discovery)
{
    return discovery ? discovery->master() : QSharedPointer<Node>();
}

QSharedPointer<Node> LibraryPeers::localSource(Discovery* discovery)
{
    return discovery ? discovery->localSource() : QSharedPointer<Node>();
}

QSharedPointer<Node> LibraryPeers::node(const QUuid& id)
{
    return NodeFactory::instance()->getNode(id);
}

void LibraryPeers::callOnAllRooms(Discovery* discovery, const QString& method, const QVariantList& params)
{
    if (discovery)
        discovery->callOnAllRooms(method, params);
}

namespace {
// Whoever installs peers must set null again before destroying them, or instance() would return a
// dangling pointer.
LibraryPeers* installedLibraryPeers = nullptr;
}

LibraryPeers* LibraryPeers::instance()
{
    static LibraryPeers realPeers;
    return installedLibraryPeers ? installedLibraryPeers : &realPeers;
}

void LibraryPeers::setInstance(LibraryPeers* peers)
{
    installedLibraryPeers = peers;
}
