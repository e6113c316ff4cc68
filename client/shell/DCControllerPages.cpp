// The library controller's page openers: each builds the view controller of
// one kind of list, or a service page with its view controller.

#include "DCController.h"

#include "AddRadioStationController.h"
#include "AddRadioStationWidget.h"
#include "AlbumTracksController.h"
#include "AlbumsController.h"
#include "ArtistsController.h"
#include "DLNAContentBrowser.h"
#include "DLNAViewController.h"
#include "DeezerViewController.h"
#include "DeezerWidget.h"
#include "DlnaWidget.h"
#include "InputSourcesController.h"
#include "ListView.h"
#include "Node.h"
#include "PlaylistController.h"
#include "QueueController.h"
#include "RadioStationsController.h"
#include "Room.h"
#include "TracksController.h"
#include "UPnPContentDirectory.h"
#include "UPnPDevice.h"
#include "UPnPService.h"
#include "UPnPURN.h"
#include "We7ViewController.h"
#include "We7Widget.h"

#include <QDebug>
#include <QStackedWidget>

void DCController::showAlbums()
{
    if (!haveValidDb()) {
        qDebug() << "no valid DB";
        return;
    }
    setController(new AlbumsController(this));
}

void DCController::showTracks()
{
    if (!haveValidDb()) {
        qDebug() << "no valid DB";
        return;
    }
    setController(new TracksController(this));
}

void DCController::innerShowArtists(ArtistRole role)
{
    if (!haveValidDb()) {
        qDebug() << "no valid DB";
        return;
    }
    setController(new ArtistsController(this, role));
}

void DCController::showArtists()
{
    innerShowArtists(Performer);
}

void DCController::showConductors()
{
    innerShowArtists(Conductor);
}

void DCController::showComposers()
{
    innerShowArtists(Composer);
}

void DCController::showRadioStations()
{
    if (!haveValidDb()) {
        qDebug() << "DCController::showRadioStations: no valid DB";
        return;
    }
    setController(new RadioStationsController(this));
}

void DCController::showQueue()
{
    if (!haveValidDb()) {
        qDebug() << "DCController::showQueue: no valid db";
        return;
    }
    const QSharedPointer<Node> node = m_room->node();
    if (!node) {
        qDebug() << "DCController::showQueue: No room Selected";
        return;
    }
    setController(new QueueController(this, node->id(), true));
}

void DCController::showInputs()
{
    setController(new InputSourcesController(this));
}

void DCController::showAlbum(int albumId)
{
    setController(new AlbumTracksController(this, albumId));
}

void DCController::showPlaylist(int id, QString text)
{
    if (!haveValidDb()) {
        qDebug() << "no valid DB";
        return;
    }
    emit showPlaylistTriggered();
    setController(new PlaylistController(this, id, text));
    m_imageColumnView->setColumn0IsImage(true, true, text, QString());
}

void DCController::showPlaylist(int id)
{
    showPlaylist(id, QString());
}

void DCController::launchWe7()
{
    if (!m_master) {
        qDebug() << "DCController:launchWe7: no master found";
        return;
    }
    auto* page = qobject_cast<We7Widget*>(otherPage());
    if (!page) {
        page = new We7Widget(this, nullptr);
        setOtherWidget(page);
    }
    auto* controller = new We7ViewController(this);
    connect(controller, &We7ViewController::searchStarted, page, &We7Widget::onSearchStarted);
    setController(controller);
    m_stack->setCurrentIndex(OtherPageMode);
}

void DCController::launchDeezer(QString albumId)
{
    if (!m_master) {
        qDebug() << "DCController:launchDeezer: no master found";
        return;
    }
    auto* page = qobject_cast<DeezerWidget*>(otherPage());
    if (page) {
        page->setAlbumAsLandingPage(&albumId);
    } else {
        page = new DeezerWidget(this, nullptr, &albumId);
        setOtherWidget(page);
    }
    auto* controller = new DeezerViewController(this);
    connect(controller, &DeezerViewController::searchStarted, page, &DeezerWidget::onSearchStarted);
    setController(controller);
    m_stack->setCurrentIndex(OtherPageMode);
}

void DCController::launchRadioStationWidget()
{
    if (!m_master) {
        qDebug() << "DCController:launchRadioStationWidget: not connected";
        return;
    }
    launchRadioStationPage(false);
}

void DCController::launchRadioStationWidgetAndBrowse()
{
    if (!m_master) {
        qDebug() << "DCController:launchRadioStationWidgetAndBrowse: not connected";
        return;
    }
    launchRadioStationPage(true);
}

void DCController::launchRadioStationPage(bool browse)
{
    search(QString());
    auto* page = new AddRadioStationWidget(this);
    setOtherWidget(page);
    if (browse)
        page->showDriller();
    auto* controller = new AddRadioStationController(this);
    connect(controller, &AddRadioStationController::search, page, &AddRadioStationWidget::search);
    setController(controller);
}

void DCController::launchDLNABrowser(UPnPDevice* mediaServer)
{
    UPnPService* service = mediaServer
        ? mediaServer->getService(UPnPURN::service(QStringLiteral("schemas-upnp-org"),
                                                   QStringLiteral("ContentDirectory"), 1))
        : nullptr;
    if (!service) {
        qDebug() << "launchDLNABrowser: MediaServer device has no ContentDirectory service!";
        return;
    }
    auto* directory = new UPnPContentDirectory(service);
    auto* browser = new DLNAContentBrowser(this, directory);
    setOtherWidget(browser);
    setController(new DLNAViewController(this, browser));
}

void DCController::populateDLNABrowser(UPnPDevice* device)
{
    if (!m_master)
        return;
    if (auto* page = qobject_cast<DlnaWidget*>(otherPage()))
        page->launchDLNABrowser(device);
}
