#include "OrvanePieces.h"

#include "AboutBox.h"
#include "AdminDialog.h"
#include "DCMainWindow.h"
#include "FirstRun.h"
#include "LocalSourceControl.h"
#include "ManageRoomsDialog.h"
#include "ManageUserDialog.h"
#include "NetworkConfigDialog.h"
#include "PreferencesDialog.h"
#include "PellorUpdater.h"
#include "MultipleMasterDialog.h"
#include "NetworkChangeDialog.h"
#include "SelectMasterDialog.h"
#include "ShareMusicDialog.h"
#include "ToplevelDialog.h"
#include "UpdateProgressDialog.h"
#include "Updater.h"

int OrvanePieces::runFirstRun(Discovery* discovery, DCController* controller)
{
    FirstRun wizard(nullptr, discovery, controller);
    return wizard.exec();
}

bool OrvanePieces::isFirstRunActive()
{
    return FirstRun::isActive();
}

bool OrvanePieces::isLocalSourceRunning()
{
    // The main window stops the source when one runs: the one this user
    // started last counts even where discovery never saw it (no network),
    // or it would be left running at quit and beside the next one started.
    return ::isLocalSourceRunning() || LocalSourceControl::recordedSourceRuns();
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
    // that saved firmware updates are restored at start-up; then the
    // desktop updater starts its checks.
    PellorUpdater::instance();
    Updater::instance()->init();
}

void OrvanePieces::checkForUpdates()
{
    Updater::instance()->checkForUpdates();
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

// "Choose Master..." and "Pellor Setup...": the page in a parentless frame of
// fixed size, run modally, then deleted.
namespace {
template <typename Page>
void runPageInFrame(Discovery* discovery)
{
    ToplevelDialog frame(nullptr);
    frame.setCentralWidget(new Page(discovery, &frame));
    frame.setFixedSize(500, 450);
    frame.exec();
}
}

void OrvanePieces::runSelectMasterDialog(Discovery* discovery)
{
    runPageInFrame<SelectMasterDialog>(discovery);
}

void OrvanePieces::runManageRoomsDialog(Discovery* discovery)
{
    runPageInFrame<ManageRoomsDialog>(discovery);
}

void OrvanePieces::runAdminDialog(Discovery* discovery)
{
    AdminDialog dialog;
    dialog.setDiscovery(discovery);
    dialog.exec();
}

void OrvanePieces::runManageUserDialog(DCController* controller)
{
    ManageUserDialog dialog(controller, nullptr);
    dialog.exec();
}
