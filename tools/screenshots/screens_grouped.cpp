// Screens of the album-grouped track list (two albums, the play button over
// the first one's tile) and of the failed-to-play dialog.

#include "ScreenCatalogue.h"
#include "ScreenReplica.h"

#include "ClientDb.h"
#include "ClientMessage.h"
#include "ClientResources.h"
#include "DatabasePaths.h"
#include "DatabasePrivate.h"
#include "FailedToPlayDialog.h"
#include "ListImageViewDelegate.h"
#include "ListView.h"
#include "Platform.h"
#include "TableInfo.h"
#include "TracksProxyModel.h"
#include "UPnPDevice.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// Builds a track list grouped by album from a fixed table, and two pictures of the failed-to-play
// dialog, one for a track in the replica database and one for a media server's track. The list
// goes from table to model to proxy to view, with a delegate drawing on top. Both dialog pictures
// share one path: rows are put in the replica, a message is made, and the dialog is grabbed into a
// label that stands in for it. The comma expression here runs initClientResources while the
// program's statics are set up.
const bool groupedResourcesReady = (initClientResources(), true);

// One row of the list: the length is in whole seconds, and albumId is equal for tracks of the same
// album.
struct GroupedScreenTrack
{
    const char* title;
    int seconds;
    const char* album;
    const char* artist;
    int albumId;
};

// Tracks of an album stand next to each other, three with id 7 and then seven with id 9.
const GroupedScreenTrack GROUPED_SCREEN_TRACKS[] = {
    {"So What", 562, "Kind of Blue", "Miles Davis", 7},
    {"Freddie Freeloader", 586, "Kind of Blue", "Miles Davis", 7},
    {"Blue in Green", 337, "Kind of Blue", "Miles Davis", 7},
    {"Take Five", 324, "Time Out", "The Dave Brubeck Quartet", 9},
    {"Blue Rondo a la Turk", 404, "Time Out", "The Dave Brubeck Quartet", 9},
    {"Strange Meadow Lark", 443, "Time Out", "The Dave Brubeck Quartet", 9},
    {"Three to Get Ready", 324, "Time Out", "The Dave Brubeck Quartet", 9},
    {"Kathy's Waltz", 289, "Time Out", "The Dave Brubeck Quartet", 9},
    {"Everybody's Jumpin'", 263, "Time Out", "The Dave Brubeck Quartet", 9},
    {"Pick Up Sticks", 256, "Time Out", "The Dave Brubeck Quartet", 9},
};

QWidget* groupedList()
{
    auto* page = new QWidget;
    page->setWindowTitle(QStringLiteral("Album-grouped list"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new ListView(page);
    view->verticalHeader()->hide();
    view->setColumn0IsImage(true, false, QString(), QString());
    auto* delegate = new ListImageViewDelegate(view, view);
    view->setItemDelegate(delegate);

    // Eight columns, one for each entry of the values list below; the two counts must agree.
    auto* rows = new QStandardItemModel(0, 8, view);
    int id = 1;
    for (const GroupedScreenTrack& track : GROUPED_SCREEN_TRACKS) {
        // The first track gives 1, "So What", 562000 (562 seconds in milliseconds), "Kind of
        // Blue", "Miles Davis", an empty text, 1 again and album 7.
        const QVariantList values {id, QString::fromUtf8(track.title), track.seconds * 1000,
                                   QString::fromUtf8(track.album), QString::fromUtf8(track.artist),
                                   QString(), id, track.albumId};
        QList<QStandardItem*> row;
        for (const QVariant& value : values) {
            auto* item = new QStandardItem;
            // Stored as a variant, so that numbers stay numbers for whoever reads the model.
            item->setData(value, Qt::DisplayRole);
            row << item;
        }
        rows->appendRow(row);
        ++id;
    }
    auto* proxy = new TracksProxyModel(nullptr, view);
    proxy->setSourceModel(rows);
    view->setModel(proxy);
    // The delegate was made before the view had a model, so it is told once the proxy is in place.
    delegate->modelChanged();
    layout->addWidget(view);

    // The mouse over the first album's tile.
    page->resize(820, 560);
    const QPoint over(90, 90);
    // Sent directly to the viewport, so the real pointer's place does not matter; the event wants
    // the point both in viewport and in global coordinates.
    QMouseEvent move(QEvent::MouseMove, over, view->viewport()->mapToGlobal(over), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    return page;
}

// A replica with the failed track in it: the client's when a screen made
// one, else one of this screen's own in the program's private cache folder.
void groupedScreenReplica(QObject* owner)
{
    ClientDb* db = screenReplica(owner, QStringLiteral("failed-to-play"));
    const auto insert = [db](const char* table, qint64 rowid, const QVariantMap& values) {
        insertScreenRow(db, table, rowid, values);
    };
    // The track's source is 1, the id of this row, so the two must change together.
    insert("source", 1, {{"id", 1}, {"name", "Study Mac"}, {"node", "node"}, {"uuid", "source-1"}, {"state", 0}, {"stamp", 1}});
    insert("track", 42, {{"title", "Blue in Green"}, {"source", 1}, {"sourceMask", 2}, {"duration", 337000}, {"streamed", 0}});
}

// The notice for the track as the master names it, drawn at once.
QWidget* failedToPlayNotice(const QString& track, const QString& body)
{
    // The screen is a label holding a picture, which outlives the dialog it was taken from.
    auto* page = new QLabel;
    page->setWindowTitle(QStringLiteral("Failed to play"));
    page->setAlignment(Qt::AlignCenter);
    groupedScreenReplica(page);
    const ClientMessagePtr message(new ClientMessage(QVariantMap {
        {"uuid", "{6f1c}"}, {"code", 400}, {"body", body}, {"payload", QVariantMap {{"track", track}}}}));
    // Drawn at once, before its own half second is over and it would run
    // modally; deleting it cancels that.
    auto* dialog = new FailedToPlayDialog(nullptr, message);
    // Closing must not delete the dialog, as it is deleted by hand below, once the picture is
    // taken.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->show();
    page->setPixmap(dialog->grab());
    delete dialog;
    return page;
}

QWidget* failedToPlay()
{
    // 42 is the row id under which the replica holds "Blue in Green".
    return failedToPlayNotice(QStringLiteral("42"), QStringLiteral("the library's computer did not answer"));
}

// A track of a media server that discovery knows by its description.
QWidget* failedToPlayMediaServer()
{
    const QString uuid = QStringLiteral("6a1e0000-0000-4000-8000-0000000000d1");
    // Kept between calls, so the description is parsed once; a null result is tried again on the
    // next call.
    static UPnPDevice* server = nullptr;
    if (!server) {
        QBuffer description;
        // The same uuid goes into the UDN here, into the call below and into the track's name,
        // which ties the track to this device. The data is set before the buffer is opened, since
        // an open buffer refuses new data.
        description.setData(QStringLiteral(
            "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
            "<specVersion><major>1</major><minor>0</minor></specVersion><device>"
            "<deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType>"
            "<friendlyName>Den NAS</friendlyName><UDN>uuid:%1</UDN></device></root>").arg(uuid).toUtf8());
        description.open(QIODevice::ReadOnly);
        server = UPnPDevice::initFromDescription(&description, uuid);
    }
    return failedToPlayNotice(QStringLiteral("DLNA:%1;7;http://127.0.0.1:1/a.mp3").arg(uuid),
                              QStringLiteral("HTTP 404"));
}

// The size repeats the one groupedList gives its page; the dialog screens pass none, and their
// label takes its size hint from the picture.
const ScreenCatalogue::Registration groupedListScreen(QStringLiteral("views-grouped-list"), QSize(820, 560),
                                                      groupedList);
const ScreenCatalogue::Registration failedToPlayScreen(QStringLiteral("views-failed-to-play"), QSize(),
                                                       failedToPlay);
const ScreenCatalogue::Registration failedToPlayServerScreen(QStringLiteral("views-failed-to-play-media-server"),
                                                             QSize(), failedToPlayMediaServer);

}
