// Screens of the client's shell: the main window, with the no-network and
// no-master texts in place of the library, its menus, a dialog in the
// client's style, and every skin on one sheet.

#include "ScreenCatalogue.h"

#include "ClientResources.h"
#include "DCMainWindow.h"
#include "DCController.h"
#include "DCMainWindowPrivate.h"
#include "DatabasePaths.h"
#include "Platform.h"
#include "ToplevelDialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The resources first, so that the program finds the compiled-in sheet.
const bool resourcesReady = (initClientResources(), true);

// Gives the window back as a plain QWidget so that the function can be registered as a builder as
// it is. shellWindowAlert and openMenuSheet cast the result back to DCMainWindow without a
// run-time check, so whatever is returned here must stay a DCMainWindow.
QWidget* mainWindow()
{
    ScreenCatalogue::useClientStyle();
    // The replica in the program's own (private) cache folder, as the client
    // keeps it.
    const QString cacheDir = userCachedDataPath();
    // mkpath makes missing parent folders too and succeeds when the folder is already there, so
    // each screen built on this function can run it again. The folder is made and set before the
    // window is asked for.
    QDir().mkpath(cacheDir);
    setDatabaseDir(cacheDir);
    DCMainWindow* window = DCMainWindow::instance();
    window->roomChanged();
    return window;
}

// The main window with its library area in the middle, until the window's
// own layout places it, and one of the alerts shown there.
QWidget* shellWindowAlert(void (DCMainWindow::DCMainWindowPrivate::*alert)())
{
    auto* window = static_cast<DCMainWindow*>(mainWindow());
    DCMainWindow::DCMainWindowPrivate* d = window->privatePart();
    QStackedWidget* library = window->controller()->widget();
    // A library area without a parent has not been placed yet, so it gets a plain layout on the
    // private part; addWidget also makes it a child there. One that has a parent is left alone, as
    // Qt refuses a second layout on a widget that already has one.
    if (!library->parentWidget()) {
        auto* layout = new QVBoxLayout(d);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(library);
    }
    (d->*alert)();
    return window;
}

// Puts common controls in contrasting states on one page: checked and unchecked, enabled and
// disabled, a list longer than its box. No signal is connected here, so the controls are only
// there to be looked at. The controls are created without a parent and become children of the page
// through its layout.
QWidget* styledDialog()
{
    ScreenCatalogue::useClientStyle();
    auto* dialog = new ToplevelDialog;
    dialog->setWindowTitle(QStringLiteral("Preferences"));
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* heading = new QLabel(QStringLiteral("Preferences"));
    // A style sheet can pick the heading out by this object name, so a rule written for the name
    // stops matching if it is changed.
    heading->setObjectName(QStringLiteral("preferencesHeaderLabel"));
    layout->addWidget(heading);
    layout->addWidget(new QLineEdit(QStringLiteral("Living Room")));
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("Every day"), QStringLiteral("Every week"), QStringLiteral("Never")});
    layout->addWidget(combo);
    auto* share = new QCheckBox(QStringLiteral("Share music from this computer"));
    share->setChecked(true);
    layout->addWidget(share);
    layout->addWidget(new QCheckBox(QStringLiteral("Show the message ticker")));
    auto* party = new QRadioButton(QStringLiteral("All rooms play together"));
    // Radio buttons with the same parent exclude each other, so checking this one leaves the next
    // one unchecked.
    party->setChecked(true);
    layout->addWidget(party);
    layout->addWidget(new QRadioButton(QStringLiteral("One room at a time")));
    auto* list = new QListWidget;
    for (int i = 1; i <= 12; ++i)
        list->addItem(QStringLiteral("Library %1").arg(i));
    // Twelve rows in 110 pixels would have about 9 pixels each, too little for a line of text at
    // usual font sizes, so the list has to scroll.
    list->setFixedHeight(110);
    layout->addWidget(list);
    auto* buttons = new QHBoxLayout;
    auto* disabled = new QPushButton(QStringLiteral("Reset"));
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    // A dynamic property that style sheet selectors can test. It is set before the button is
    // shown; a change after the style has been applied would need the button polished again.
    cancel->setProperty("color", QStringLiteral("dark"));
    buttons->addWidget(cancel);
    buttons->addWidget(new QPushButton(QStringLiteral("OK")));
    layout->addLayout(buttons);
    dialog->setCentralWidget(page);
    return dialog;
}

// Finds the pictures by walking the compiled-in resources instead of keeping a list of names, so a
// newly added image turns up on the sheet without a change here.
QWidget* allSkins()
{
    auto* sheet = new QWidget;
    sheet->setWindowTitle(QStringLiteral("Skins"));
    auto* grid = new QGridLayout(sheet);
    QStringList names;
    QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The prefix test comes first, so Qt's own resources are skipped without being opened. For
        // the others an empty format means that no image plugin recognises the file, which drops
        // style sheets, fonts and the like.
        if (!path.startsWith(QLatin1String(":/qt-project.org")) && !QImageReader(path).format().isEmpty())
            names << path;
    }
    // The iterator promises no order; sorting gives a picture the same cell on every run as long
    // as the set of files is the same.
    names.sort();
    const int columns = 6;
    for (int i = 0; i < names.size(); ++i) {
        auto* cell = new QWidget;
        auto* cellLayout = new QVBoxLayout(cell);
        cellLayout->setContentsMargins(4, 4, 4, 4);
        auto* image = new QLabel;
        image->setPixmap(QPixmap(names[i]));
        image->setAlignment(Qt::AlignCenter);
        image->setMinimumHeight(40);
        // Cuts off the leading ":/", so ":/icons/play.png" would be captioned "icons/play.png".
        auto* label = new QLabel(names[i].mid(2));
        label->setAlignment(Qt::AlignCenter);
        QFont font = label->font();
        font.setPixelSize(10);
        label->setFont(font);
        cellLayout->addWidget(image);
        cellLayout->addWidget(label);
        // Fills the grid row by row: with six columns, index 8 lands in row 1 (8 / 6), column 2 (8
        // % 6).
        grid->addWidget(cell, i / columns, i % columns);
    }
    return sheet;
}

// The menu bar with one of its menus open under its title, as the window
// shows them when it starts.
QWidget* openMenuSheet(const QString& menuName)
{
    auto* window = static_cast<DCMainWindow*>(mainWindow());
    window->resize(900, 600);
    // The window is not shown here, so its layout is run by hand and pending events are handled
    // before the bar is measured and grabbed.
    window->layout()->activate();
    QCoreApplication::processEvents();

    auto* bar = window->findChild<QMenuBar*>(QStringLiteral("menubar"));
    // A missing bar and a missing menu both end as a null menu, so the one test below covers both
    // and the result is an empty sheet with just a title.
    QMenu* menu = bar ? bar->findChild<QMenu*>(menuName) : nullptr;
    auto* sheet = new QWidget;
    sheet->setWindowTitle(menuName);
    if (!menu) {
        delete window;
        return sheet;
    }
    const QPixmap barImage = bar->grab();
    // The style can change fonts and padding, so the menu is polished before its size hint is
    // read. It is never popped up, which is why it has to be given its size here.
    menu->ensurePolished();
    menu->resize(menu->sizeHint());
    const QPixmap menuImage = menu->grab();
    const QRect title = bar->actionGeometry(menu->menuAction());
    // The bar and the menu are descendants of the window and go with it, so both pictures and the
    // title's rectangle must have been taken by now.
    delete window;

    auto* barLabel = new QLabel(sheet);
    barLabel->setPixmap(barImage);
    // A grabbed pixmap counts device pixels: at a ratio of 2, a bar 900 wide gives 1800 pixels,
    // and the division brings it back to 900.
    barLabel->setGeometry(QRect(QPoint(0, 0), barImage.size() / barImage.devicePixelRatio()));
    auto* menuLabel = new QLabel(sheet);
    menuLabel->setPixmap(menuImage);
    const QSize menuSize = menuImage.size() / menuImage.devicePixelRatio();
    // QRect::bottom() is the last row inside the rectangle, so one is added: a title from 0 with
    // height 22 has bottom 21 and the menu starts at 22. The title's position holds on the sheet
    // because the bar's picture lies at its origin.
    menuLabel->setGeometry(QRect(QPoint(title.left(), title.bottom() + 1), menuSize));
    // Wide enough for the bar and for a menu that reaches past it: a title at 800 with a menu 150
    // wide needs 950, more than a bar of 900.
    sheet->setFixedSize(qMax(barLabel->width(), title.left() + menuSize.width()),
                        title.bottom() + 1 + menuSize.height());
    return sheet;
}

const ScreenCatalogue::Registration mainWindowScreen(
    QStringLiteral("shell-main-window"), QSize(1000, 640), mainWindow);
// The alerts the timer shows while no master is in use.
const ScreenCatalogue::Registration noNetworkScreen(QStringLiteral("shell-no-network"), QSize(1000, 640),
    [] { return shellWindowAlert(&DCMainWindow::DCMainWindowPrivate::showNoNetworkUi); });
const ScreenCatalogue::Registration noMasterScreen(QStringLiteral("shell-no-master"), QSize(1000, 640),
    [] { return shellWindowAlert(&DCMainWindow::DCMainWindowPrivate::showNoMasterUi); });
const ScreenCatalogue::Registration dialogScreen(
    QStringLiteral("shell-styled-dialog"), QSize(420, 520), styledDialog);
const ScreenCatalogue::Registration skinsScreen(QStringLiteral("shell-skins"), QSize(), allSkins);
// QSize() is an invalid size, so no size is given here; openMenuSheet fixes that of its sheet once
// it has found the menu. The text passed must be the menu's object name, not its visible title.
const ScreenCatalogue::Registration systemMenuScreen(QStringLiteral("menu_system"), QSize(),
    [] { return openMenuSheet(QStringLiteral("systemMenu")); });
const ScreenCatalogue::Registration playbackMenuScreen(QStringLiteral("menu_playback"), QSize(),
    [] { return openMenuSheet(QStringLiteral("playbackMenu")); });
const ScreenCatalogue::Registration helpMenuScreen(QStringLiteral("menu_help"), QSize(),
    [] { return openMenuSheet(QStringLiteral("helpMenu")); });

}
