// The playlists sections of the side bar as they fill from the replica:
// "Playlists" with its add row, the rows of the current user and a drag of
// tracks hovering one of them, and "iTunes Playlists" below.

#include "ScreenCatalogue.h"
#include "ScreenReplica.h"

#include "AutoScrollArea.h"
#include "ClientDb.h"
#include "ClientResources.h"
#include "DCController.h"
#include "Playlist.h"
#include "RecordingNode.h"
#include "SideBar.h"
#include "SideBarPlaylistEntry.h"
#include "SideBarPlaylistMenu.h"
#include "TitleId.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QVBoxLayout>

namespace {

const bool playlistScreenResources = (initClientResources(), true);

// The master the sections need before they list anything; it answers
// nothing.
struct PlaylistScreenMaster
{
    PlaylistScreenMaster()
    {
        clock.start();
        node.reset(new RecordingNode(QStringLiteral("master"), &calls, &clock));
    }
    QElapsedTimer clock;
    QList<RecordingNode::Call> calls;
    QSharedPointer<RecordingNode> node;
};

// The replica with the user "Ann", her playlists and two imported from
// iTunes (source 1); Ann's id.
int playlistScreenUser(ClientDb* db)
{
    for (const DBase::TitleId& user : db->listUsers()) {
        if (user.title == QLatin1String("Ann"))
            return user.id;
    }
    const int ann = db->addUser(QStringLiteral("Ann"));
    for (const char* name : {"Road Trip", "sunday morning", "Party Mix", "Dinner", "Workout"})
        db->addPlaylist(
            ann,
            Database::Playlist {QString::fromLatin1(name), 0, QStringLiteral("user"), QString()});
    for (const char* name : {"Purchased", "90's Music"})
        db->addPlaylist(
            ann,
            Database::Playlist {QString::fromLatin1(name), 1, QStringLiteral("itunes"), QString()});
    return ann;
}

QWidget* playlistSections()
{
    static PlaylistScreenMaster master;
    ScreenCatalogue::useClientStyle();
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Side bar playlists"));
    window->setStyleSheet(qApp->styleSheet());
    ClientDb* db = screenReplica(window, QStringLiteral("side-bar-playlists"));
    const int ann = playlistScreenUser(db);

    auto* controller = new DCController(window);
    controller->setDatabase(db);
    controller->setMaster(master.node);
    controller->switchUser(ann);
    db->setSourceMask(qint64(1) << 1);

    auto* area = new AutoScrollArea;
    area->setWidgetResizable(true);
    auto* bar = new SideBar(area);
    area->setWidget(bar);
    auto* user = new SideBarPlaylistMenu(bar, area, controller);
    user->setPlaylistType(QStringLiteral("user"));
    user->showAddItem();
    bar->addMenu(user);
    auto* itunes = new SideBarPlaylistMenu(bar, area, controller);
    itunes->setText(QStringLiteral("iTunes Playlists"));
    itunes->setPlaylistType(QStringLiteral("itunes"));
    bar->addMenu(itunes);
    user->setIsOpen(1);
    itunes->setIsOpen(1);

    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area);

    // Tracks dragged from the library hover "Party Mix".
    for (SideBarEntry* row : user->childEntries()) {
        if (row->text() != QLatin1String("Party Mix"))
            continue;
        QMimeData tracks;
        tracks.setData(QStringLiteral("application/orvane-tracklist"), "internal:1,internal:2");
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &tracks, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(row, &enter);
    }
    return window;
}

const ScreenCatalogue::Registration
    playlistSectionsScreen(QStringLiteral("shell-side-bar-playlists"), QSize(240, 640),
                           playlistSections);

}
