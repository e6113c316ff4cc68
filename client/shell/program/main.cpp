// Orvane, the desktop client.

#include "ClientMain.h"
#include "OrvanePieces.h"
#include "OrvaneUpdatePrompter.h"

int main(int argc, char** argv)
{
    OrvanePieces pieces;
    OrvaneUpdatePrompter updatePrompter;
    UpdatePrompter::setInstance(&updatePrompter);
    const int result = clientMain(argc, argv, pieces);
    UpdatePrompter::setInstance(nullptr);
    return result;
}
