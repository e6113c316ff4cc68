#include "DCMainWindow.h"

#include "ClientDb.h"
#include "DCController.h"
#include "DCMainWindowPrivate.h"
#include "DatabasePaths.h"
#include "Discovery.h"
#include "DropDownMenuScene.h"
#include "DropDownMenuView.h"
#include "GuiHelpers.h"
#include "MessageHub.h"
#include "MessageInbox.h"
#include "NavBarDlnaMenu.h"
#include "Node.h"
#include "NodeFactory.h"
#include "PlaybackControls.h"
#include "Room.h"
#include "RoomSelectionManager.h"
#include "SSDPListener.h"
#include "ScreenProvider.h"
#include "Settings.h"
#include "ShellPieces.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QLayout>
#include <QMenuBar>
#include <QTimer>

namespace {

DCMainWindow* s_instance = nullptr;

}

DCMainWindow* DCMainWindow::instance()
{
    if (!s_instance)
        new DCMainWindow;
    return s_instance;
}

DCMainWindow* DCMainWindow::existingInstance()
{
    return s_instance;
}

DCMainWindow::DCMainWindow()
    : ToplevelWidget(nullptr)
    , d(nullptr)
{
    // Set before the private part is built: what it starts may already ask
    // for the window.
    s_instance = this;
    d = new DCMainWindowPrivate(this);
}

DCMainWindow::~DCMainWindow()
{
    // The start-up deletes the window after the event loop; a later
    // instance() builds a new one instead of reaching the freed one.
    if (s_instance == this)
        s_instance = nullptr;
    // The media servers' heads follow the listener: they go first.
    delete d->dlnaMenu;
    d->dlnaMenu = nullptr;
    if (d->ssdpListener) {
        // Parented to the application, but it serves this window only.
        delete d->ssdpListener;
        d->ssdpListener = nullptr;
    }
}

Discovery* DCMainWindow::discovery() const
{
    return d->discovery;
}

DCController* DCMainWindow::controller() const
{
    return d->controller;
}

QSharedPointer<Node> DCMainWindow::master() const
{
    return d->discovery->master();
}

QSharedPointer<Node> DCMainWindow::localSourceNode() const
{
    return d->discovery->localSource();
}

DCMainWindow::DCMainWindowPrivate* DCMainWindow::privatePart() const
{
    return d;
}

void DCMainWindow::roomChanged()
{
    d->onRoomChanged();
}

void DCMainWindow::maybeQuit()
{
    using namespace Settings;
    if (d->navigationView)
        d->navigationView->closePopup();
    const bool maximised = isMaximized();
    setValue<bool>(SECTION_DESKTOP + WINDOW_MAXIMISED, maximised);
    if (!maximised) {
        setValue<QRect>(SECTION_DESKTOP + WINDOW_GEOMETRY, geometry());
        setValue<QPoint>(SECTION_DESKTOP + WINDOW_POSITION, pos());
    }
    if (const QSharedPointer<Node> node = d->roomNode())
        setValue<QString>(SECTION_GENERAL + ROOM_NAME, node->id().toString());

    ShellPieces* pieces = ShellPieces::instance();
    const QMessageBox::StandardButton answer = pieces->question(this, QString(),
        tr("Are you sure you want to quit?\n \nQuitting this application will stop music being "
           "shared from this computer to others on the Orvane network."),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    if (pieces->isLocalSourceRunning())
        pieces->stopLocalSource();
    QCoreApplication::quit();
}

void DCMainWindow::quitOnClone()
{
    if (d->cloneDone)
        QCoreApplication::quit();
    else
        d->quitWhenCloned = true;
}

void DCMainWindow::closeEvent(QCloseEvent* event)
{
    maybeQuit();
    event->ignore();
}

DCMainWindow::DCMainWindowPrivate::DCMainWindowPrivate(DCMainWindow* owner)
    : QWidget(nullptr)
    , window(owner)
{
    using namespace Settings;
    discovery = new Discovery(this);
    roomSelection = new RoomSelectionManager(discovery, this);
    controller = new DCController(this);
    messageInbox = new MessageInbox(this);
    controller->setDiscovery(discovery);

    if (getValue<bool>(SECTION_DESKTOP + ENABLE_DLNA)) {
        ssdpListener = new SSDPListener(qApp);
        ssdpListener->setObjectName(QStringLiteral("ssdp"));
        ssdpListener->init();
    }

    initMasterTracking();
    initClientDb();
    initActions();
    initMenus();
    initWidgets();
    restoreGeometry();

    connect(this, qOverload<const QUuid&>(&DCMainWindowPrivate::roomChanged), roomSelection,
            qOverload<QUuid>(&RoomSelectionManager::onRoomChanged));
    connect(this, qOverload<const IdList&>(&DCMainWindowPrivate::roomChanged), roomSelection,
            qOverload<IdList>(&RoomSelectionManager::onRoomChanged));
    connect(roomSelection, &RoomSelectionManager::roomSelected, this, &DCMainWindowPrivate::selectRoom);
    connect(roomSelection, &RoomSelectionManager::roomsSelected, this, &DCMainWindowPrivate::selectRooms);
    connect(controller->room(), &Room::playbackChanged, this, &DCMainWindowPrivate::onPlaybackInfoChanged);
    connect(controller, &DCController::viewControllerChanged, this, &DCMainWindowPrivate::onViewControllerChanged);
    connect(controller, &DCController::userChanged, this, &DCMainWindowPrivate::onDisableTuneinPresets);
    connect(controller, &DCController::draggingCover, this, &DCMainWindowPrivate::showPlaylistSidebar);
    connect(controller, &DCController::showPlaylistTriggered, this, &DCMainWindowPrivate::showPlaylistTriggered);
    connect(controller, &DCController::showPlaylists, this, &DCMainWindowPrivate::showPlaylists);
    ShellPieces::instance()->onUpdatesCommitted(this, [this] { showUpdateProgress(); });

    discovery->init();
    QTimer::singleShot(3000, this, &DCMainWindowPrivate::doStartSourceIfRequired);

    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint
        | Qt::WindowMaximizeButtonHint | Qt::CustomizeWindowHint);
    window->setVisible(true);
}

DCMainWindow::DCMainWindowPrivate::~DCMainWindowPrivate()
{
    if (replicationClient)
        releaseMaster();
    delete clientDb.data();
}

void DCMainWindow::DCMainWindowPrivate::initClientDb()
{
    if (!clientDb) {
        // The client starts: a clone's download that an earlier run left
        // would stay beside the replica for good.
        removeStaleClones();
        clientDb = new ClientDb;
        // The engine leaves a locked replica to its owner: tell the user
        // before quitting.
        clientDb->setFatalErrorHook([](const QString&) {
            ShellPieces::instance()->critical(nullptr, tr("Database error"),
                tr("database is locked error. The application will now quit, please reopen it to "
                   "continue"));
            qWarning() << "saw database locked error, quitting app";
            QCoreApplication::quit();
        });
    }
    if (clientDb->init())
        return;
    qWarning() << "DCMainWindowPrivate::initClientDb: clientDb init failed: will delete and try again";
    const QString path = dbFilePath();
    if (!QFile::remove(path))
        qWarning() << "DCMainWindowPrivate::initClientDb: failed to remove client db file:" << path;
    if (clientDb->init())
        return;
    qWarning() << "DCMainWindowPrivate::initClientDb: STILL failed to init DB after deleting the old one!";
    MessageHub::instance()->post(tr("Unable to access local files:Orvane is unable to access files on "
                                    "your computer correctly. Please report this problem."),
        0x28);
}

void DCMainWindow::DCMainWindowPrivate::restoreGeometry()
{
    using namespace Settings;
    QRect rect = getValue<QRect>(SECTION_DESKTOP + WINDOW_GEOMETRY);
    const bool maximised = getValue<bool>(SECTION_DESKTOP + WINDOW_MAXIMISED);
    const QPoint pos = getValue<QPoint>(SECTION_DESKTOP + WINDOW_POSITION);
    if (rect == QRect())
        rect = scaleRect(0.8, ScreenProvider::instance()->availableGeometry());
    if (maximised) {
        window->showMaximized();
    } else {
        window->setGeometry(rect);
        window->move(pos);
    }
}

QSharedPointer<Node> DCMainWindow::DCMainWindowPrivate::roomNode() const
{
    if (!controller || !controller->room())
        return QSharedPointer<Node>();
    return controller->room()->node();
}

void DCMainWindow::DCMainWindowPrivate::selectRoom(const QUuid& id)
{
    const QSharedPointer<Node> node = NodeFactory::instance()->getNode(id);
    if (!node) {
        qWarning() << "unable to find node for id:" << id.toString();
        return;
    }
    controller->room()->setNode(node);
    emit roomChanged(id);
    onRoomChanged();
    Settings::setValue<QString>(Settings::SECTION_DESKTOP + Settings::LAST_SELECTED_ROOM, id.toString());
}

void DCMainWindow::DCMainWindowPrivate::selectRooms(const IdList& ids)
{
    QList<QSharedPointer<Node>> nodes;
    for (const QUuid& id : ids) {
        if (const QSharedPointer<Node> node = NodeFactory::instance()->getNode(id))
            nodes << node;
    }
    controller->room()->setNodes(nodes);
    // Told like a single room, so that the Rooms menu and the room chooser
    // both show "all" whichever of them it was chosen in.
    emit roomChanged(ids);
    onRoomChanged();
}

void DCMainWindow::DCMainWindowPrivate::onRoomChanged()
{
    window->setWindowTitle(tr("Orvane - %1").arg(controller->room()->name()));
    if (playbackControls)
        playbackControls->setRoom(controller->room());
    if (navigationScene && navigationScene->getSelected() == QLatin1String("Input Sources"))
        onShowInputSelection();
}

void DCMainWindow::DCMainWindowPrivate::selectDefaultRoom()
{
    const QList<QAction*> actions = roomSelection->roomSelectionActions();
    for (QAction* action : actions) {
        if (!action->isEnabled())
            continue;
        // The party entry's data "all" is no room id: with party mode on it
        // is the first entry, and nothing would be selected.
        const QUuid id(action->data().toString());
        if (id.isNull())
            continue;
        selectRoom(id);
        return;
    }
    qWarning() << "selectDefaultRoom"
               << "no suitable room found, selecting nothing";
    controller->room()->setNode(QSharedPointer<Node>());
}

void DCMainWindow::DCMainWindowPrivate::onNoLastRoomNode()
{
    if (!controller->room()->node())
        selectDefaultRoom();
}

void DCMainWindow::DCMainWindowPrivate::doStartSourceIfRequired()
{
    ShellPieces* pieces = ShellPieces::instance();
    if (pieces->isLocalSourceRunning())
        pieces->stopLocalSource();
    pieces->startLocalSource();
}

void DCMainWindow::DCMainWindowPrivate::onHousekeepingOnQuit()
{
    window->maybeQuit();
}
