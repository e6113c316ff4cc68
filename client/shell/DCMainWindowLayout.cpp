// The main window's layout: the top bar with the transport strip, the
// now-playing panel and the user and room choosers; the dark strip with the
// navigation bar floating on its left and the search field on its right;
// the splitter of the library area and the collapsible playlists side bar.
#include "DCMainWindowPrivate.h"

#include "AutoScrollArea.h"
#include "DCController.h"
#include "DropDownMenuScene.h"
#include "DropDownMenuView.h"
#include "ListViewComboBox.h"
#include "MessageInbox.h"
#include "NavBarDlnaMenu.h"
#include "PlaybackControls.h"
#include "PlaybackStatus.h"
#include "RoomSelectionManager.h"
#include "SearchBarLineEdit.h"
#include "Settings.h"
#include "SideBar.h"
#include "SideBarPlaylistMenu.h"
#include "UserSelectionManager.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QSpacerItem>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

// Fills the window around this object, which is itself the central widget. The menu bar, the
// controller, the room selection and the inbox must exist already. The order of the build calls
// matters: the top bar, the strip and the splitter enter the vertical layout from top to bottom,
// and the search bar needs the strip to sit in.
void DCMainWindow::DCMainWindowPrivate::initWidgets()
{
    window->setCentralWidget(this);
    setMinimumSize(1015, 0);
    connect(messageInbox, &MessageInbox::newMessage, this, &DCMainWindowPrivate::onNewMessage);
    connect(messageInbox, &MessageInbox::messageDeleted, this, &DCMainWindowPrivate::onMessageDeleted);
    setObjectName(QStringLiteral("central-widget"));

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    // A provisional choice: once a master is in use, initWithMaster() selects the room of last
    // time if its node is known.
    roomSelection->selectFirstAvaliableRoom();
    buildTopBar(layout);

    // The dark strip between the top bar and the library. The search field is laid out inside it,
    // and event() uses its position to place the navigation bar over it.
    gradientSpacer = new QWidget(this);
    gradientSpacer->setObjectName(QStringLiteral("gradientspacer"));
    layout->addWidget(gradientSpacer);

    buildNavigationBar();
    buildSearchBar();
    buildSplitter(layout);

    window->layout()->setMenuBar(menuBar);
    // Both sections are made by buildSplitter(), so they can be opened only from here on.
    userPlaylistsMenu->setIsOpen(1);
    itunesPlaylistsMenu->setIsOpen(1);
    // Gives the whole width to the library area and none to the side bar, which therefore starts
    // collapsed. This depends on buildSplitter() allowing its children to collapse and adding the
    // library area first.
    splitter->setSizes({1, 0});
}

void DCMainWindow::DCMainWindowPrivate::buildTopBar(QVBoxLayout* layout)
{
    auto* topBar = new QFrame(this);
    topBar->setObjectName(QStringLiteral("topwidget"));
    auto* topLayout = new QHBoxLayout(topBar);
    topLayout->setSpacing(30);
    topLayout->setContentsMargins(5, 5, 5, 5);

    playbackControls = new PlaybackControls(topBar);
    topLayout->addWidget(playbackControls);
    // Its shuffle and repeat buttons follow the actions of initActions() by
    // name.
    playbackStatus = new PlaybackStatus(controller->room(), topBar);
    topLayout->addWidget(playbackStatus);
    connect(playbackStatus, &PlaybackStatus::artworkClicked, this,
            &DCMainWindowPrivate::onPlaybackArtworkClicked);

    auto* choosers = new QWidget(topBar);
    choosers->setObjectName(QStringLiteral("comboBoxContainer"));
    auto* choosersLayout = new QHBoxLayout(choosers);
    choosersLayout->setSpacing(12);
    // The expanding spacer takes up the spare width, which keeps the two choosers at the right end
    // of the bar.
    choosersLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // The choosers are made by the user and room selections; here they are given a place, and the
    // layout makes them children of this container.
    choosersLayout->addWidget(controller->userSelectionManager()->comboBox());
    choosersLayout->addWidget(roomSelection->roomComboBox());
    topLayout->addWidget(choosers);

    // With stretch 0 the bar does not compete for spare height, which goes to the splitter, added
    // with stretch 1.
    layout->addWidget(topBar, 0);
}

void DCMainWindow::DCMainWindowPrivate::buildNavigationBar()
{
    // Two lists kept in step: the entries at position i of items belong under the head at position
    // i, and an empty list stands for a head with no entries. Whatever is added to one needs a
    // counterpart in the other. The names are not translated, since setSelected() below refers to
    // an entry by its text.
    QStringList heads {QStringLiteral("Music Library"), QStringLiteral("TuneIn"), QStringLiteral("Deezer")};
    QList<QStringList> items {
        {QStringLiteral("Artists"), QStringLiteral("Albums"), QStringLiteral("Tracks"),
         QStringLiteral("Composers"), QStringLiteral("Playlists"), QStringLiteral("Queue")},
        {QStringLiteral("Browse"), QStringLiteral("Favourites")},
        {},
    };
    // With the setting on there are five heads, Music Library, TuneIn, Deezer, we7 and Input
    // Sources; with it off there are four. Input Sources is appended afterwards so that it stays
    // last in both cases.
    if (Settings::getValue<bool>(Settings::SECTION_GENERAL + Settings::ENABLE_WE7)) {
        heads << QStringLiteral("we7");
        items << QStringList();
    }
    heads << QStringLiteral("Input Sources");
    items << QStringList();

    navigationView = new DropDownMenuView(window);
    navigationScene = new DropDownMenuScene(this, heads, items, DropDownMenuScene::ModeTwo);
    // This and the next two lines remove the view's own background and frame, so the widgets
    // beneath it show wherever the scene paints nothing.
    navigationView->setAttribute(Qt::WA_TranslucentBackground);
    navigationView->viewport()->setAutoFillBackground(false);
    navigationView->setFrameShape(QFrame::NoFrame);
    navigationView->resize(1000, 500);
    // Keeps the scene in the view's top left corner, the corner that event() moves onto the strip.
    navigationView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    navigationView->setScene(navigationScene);
    navigationScene->setBounds();
    // Matches the albums page that initWithMaster() opens by default.
    navigationScene->setSelected(QStringLiteral("Albums"));
    connect(navigationScene, qOverload<QString>(&DropDownMenuScene::buttonReleased), this,
            &DCMainWindowPrivate::processMenu);
    // Needs the finished scene to add to. Without a listener no such menu is made.
    if (ssdpListener)
        dlnaMenu = new NavBarDlnaMenu(ssdpListener, navigationScene, controller);

    // Above the central widget, which it floats over.
    navigationView->raise();
}

void DCMainWindow::DCMainWindowPrivate::buildSearchBar()
{
    searchBarLayout = new QHBoxLayout(gradientSpacer);
    searchBarLayout->setSpacing(0);
    searchBarLayout->setContentsMargins(10, 0, 10, 0);
    // Pushes the search field to the right and leaves the left of the strip to the floating
    // navigation bar.
    searchBarLayout->addStretch();
    searchInput = new SearchBarLineEdit(gradientSpacer);
    searchInput->setObjectName(QStringLiteral("searchInput"));
    searchBarLayout->addWidget(searchInput);

    searchLimiter.setQuietTime(500);
    // textEdited() reports the user's edits and not text set from code, so emptying the field in
    // code starts no search. Typing passes through the limiter, while Return below searches at
    // once.
    connect(searchInput, &QLineEdit::textEdited, &searchLimiter, qOverload<>(&SignalRateLimiter::activate));
    connect(&searchLimiter, qOverload<>(&SignalRateLimiter::fired), this, &DCMainWindowPrivate::onSearchTyping);
    connect(searchInput, &QLineEdit::returnPressed, this, &DCMainWindowPrivate::onSearchTyping);
    connect(searchInput, &SearchBarLineEdit::searchHasFocus, this, &DCMainWindowPrivate::clearSearch);
}

void DCMainWindow::DCMainWindowPrivate::buildSplitter(QVBoxLayout* layout)
{
    auto* area = new AutoScrollArea;
    area->setObjectName(QStringLiteral("sidebar-scroll"));
    area->setWidgetResizable(true);
    sideBar = new SideBar(area);
    sideBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Passes the side bar to the scroll area. The area was made without a parent and gets one when
    // it is added to the splitter below.
    area->setWidget(sideBar);

    userPlaylistsMenu = new SideBarPlaylistMenu(sideBar, area, controller);
    userPlaylistsMenu->setPlaylistType(QStringLiteral("user"));
    userPlaylistsMenu->setMinimumWidth(200);
    // Only the user's own section offers an entry for adding a playlist; the iTunes section below
    // does without.
    userPlaylistsMenu->showAddItem();
    connect(userPlaylistsMenu, &SideBarEntry::willShowContextMenu, this,
            &DCMainWindowPrivate::onPlaylistsContextMenu);
    sideBar->addMenu(userPlaylistsMenu);
    itunesPlaylistsMenu = new SideBarPlaylistMenu(sideBar, area, controller);
    itunesPlaylistsMenu->setText(tr("iTunes Playlists"));
    itunesPlaylistsMenu->setPlaylistType(QStringLiteral("itunes"));
    sideBar->addMenu(itunesPlaylistsMenu);

    splitter = new QSplitter(this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setChildrenCollapsible(true);

    auto* container = new QWidget;
    container->setObjectName(QStringLiteral("containerwidget"));
    auto* containerLayout = new QVBoxLayout(container);
    containerLayout->setSpacing(0);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    controllerWrapper = new QWidget(container);
    controllerWrapper->setObjectName(QStringLiteral("controllerWrapper"));
    auto* wrapperLayout = new QVBoxLayout(controllerWrapper);
    wrapperLayout->setSpacing(1);
    wrapperLayout->setContentsMargins(1, 1, 1, 1);
    wrapperLayout->addWidget(controller->widget());
    // Over the library area, outside the wrapper, whose second item is the
    // view's footer.
    replicaNotice = new QLabel(container);
    replicaNotice->setObjectName(QStringLiteral("replicaNotice"));
    replicaNotice->setWordWrap(true);
    // Hidden until onMasterUnreadable() or onLocalWriteFailed() has something to say;
    // onReplicaWritten() hides it again.
    replicaNotice->hide();
    containerLayout->addWidget(replicaNotice);
    containerLayout->addWidget(controllerWrapper);

    // The order fixes the indexes: 0 is the library area and 1 the side bar, both for the stretch
    // factors here and for the sizes set in initWidgets().
    splitter->addWidget(container);
    splitter->addWidget(area);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    // Started again before it runs out, the timer begins its 200 milliseconds anew, so the side
    // bar is hidden once, after the last start.
    sideBarHideTimer.setSingleShot(true);
    sideBarHideTimer.setInterval(200);
    connect(&sideBarHideTimer, &QTimer::timeout, this, &DCMainWindowPrivate::onHideSideBar);
}

bool DCMainWindow::DCMainWindowPrivate::event(QEvent* event)
{
    // The navigation bar is the window's child, not in any layout: it
    // follows the strip whenever the layout moves it.
    if (event->type() == QEvent::LayoutRequest && gradientSpacer && navigationView) {
        // The strip's position is relative to this widget and the bar's to the window, so the two
        // offsets are added: with this widget at (0, 20) and the strip at (0, 60) inside it, the
        // bar goes to (0, 80). The null tests are needed because layout requests can arrive before
        // initWidgets() has made both.
        navigationView->move(pos() + gradientSpacer->pos());
        event->ignore();
    }
    return QWidget::event(event);
}
