#pragma once

#include "ShellPieces.h"

// The pieces of the Orvane program: the local desktop source is really
// started and stopped (client/setup); the rest is still the shell's.
class OrvanePieces : public ShellPieces
{
public:
    bool isLocalSourceRunning() override;
    bool startLocalSource() override;
    bool stopLocalSource() override;
};
