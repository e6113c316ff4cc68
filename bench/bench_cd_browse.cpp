// Browses one ContentDirectory container completely, page by page, as the
// client does, and prints the time each round takes. Run by
// cd_browse_vs_urllib.py, which measures the reference beside it.
//   bench_cd_browse <description URL> <container id> [rounds]
#include "BenchMediaServer.h"
#include "BenchWait.h"
#include "UPnPCDContainer.h"
#include "UPnPContentDirectory.h"
#include "UPnPDevice.h"
#include "UPnPService.h"
#include "UPnPURNs.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <cstdio>

using Bench::waitUntil;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    Bench::BrowseArguments arguments;
    if (!Bench::parseBrowseArguments(app.arguments(), "bench_cd_browse", arguments))
        return 2;
    const QUrl location = arguments.location;
    const QString containerId = arguments.containerId;
    const int rounds = arguments.rounds;

    QNetworkAccessManager manager;
    UPnPDevice* device = nullptr;
    UPnPService* service = Bench::loadContentDirectory(location, manager, device, "bench_cd_browse");
    if (!service)
        return 1;

    for (int round = 0; round < rounds; ++round) {
        // A directory of its own each round: nothing is known beforehand.
        auto* dir = new UPnPContentDirectory(service);
        dir->browseObject(containerId);
        UPnPCDContainer* container = nullptr;
        waitUntil(
            [&] {
                container = qobject_cast<UPnPCDContainer*>(dir->findObjectById(containerId));
                return container != nullptr;
            },
            10000);
        if (!container) {
            std::fprintf(stderr, "bench_cd_browse: no container %s\n", qPrintable(containerId));
            return 1;
        }
        // The search capabilities asked for at construction are in first.
        waitUntil([dir] { return !dir->searchCaps().isEmpty(); }, 2000);

        QElapsedTimer clock;
        clock.start();
        container->browseChildren();
        if (!waitUntil([container] { return container->allChildrenRetrieved(); }, 120000)) {
            std::fprintf(stderr, "bench_cd_browse: browse did not finish (%d of %d)\n",
                         int(container->children().size()), container->childCount());
            return 1;
        }
        const double ms = clock.nsecsElapsed() / 1e6;
        std::printf("ours %d items %.1f ms\n", int(container->children().size()), ms);
        std::fflush(stdout);
        delete dir;
    }
    delete device;
    return 0;
}
