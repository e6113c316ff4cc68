// Screens of the queue pop-up, at the queue lengths that change its
// buttons, and of the list footers.

#include "ScreenCatalogue.h"
#include "ScreenPlayer.h"

#include "ClientResources.h"
#include "DCController.h"
#include "QueueFooterWidget.h"
#include "QueuePopUp.h"
#include "Room.h"
#include "TracksFooterWidget.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

// Builds the queue pop-up for queues of 0, 1 and 2 tracks, and the two list footers.
// controllerWithQueue gives a controller's room a scripted player and runs the event loop until
// the room reports the wanted length. popUp and footer then create their widget around a
// controller and hand it ownership of that controller. This first initializer loads the client's
// resources before any screen is built.
const bool queueResourcesReady = (initClientResources(), true);

// A library controller whose room reports the queue length.
DCController* controllerWithQueue(int queued)
{
    auto* controller = new DCController;
    Room* room = controller->room();
    room->setNode(QSharedPointer<Node>(new ScreenPlayer({{"state", 3}, {"queue-count", queued}}, false)));
    QElapsedTimer timer;
    timer.start();
    // The count arrives through events, so they have to be processed while waiting. A room that
    // already reports the wanted count skips the loop. After 5 seconds the controller is returned
    // whatever the count is.
    while (room->queueCount() != queued && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return controller;
}

QWidget* popUp(int queued, const QString& title)
{
    ScreenCatalogue::useClientStyle();
    DCController* controller = controllerWithQueue(queued);
    auto* popUp = new QueuePopUp(QModelIndex(), controller, false, nullptr);
    // The pop-up needs the controller in its constructor, so ownership can be passed on only
    // afterwards; from here the controller is deleted with the pop-up.
    controller->setParent(popUp);
    // The screen program deletes the pop-up itself.
    popUp->setAttribute(Qt::WA_DeleteOnClose, false);
    popUp->setTitle(title);
    return popUp;
}

// Fits any QObject-based widget whose constructor takes a controller and a parent. The
// controller's room gets no scripted player here, unlike in popUp.
template <class Footer>
QWidget* footer()
{
    ScreenCatalogue::useClientStyle();
    auto* controller = new DCController;
    auto* widget = new Footer(controller, nullptr);
    controller->setParent(widget);
    return widget;
}

const ScreenCatalogue::Registration emptyQueue(
    QStringLiteral("queue-popup-0"), QSize(), [] { return popUp(0, QStringLiteral("Blue Train")); });
const ScreenCatalogue::Registration oneQueued(
    QStringLiteral("queue-popup-1"), QSize(), [] { return popUp(1, QStringLiteral("Moment's Notice")); });
const ScreenCatalogue::Registration twoQueued(
    QStringLiteral("queue-popup-2"), QSize(),
    [] { return popUp(2, QStringLiteral("The Complete Blue Note Recordings of Thelonious Monk")); });
const ScreenCatalogue::Registration tracksFooter(
    QStringLiteral("footer-tracks"), QSize(480, 40), [] { return footer<TracksFooterWidget>(); });
const ScreenCatalogue::Registration queueFooter(
    QStringLiteral("footer-queue"), QSize(480, 40), [] { return footer<QueueFooterWidget>(); });

}
