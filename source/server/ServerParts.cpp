#include "ServerParts.h"

#include "Discovery.h"

ServerParts ServerParts::standard()
{
    ServerParts parts;
    parts.discovery = [] { return new Discovery; };
    return parts;
}
