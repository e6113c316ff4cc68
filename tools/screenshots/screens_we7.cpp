// Screens of the we7 page: the charts of the Top Music tab and the
// no-internet page. The lists are filled with rows given here; the page's
// own requests lead nowhere and their failures are kept from it.

#include "ScreenCatalogue.h"

#include "ClientResources.h"
#include "DCController.h"
#include "We7Controller.h"
#include "We7Widget.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const bool we7PageResourcesReady = (initClientResources(), true);

QVariantList we7ScreenRows(const QString& idKey, const QString& titleKey, const QStringList& titles,
                           const QString& subtitleKey)
{
    QVariantList rows;
    int n = 0;
    for (const QString& title : titles) {
        rows << QVariantMap {{idKey, QString::number(++n)},
                             {titleKey, title},
                             {subtitleKey, QStringLiteral("The Screen Band")},
                             {QStringLiteral("streamable"), n != 3}};
    }
    return rows;
}

QWidget* we7PageWindow(We7Widget** pageOut)
{
    ScreenCatalogue::useClientStyle();
    We7Controller* we7 = We7Controller::instance();
    we7->blockSignals(false);
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("central-widget"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* controller = new DCController(window);
    controller->switchUser(3);
    auto* page = new We7Widget(controller);
    layout->addWidget(page);
    emit we7->myTopTracksChanged(we7ScreenRows(
        "trackId", "trackTitle", {"Northern Lights", "Harbour Song", "Locked Away", "Evening Train", "Paper Moon"},
        "artistName"));
    emit we7->myTopAlbumsChanged(we7ScreenRows(
        "albumId", "albumTitle", {"Tides", "Open Roads", "City Hours", "Quiet Rooms"}, "artistName"));
    emit we7->myTopArtistsChanged(we7ScreenRows(
        "artistId", "artistName", {"The Screen Band", "Anna North", "Blue Harbour"}, "unused"));
    // What the page asks of we7 fails here: its errors must not turn the
    // screen into the no-internet page.
    we7->blockSignals(true);
    *pageOut = page;
    return window;
}

QWidget* we7ChartsScreen()
{
    We7Widget* page = nullptr;
    return we7PageWindow(&page);
}

QWidget* we7NoInternetScreen()
{
    We7Widget* page = nullptr;
    QWidget* window = we7PageWindow(&page);
    auto* stack = page->findChild<QStackedWidget*>(QStringLiteral("we7StackedViews"));
    stack->setCurrentWidget(page->findChild<QWidget*>(QStringLiteral("errorPage")));
    return window;
}

const ScreenCatalogue::Registration we7Charts(QStringLiteral("we7-page"), QSize(1000, 560), we7ChartsScreen);
const ScreenCatalogue::Registration we7NoInternet(
    QStringLiteral("we7-page-no-internet"), QSize(1000, 560), we7NoInternetScreen);

}
