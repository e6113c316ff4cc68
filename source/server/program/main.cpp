#include "AcceptGuard.h"
#include "Daemon.h"
#include "DesktopSource.h"
#include "HeapPolicy.h"
#include "Logging.h"
#include "NodeFactory.h"
#include "SourceProgram.h"
#include "ThreadCount.h"

#include <QCoreApplication>
#include <QDebug>

int main(int argc, char** argv)
{
    ovInitLogging(QStringLiteral("orvane-source"));
    // Both servers face the LAN: room for many connections, and memory a
    // peer made us take goes back to the system once freed.
    AcceptGuard::raiseDescriptorLimit();
    HeapPolicy::returnLargeBlocks();
    auto* app = new QCoreApplication(argc, argv);

    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() >= 2 && arguments.at(1) == QLatin1String("uninstall")) {
        const int status = runUninstallMode(arguments);
        delete app;
        return status;
    }

    dumpInfo(app);
    Daemon::installSignalHandlers();

    auto* server = new DesktopSource;
    server->init();
    const int result = QCoreApplication::exec();
    server->shutdown();
    delete server;
    // The connections to other nodes (the master's above all) read on
    // threads of their own: they end and are joined here, or they would go
    // on reading while the exit frees what they use.
    NodeFactory::releaseInstance();
    delete app;
    const int threads = runningThreadCount();
    qDebug() << "OrvaneSource: threads running at exit:" << threads;
    if (threads > 1)
        qDebug() << "OrvaneSource: threads left at exit:" << runningThreadNames();
    return result;
}
