/*
 * Lays out a side bar at layout index 0 and the content at index 1, which starts as an empty
 * placeholder. launchDLNABrowser() swaps whatever stands at index 1 for a new browser and then
 * hands the library controller a view controller for it. The two indexes are fixed, so anything
 * added to the layout must leave them as they are.
 */
#include "DlnaWidget.h"

#include "AutoScrollArea.h"
#include "DCController.h"
#include "DLNAContentBrowser.h"
#include "DLNAViewController.h"
#include "SideBar.h"
#include "SideBarDLNASourceMenu.h"
#include "UPnPContentDirectory.h"
#include "UPnPService.h"
#include "UPnPDevice.h"
#include "UPnPURNs.h"

#include <QDebug>
#include <QHBoxLayout>

DlnaWidget::DlnaWidget(DCController* controller, SSDPListener* listener, QWidget* parent)
    : QWidget(parent)
    , controller(controller)
    , listener(listener)
    , layout(new QHBoxLayout(this))
    , placeholder(new QWidget(this))
{
    auto* area = new AutoScrollArea(this);
    auto* bar = new SideBar(area);
    bar->setObjectName(QStringLiteral("dlnaSidebar"));
    bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* menu = new SideBarDLNASourceMenu(bar, controller, listener);
    bar->addMenu(menu);
    menu->setIsOpen(1);
    bar->setMinimumWidth(200);
    area->setWidget(bar);
    area->setWidgetResizable(true);

    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area);
    placeholder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(placeholder);
}

void DlnaWidget::launchDLNABrowser(UPnPDevice* mediaServer)
{
    UPnPService* service = mediaServer ? mediaServer->getService(UPNP_CONTENT_DIRECTORY_URN) : nullptr;
    // Checked before anything is touched: a null server or one without the service leaves the
    // shown content in place.
    if (!service) {
        qDebug() << "launchDLNABrowser: MediaServer device has no ContentDirectory service!";
        return;
    }
    auto* browser = new DLNAContentBrowser(controller, new UPnPContentDirectory(service));
    // takeAt() hands over the layout item but not its widget, so both are disposed of here: the
    // widget hidden now and deleted later from the event loop, the item deleted at once.
    QLayoutItem* old = layout->takeAt(1);
    if (old && old->widget()) {
        old->widget()->hide();
        old->widget()->deleteLater();
    }
    delete old;
    placeholder = nullptr;
    layout->insertWidget(1, browser);
    current = browser;
    if (controller)
        controller->setController(new DLNAViewController(controller, browser));
}
