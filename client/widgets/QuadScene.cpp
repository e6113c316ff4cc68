/*
 * Builds a collage from a list model and keeps it current. The model's data, layout and reset
 * signals lead to modelUpdated(), which reads the rows again, picks artwork ids and hands the
 * pixmaps to the display. Ids without a pixmap go into awaited, and the cache's imageLoaded signal
 * runs the same update once one of them arrives. In the other direction, the display's mouse
 * signals change the label text or become a model index.
 */
#include "QuadScene.h"

#include "ClientImageCache.h"
#include "DisplayHolder.h"
#include "QuadDisplay.h"
#include "client/model/ItemRoles.h"

#include <QAbstractItemModel>

namespace {

const QSize ARTWORK_SIZE(160, 160);
const int MAX_IMAGES = 4;

}

QuadScene::QuadScene(QObject* parent)
    : QGraphicsScene(parent)
{
    const QPixmap play = QPixmap(QStringLiteral(":/icons/play-white"));
    const QPixmap artwork = QPixmap(QStringLiteral(":/icons/default-artwork"));
    holder = new DisplayHolder(QString(), QString());
    display = new QuadDisplay(artwork, play, holder);
    // Adding the holder is enough: the display is its child item and enters the scene with it.
    addItem(holder);
    connect(display, &QuadDisplay::released, this, qOverload<int, Qt::MouseButton, QPoint>(&QuadScene::released));
    connect(display, &QuadDisplay::hovered, this, &QuadScene::hovered);
    connect(display, &QuadDisplay::hoveredOut, this, &QuadScene::hoveredOut);
    // Artwork shown before the cache had it comes in later.
    connect(ClientImageCache::instance(), &ClientImageCache::imageLoaded, this, &QuadScene::onImageLoaded);
}

// Setting the same model twice does not double its connections, as the old ones are dropped first.
void QuadScene::setModel(QAbstractItemModel* newModel)
{
    // The model before no longer changes the collage, nor does its end.
    if (model)
        disconnect(model, nullptr, this, nullptr);
    model = newModel;
    if (newModel) {
        connect(newModel, &QAbstractItemModel::dataChanged, this, &QuadScene::modelUpdated);
        connect(newModel, &QAbstractItemModel::layoutChanged, this, &QuadScene::modelUpdated);
        // A playlist reloaded (an empty one given its first tracks) is a reset.
        connect(newModel, &QAbstractItemModel::modelReset, this, &QuadScene::modelUpdated);
        connect(newModel, &QObject::destroyed, this, &QuadScene::modelDestroyed);
        modelUpdated();
    }
    emit collageChanged();
}

bool QuadScene::showsCollage() const
{
    return model && holder->isVisible();
}

void QuadScene::setLabel(const QString& first, const QString& second)
{
    // Stored so that hoveredOut() can put the subtitle back after hovered() has replaced it.
    titleLabel = first;
    subtitleLabel = second;
    holder->setText(first, second);
}

void QuadScene::hovered(int id)
{
    Q_UNUSED(id);
    holder->setText(titleLabel, tr("Play all tracks in Playlist"));
}

void QuadScene::hoveredOut()
{
    holder->setText(titleLabel, subtitleLabel);
}

void QuadScene::released(int id, Qt::MouseButton button, QPoint screenPos)
{
    // Without a model there is no row to report.
    if (!model)
        return;
    emit released(model->index(id, 0), button, screenPos);
}

void QuadScene::modelDestroyed()
{
    model = nullptr;
    awaited.clear();
    // Hidden here because modelUpdated() returns at once without a model and would leave the last
    // collage standing.
    holder->hide();
    emit collageChanged();
}

void QuadScene::onImageLoaded(const QString& id)
{
    if (awaited.contains(id))
        modelUpdated();
}

void QuadScene::modelUpdated()
{
    // Emptied first, as the ids to wait for are gathered anew below.
    awaited.clear();
    if (!model)
        return;
    const int rows = model->rowCount();
    const bool wasShown = holder->isVisible();
    holder->setVisible(rows > 0);
    if (holder->isVisible() != wasShown)
        emit collageChanged();
    if (rows == 0)
        return;

    QStringList ids;
    QList<int> idRows;
    // Goes from the last row up, skipping rows without artwork and ids already taken. Rows 0 to 4
    // with artworks A, B, A, none, C give the ids C, A, B and the rows 4, 2, 1.
    for (int row = rows - 1; row >= 0 && ids.size() < MAX_IMAGES; --row) {
        const QVariant value = model->index(row, 0).data(ItemRoles::ArtworkIdRole);
        if (value.isNull())
            continue;
        const QString id = value.toString();
        if (ids.contains(id))
            continue;
        ids << id;
        idRows << row;
    }

    if (ids.isEmpty()) {
        display->setImage(QPixmap(QStringLiteral(":/icons/default-artwork")));
        // No track's row to play from: a release reports an invalid index,
        // never the row of an earlier model.
        display->setId(-1);
        return;
    }

    ClientImageCache* cache = ClientImageCache::instance();
    QPixmap images[MAX_IMAGES];
    // Two or three ids show one image, so the grid never has an empty cell for want of ids; the
    // example above shows C alone.
    const int shown = ids.size() == MAX_IMAGES ? MAX_IMAGES : 1;
    for (int i = 0; i < shown; ++i) {
        images[i] = cache->recieveImage(ids.at(i), ARTWORK_SIZE);
        // Until the second of four images has loaded, setImages() shows the first one alone;
        // onImageLoaded() then brings the update that completes the grid.
        if (images[i].isNull())
            awaited << ids.at(i);
    }
    if (shown == MAX_IMAGES)
        display->setImages(images[0], images[1], images[2], images[3]);
    else
        display->setImage(images[0]);
    // One id even under four images, so each part of the collage reports the same row, 4 in the
    // example.
    display->setId(idRows.first());
}
