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

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

#include <cstdio>
#include <functional>
#include <memory>

using Bench::waitUntil;

namespace {

// Times one side: from the container's view made by makeView (which
// starts the children coming) until every row is held and laid out, the
// view knowing its full height. Prints "<side> N items T ms"; false when
// the rows do not all come.
bool benchDlnaPageSide(const Bench::BrowseServer& server, const char* side,
                       const std::function<std::unique_ptr<QTableView>(UPnPCDContainer*)>& makeView)
{
    std::unique_ptr<UPnPContentDirectory> dir;
    UPnPCDContainer* container = server.freshContainer(dir);
    if (!container)
        return false;
    QElapsedTimer clock;
    clock.start();
    const std::unique_ptr<QTableView> view = makeView(container);
    view->resize(900, 700);
    view->show();
    if (!waitUntil([&] { return container->allChildrenRetrieved()
                             && view->model()->rowCount() == container->childCount(); },
                   120000))
        return false;
    QCoreApplication::processEvents();
    view->verticalHeader()->length();
    view->viewport()->repaint();
    std::printf("%s %d items %.1f ms\n", side, view->model()->rowCount(), clock.nsecsElapsed() / 1e6);
    std::fflush(stdout);
    return true;
}

// The plain way: a QStandardItemModel in a QTableView, a row appended for
// each child as the children arrive.
std::unique_ptr<QTableView> benchDlnaPageTable(UPnPCDContainer* container)
{
    auto view = std::make_unique<QTableView>();
    auto* model = new QStandardItemModel(0, 4, view.get());
    model->setHorizontalHeaderLabels({"Name", "Album", "Artist", "Children"});
    view->setModel(model);
    QObject::connect(container, &UPnPCDContainer::childrenAdded, model, [container, model] {
        const QList<UPnPCDObject*> children = container->children();
        for (int i = model->rowCount(); i < children.size(); ++i) {
            UPnPCDObject* o = children.at(i);
            model->appendRow({new QStandardItem(o->title()), new QStandardItem(o->metadata("album").toString()),
                              new QStandardItem(o->metadata("artist").toString()), new QStandardItem()});
        }
    });
    container->browseChildren();
    return view;
}

}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Bench::BrowseServer server("bench_dlna_page");
    if (const int status = server.open(app.arguments()))
        return status;

    auto page = [](UPnPCDContainer* container) -> std::unique_ptr<QTableView> {
        return std::make_unique<DLNAContainerPage>(nullptr, container);
    };
    for (int round = 0; round < server.rounds(); ++round) {
        if (!benchDlnaPageSide(server, "ours", page) || !benchDlnaPageSide(server, "table", benchDlnaPageTable))
            return 1;
    }
    return 0;
}
