// Screens of the side bar: the playlist sections as the main window shows
// them, and the rows of the Deezer page.

#include "ScreenCatalogue.h"

#include "SideBar.h"
#include "SideBarEntry.h"
#include "SideBarLabel.h"

#include <QApplication>
#include <QVBoxLayout>

namespace {

// A window that carries the application sheet, as the main window does, with
// the side bar filling it.
QWidget* sideBarWindow(const QString& title, SideBar* bar)
{
    auto* window = new QWidget;
    window->setWindowTitle(title);
    // Copies the application's sheet as it is at this moment; a sheet set on the application later
    // is not copied to the window's own.
    window->setStyleSheet(qApp->styleSheet());
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The bar is created without a parent; adding it to the layout makes it a child of the window,
    // which then deletes it.
    layout->addWidget(bar);
    return window;
}

// Shows several row states at once: a chosen row, one marked as a drop target, one with the add
// mark, and a top-level label below the two sections.
QWidget* playlistSections()
{
    auto* bar = new SideBar(nullptr);
    SideBarEntry* playlists = bar->addTopLevelMenu(QStringLiteral("Playlists"));
    bar->addChildLabel(playlists, QStringLiteral("Road Trip"));
    SideBarEntry* chosen = bar->addChildLabel(playlists, QStringLiteral("Sunday Morning"));
    SideBarEntry* hover = bar->addChildLabel(playlists, QStringLiteral("Party Mix (drop hover)"));
    // Set by hand in place of a real drag, and before the window is shown, so the style sees it
    // when it is first applied.
    hover->label()->setProperty("drophover", true);
    bar->addChildLabel(playlists, QStringLiteral("Add playlist"))->setHasAdd();
    // Only this section is opened explicitly; the iTunes one keeps the state a new section starts
    // in.
    playlists->setIsOpen(1);
    SideBarEntry* itunes = bar->addTopLevelMenu(QStringLiteral("iTunes Playlists"));
    bar->addChildLabel(itunes, QStringLiteral("Purchased"));
    bar->addTopLevelLabel(QStringLiteral("Inputs"));
    bar->select(chosen);
    return sideBarWindow(QStringLiteral("Side bar"), bar);
}

QWidget* deezerRows()
{
    auto* bar = new SideBar(nullptr);
    // Each pair holds the object name first and the visible text second. The name lets a style
    // sheet address a single row, so it must not be changed along with the text.
    const QList<QPair<QString, QString>> rows{{QStringLiteral("Login"), QStringLiteral("Sign in")},
        {QStringLiteral("recommendedEntry"), QStringLiteral("Deezer Picks")},
        {QStringLiteral("chartsEntry"), QStringLiteral("Charts")},
        {QStringLiteral("Radio"), QStringLiteral("Radio")},
        {QStringLiteral("MyMusic"), QStringLiteral("My Music")}};
    for (const auto& row : rows)
        bar->addTopLevelLabel(row.second)->setObjectName(row.first);
    return sideBarWindow(QStringLiteral("Deezer side bar"), bar);
}

const ScreenCatalogue::Registration sectionsScreen(
    QStringLiteral("shell-side-bar"), QSize(260, 420), playlistSections);
const ScreenCatalogue::Registration deezerScreen(
    QStringLiteral("shell-side-bar-deezer"), QSize(260, 260), deezerRows);

}
