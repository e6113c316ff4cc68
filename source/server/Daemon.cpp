#include "Daemon.h"

#include "Logging.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

std::atomic<int> Daemon::firstChance {0};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");
int Daemon::pipeFds[2] = {-1, -1};

namespace {

// Runs on the main thread when the handler has passed a signal number
// through the pipe: the log and the quit cannot be done in the handler.
void onSignalPiped(int fd)
{
    unsigned char number = 0;
    while (::read(fd, &number, 1) == 1) {
        switch (number) {
        case SIGTERM:
            ovInfo() << "got SIGTERM, will quit";
            break;
        case SIGINT:
            ovInfo() << "got SIGINT, will quit";
            break;
        case SIGHUP:
            ovInfo() << "got SIGHUP, will quit";
            break;
        default:
            continue;
        }
        QCoreApplication::quit();
    }
}

}

void Daemon::installSignalHandlers()
{
    qDebug() << "installing signal handlers";

    for (int ignored : {SIGTSTP, SIGTTOU, SIGTTIN, SIGPIPE})
        std::signal(ignored, SIG_IGN);

    if (pipeFds[0] < 0) {
        if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
            qWarning() << "Daemon: no signal pipe, signals will end the process:"
                       << strerror(errno);
            pipeFds[0] = pipeFds[1] = -1;
        } else {
            auto* notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read,
                                                 QCoreApplication::instance());
            const int fd = pipeFds[0];
            QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                             [fd] { onSignalPiped(fd); });
        }
    }

    struct sigaction action = {};
    action.sa_handler = &Daemon::daemonSignalHandler;
    action.sa_flags = SA_RESTART;
    // One handler at a time: the second signal sees the flag the first set.
    sigemptyset(&action.sa_mask);
    for (int handled : {SIGINT, SIGHUP, SIGTERM})
        sigaddset(&action.sa_mask, handled);
    for (int handled : {SIGINT, SIGHUP, SIGTERM})
        sigaction(handled, &action, nullptr);
}

void Daemon::daemonSignalHandler(int signal)
{
    if (signal != SIGTERM && signal != SIGINT && signal != SIGHUP)
        return;
    quitOrExit(signal);
}

void Daemon::quitOrExit(int signal)
{
    // Only async-signal-safe calls here: the log line and the quit happen
    // on the main thread, and a second signal must work even while the
    // shutdown holds the event loop.
    if (firstChance.exchange(1) != 0)
        ::_exit(255);
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (pipeFds[1] < 0 || ::write(pipeFds[1], &number, 1) != 1)
        ::_exit(255);
    errno = savedErrno;
}
