// Screens of the library lists' row painter: stripes, the selection frame,
// album separators, the drop line and the now-playing mark.

#include "ScreenCatalogue.h"

#include "ClientResources.h"
#include "DeezerListViewDelegate.h"
#include "ListViewDelegate.h"
#include "client/model/ItemRoles.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>

namespace {

// Builds two pages that show the same thirteen tracks in a plain table, painted by two different
// row delegates, and registers them as screens. TRACKS goes through trackModel into items that
// carry their album as the group value; trackView wraps a table around that model and trackPage
// adds the now-playing mark. libraryList and deezerList then put their delegate on the finished
// page and return it. libraryList goes further and simulates a drag, which works only after the
// page has been shown and laid out. The client resources are set up during static initialisation,
// before main runs.
const bool resourcesReady = (initClientResources(), true);

struct TrackRow
{
    const char* title;
    const char* artist;
    const char* album;
    const char* time;
};

// Later code picks tracks by row number: 2 is selected, 5 is playing, 7 has the drop line and 11
// is the row being dragged. Inserting or moving a track shifts all of these. Tracks of one album
// stand together, so the group value changes at rows 4, 7 and 10.
const TrackRow TRACKS[] = {
    {"So What", "Miles Davis", "Kind of Blue", "9:22"},
    {"Freddie Freeloader", "Miles Davis", "Kind of Blue", "9:46"},
    {"Blue in Green", "Miles Davis", "Kind of Blue", "5:37"},
    {"All Blues", "Miles Davis", "Kind of Blue", "11:33"},
    {"Blue Train", "John Coltrane", "Blue Train", "10:43"},
    {"Moment's Notice", "John Coltrane", "Blue Train", "9:10"},
    {"Locomotion", "John Coltrane", "Blue Train", "7:14"},
    {"Take Five", "The Dave Brubeck Quartet", "Time Out", "5:24"},
    {"Blue Rondo a la Turk", "The Dave Brubeck Quartet", "Time Out", "6:44"},
    {"Strange Meadow Lark", "The Dave Brubeck Quartet", "Time Out", "7:22"},
    {"Watermelon Man", "Herbie Hancock", "Head Hunters", "6:29"},
    {"Chameleon", "Herbie Hancock", "Head Hunters", "15:41"},
    {"Sly", "Herbie Hancock", "Head Hunters", "10:15"},
};

// The parent owns the model. The caller passes the view, because setModel alone would not take
// ownership.
QStandardItemModel* trackModel(QObject* parent)
{
    auto* model = new QStandardItemModel(0, 5, parent);
    model->setHorizontalHeaderLabels({QString(), QStringLiteral("Title"), QStringLiteral("Artist"),
                                      QStringLiteral("Album"), QStringLiteral("Time")});
    int number = 1;
    for (const TrackRow& track : TRACKS) {
        // The number shown is one more than the row: row 0 shows 1 and row 12 shows 13.
        QList<QStandardItem*> row{new QStandardItem(QString::number(number++)),
                                  new QStandardItem(QString::fromUtf8(track.title)),
                                  new QStandardItem(QString::fromUtf8(track.artist)),
                                  new QStandardItem(QString::fromUtf8(track.album)),
                                  new QStandardItem(QString::fromUtf8(track.time))};
        // All five cells get the album, so a painter can read the group from whichever column it
        // is drawing.
        for (QStandardItem* item : row)
            item->setData(QString::fromUtf8(track.album), ItemRoles::GroupRole);
        row[4]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        model->appendRow(row);
    }
    return model;
}

QTableView* trackView(QWidget* parent)
{
    auto* view = new QTableView(parent);
    view->setModel(trackModel(view));
    view->setShowGrid(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->verticalHeader()->hide();
    // A fixed height keeps row positions predictable: unscrolled, row 7 starts at 7 * 26 = 182 in
    // the viewport.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(26);
    view->horizontalHeader()->setHighlightSections(false);
    view->setColumnWidth(0, 40);
    view->setColumnWidth(1, 220);
    view->setColumnWidth(2, 200);
    view->setColumnWidth(3, 160);
    // The first four columns take 40 + 220 + 200 + 160 = 620 pixels, so on a page 760 wide the
    // time column gets roughly the last 140.
    view->horizontalHeader()->setStretchLastSection(true);
    // Makes the view accept drops; without it the drag events sent by dragOver would be refused.
    view->setDragDropMode(QAbstractItemView::DropOnly);
    // Turns off Qt's own drop indicator, so it cannot appear beside a line drawn by the delegate.
    view->setDropIndicatorShown(false);
    return view;
}

// Something dragged over the list: the drop line under the row at y.
void dragOver(QTableView* view, int y)
{
    // Rows of the list's own kind, which the view takes: a drag it refuses
    // on entering never moves over it.
    QAbstractItemModel* model = view->model();
    // mimeData gives the caller a new object to own. The events keep only a pointer to it, so it
    // must live until both have been delivered; sendEvent delivers at once, so freeing it on
    // return is soon enough.
    std::unique_ptr<QMimeData> data(model->mimeData({model->index(11, 0)}));
    QDragEnterEvent enter(QPoint(200, y), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QDragMoveEvent move(QPoint(200, y), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    // No leave or drop event follows, so the view is still in the middle of a drag when the
    // function returns.
    QApplication::sendEvent(view->viewport(), &move);
}

// A page titled `title` that the track list (returned through `view`)
// fills, its row 5 marked as playing now.
QWidget* trackPage(const QString& title, QTableView** view)
{
    auto* page = new QWidget;
    page->setWindowTitle(title);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    *view = trackView(page);
    // The cast holds because trackView sets the standard model directly; a proxy in between would
    // break it.
    auto* model = static_cast<QStandardItemModel*>((*view)->model());
    // The mark goes on all the columns, so the whole of row 5 counts as playing, not one cell.
    for (int column = 0; column < model->columnCount(); ++column)
        model->setData(model->index(5, column), true, ItemRoles::NowPlayingRole);
    layout->addWidget(*view);
    return page;
}

QWidget* libraryList()
{
    QTableView* view = nullptr;
    QWidget* page = trackPage(QStringLiteral("Library list"), &view);
    auto* delegate = new ListViewDelegate(view, view);
    delegate->setAlbumSeparatorsVisible(true);
    view->setItemDelegate(delegate);
    view->selectRow(2);
    // The drop line needs the laid-out rows: once the page shows.
    page->resize(760, 400);
    page->show();
    // Handles the pending show and layout events now, so the row position asked for next is the
    // final one.
    QCoreApplication::processEvents();
    // Ten pixels into a row 26 high stays within row 7: 182 + 10 = 192.
    dragOver(view, view->rowViewportPosition(7) + 10);
    return page;
}

// Unlike the library list, this page has no selection and no drag, and is returned without being
// shown.
QWidget* deezerList()
{
    QTableView* view = nullptr;
    QWidget* page = trackPage(QStringLiteral("Deezer list"), &view);
    view->setStyleSheet(QStringLiteral("QTableView { background: #292929; } "
                                       "QTableView::item { color: #d0d0d0; }"));
    auto* delegate = new DeezerListViewDelegate(view, view);
    delegate->setAlbumSeparatorsVisible(true);
    view->setItemDelegate(delegate);
    return page;
}

// The page function is handed over instead of a finished page, because this constant is set up
// before main, when no QApplication exists to make widgets with. The size matches the resize in
// libraryList, so the layout the drag was aimed at is kept.
const ScreenCatalogue::Registration listScreen(QStringLiteral("widgets-list-delegate"), QSize(760, 400),
                                               libraryList);
const ScreenCatalogue::Registration deezerScreen(QStringLiteral("widgets-list-delegate-deezer"),
                                                 QSize(760, 400), deezerList);

}
