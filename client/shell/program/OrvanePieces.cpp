#include "OrvanePieces.h"

#include "LocalSourceControl.h"
#include "MultipleMasterDialog.h"
#include "NetworkChangeDialog.h"
#include "SelectMasterDialog.h"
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

bool OrvanePieces::haveMasterSelectionDialog()
{
    return SelectMasterDialog::haveInstance();
}

bool OrvanePieces::haveMultipleMasterDialog()
{
    return MultipleMasterDialog::haveInstance();
}

bool OrvanePieces::haveNetworkChangeDialog()
{
    return NetworkChangeDialog::haveInstance();
}

// Both warnings are windows of their own that delete themselves when closed.
void OrvanePieces::showMultipleMasterDialog(Discovery* discovery)
{
    auto* dialog = new MultipleMasterDialog(discovery, nullptr);
    dialog->show();
    dialog->raise();
}

void OrvanePieces::showNetworkChangeDialog(Discovery* discovery, DCMainWindow* window)
{
    auto* dialog = new NetworkChangeDialog(discovery, window, nullptr);
    dialog->show();
    dialog->raise();
}
