/*
 * Binds each factory slot to the desktop source's own class. The two provider factories first ask
 * LibrarySourceManager for the manager behind the part.
 */
#include "ServerParts.h"

#include "ArtworkProvider.h"
#include "Discovery.h"
#include "LibrarySourceManager.h"
#include "LocalFileProvider.h"

ServerParts ServerParts::standard()
{
    ServerParts parts;
    parts.sourceManager = [] { return new LibrarySourceManager; };
    parts.artworkProvider = [](SourceManagerPart* part) -> HTTPResourceProvider* {
        SourceManager* manager = LibrarySourceManager::managerOf(part);
        // Without a manager there is no provider; addProvider() in the server base accepts null
        // and registers nothing.
        return manager ? new ArtworkProvider(manager) : nullptr;
    };
    parts.trackFileProvider = [](SourceManagerPart* part) -> HTTPResourceProvider* {
        SourceManager* manager = LibrarySourceManager::managerOf(part);
        return manager ? new LocalFileProvider(manager) : nullptr;
    };
    parts.discovery = [] { return new Discovery; };
    return parts;
}
