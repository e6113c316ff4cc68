#include "OrvanePieces.h"

#include "LocalSourceControl.h"
#include "PellorUpdater.h"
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

void OrvanePieces::onUpdatesCommitted(QObject* receiver, std::function<void()> slot)
{
    QObject::connect(PellorUpdater::instance(), &PellorUpdater::updatesCommitted, receiver, slot);
}
