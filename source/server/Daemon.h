#pragma once

#include <atomic>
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
    // Atomic, not just volatile: two pending signals can be handled at the
    // same moment on two threads, and only one of them may be the first.
    static std::atomic<int> firstChance;
    static int pipeFds[2];
};
