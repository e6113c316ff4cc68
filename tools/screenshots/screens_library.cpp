// Screens of the library area: the page shown while the client joins the
// network, and a notice of the main window in its place.

#include "ScreenCatalogue.h"

#include "ClientResources.h"
#include "DCController.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const bool resourcesReady = (initClientResources(), true);

// The library area in a window of its own, with the controller inside it.
QWidget* libraryArea(const std::function<void(DCController*)>& show)
{
    ScreenCatalogue::useClientStyle();
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("central-widget"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* controller = new DCController(window);
    layout->addWidget(controller->widget());
    show(controller);
    return window;
}

const ScreenCatalogue::Registration syncScreen(
    QStringLiteral("library-sync"), QSize(640, 420), [] { return libraryArea([](DCController*) {}); });
const ScreenCatalogue::Registration messageScreen(
    QStringLiteral("library-message"), QSize(640, 420), [] {
        return libraryArea([](DCController* controller) {
            controller->showDCMainWindowMessage(
                QStringLiteral("The Orvane master player could not be found on this network."));
        });
    });

}
