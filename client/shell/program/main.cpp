// Orvane, the desktop client.

#include "ClientMain.h"
#include "OrvanePieces.h"

int main(int argc, char** argv)
{
    OrvanePieces pieces;
    return clientMain(argc, argv, pieces);
}
