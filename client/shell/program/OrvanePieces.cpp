#include "OrvanePieces.h"

#include "DCMainWindow.h"
#include "LocalSourceControl.h"
#include "PellorUpdater.h"
#include "ShareMusicDialog.h"
#include "UpdateProgressDialog.h"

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

void OrvanePieces::initUpdater()
{
    // The firmware update manager is made here, after the main window, so
    // that saved firmware updates are restored at start-up.
    if (DCMainWindow* window = DCMainWindow::existingInstance())
        UpdateProgressDialog::openOnCommit(PellorUpdater::instance(), window->discovery());
    ShellPieces::initUpdater();
}

bool OrvanePieces::haveUpdateProgressDialog()
{
    return UpdateProgressDialog::haveInstance();
}
