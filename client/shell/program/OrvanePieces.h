#pragma once

#include "ShellPieces.h"

// The pieces of the Orvane program: the first-run wizard leads a new
// installation through its setup pages; the local desktop source is really
// started and stopped, and the setup pages and dialogs of client/setup run
// (music libraries, users, rooms, master selection and its warnings, the players'
// administration, network interface, preferences, about); a commit of
// firmware updates shows the wait for the restarting players and the
// desktop software updater checks for a newer client (client/updates); the rest is still the shell's.
class OrvanePieces : public ShellPieces
{
public:
    // The first-run wizard (client/setup) and whether it is open.
    int runFirstRun(Discovery* discovery, DCController* controller) override;
    bool isFirstRunActive() override;
    bool isLocalSourceRunning() override;
    bool startLocalSource() override;
    bool stopLocalSource() override;
    void runShareMusicDialog(Discovery* discovery, DCController* controller) override;
    void initUpdater() override;
    bool haveUpdateProgressDialog() override;
    void runAboutBox(QWidget* parent) override;
    void runNetworkConfigDialog() override;
    void showPreferencesDialog(DCMainWindow* window) override;
    void showUpdateProgressDialog(Discovery* discovery) override;
    // The desktop software updater (client/updates).
    void checkForUpdates() override;
    void onUpdatesCommitted(QObject* receiver, std::function<void()> slot) override;
    // The master selection and the two master warnings (client/setup).
    bool haveMasterSelectionDialog() override;
    bool haveMultipleMasterDialog() override;
    bool haveNetworkChangeDialog() override;
    void showMultipleMasterDialog(Discovery* discovery) override;
    void showNetworkChangeDialog(Discovery* discovery, DCMainWindow* window) override;
    void runSelectMasterDialog(Discovery* discovery) override;
    void runManageRoomsDialog(Discovery* discovery) override;
    void runAdminDialog(Discovery* discovery) override;
    // The users' dialog on the controller's master (client/setup).
    void runManageUserDialog(DCController* controller) override;
};
