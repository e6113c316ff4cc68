// Browses one ContentDirectory container completely, page by page, as the
// client does, and prints the time each round takes. Run by
// cd_browse_vs_urllib.py, which measures the reference beside it.
//   bench_cd_browse <description URL> <container id> [rounds]
#include "BenchMediaServer.h"
#include "BenchWait.h"
#include "UPnPCDContainer.h"
#include "UPnPContentDirectory.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>

using Bench::waitUntil;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Bench::BrowseServer server("bench_cd_browse");
    if (const int status = server.open(app.arguments()))
        return status;

    for (int round = 0; round < server.rounds(); ++round) {
        std::unique_ptr<UPnPContentDirectory> dir;
        UPnPCDContainer* container = server.freshContainer(dir);
        if (!container)
            return 1;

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
    }
    return 0;
}
