#include "AcceptGuard.h"
#include "Daemon.h"
#include "DesktopSource.h"
#include "HeapPolicy.h"
#include "Logging.h"
#include "SourceProgram.h"

#include <QCoreApplication>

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
    delete app;
    return result;
}
