// Screens of the Deezer page: the charts, My Library of a signed-in user,
// the no-internet page, and an album, an artist and a playlist as their
// answers fill them. The page's own requests lead nowhere and their
// failures are kept from it.

#include "ScreenCatalogue.h"

#include "ClientResources.h"
#include "DCController.h"
#include "DeezerController.h"
#include "DeezerAlbum.h"
#include "DeezerArtist.h"
#include "DeezerPlaylist.h"
#include "DeezerPlaylistDialog.h"
#include "DeezerUser.h"
#include "GridView.h"
#include "DeezerWidget.h"
#include "DeezerWidgetPrivate.h"
#include "SideBar.h"
#include "SideBarEntry.h"

#include <QApplication>
#include <QJsonDocument>
#include <QMenu>
#include <QStyle>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const bool deezerPageResourcesReady = (initClientResources(), true);

QWidget* deezerPageWindow(DeezerWidget** pageOut, bool signedIn)
{
    ScreenCatalogue::useClientStyle();
    // The client here is never signed in for real: a sign-in the page asks
    // for (My Library) opens no dialog, which would wait for a user.
    DeezerWidget::setSignInRunner([](DeezerWidget*) { return false; });
    DeezerController* deezer = DeezerController::instance();
    deezer->blockSignals(false);
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("central-widget"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* controller = new DCController(window);
    controller->switchUser(3);
    QString landing;
    auto* page = new DeezerWidget(controller, nullptr, &landing);
    layout->addWidget(page);
    emit deezer->loggedin(signedIn);
    if (signedIn) {
        // As a loaded user of a paid account leaves them.
        page->findChild<QLabel*>(QStringLiteral("username"))->setText(QStringLiteral("Carol Dawson"));
        page->findChild<QLabel*>(QStringLiteral("accountType"))->clear();
    }
    // What the page asks of Deezer fails here: its errors must not turn the
    // screen into the no-internet page.
    deezer->blockSignals(true);
    *pageOut = page;
    return window;
}

void deezerShow(DeezerWidget* page, const char* stackName, const char* pageName)
{
    auto* stack = page->findChild<QStackedWidget*>(QString::fromLatin1(stackName));
    stack->setCurrentWidget(page->findChild<QWidget*>(QString::fromLatin1(pageName)));
}

QWidget* deezerChartsScreen()
{
    DeezerWidget* page = nullptr;
    return deezerPageWindow(&page, false);
}

QWidget* deezerMyLibraryScreen()
{
    DeezerWidget* page = nullptr;
    QWidget* window = deezerPageWindow(&page, true);
    // Selected as a click selects it; the client here is not signed in for
    // real, so the page is switched by hand.
    auto* entry = page->findChild<SideBarEntry*>(QStringLiteral("MyMusic"));
    entry->sideBar()->select(entry);
    // The side bar restyles its rows from a sheet of its ancestors; here the
    // sheet is the application's, so the rows are restyled by hand.
    for (QWidget* row : page->findChildren<QWidget*>()) {
        if (row->inherits("SideBarLabel")) {
            row->style()->unpolish(row);
            row->style()->polish(row);
        }
    }
    deezerShow(page, "stackedWidgetContent", "myMusic");
    return window;
}

QWidget* deezerNoInternetScreen()
{
    DeezerWidget* page = nullptr;
    QWidget* window = deezerPageWindow(&page, false);
    deezerShow(page, "deezerStackedViews", "errorPage");
    return window;
}

QVariant deezerScreenJson(const char* json)
{
    return QJsonDocument::fromJson(json).toVariant();
}

// The window shown at its screen's size, so the page lays its content out
// in the room it has, then fill runs with the Deezer client's signals on.
QWidget* deezerAnsweredScreen(const std::function<void(DeezerWidget::DeezerWidgetPrivate*, DeezerController*)>& fill)
{
    DeezerWidget* page = nullptr;
    QWidget* window = deezerPageWindow(&page, true);
    window->resize(1010, 640);
    window->show();
    QCoreApplication::processEvents();
    DeezerController* deezer = DeezerController::instance();
    deezer->blockSignals(false);
    fill(page->state(), deezer);
    deezer->blockSignals(true);
    QCoreApplication::processEvents();
    return window;
}

const char* const deezerScreenTracks = R"([
    {"id":3135553,"title":"One More Time","duration":320,"readable":true,"artist":{"name":"Daft Punk"}},
    {"id":3135554,"title":"Aerodynamic","duration":212,"readable":true,"artist":{"name":"Daft Punk"}},
    {"id":3135555,"title":"Digital Love","duration":301,"readable":true,"artist":{"name":"Daft Punk"}},
    {"id":3135556,"title":"Harder, Better, Faster, Stronger","duration":224,"readable":false,
     "artist":{"name":"Daft Punk"}}])";

const char* const deezerScreenAlbums = R"([
    {"id":302127,"title":"Discovery","artist":{"name":"Daft Punk"}},
    {"id":302128,"title":"Homework","artist":{"name":"Daft Punk"}},
    {"id":302129,"title":"Human After All","artist":{"name":"Daft Punk"}},
    {"id":302130,"title":"Random Access Memories","artist":{"name":"Daft Punk"}},
    {"id":302131,"title":"Alive 2007","artist":{"name":"Daft Punk"}}])";

QWidget* deezerAlbumScreen()
{
    return deezerAnsweredScreen([](DeezerWidget::DeezerWidgetPrivate* d, DeezerController* deezer) {
        d->onAlbumSelected(d->createAlbumsModel(deezerScreenJson(deezerScreenAlbums).toList())->index(0, 0));
        emit deezer->albumInformationChanged(deezerScreenJson(R"({"id":302127,"title":"Discovery",
            "artist":{"id":27,"name":"Daft Punk"},"release_date":"2001-03-07","label":"Parlophone France"})")
                                                 .toMap());
        emit deezer->albumChanged(deezerScreenJson(deezerScreenTracks).toList());
        emit deezer->artistAlbumsChanged2(deezerScreenJson(deezerScreenAlbums).toList());
    });
}

QWidget* deezerArtistScreen()
{
    return deezerAnsweredScreen([](DeezerWidget::DeezerWidgetPrivate* d, DeezerController* deezer) {
        d->onArtistSelected(d->createArtistsModel(deezerScreenJson(R"([{"id":27}])").toList())->index(0, 0));
        emit deezer->artistInformationChanged(
            deezerScreenJson(R"({"id":27,"name":"Daft Punk","nb_album":31,"nb_fan":4123456,"radio":true})").toMap());
        emit deezer->artistTopTracksChanged(deezerScreenJson(deezerScreenTracks).toList());
        emit deezer->artistRelatedChanged(deezerScreenJson(R"([{"id":28,"name":"Justice"},
            {"id":29,"name":"Cassius"},{"id":30,"name":"Air"}])").toList());
        emit deezer->artistAlbumsChanged(deezerScreenJson(deezerScreenAlbums).toList());
    });
}

QWidget* deezerPlaylistsScreen()
{
    return deezerAnsweredScreen([](DeezerWidget::DeezerWidgetPrivate* d, DeezerController* deezer) {
        deezerShow(d->page, "stackedWidgetContent", "myMusic");
        d->form.playlistsListView->setModel(d->createPlaylistsModel(deezerScreenJson(R"([
            {"id":908622995,"title":"Friday Night"},{"id":908622996,"title":"Road Trip"},
            {"id":908622997,"title":"Focus"}])").toList()));
        d->onPlaylistSelected(d->form.playlistsListView->model()->index(0, 0));
        emit deezer->playlistInformationChanged(
            deezerScreenJson(R"({"id":908622995,"title":"Friday Night","duration":3725})").toMap());
        emit deezer->playlistChanged(deezerScreenJson(deezerScreenTracks).toList());
    });
}

const char* const deezerScreenChartTracks = R"([
    {"id":3135553,"title":"One More Time","artist":{"name":"Daft Punk"}},
    {"id":3135554,"title":"Aerodynamic","artist":{"name":"Daft Punk"}},
    {"id":3135555,"title":"Digital Love","artist":{"name":"Daft Punk"}}])";

// The charts tracks with the menu of a right click on the second: the
// menu's picture is put where it pops up, as the page shows it.
QWidget* deezerGridMenuScreen()
{
    return deezerAnsweredScreen([](DeezerWidget::DeezerWidgetPrivate* d, DeezerController* deezer) {
        emit deezer->whatsHotChanged(deezerScreenJson(deezerScreenChartTracks).toList(), {}, {});
        d->form.deezerChartsTab->setCurrentWidget(d->chartsTracksGrid->parentWidget());
        QCoreApplication::processEvents();
        GridView* grid = d->chartsTracksGrid;
        const QPoint at = grid->mapToGlobal(QPoint(260, 120));
        d->onTracksChartGridContextClick(at, grid->model()->index(1, 0));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        auto* shown = new QLabel(d->page);
        shown->setPixmap(menu->grab());
        shown->adjustSize();
        shown->move(d->page->mapFromGlobal(at));
        shown->show();
        menu->close();
    });
}

// The add-to-playlist dialog as the charts tracks' menu opens it for a
// signed-in user's playlists.
QWidget* deezerAddToPlaylistScreen()
{
    QWidget* dialog = nullptr;
    QWidget* window = deezerAnsweredScreen([&dialog](DeezerWidget::DeezerWidgetPrivate* d, DeezerController* deezer) {
        emit deezer->whatsHotChanged(deezerScreenJson(deezerScreenChartTracks).toList(), {}, {});
        emit d->myUser->userPlaylistsChanged(deezerScreenJson(R"([
            {"id":908622995,"title":"Friday Night"},{"id":908622996,"title":"Road Trip"},
            {"id":908622997,"title":"Focus"}])").toList(), false);
        d->menuRowId = 3135554;
        d->menuRowTitle = QStringLiteral("Aerodynamic");
        d->addMenuTrackToPlaylist();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (qobject_cast<DeezerPlaylistDialog*>(top))
                dialog = top;
        }
    });
    if (!dialog)
        return window;
    // The page goes with the dialog the screen keeps.
    QObject::connect(dialog, &QObject::destroyed, [window] { delete window; });
    return dialog;
}

const ScreenCatalogue::Registration deezerAlbum(QStringLiteral("deezer-page-album"), QSize(1010, 640),
                                                deezerAlbumScreen);
const ScreenCatalogue::Registration deezerArtist(QStringLiteral("deezer-page-artist"), QSize(1010, 640),
                                                 deezerArtistScreen);
const ScreenCatalogue::Registration deezerPlaylists(QStringLiteral("deezer-page-playlists"), QSize(1010, 640),
                                                    deezerPlaylistsScreen);
const ScreenCatalogue::Registration deezerGridMenu(QStringLiteral("deezer-page-grid-menu"), QSize(1010, 640),
                                                   deezerGridMenuScreen);
const ScreenCatalogue::Registration deezerAddToPlaylist(QStringLiteral("deezer-page-add-to-playlist"), QSize(),
                                                        deezerAddToPlaylistScreen);
const ScreenCatalogue::Registration deezerCharts(QStringLiteral("deezer-page"), QSize(1010, 640),
                                                 deezerChartsScreen);
const ScreenCatalogue::Registration deezerMyLibrary(QStringLiteral("deezer-page-my-library"), QSize(1010, 640),
                                                    deezerMyLibraryScreen);
const ScreenCatalogue::Registration deezerNoInternet(QStringLiteral("deezer-page-no-internet"),
                                                     QSize(1010, 640), deezerNoInternetScreen);

}
