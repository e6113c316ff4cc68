// Screens of the cover grid.

#include "ScreenCatalogue.h"

#include "GridView.h"
#include "GridViewItem.h"
#include "client/model/ItemRoles.h"

#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QStandardItemModel>

namespace {

// Fills a cover grid from a fixed table of albums through a standard item model, then puts one
// cover into its selected state and another into its hovered state, so that one picture shows
// these beside plain covers. The covers can be picked by index only after the model is set.
struct Album
{
    const char* title;
    const char* artist;
    const char* artwork;
};

// Artwork ids: pictures the artwork cache has at once, an id it is still
// loading (the backdrop shows) and none (the default artwork).
const Album ALBUMS[] = {
    {"A Night at the Opera", "Queen", ":/icons/default-artwork-wpn"},
    {"Blue Train", "John Coltrane", ":/icons/linein-artwork"},
    {"Kind of Blue", "Miles Davis", ""},
    {"Rumours", "Fleetwood Mac", "images/3/14"},
    {"Songs in the Key of Life, Volume One and Two", "Stevie Wonder", ":/icons/default-artwork-wpn"},
    {"Back in Black", "AC/DC", ":/icons/linein-artwork"},
    {"The Dark Side of the Moon", "", ""},
    {"Hounds of Love", "Kate Bush", ":/icons/default-artwork-wpn"},
    {"Remain in Light", "Talking Heads", "images/3/15"},
    {"Horses", "Patti Smith", ":/icons/linein-artwork"},
};

QWidget* numberedGrid()
{
    auto* grid = new GridView(nullptr, true, true);
    grid->setWindowTitle(QStringLiteral("Albums"));
    // Parented to the grid, so the model lives as long as the view that reads it.
    auto* model = new QStandardItemModel(grid);
    for (const Album& album : ALBUMS) {
        auto* item = new QStandardItem(QString::fromUtf8(album.title));
        item->setData(QString::fromUtf8(album.title), ItemRoles::FirstLineRole);
        item->setData(QString::fromUtf8(album.artist), ItemRoles::SecondLineRole);
        item->setData(QString::fromUtf8(album.artwork), ItemRoles::ArtworkIdRole);
        model->appendRow(item);
    }
    grid->resize(840, 560);
    grid->setModel(model);
    // The second cover selected, the fifth under the pointer.
    grid->items()[1]->setSelected(true);
    // Sent through the scene straight to the item, so no real pointer is needed; the position is
    // in the item's own coordinates. Indexes count from zero: the table must keep at least five
    // albums.
    QGraphicsSceneHoverEvent hover(QEvent::GraphicsSceneHoverMove);
    hover.setPos(QPointF(10, 10));
    grid->scene()->sendEvent(grid->items()[4], &hover);
    return grid;
}

const ScreenCatalogue::Registration grid(
    QStringLiteral("widgets-cover-grid"), QSize(840, 560), numberedGrid);

}
