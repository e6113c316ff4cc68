#include "OrvanePieces.h"

#include "LocalSourceControl.h"
#include "ShareMusicDialog.h"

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

void OrvanePieces::runShareMusicDialog(Discovery* discovery, DCController* controller)
{
    ShareMusicDialog::runModal(discovery, controller);
}
