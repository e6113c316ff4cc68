// Orvane, the desktop client.

#include "ClientMain.h"
#include "ShellPieces.h"

int main(int argc, char** argv)
{
    ShellPieces pieces;
    return clientMain(argc, argv, pieces);
}
