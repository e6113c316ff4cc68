// What the navigation bar's heads and entries do, the search field, the
// showing and hiding of the playlists side bar, the current view's footer
// and search widget, the line-input check and the jump to what plays.
#include "DCMainWindowPrivate.h"

#include "Action.h"
#include "ActionManager.h"
#include "ClientDb.h"
#include "DCController.h"
#include "Discovery.h"
#include "DropDownMenuScene.h"
#include "Node.h"
#include "PlaybackInfo.h"
#include "Room.h"
#include "SearchBarLineEdit.h"
#include "SideBar.h"
#include "SideBarPlaylistMenu.h"

#include <QCursor>
#include <QDebug>
#include <QHBoxLayout>
#include <QMenu>
#include <QSplitter>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// Compared with the clicked button and with the scene's selection, so one constant serves both the
// marking in processMenu() and the check in onInputSourceAvailable().
const QString MAIN_WINDOW_INPUT_SOURCES_HEAD = QStringLiteral("Input Sources");

// The navigation entries that are a page of the library controller.
using ControllerPage = void (DCController::*)();
// Built on the first call and shared afterwards. Looking up a name that is not in the table with
// value() gives a null member pointer, which processMenu() tests before calling through it.
const QHash<QString, ControllerPage>& mainWindowControllerPages()
{
    static const QHash<QString, ControllerPage> pages {
        {QStringLiteral("Tracks"), &DCController::showTracks},
        {QStringLiteral("Albums"), &DCController::showAlbums},
        {QStringLiteral("Artists"), &DCController::showArtists},
        {QStringLiteral("Composers"), &DCController::showComposers},
        {QStringLiteral("Queue"), &DCController::showQueue},
        {QStringLiteral("Browse"), &DCController::launchRadioStationWidgetAndBrowse},
        {QStringLiteral("Favourites"), &DCController::showRadioStations},
        {QStringLiteral("we7"), &DCController::launchWe7},
    };
    return pages;
}

}

// Most branches clear the search, open a page and end by scheduling the side bar's collapse. The
// branches that return early skip that collapse.
void DCMainWindow::DCMainWindowPrivate::processMenu(QString button)
{
    if (button == QLatin1String("Music Library")) {
        navigationScene->setSelected(QStringLiteral("Albums"));
        resetSearch();
        controller->showAlbums();
    } else if (button == QLatin1String("TuneIn")) {
        navigationScene->setSelected(QStringLiteral("Favourites"));
        resetSearch();
        controller->showRadioStations();
    } else if (button == MAIN_WINDOW_INPUT_SOURCES_HEAD) {
        // Marked as the scene marks a released head: the check's answer
        // counts only while it stays marked.
        navigationScene->setSelected(MAIN_WINDOW_INPUT_SOURCES_HEAD);
        onShowInputSelection();
    } else if (button == QLatin1String("Playlists")) {
        // Returns before the collapse at the end: that call would restart the timer
        // showPlaylists() has just stopped, and the side bar would close again 200 ms after
        // opening.
        showPlaylists();
        return;
    } else if (button == QLatin1String("Music Services") || button == QLatin1String("iTunes Playlists")
               || button == QLatin1String("Add playlist")) {
        // These have no page of their own: the current page, the search and the side bar stay as
        // they are.
        return;
    } else {
        resetSearch();
        // "Albums" is found in the table and its page is called. "Deezer" is not, so the null
        // pointer leads to this class's launchDeezer(). Any other name only clears the search and
        // collapses the side bar.
        if (const ControllerPage page = mainWindowControllerPages().value(button))
            (controller->*page)();
        else if (button == QLatin1String("Deezer"))
            launchDeezer();
    }
    toggleSidebarVisibility(false);
}

// --- search

void DCMainWindow::DCMainWindowPrivate::onSearchTyping()
{
    controller->search(searchInput->text());
}

// The hint is real text in the field, so it has to be removed when the field gains focus; text the
// user typed has showsHint false and is kept. On losing focus, only an empty field is reset.
void DCMainWindow::DCMainWindowPrivate::clearSearch(bool hasFocus)
{
    if (hasFocus) {
        if (searchInput->showsHint) {
            searchInput->showsHint = false;
            searchInput->clear();
        }
    } else if (searchInput->text().isEmpty()) {
        searchInput->reset();
    }
}

// The controller is given an empty search outright rather than the field's text. Callers do this
// before they open a page, so the old search is gone by then.
void DCMainWindow::DCMainWindowPrivate::resetSearch()
{
    searchInput->reset();
    controller->search(QString());
}

// --- the side bar

void DCMainWindow::DCMainWindowPrivate::toggleSidebarVisibility(bool visible)
{
    // Hiding only starts the timer, and a repeated hide starts its wait afresh. Showing the side
    // bar within the wait cancels the collapse.
    if (!visible) {
        sideBarHideTimer.start();
        return;
    }
    // A collapse still pending from before would close what is shown now.
    sideBarHideTimer.stop();
    // The library area is at index 0 and the side bar at 1. Sizes of 700 and 200 become 900 and 1;
    // the splitter raises a non-zero size to the widget's minimum, so 1 means "as narrow as
    // allowed", while 0 would collapse it.
    QList<int> sizes = splitter->sizes();
    sizes[0] += sizes[1];
    sizes[1] = 1;
    splitter->setSizes(sizes);
}

void DCMainWindow::DCMainWindowPrivate::onHideSideBar()
{
    // A size of 0 collapses the side bar, and its width goes to the library area: 700 and 200
    // become 900 and 0. Running this on a collapsed side bar changes nothing.
    QList<int> sizes = splitter->sizes();
    sizes[0] += sizes[1];
    sizes[1] = 0;
    splitter->setSizes(sizes);
}

void DCMainWindow::DCMainWindowPrivate::showPlaylists()
{
    if (!controller->master()) {
        qWarning() << "No master found";
        return;
    }
    userPlaylistsMenu->setSelected(0);
    toggleSidebarVisibility(true);
}

void DCMainWindow::DCMainWindowPrivate::showPlaylistTriggered()
{
    navigationScene->setSelected(QStringLiteral("Playlists"));
}

void DCMainWindow::DCMainWindowPrivate::showPlaylistSidebar(bool dragging)
{
    if (!controller->allUsersSelected())
        toggleSidebarVisibility(dragging);
    else
        QToolTip::showText(QCursor::pos(), tr("Select a user to add tracks to a playlist"));
}

void DCMainWindow::DCMainWindowPrivate::onPlaylistsContextMenu(QMenu* menu)
{
    if (!controller->allUsersSelected())
        menu->addAction(ActionManager::instance()->get(Action::NEWPLAYLIST));
}

// --- the current view's footer and search widget

void DCMainWindow::DCMainWindowPrivate::onViewControllerChanged()
{
    // The footer is the wrapper layout's second item; itemAt() gives null when there is none yet.
    // A footer must therefore stay at index 1 for the next change to find it.
    QWidget* footer = controller->footerWidget();
    QLayout* wrapperLayout = controllerWrapper->layout();
    QLayoutItem* below = wrapperLayout->itemAt(1);
    QWidget* old = below ? below->widget() : nullptr;
    if (old != footer) {
        // deleteLater() acts only once control is back in the event loop, and removeWidget()
        // leaves the widget a child of its parent. Without hide() the old footer would stay
        // visible beside the new one until then.
        if (old) {
            old->hide();
            wrapperLayout->removeWidget(old);
            old->deleteLater();
        }
        if (footer)
            wrapperLayout->addWidget(footer);
    }

    // The old widget is deleted before the controller is asked for the next, so searchWidget()
    // must not return the same one again. The QPointer reads null if the widget has already gone,
    // and deleting null does nothing.
    delete viewSearchWidget.data();
    viewSearchWidget = controller->searchWidget();
    if (viewSearchWidget)
        searchBarLayout->insertWidget(searchBarLayout->indexOf(searchInput), viewSearchWidget, 0,
                                      Qt::Alignment());
}

// --- line inputs

void DCMainWindow::DCMainWindowPrivate::onShowInputSelection()
{
    const QSharedPointer<Node> node = roomNode();
    if (!node)
        return;
    // The reply comes back through the slot named in the string, so renaming the slot means
    // changing the string too. The node's id travels along and arrives as the first argument,
    // ahead of the reply.
    node->callWithCallback(QStringLiteral("isDigitalOutEnabled"), QVariantList(), this,
                           "onInputSourceAvailable", node->id().toString());
}

void DCMainWindow::DCMainWindowPrivate::onInputSourceAvailable(QVariant nodeId, QVariant reply)
{
    // A late answer must not switch the library area once the user went
    // elsewhere or chose another room.
    const QSharedPointer<Node> node = roomNode();
    if (!node || QUuid(nodeId.toString()) != node->id()
        || navigationScene->getSelected() != MAIN_WINDOW_INPUT_SOURCES_HEAD)
        return;
    onInputSourceAvailable(reply);
}

void DCMainWindow::DCMainWindowPrivate::onInputSourceAvailable(QVariant reply)
{
    if (!discovery->master())
        return;
    // True means the digital output is on, and the user gets the explanation instead of the
    // inputs. An invalid reply converts to false and so opens the inputs page.
    if (reply.toBool()) {
        controller->showDCMainWindowMessage(
            tr("The Pellor '%1' has its Digital output enabled\nInput sources will be unavailable "
               "until Analogue output is selected.\n\nGo to System, Pellor Setup to change output "
               "type.")
                .arg(controller->room()->name()));
    } else {
        controller->showInputs();
    }
}

// --- what plays

void DCMainWindow::DCMainWindowPrivate::onPlaybackArtworkClicked()
{
    Room* room = controller->room();
    if (!room)
        return;
    resetSearch();
    // Tested before the track, because a playing line input decides the page whatever the current
    // track's protocol is.
    if (room->isPlayingInput()) {
        controller->showInputs();
        return;
    }
    const TrackId track = room->currentTrack();
    const PlaybackInfo* playback = room->currentPlayback();
    const QString protocol = track.protocol();
    if (protocol == QLatin1String("we7")) {
        navigationScene->setSelected(QStringLiteral("we7"));
        controller->launchWe7();
    } else if (protocol == QLatin1String("deezer")) {
        navigationScene->setSelected(QStringLiteral("Deezer"));
        controller->launchDeezer(playback ? playback->albumId() : QString());
    } else if (protocol == QLatin1String("TuneIn")) {
        navigationScene->setSelected(QStringLiteral("TuneIn"));
        controller->showRadioStations();
        controller->selectById(track);
    } else if (track.isInternal()) {
        navigationScene->setSelected(QStringLiteral("Music Library"));
        sideBar->unselectAll(true);
        ClientDb* db = controller->database();
        // Without a database the album is -1, and 0 counts as a valid album. A negative number
        // leaves the page unchanged, though the search is already cleared and "Music Library"
        // marked.
        const int album = db ? db->getAlbumForTrack(track.toInternal()) : -1;
        if (album >= 0) {
            controller->showAlbum(album);
            controller->selectById(track);
        }
    } else {
        qWarning() << "artwork click: don't know how to handle" << track.toString();
    }
}

void DCMainWindow::DCMainWindowPrivate::onDisableTuneinPresets(int)
{
    // Launches the page again only if "Browse" is still selected, so that a change of presets does
    // not pull the user away from another page.
    if (navigationScene->getSelected() == QLatin1String("Browse"))
        controller->launchRadioStationWidgetAndBrowse();
}
