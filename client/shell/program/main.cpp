// Orvane, the desktop client.

#include "AcceptGuard.h"
#include "ClientMain.h"
#include "OrvanePieces.h"
#include "OrvaneUpdatePrompter.h"

int main(int argc, char** argv)
{
    // One connection per node, the replica, the artwork fetches and the
    // update server's: room for them on a large network.
    AcceptGuard::raiseDescriptorLimit();
    OrvanePieces pieces;
    OrvaneUpdatePrompter updatePrompter;
    UpdatePrompter::setInstance(&updatePrompter);
    const int result = clientMain(argc, argv, pieces);
    UpdatePrompter::setInstance(nullptr);
    return result;
}
