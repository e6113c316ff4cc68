// Screens of the navigation bar: its drop-down menu over a dark strip, as
// the main window floats it.

#include "ScreenCatalogue.h"

#include "DropDownMenuScene.h"
#include "DropDownMenuView.h"

#include <QLabel>
#include <QVBoxLayout>

#include <functional>

namespace {

// Shows DropDownMenuView and its scene floating over a fake page, in several open and closed
// states. hostWith builds the window, fills the scene, applies an optional change to it, then sets
// the selection and presses a button. The small functions below choose the heads, lists, mode and
// button, and the registrations offer them under their names. One size serves both the view and
// the registered screens, so the view covers its host.
const QSize HOST_SIZE(760, 260);

// A window with the dark strip and a light page under it, the navigation
// view floating over both at the strip's top-left corner.
QWidget* hostWith(const QStringList& heads, const QList<QStringList>& items,
                  DropDownMenuScene::Mode mode, const QString& selection, int openList,
                  const std::function<void(DropDownMenuScene*)>& change = {})
{
    auto* host = new QWidget;
    host->setWindowTitle(QStringLiteral("Navigation bar"));
    host->setStyleSheet(QStringLiteral(
        "#strip { min-height: 30px; max-height: 30px; border-top: 1px solid #414042;"
        " border-bottom: 1px solid #848283; background: qlineargradient(x1: 0, y1: 0, x2: 0,"
        " y2: 1, stop: 0 #3d3d3e, stop: 1 #231f20); }"
        "#page { background: #ffffff; }"));
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("strip"));
    strip->setAttribute(Qt::WA_StyledBackground);
    layout->addWidget(strip);
    auto* page = new QLabel(QStringLiteral("  Library page"));
    page->setObjectName(QStringLiteral("page"));
    page->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The stretch of 1 gives the page the height that the strip, fixed by its style sheet, leaves
    // over.
    layout->addWidget(page, 1);

    // The view is a child of the host but stays out of the layout, so it overlaps the strip and
    // the page. It is created after both have been given to the host's layout, which puts it on
    // top of them.
    auto* view = new DropDownMenuView(host);
    view->setAttribute(Qt::WA_TranslucentBackground);
    view->viewport()->setAutoFillBackground(false);
    view->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->resize(HOST_SIZE);
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* scene = new DropDownMenuScene(view, heads, items, mode);
    view->setScene(scene);
    scene->setBounds();
    // The change runs before the selection and the button press, so heads it adds are already in
    // the scene when a list opens.
    if (change)
        change(scene);
    if (!selection.isEmpty())
        scene->setSelected(selection);
    // -2 skips the press; other values go to the scene as the button number. The method is looked
    // up by name through the meta-object, so a renamed method or a different argument type would
    // still compile, yet the call would fail at run time.
    if (openList != -2)
        QMetaObject::invokeMethod(scene, "processButtonPressed", Q_ARG(int, openList));
    return host;
}

const QStringList HEADS{"Music Library", "TuneIn", "Deezer", "Input Sources"};
// Two lists for four heads: the last two heads have no entry here.
const QList<QStringList> ITEMS{{"Artists", "Albums", "Tracks", "Composers", "Playlists", "Queue"},
                               {"Browse", "Favourites"}};

// No list open: -2.
QWidget* barClosed()
{
    return hostWith(HEADS, ITEMS, DropDownMenuScene::ModeTwo, QStringLiteral("Albums"), -2);
}

QWidget* headsListOpen()
{
    // -1 does reach processButtonPressed, unlike the -2 of barClosed, and stands for the list of
    // heads.
    return hostWith(HEADS, ITEMS, DropDownMenuScene::ModeTwo, QStringLiteral("Albums"), -1);
}

QWidget* modeOneListOpen()
{
    // The selected entry, "Anna", is in the second list, while the button pressed is number 0. The
    // third head has an empty list.
    return hostWith({"Rooms", "Users", "Help"},
                    {{"Kitchen", "Living Room", "Study"}, {"All Users", "Anna", "Ben"}, {}},
                    DropDownMenuScene::ModeOne, QStringLiteral("Anna"), 0);
}

// Two media servers found while the bar is shown: a head each, the list of
// heads open.
QWidget* mediaServerHeads()
{
    return hostWith(HEADS, ITEMS, DropDownMenuScene::ModeTwo, QStringLiteral("Albums"), -1,
                    [](DropDownMenuScene* scene) {
                        scene->addMenuItem(QStringLiteral("Living Room NAS"), 0, {});
                        scene->addMenuItem(QStringLiteral("Study PC Media"), 1, {});
                        // hostWith has already set the bounds for the first four heads, so they
                        // are set again now that two more have been added.
                        scene->setBounds();
                    });
}

// Objects in one source file are initialized in the order they are written, so HOST_SIZE, HEADS
// and ITEMS are ready before these registrations.
const ScreenCatalogue::Registration closed(
    QStringLiteral("widgets-navigation-bar"), HOST_SIZE, barClosed);
const ScreenCatalogue::Registration open(
    QStringLiteral("widgets-navigation-heads-open"), HOST_SIZE, headsListOpen);
const ScreenCatalogue::Registration mediaServers(
    QStringLiteral("widgets-navigation-media-servers"), HOST_SIZE, mediaServerHeads);
const ScreenCatalogue::Registration modeOne(
    QStringLiteral("widgets-navigation-mode-one-open"), HOST_SIZE, modeOneListOpen);

}
