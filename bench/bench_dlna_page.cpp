// Opens a media server's container as the DLNA page does, until every row
// is held and laid out, beside the plain way: the ContentDirectory client
// filling a QStandardItemModel shown in a QTableView. The two take turns,
// a directory of their own each round. Run by dlna_page.py, which sets up
// minidlna on a test network.
//   bench_dlna_page <description URL> <container id> [rounds]
// Prints "ours N items T ms" and "table N items T ms" per round.
#include "BenchMediaServer.h"
#include "BenchWait.h"
#include "DLNAContainerPage.h"
#include "UPnPCDContainer.h"
#include "UPnPContentDirectory.h"
#include "UPnPDevice.h"
#include "UPnPService.h"
#include "UPnPURNs.h"

#include <QApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardItemModel>
#include <QTableView>

#include <cstdio>
#include <memory>

using Bench::waitUntil;

namespace {

// A container of a fresh directory, its own metadata in.
UPnPCDContainer* benchContainer(UPnPService* service, const QString& id, std::unique_ptr<UPnPContentDirectory>& dir)
{
    dir.reset(new UPnPContentDirectory(service));
    dir->browseObject(id);
    UPnPCDContainer* container = nullptr;
    waitUntil([&] { return (container = qobject_cast<UPnPCDContainer*>(dir->findObjectById(id))) != nullptr; },
              10000);
    waitUntil([&] { return !dir->searchCaps().isEmpty(); }, 2000);
    return container;
}

// Every row laid out: the view knows its full height.
void benchLayOut(QTableView* view)
{
    QCoreApplication::processEvents();
    view->verticalHeader()->length();
    view->viewport()->repaint();
}


}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    Bench::BrowseArguments arguments;
    if (!Bench::parseBrowseArguments(app.arguments(), "bench_dlna_page", arguments))
        return 2;
    const QUrl location = arguments.location;
    const QString containerId = arguments.containerId;
    const int rounds = arguments.rounds;

    QNetworkAccessManager manager;
    UPnPDevice* device = nullptr;
    UPnPService* service = Bench::loadContentDirectory(location, manager, device, "bench_dlna_page");
    if (!service)
        return 1;

    for (int round = 0; round < rounds; ++round) {
        {
            std::unique_ptr<UPnPContentDirectory> dir;
            UPnPCDContainer* container = benchContainer(service, containerId, dir);
            if (!container)
                return 1;
            QElapsedTimer clock;
            clock.start();
            auto page = std::make_unique<DLNAContainerPage>(nullptr, container);
            page->resize(900, 700);
            page->show();
            if (!waitUntil([&] { return container->allChildrenRetrieved()
                                     && page->model()->rowCount() == container->childCount(); },
                           120000))
                return 1;
            benchLayOut(page.get());
            std::printf("ours %d items %.1f ms\n", page->model()->rowCount(), clock.nsecsElapsed() / 1e6);
            std::fflush(stdout);
        }
        {
            std::unique_ptr<UPnPContentDirectory> dir;
            UPnPCDContainer* container = benchContainer(service, containerId, dir);
            if (!container)
                return 1;
            QElapsedTimer clock;
            clock.start();
            QStandardItemModel model(0, 4);
            model.setHorizontalHeaderLabels({"Name", "Album", "Artist", "Children"});
            QTableView view;
            view.setModel(&model);
            view.resize(900, 700);
            view.show();
            QObject::connect(container, &UPnPCDContainer::childrenAdded, &model, [&] {
                const QList<UPnPCDObject*> children = container->children();
                for (int i = model.rowCount(); i < children.size(); ++i) {
                    UPnPCDObject* o = children.at(i);
                    model.appendRow({new QStandardItem(o->title()),
                                     new QStandardItem(o->metadata("album").toString()),
                                     new QStandardItem(o->metadata("artist").toString()), new QStandardItem()});
                }
            });
            container->browseChildren();
            if (!waitUntil([&] { return container->allChildrenRetrieved()
                                     && model.rowCount() == container->childCount(); },
                           120000))
                return 1;
            benchLayOut(&view);
            std::printf("table %d items %.1f ms\n", model.rowCount(), clock.nsecsElapsed() / 1e6);
            std::fflush(stdout);
        }
    }
    delete device;
    return 0;
}
