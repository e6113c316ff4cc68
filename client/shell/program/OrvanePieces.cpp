#include "OrvanePieces.h"

#include "LocalSourceControl.h"

bool OrvanePieces::isLocalSourceRunning()
{
    return ::isLocalSourceRunning();
}

bool OrvanePieces::startLocalSource()
{
    return ::startLocalSource();
}

bool OrvanePieces::stopLocalSource()
{
    return ::stopLocalSource();
}
