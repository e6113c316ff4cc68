#pragma once

#include <functional>

class DiscoveryPart;
class HTTPResourceProvider;
class SourceManagerPart;

// The parts of a server node that are made elsewhere: the source manager,
// the artwork and track file providers over it, and discovery. The server
// base takes each at its place in its start-up and shutdown order and skips
// the steps of a part that has no factory. The server owns what the
// factories make.
struct ServerParts
{
    std::function<SourceManagerPart*()> sourceManager;
    // Given the source manager, which may be null.
    std::function<HTTPResourceProvider*(SourceManagerPart*)> artworkProvider;
    std::function<HTTPResourceProvider*(SourceManagerPart*)> trackFileProvider;
    std::function<DiscoveryPart*()> discovery;

    // The parts this build of the desktop source has.
    static ServerParts standard();
};
