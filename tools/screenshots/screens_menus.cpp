// Screens of the main window's menus: the menu bar with one of its menus
// open under its title, as the window shows them when it starts.

#include "ScreenCatalogue.h"

#include "ClientResources.h"
#include "DCMainWindow.h"
#include "DatabasePaths.h"
#include "Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>

namespace {

// Pictures the main window's menus by grabbing pixmaps from a real DCMainWindow and composing them
// on a plain widget. openMenuSheet builds and lays out the window, takes one image of the bar and
// one of the named menu, deletes the window and places both images as labels. The registrations at
// the end pass it the object names of the menus. The comma expression here runs
// initClientResources() during static initialization, and the bool exists to carry that call.
const bool menuResourcesReady = (initClientResources(), true);

QWidget* openMenuSheet(const QString& menuName)
{
    ScreenCatalogue::useClientStyle();
    const QString cacheDir = userCachedDataPath();
    QDir().mkpath(cacheDir);
    setDatabaseDir(cacheDir);
    DCMainWindow* window = DCMainWindow::instance();
    window->roomChanged();
    window->resize(900, 600);
    window->layout()->activate();
    QCoreApplication::processEvents();

    auto* bar = window->findChild<QMenuBar*>(QStringLiteral("menubar"));
    QMenu* menu = bar ? bar->findChild<QMenu*>(menuName) : nullptr;
    auto* sheet = new QWidget;
    sheet->setWindowTitle(menuName);
    // A bar or menu that cannot be found gives an empty sheet carrying the requested name as its
    // title; the window is deleted on this path too.
    if (!menu) {
        delete window;
        return sheet;
    }
    const QPixmap barImage = bar->grab(QRect(0, 0, bar->width(), bar->height()));
    menu->ensurePolished();
    menu->resize(menu->sizeHint());
    const QPixmap menuImage = menu->grab();
    // Read before the window goes, because deleting it also deletes the bar and the menu beneath
    // it.
    const QRect title = bar->actionGeometry(menu->menuAction());
    delete window;

    auto* barLabel = new QLabel(sheet);
    barLabel->setPixmap(barImage);
    // Pixmap sizes count device pixels, so 1800 pixels grabbed at ratio 2 make a label 900 wide.
    barLabel->setGeometry(QRect(QPoint(0, 0), barImage.size() / barImage.devicePixelRatio()));
    auto* menuLabel = new QLabel(sheet);
    menuLabel->setPixmap(menuImage);
    const QSize menuSize = menuImage.size() / menuImage.devicePixelRatio();
    menuLabel->setGeometry(QRect(QPoint(title.left(), title.bottom() + 1), menuSize));
    // The menu may reach past the bar: a title at 800 with a menu 200 wide needs 1000, not the
    // bar's 900. QRect::bottom() is the last row inside the rectangle, hence the + 1.
    sheet->setFixedSize(qMax(barLabel->width(), title.left() + menuSize.width()),
                        title.bottom() + 1 + menuSize.height());
    return sheet;
}

const ScreenCatalogue::Registration systemMenu(QStringLiteral("menu_system"), QSize(),
    [] { return openMenuSheet(QStringLiteral("systemMenu")); });
const ScreenCatalogue::Registration playbackMenu(QStringLiteral("menu_playback"), QSize(),
    [] { return openMenuSheet(QStringLiteral("playbackMenu")); });
const ScreenCatalogue::Registration helpMenu(QStringLiteral("menu_help"), QSize(),
    [] { return openMenuSheet(QStringLiteral("helpMenu")); });

}
