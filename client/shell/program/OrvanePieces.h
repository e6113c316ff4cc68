#pragma once

#include "ShellPieces.h"

// The pieces of the Orvane program: the local desktop source is really
// started and stopped and the music library page runs (client/setup); the rest is still the shell's.
class OrvanePieces : public ShellPieces
{
public:
    bool isLocalSourceRunning() override;
    bool startLocalSource() override;
    bool stopLocalSource() override;
    void runShareMusicDialog(Discovery* discovery, DCController* controller) override;
    // The master selection and the two master warnings (client/setup).
    bool haveMasterSelectionDialog() override;
    bool haveMultipleMasterDialog() override;
    bool haveNetworkChangeDialog() override;
    void showMultipleMasterDialog(Discovery* discovery) override;
    void showNetworkChangeDialog(Discovery* discovery, DCMainWindow* window) override;
};
