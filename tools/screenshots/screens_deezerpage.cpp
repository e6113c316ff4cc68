// Screens of the Deezer page: the charts, My Library of a signed-in user
// and the no-internet page. The page's own requests lead nowhere and their
// failures are kept from it.

#include "ScreenCatalogue.h"

#include "ClientResources.h"
#include "DCController.h"
#include "DeezerController.h"
#include "DeezerWidget.h"
#include "SideBar.h"
#include "SideBarEntry.h"

#include <QStyle>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const bool deezerPageResourcesReady = (initClientResources(), true);

QWidget* deezerPageWindow(DeezerWidget** pageOut, bool signedIn)
{
    ScreenCatalogue::useClientStyle();
    DeezerController* deezer = DeezerController::instance();
    deezer->blockSignals(false);
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("central-widget"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* controller = new DCController(window);
    controller->switchUser(3);
    QString landing;
    auto* page = new DeezerWidget(controller, nullptr, &landing);
    layout->addWidget(page);
    emit deezer->loggedin(signedIn);
    if (signedIn) {
        // As a loaded user of a paid account leaves them.
        page->findChild<QLabel*>(QStringLiteral("username"))->setText(QStringLiteral("Carol Dawson"));
        page->findChild<QLabel*>(QStringLiteral("accountType"))->clear();
    }
    // What the page asks of Deezer fails here: its errors must not turn the
    // screen into the no-internet page.
    deezer->blockSignals(true);
    *pageOut = page;
    return window;
}

void deezerShow(DeezerWidget* page, const char* stackName, const char* pageName)
{
    auto* stack = page->findChild<QStackedWidget*>(QString::fromLatin1(stackName));
    stack->setCurrentWidget(page->findChild<QWidget*>(QString::fromLatin1(pageName)));
}

QWidget* deezerChartsScreen()
{
    DeezerWidget* page = nullptr;
    return deezerPageWindow(&page, false);
}

QWidget* deezerMyLibraryScreen()
{
    DeezerWidget* page = nullptr;
    QWidget* window = deezerPageWindow(&page, true);
    // Selected as a click selects it; the client here is not signed in for
    // real, so the page is switched by hand.
    auto* entry = page->findChild<SideBarEntry*>(QStringLiteral("MyMusic"));
    entry->sideBar()->select(entry);
    // The side bar restyles its rows from a sheet of its ancestors; here the
    // sheet is the application's, so the rows are restyled by hand.
    for (QWidget* row : page->findChildren<QWidget*>()) {
        if (row->inherits("SideBarLabel")) {
            row->style()->unpolish(row);
            row->style()->polish(row);
        }
    }
    deezerShow(page, "stackedWidgetContent", "myMusic");
    return window;
}

QWidget* deezerNoInternetScreen()
{
    DeezerWidget* page = nullptr;
    QWidget* window = deezerPageWindow(&page, false);
    deezerShow(page, "deezerStackedViews", "errorPage");
    return window;
}

const ScreenCatalogue::Registration deezerCharts(QStringLiteral("deezer-page"), QSize(1010, 640),
                                                 deezerChartsScreen);
const ScreenCatalogue::Registration deezerMyLibrary(QStringLiteral("deezer-page-my-library"), QSize(1010, 640),
                                                    deezerMyLibraryScreen);
const ScreenCatalogue::Registration deezerNoInternet(QStringLiteral("deezer-page-no-internet"),
                                                     QSize(1010, 640), deezerNoInternetScreen);

}
