// Screens of the TuneIn page and the saved stations: the directory's root
// level, search results, the no-internet text and the Favourites grid. The
// lists are filled with entries given here: nothing is asked of TuneIn.

#include "ScreenCatalogue.h"

#include "AddRadioStationWidget.h"
#include "ClientResources.h"
#include "DCController.h"
#include "PageStack.h"
#include "RadioStationsController.h"
#include "TuneInBrowseModel.h"
#include "TuneInBrowseView.h"

#include <QJsonDocument>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const bool tuneInPageResourcesReady = (initClientResources(), true);

const char* const TUNEIN_PAGE_ROOT = R"([
  {"element": "outline", "type": "link", "text": "Local Radio", "URL": "http://tunein.invalid/local"},
  {"element": "outline", "type": "link", "text": "Music", "URL": "http://tunein.invalid/music"},
  {"element": "outline", "type": "link", "text": "Talk", "URL": "http://tunein.invalid/talk"},
  {"element": "outline", "type": "link", "text": "Sports", "URL": "http://tunein.invalid/sports"},
  {"element": "outline", "type": "link", "text": "By Location", "URL": "http://tunein.invalid/location"},
  {"element": "outline", "type": "link", "text": "By Language", "URL": "http://tunein.invalid/language"},
  {"element": "outline", "type": "link", "text": "Podcasts", "URL": "http://tunein.invalid/podcasts"}
])";

const char* const TUNEIN_PAGE_STATIONS = R"([
  {"element": "outline", "type": "audio", "item": "station", "text": "Jazz FM", "guide_id": "s100",
   "subtext": "Smooth jazz around the clock", "bitrate": "128", "is_preset": true},
  {"element": "outline", "type": "audio", "item": "station", "text": "Blues Radio", "guide_id": "s101",
   "subtext": "Chicago and Delta blues", "bitrate": "96"},
  {"element": "outline", "type": "audio", "item": "station", "text": "Radio Swing", "guide_id": "s102",
   "subtext": "Big bands and swing", "bitrate": "64"},
  {"element": "outline", "type": "audio", "item": "station", "text": "Late Night Jazz", "guide_id": "s103",
   "subtext": "Cool jazz after dark", "bitrate": "128", "is_preset": true},
  {"element": "outline", "type": "audio", "item": "station", "text": "Classic Jazz Radio", "guide_id": "s104",
   "subtext": "From New Orleans to bebop", "bitrate": "192"}
])";

QVariantList tuneInPageEntries(const char* json)
{
    return QJsonDocument::fromJson(json).toVariant().toList();
}

// The page in a window with its controller, the root level filled in place
// of TuneIn's answer; user 0 is all users.
QWidget* tuneInPageWindow(int user, AddRadioStationWidget** pageOut)
{
    ScreenCatalogue::useClientStyle();
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("central-widget"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* controller = new DCController(window);
    controller->switchUser(user);
    auto* page = new AddRadioStationWidget(controller);
    layout->addWidget(page);
    auto* root = qobject_cast<TuneInBrowseView*>(page->pageStack()->nthItem(0));
    // The root's own request is dropped: the entries stand in for it.
    root->setRoot(QStringLiteral("TuneIn Radio"), {});
    root->setContents(tuneInPageEntries(TUNEIN_PAGE_ROOT));
    page->showDriller();
    *pageOut = page;
    return window;
}

QWidget* tuneInBrowseScreen()
{
    AddRadioStationWidget* page = nullptr;
    QWidget* window = tuneInPageWindow(3, &page);
    // One level down: the Music level's stations under the crumbs.
    auto* level = new TuneInBrowseView(page);
    level->setProperty("PageName", QStringLiteral("Music"));
    level->setController(window->findChild<DCController*>());
    level->setContents(tuneInPageEntries(TUNEIN_PAGE_STATIONS));
    page->pageStack()->pushPage(level);
    return window;
}

QWidget* tuneInSearchScreen()
{
    AddRadioStationWidget* page = nullptr;
    QWidget* window = tuneInPageWindow(0, &page);
    page->searchView()->setContents(tuneInPageEntries(TUNEIN_PAGE_STATIONS));
    QMetaObject::invokeMethod(page, "showSearch");
    return window;
}

QWidget* tuneInNoInternetScreen()
{
    AddRadioStationWidget* page = nullptr;
    QWidget* window = tuneInPageWindow(0, &page);
    QMetaObject::invokeMethod(page, "showNoInternetUI", Q_ARG(QString, QString()));
    return window;
}

// The Favourites grid of one user with the TuneIn footer under it.
QWidget* favouritesScreen()
{
    ScreenCatalogue::useClientStyle();
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("central-widget"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* controller = new DCController(window);
    controller->switchUser(3);
    layout->addWidget(controller->widget(), 1);
    auto* stations = new RadioStationsController(controller);
    // Filled before it is shown: the grid takes in a list that changes while
    // it shows it only after a short quiet time, and the program draws the
    // screen as soon as its window is up.
    stations->presetsModel()->appendResults(tuneInPageEntries(TUNEIN_PAGE_STATIONS));
    controller->setController(stations);
    if (QWidget* footer = controller->footerWidget()) {
        layout->addWidget(footer);
        // Without a replica the user has no name: the screen gives one.
        for (QLabel* label : footer->findChildren<QLabel*>()) {
            if (label->text().startsWith(QStringLiteral("Welcome")))
                label->setText(QStringLiteral("Welcome, Anna"));
        }
    }
    return window;
}

const ScreenCatalogue::Registration tuneInBrowse(
    QStringLiteral("tunein-page-browse"), QSize(1000, 560), tuneInBrowseScreen);
const ScreenCatalogue::Registration tuneInSearch(
    QStringLiteral("tunein-page-search"), QSize(1000, 560), tuneInSearchScreen);
const ScreenCatalogue::Registration tuneInNoInternet(
    QStringLiteral("tunein-page-no-internet"), QSize(1000, 560), tuneInNoInternetScreen);
const ScreenCatalogue::Registration favourites(
    QStringLiteral("radio-favourites"), QSize(1000, 560), favouritesScreen);

}
