#pragma once

#include <csignal>

// The desktop source's signal handling. SIGINT, SIGHUP and SIGTERM ask the
// event loop to quit; a second of them ends the process at once with
// status 255. SIGTSTP, SIGTTOU, SIGTTIN and SIGPIPE are ignored.
class Daemon
{
public:
    // Once, after the application object exists and before the server starts.
    static void installSignalHandlers();
    static void daemonSignalHandler(int signal);
    // The first call asks the event loop to quit (through the main thread),
    // any later one ends the process. Safe in a signal handler.
    static void quitOrExit(int signal);

private:
    static volatile std::sig_atomic_t firstChance;
    static int pipeFds[2];
};
