#include "OrvanePieces.h"

#include "AboutBox.h"
#include "DCMainWindow.h"
#include "LocalSourceControl.h"
#include "NetworkConfigDialog.h"
#include "PreferencesDialog.h"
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
    PellorUpdater::instance();
    ShellPieces::initUpdater();
}

bool OrvanePieces::haveUpdateProgressDialog()
{
    return UpdateProgressDialog::haveInstance();
}

void OrvanePieces::runAboutBox(QWidget* parent)
{
    AboutBox box(parent);
    box.exec();
}

void OrvanePieces::runNetworkConfigDialog()
{
    NetworkConfigDialog dialog;
    dialog.exec();
}

void OrvanePieces::showPreferencesDialog(DCMainWindow* window)
{
    auto* preferences = new PreferencesDialog(window);
    preferences->show();
    preferences->raise();
}

void OrvanePieces::showUpdateProgressDialog(Discovery* discovery)
{
    UpdateProgressDialog::open(discovery);
}

void OrvanePieces::onUpdatesCommitted(QObject* receiver, std::function<void()> slot)
{
    QObject::connect(PellorUpdater::instance(), &PellorUpdater::updatesCommitted, receiver, slot);
}
