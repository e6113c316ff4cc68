#include "ServerParts.h"

ServerParts ServerParts::standard()
{
    return ServerParts();
}
