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
    void onUpdatesCommitted(QObject* receiver, std::function<void()> slot) override;
};
