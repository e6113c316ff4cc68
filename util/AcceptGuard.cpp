/*
 * Lets a server recover when accepting fails, for example for want of descriptors, and raises the
 * process's descriptor limit. QTcpServer pauses accepting on such an error, so keepAccepting
 * resumes it after retryMs.
 */
#include "AcceptGuard.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>

#include <memory>

#include <sys/resource.h>

namespace AcceptGuard {

void keepAccepting(QTcpServer* server, int retryMs)
{
    // Shared by the handler and its timers, so repeated failures log about once in 5 seconds.
    auto lastWarning = std::make_shared<QElapsedTimer>();
    QObject::connect(server, &QTcpServer::acceptError, server,
        [server, retryMs, lastWarning](QAbstractSocket::SocketError) {
            const QString error = server->errorString();
            // Logged when retrying rather than now: with no descriptor left,
            // even writing the message may fail.
            QTimer::singleShot(retryMs, server, [server, error, lastWarning] {
                if (!lastWarning->isValid() || lastWarning->elapsed() > 5000) {
                    qWarning() << "AcceptGuard: accepting failed, retrying:" << error;
                    lastWarning->start();
                }
                // The server may have been closed during the wait.
                if (server->isListening())
                    server->resumeAccepting();
            });
        });
}

bool raiseDescriptorLimit()
{
    struct rlimit limit = {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur == limit.rlim_max)
        return true;
    // A process may raise its soft limit up to the hard one without privileges.
    limit.rlim_cur = limit.rlim_max;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

}
