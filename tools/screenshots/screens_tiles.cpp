// Screens of the streaming pages' tile rows, the playlist artwork collage and
// the message ticker.

#include "ScreenCatalogue.h"

#include "ClientResources.h"
#include "DeezerDelegate.h"
#include "DeezerTracksDelegate.h"
#include "QuadDisplay.h"
#include "QuadScene.h"
#include "Ticker.h"
#include "We7Delegate.h"
#include "client/model/ItemRoles.h"

#include <QApplication>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsView>
#include <QHeaderView>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Builds the tile rows of the streaming pages, the playlist collage and the message ticker from
// fixed data. For the tiles, page() wraps a table that tileView fills from ITEMS, the caller
// installs the delegate that paints the rows, and pointAt sends pointer events to a row's play
// icon. The delegate must exist first, since it says where the icon lies. The collage and the
// ticker stand apart from this and use neither ITEMS nor the table.
const bool resourcesReady = (initClientResources(), true);

// One row of sample data. tileView spreads the fields over the item roles that the delegates read.
struct Item
{
    const char* title;
    const char* artist;
    const char* kind;
    bool playable;
    // Length in seconds; 0 means none, and the row then gets no duration at all rather than a
    // zero.
    int seconds;
};

// The order matters, as other code refers to rows by index: 0 and 2 get the pointer, 1 is selected
// and 3 is playing. The number of rows, seven, is repeated in page(). The 4625 seconds are the one
// length over an hour: 1 hour, 17 minutes and 5 seconds.
const Item ITEMS[] = {
    {"Kind of Blue", "Miles Davis", "album", true, 2756},
    {"Blue Train", "John Coltrane", "track", true, 643},
    {"Take Five", "The Dave Brubeck Quartet", "track", false, 324},
    {"Head Hunters", "Herbie Hancock", "album", true, 2492},
    {"Chameleon", "Herbie Hancock", "track", true, 941},
    {"A Love Supreme, Part I: Acknowledgement", "John Coltrane", "track", true, 4625},
    {"Watermelon Man", "Herbie Hancock", "radio", true, 0},
};

// The kind is stored under the role the caller names, because the we7 and Deezer pages use
// different ones. Only column 0 carries data; further columns would get empty items. The parent
// owns both the model and the view.
QTableView* tileView(QWidget* parent, int rowHeight, int columns, int kindRole)
{
    auto* model = new QStandardItemModel(0, columns, parent);
    for (const Item& item : ITEMS) {
        QList<QStandardItem*> row;
        for (int column = 0; column < columns; ++column)
            row << new QStandardItem;
        row[0]->setText(QString::fromUtf8(item.title));
        row[0]->setData(QString::fromUtf8(item.artist), ItemRoles::SecondLineRole);
        row[0]->setData(QString::fromUtf8(item.kind), kindRole);
        row[0]->setData(item.playable, ItemRoles::PlayableRole);
        if (item.seconds > 0)
            row[0]->setData(item.seconds, ItemRoles::DurationRole);
        model->appendRow(row);
    }
    // Row 3, "Head Hunters", so the playing row differs from the selected one (row 1) and from the
    // one that cannot be played (row 2).
    model->setData(model->index(3, 0), true, ItemRoles::NowPlayingRole);
    auto* view = new QTableView(parent);
    view->setModel(model);
    view->setShowGrid(false);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // With a minimum of 0, the style's own minimum cannot make the rows taller than asked, which
    // matters most for the 30-pixel ones.
    view->verticalHeader()->setMinimumSectionSize(0);
    view->verticalHeader()->setDefaultSectionSize(rowHeight);
    view->horizontalHeader()->setStretchLastSection(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setFrameShape(QFrame::NoFrame);
    // Has to follow setModel, which gives the view a new, empty selection.
    view->selectRow(1);
    return view;
}

// The page shown and the pointer resting on the artwork of the row.
void pointAt(QWidget* page, QTableView* view, const QPoint& point)
{
    page->show();
    page->activateWindow();
    QCoreApplication::processEvents();
    // Item views track the row under the pointer from hover events, while a mouse move goes to the
    // mouse handlers, so both are sent. sendEvent delivers them at once, and to the viewport
    // because the point is in its coordinates.
    QHoverEvent hover(QEvent::HoverMove, point, point);
    QApplication::sendEvent(view->viewport(), &hover);
    QMouseEvent move(QEvent::MouseMove, point, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
}

// Hands back two things: the page as the result and its table through the view pointer, which must
// not be null. The caller still has to set the delegate.
QWidget* page(const QString& title, QTableView** view, int rowHeight, int columns, int kindRole)
{
    auto* page = new QWidget;
    page->setWindowTitle(title);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    *view = tileView(page, rowHeight, columns, kindRole);
    layout->addWidget(*view);
    // Seven is the number of rows in ITEMS, so the rows fill the page exactly: 560 for 80-pixel
    // rows, 280 for 40 and 210 for 30. The registered sizes repeat these numbers and must change
    // with them.
    page->resize(620, 7 * rowHeight);
    return page;
}

QWidget* we7Tiles()
{
    QTableView* view = nullptr;
    QWidget* shown = page(QStringLiteral("we7 results"), &view, 80, 1, ItemRoles::We7KindRole);
    // setItemDelegate does not take ownership, so the view is made the delegate's parent to have
    // it deleted.
    auto* delegate = new We7Delegate(view);
    view->setItemDelegate(delegate);
    pointAt(shown, view, delegate->playIconRect(view->visualRect(view->model()->index(0, 0))).center().toPoint());
    return shown;
}

QWidget* deezerTiles()
{
    QTableView* view = nullptr;
    QWidget* shown = page(QStringLiteral("Deezer results"), &view, 40, 1, ItemRoles::DeezerKindRole);
    auto* delegate = new DeezerDelegate(view);
    view->setItemDelegate(delegate);
    // Row 2 is "Take Five", the one item marked as not playable, so the pointer rests on a row
    // that cannot be played.
    pointAt(shown, view, delegate->playIconRect(view->visualRect(view->model()->index(2, 0))).center().toPoint());
    return shown;
}

QWidget* deezerTracks()
{
    QTableView* view = nullptr;
    QWidget* shown = page(QStringLiteral("Deezer tracks"), &view, 30, 1, ItemRoles::DeezerKindRole);
    // No pointer is placed on this page, so its rows appear without a hover.
    view->setItemDelegate(new DeezerTracksDelegate(view));
    return shown;
}

// The collage over a playlist without covers here (no master to ask), its
// name under it; with the pointer on it, the play icon and the play-all
// line.
QWidget* collage(bool hovered)
{
    auto* view = new QGraphicsView;
    view->setWindowTitle(QStringLiteral("Playlist artwork"));
    auto* scene = new QuadScene(view);
    view->setScene(scene);
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view->setBackgroundBrush(QColor("#f9f9f9"));
    auto* model = new QStandardItemModel(view);
    model->appendRow(new QStandardItem(QStringLiteral("Track")));
    scene->setModel(model);
    scene->setLabel(QStringLiteral("Sunday Morning"), hovered ? QStringLiteral("14 tracks") : QString());
    // A fixed scene rectangle keeps the scrollable area from following the items. The view is 20
    // pixels larger each way, and with the top-left alignment that space falls to the right and
    // below.
    view->setSceneRect(0, 0, 163, 203);
    view->resize(183, 223);
    if (hovered) {
        // Straight to the artwork: the pointer of the screen the shot is
        // taken on would leave the view again.
        QGraphicsSceneHoverEvent move(QEvent::GraphicsSceneHoverMove);
        // The position is in the artwork item's own coordinates, as the event is sent to the item
        // directly and the scene does no hit test.
        move.setPos(QPointF(80, 80));
        scene->sendEvent(scene->quadDisplay(), &move);
    }
    return view;
}

// A strip under a page, its subjects shown.
QWidget* ticker()
{
    auto* page = new QWidget;
    page->setWindowTitle(QStringLiteral("Message ticker"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // Takes up the spare height, so the strip sits at the bottom: on a page 120 high, 92 pixels
    // stay free above its 28.
    layout->addStretch(1);
    auto* strip = new Ticker(page);
    strip->setMessagesShown(true);
    strip->setFixedHeight(28);
    strip->setDwell(60000);
    strip->addMessage(ClientMessage::createInfoNotice(QStringLiteral("Kitchen: firmware update available"),
                                                      QString()));
    strip->addMessage(ClientMessage::createInfoNotice(QStringLiteral("Living Room went offline"), QString()));
    layout->addWidget(strip);
    return page;
}

const ScreenCatalogue::Registration we7Screen(QStringLiteral("widgets-tiles-we7"), QSize(620, 560), we7Tiles);
const ScreenCatalogue::Registration deezerScreen(QStringLiteral("widgets-tiles-deezer"), QSize(620, 280),
                                                 deezerTiles);
const ScreenCatalogue::Registration tracksScreen(QStringLiteral("widgets-tiles-deezer-tracks"), QSize(620, 210),
                                                 deezerTracks);
// The same size as the view gives itself in collage(); the two have to be changed together.
const ScreenCatalogue::Registration collageScreen(QStringLiteral("widgets-collage"), QSize(183, 223),
                                                  [] { return collage(false); });
const ScreenCatalogue::Registration collageHoverScreen(QStringLiteral("widgets-collage-hover"), QSize(183, 223),
                                                       [] { return collage(true); });
const ScreenCatalogue::Registration tickerScreen(QStringLiteral("widgets-ticker"), QSize(500, 120), ticker);

}
