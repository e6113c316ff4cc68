#pragma once

class ShellPieces;

// The desktop client's start-up, its event loop and its teardown: logging,
// the application and its identity, the style and the system font, the cache
// and database folders, the command line ("--debug", "--help",
// "--stylesheet FILE"), the settings, the main window with its style sheet,
// then the first-run wizard or straight the event loop with the updater
// armed. Returns the process's exit code: 0 after the usage or a wizard
// closed unfinished, otherwise the event loop's.
int clientMain(int& argc, char** argv, ShellPieces& pieces);
