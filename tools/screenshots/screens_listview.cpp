// Screens of the library's list view: a tracks list laid out by its header
// roles, a playlist page with its artwork collage, and the drag image.

#include "ScreenCatalogue.h"

#include "ClientResources.h"
#include "ListView.h"
#include "ListViewDelegate.h"
#include "TracksProxyModel.h"
#include "client/model/ItemRoles.h"

#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// Builds three pages around the library's list view and registers them as screens. For the two
// list pages, LIST_VIEW_TRACKS becomes an eight-column source model, which reaches the view
// through a TracksProxyModel; one flag decides between the plain list and the playlist page. The
// third page uses a temporary view and model only to render a pixmap, which a label then shows
// enlarged.
const bool listViewResourcesReady = (initClientResources(), true);

struct ListViewScreenTrack
{
    const char* title;
    int seconds;
    const char* album;
    const char* artist;
};

const ListViewScreenTrack LIST_VIEW_TRACKS[] = {
    {"So What", 562, "Kind of Blue", "Miles Davis"},
    {"Freddie Freeloader", 586, "Kind of Blue", "Miles Davis"},
    {"Blue in Green", 337, "Kind of Blue", "Miles Davis"},
    {"Blue Train", 643, "Blue Train", "John Coltrane"},
    {"Moment's Notice", 550, "Blue Train", "John Coltrane"},
    {"Take Five", 324, "Time Out", "The Dave Brubeck Quartet"},
    {"Blue Rondo a la Turk", 404, "Time Out", "The Dave Brubeck Quartet"},
    {"Watermelon Man", 389, "Head Hunters", "Herbie Hancock"},
    {"Chameleon", 941, "Head Hunters", "Herbie Hancock"},
};

// The eight columns of a replica tracks model: id, title, duration in ms,
// album, artist, artwork id, position, album id.
QStandardItemModel* listViewTracks(QObject* parent)
{
    auto* model = new QStandardItemModel(0, 8, parent);
    int id = 1;
    for (const ListViewScreenTrack& track : LIST_VIEW_TRACKS) {
        // The order of the values is the column order, so a value put in the middle shifts those
        // after it. Seconds become milliseconds here: 562 is stored as 562000.
        const QVariantList values {id, QString::fromUtf8(track.title), track.seconds * 1000,
                                   QString::fromUtf8(track.album), QString::fromUtf8(track.artist),
                                   QString(), id, id / 3 + 1};
        QList<QStandardItem*> row;
        for (const QVariant& value : values) {
            auto* item = new QStandardItem;
            // Setting the variant itself keeps numbers as numbers; building the item from a string
            // would turn durations and ids into text.
            item->setData(value, Qt::DisplayRole);
            row << item;
        }
        model->appendRow(row);
        ++id;
    }
    return model;
}

QWidget* listViewPage(bool playlist)
{
    auto* page = new QWidget;
    page->setWindowTitle(playlist ? QStringLiteral("Playlist page") : QStringLiteral("Tracks list"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new ListView(page);
    view->verticalHeader()->hide();
    auto* delegate = new ListViewDelegate(view, view);
    // The delegate and the view are told separately that column 0 holds an image, so a change to
    // one call needs the same change in the other.
    delegate->setColumn0IsImage(playlist);
    view->setItemDelegate(delegate);
    if (playlist)
        view->setColumn0IsImage(true, true, QStringLiteral("Road trip"), QString());
    // The view owns the proxy and the proxy owns the source model, so the whole chain goes when
    // the page is deleted.
    auto* proxy = new TracksProxyModel(nullptr, view);
    proxy->setSourceModel(listViewTracks(proxy));
    view->setModel(proxy);
    // Must follow setModel, which gives the view a new selection model and would drop an earlier
    // selection. Row 2 is counted in the proxy's order.
    view->selectRow(2);
    layout->addWidget(view);
    return page;
}

// The drag image of three albums of 10, 12 and 9 tracks, drawn four times
// its size on a list's background.
QWidget* listViewDragImage()
{
    // Has no parent, so it is deleted by hand below, once the image has been rendered; the indexes
    // passed to the view are invalid from then on.
    auto* model = new QStandardItemModel(3, 1);
    for (int row = 0; row < 3; ++row)
        model->setData(model->index(row, 0), QList<int> {10, 12, 9}.at(row), ItemRoles::TrackCountRole);
    auto* page = new QWidget;
    page->setWindowTitle(QStringLiteral("Drag image"));
    page->setStyleSheet(QStringLiteral("background: #f3f3f3;"));
    // Lives on the stack and is never shown. The pixmap is a value of its own and outlasts it.
    ListView view;
    const QPixmap image = view.renderToPixmap({model->index(0, 0), model->index(1, 0), model->index(2, 0)});
    delete model;
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(page);
    // Fast scaling repeats pixels instead of blending them, so the small image stays sharp at four
    // times its size.
    label->setPixmap(image.scaled(image.size() * 4, Qt::KeepAspectRatio, Qt::FastTransformation));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return page;
}

// The lambdas fix the flag, since a registered page function takes no arguments.
const ScreenCatalogue::Registration listViewTracksScreen(QStringLiteral("views-list-tracks"), QSize(760, 320),
                                                         [] { return listViewPage(false); });
const ScreenCatalogue::Registration listViewPlaylistScreen(QStringLiteral("views-list-playlist"),
                                                           QSize(760, 420), [] { return listViewPage(true); });
const ScreenCatalogue::Registration listViewDragScreen(QStringLiteral("views-list-drag-image"), QSize(200, 200),
                                                       listViewDragImage);

}
