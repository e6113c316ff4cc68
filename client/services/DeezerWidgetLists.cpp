// The Deezer page's lists and grids: the models built from Deezer's rows,
// which reply fills which list, paging, the playlists tab and the album and
// artist pages, laid out as their answers arrive.

#include "DeezerWidgetPrivate.h"

#include "ClientImageCache.h"
#include "DeezerAlbum.h"
#include "DeezerArtist.h"
#include "DeezerController.h"
#include "DeezerPlaylist.h"
#include "DeezerTracksDelegate.h"
#include "DeezerUser.h"
#include "GridView.h"
#include "ServiceModels.h"
#include "WhatsHotCategoryWidget.h"
#include "client/model/ItemRoles.h"

#include <QGraphicsScene>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

namespace {

// Used both for the cover asked of the cache and for the default artwork, so the two take the same
// room in a label. The pictures that arrive later are asked for in the same 160 x 160.
const QSize deezerListsArtworkSize(160, 160);
const QString deezerListsDefaultArtwork = QStringLiteral(":/icons/default-artwork");

using DeezerRole = VariantModelRoleInfo;

// Passes a constant where the other roles name a key of the row, so a model's rows all carry the
// same kind. That lets one slot serve several lists, because the index it receives says what sort
// of item was chosen.
DeezerRole deezerKind(const char* kind)
{
    return VariantModelRoleInfo::uniform(ItemRoles::DeezerKindRole, QString::fromLatin1(kind));
}

// Equal limits leave a layout no choice of height. Qt also brings a widget's current size inside
// new limits at once, so a sum of height() values taken right after this call already counts the
// new height.
void deezerFixHeight(QWidget* widget, int height)
{
    widget->setMinimumHeight(height);
    widget->setMaximumHeight(height);
}

// The content widgets are fixed in pairs: the inner one first, then the outer one from the inner
// one's size(), which works because the new limits resize the inner widget immediately.
void deezerFixSize(QWidget* widget, const QSize& size)
{
    widget->setMinimumSize(size);
    widget->setMaximumSize(size);
}

// A tab page's size: the one it was fixed to, which its geometry takes only
// once the tabs are laid out again.
QSize deezerTabPageSize(const QWidget* tabPage)
{
    // Equal limits mean the page was fixed. A page nobody has fixed has a minimum of 0 x 0 and a
    // very large maximum, so its current size is used instead.
    return tabPage->minimumSize() == tabPage->maximumSize() ? tabPage->maximumSize() : tabPage->size();
}

// The tabs as large as their page shown, with 50 for the tab bar.
void deezerFitTabs(QTabWidget* tabs, const QWidget* tabPage)
{
    const QSize page = deezerTabPageSize(tabPage);
    // A page fixed at 800 x 600 gives tabs of 800 x 650. The page passed in is the one measured,
    // so the tabs must be fitted again when another tab is chosen.
    deezerFixSize(tabs, QSize(page.width(), page.height() + 50));
}

// The label shows the cached picture of url, or the default artwork while
// the cache fetches it (then the cache's imageLoaded goes to slot).
template <typename Receiver>
void deezerShowPicture(Receiver* receiver, QLabel* label, const QString& url, void (Receiver::*slot)(QString))
{
    ClientImageCache* cache = ClientImageCache::instance();
    QPixmap pixmap;
    // An empty url means there is no picture to wait for: the default artwork is shown and nothing
    // is connected. The pages use this to blank a picture while a new item loads.
    if (!url.isEmpty())
        pixmap = cache->recieveImage(url, deezerListsArtworkSize);
    if (pixmap.isNull()) {
        pixmap = QPixmap(deezerListsDefaultArtwork)
                     .scaled(deezerListsArtworkSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The connection stays until the slot sees the url it wants and disconnects itself in
        // takeLoadedPicture(). UniqueConnection matters because choosing several items before a
        // picture arrives would otherwise stack up connections, and one signal would run the slot
        // several times.
        if (!url.isEmpty())
            QObject::connect(cache, &ClientImageCache::imageLoaded, receiver, slot, Qt::UniqueConnection);
    }
    label->setPixmap(pixmap);
}

}

using Lists = DeezerWidget::DeezerWidgetPrivate;

// --- Model builders

VariantTableModel* Lists::createCommonModel(QString nameKey, QList<VariantModelRoleInfo> roles)
{
    // The model belongs to the page, but showing its successor in the same view or grid is what
    // retires it, through showModel().
    auto* model = new VariantTableModel(this);
    model->setColumnInfo({VariantModelColumnInfo(nameKey, tr("name"))});
    // Added here so that a builder cannot forget it: the slots that open an album, artist or
    // playlist read IdRole from the clicked index. The list was passed by value, so the caller's
    // copy does not change.
    roles << DeezerRole(QStringLiteral("id"), ItemRoles::IdRole);
    model->setRoleInfo(roles);
    return model;
}

// For charts, favourite tracks and an artist's top tracks. PlayableRole is a constant "true" here,
// whereas createTracksModel() and createAlbumTracksModel() take it from the row's "readable"
// value.
VariantTableModel* Lists::createEditorialTracksModel(QVariantList data)
{
    VariantTableModel* model = createCommonModel(
        QStringLiteral("title"),
        {DeezerRole(QStringLiteral("title"), ItemRoles::FirstLineRole),
         DeezerRole(QStringLiteral("artist/name"), ItemRoles::SecondLineRole),
         DeezerRole(QStringLiteral("album/cover"), ItemRoles::ArtworkIdRole),
         DeezerRole(QStringLiteral("duration"), ItemRoles::DurationRole),
         VariantModelRoleInfo::uniform(ItemRoles::PlayableRole, QStringLiteral("true")), deezerKind("track")});
    model->setColumnData(data);
    return model;
}

// Differs from createTracksModel() in its cover key: the rows of an album's track list are read
// for "artwork", not "album/cover". It also sets no album title, as the album page shows that in
// its header.
VariantTableModel* Lists::createAlbumTracksModel(QVariantList data)
{
    VariantTableModel* model = createCommonModel(
        QStringLiteral("title"),
        {DeezerRole(QStringLiteral("title"), ItemRoles::FirstLineRole),
         DeezerRole(QStringLiteral("artist/name"), ItemRoles::SecondLineRole),
         DeezerRole(QStringLiteral("artwork"), ItemRoles::ArtworkIdRole),
         DeezerRole(QStringLiteral("readable"), ItemRoles::PlayableRole),
         DeezerRole(QStringLiteral("duration"), ItemRoles::DurationRole), deezerKind("track")});
    model->setColumnData(data);
    return model;
}

// For search results and playlists, where tracks come from different albums: this is the track
// model that also fills AlbumTitleRole.
VariantTableModel* Lists::createTracksModel(QVariantList data)
{
    VariantTableModel* model = createCommonModel(
        QStringLiteral("title"),
        {DeezerRole(QStringLiteral("title"), ItemRoles::FirstLineRole),
         DeezerRole(QStringLiteral("artist/name"), ItemRoles::SecondLineRole),
         DeezerRole(QStringLiteral("album/cover"), ItemRoles::ArtworkIdRole),
         DeezerRole(QStringLiteral("readable"), ItemRoles::PlayableRole),
         DeezerRole(QStringLiteral("duration"), ItemRoles::DurationRole),
         DeezerRole(QStringLiteral("album/title"), ItemRoles::AlbumTitleRole), deezerKind("track")});
    model->setColumnData(data);
    return model;
}

// An album row has its cover under "cover", while a track row has it under "album/cover". Giving
// track rows to this builder would therefore leave the artwork role without its value.
VariantTableModel* Lists::createAlbumsModel(QVariantList data)
{
    VariantTableModel* model = createCommonModel(
        QStringLiteral("title"),
        {DeezerRole(QStringLiteral("title"), ItemRoles::FirstLineRole),
         DeezerRole(QStringLiteral("artist/name"), ItemRoles::SecondLineRole),
         DeezerRole(QStringLiteral("cover"), ItemRoles::ArtworkIdRole), deezerKind("album")});
    model->setColumnData(data);
    return model;
}

VariantTableModel* Lists::createArtistAlbumModel(QVariantList data)
{
    return createAlbumsModel(data);
}

VariantTableModel* Lists::createArtistsModel(QVariantList data)
{
    VariantTableModel* model = createCommonModel(
        QStringLiteral("name"), {DeezerRole(QStringLiteral("name"), ItemRoles::FirstLineRole),
                                 DeezerRole(QStringLiteral("picture"), ItemRoles::ArtworkIdRole), deezerKind("artist")});
    model->setColumnData(data);
    return model;
}

VariantTableModel* Lists::createRadioStationsModel(QVariantList data)
{
    VariantTableModel* model = createCommonModel(
        QStringLiteral("title"), {DeezerRole(QStringLiteral("title"), ItemRoles::FirstLineRole),
                                  DeezerRole(QStringLiteral("picture"), ItemRoles::ArtworkIdRole),
                                  DeezerRole(QStringLiteral("id"), ItemRoles::IdRole), deezerKind("radio")});
    model->setColumnData(data);
    return model;
}

VariantTableModel* Lists::createPlaylistsModel(QVariantList data)
{
    VariantTableModel* model = createCommonModel(
        QStringLiteral("title"),
        {DeezerRole(QStringLiteral("id"), ItemRoles::IdRole), DeezerRole(QStringLiteral("title"), ItemRoles::FirstLineRole),
         DeezerRole(QStringLiteral("picture"), ItemRoles::ArtworkIdRole), deezerKind("playlist")});
    model->setColumnData(data);
    return model;
}

// Built without createCommonModel(), which would add the row's own "id" as IdRole. Here IdRole,
// the second line and the artwork all describe the comment's author, and the text itself is the
// column.
VariantTableModel* Lists::createCommentsModel(QVariantList data)
{
    auto* model = new VariantTableModel(this);
    model->setColumnInfo({VariantModelColumnInfo(QStringLiteral("text"), tr("name"))});
    model->setRoleInfo({DeezerRole(QStringLiteral("author/id"), ItemRoles::IdRole),
                        DeezerRole(QStringLiteral("author/name"), ItemRoles::SecondLineRole),
                        DeezerRole(QStringLiteral("author/picture"), ItemRoles::ArtworkIdRole),
                        deezerKind("comment")});
    model->setColumnData(data);
    return model;
}

// The two choosers draw on different lists of the controller: true takes the charts' categories,
// false the plain ones used for the picks.
VariantTableModel* Lists::createCategoriesModel(bool withGeneral)
{
    auto* model = new VariantTableModel(this);
    model->setColumnInfo({VariantModelColumnInfo(QStringLiteral("name"), tr("name"))});
    model->setRoleInfo({DeezerRole(QStringLiteral("id"), ItemRoles::IdRole)});
    model->setColumnData(withGeneral ? deezer()->getChartsCategoryList() : deezer()->getCategoriesList());
    return model;
}

// --- Showing models

void Lists::showModel(QAbstractItemView* view, VariantTableModel* model)
{
    ServiceModels::replaceModel(view, model);
}

// A grid swaps its model itself, so the old one is retired here. It goes through deleteLater()
// because a call from that model may still be running. Passing null empties the grid, and passing
// the model already shown keeps it alive.
void Lists::showModel(GridView* grid, VariantTableModel* model)
{
    QAbstractItemModel* old = grid->model();
    grid->setModel(model);
    if (old && old != model)
        old->deleteLater();
}

// Call this before showModel(), as the callers do: a view may ask for more rows as soon as it gets
// the model, and the request would be lost if nothing were connected yet. The slot asks the user
// object for the next page, and the matching extend method appends the answer to the model on
// show.
void Lists::pageModel(VariantTableModel* model, bool fetchMore, void (DeezerWidgetPrivate::*more)())
{
    model->setCanFetchMore(fetchMore);
    connect(model, &VariantTableModel::requestMore, this, more);
}

// --- Charts, picks, radio and the category choosers

void Lists::createWhatsHotModels(QVariantList tracks, QVariantList albums, QVariantList artists)
{
    showModel(chartsTracksGrid, createEditorialTracksModel(tracks));
    showModel(chartsAlbumsGrid, createAlbumsModel(albums));
    showModel(chartsArtistsGrid, createArtistsModel(artists));
}

void Lists::onRecommendedChanged(QVariantList recommends)
{
    showModel(picksGrid, createAlbumsModel(recommends));
}

void Lists::onTopRadioStationsChanged(QVariantList stations)
{
    showModel(radioGrid, createRadioStationsModel(stations));
}

// The loop runs over the addresses of the two fields, so assigning through the pointer stores the
// new model in the field itself. The first turn serves the charts, the second the picks.
void Lists::onCategoriesChanged()
{
    // Each chooser keeps the model it shows; the one before goes.
    for (auto* chosen : {&chartsCategoryModel, &picksCategoryModel}) {
        const bool charts = chosen == &chartsCategoryModel;
        VariantTableModel* before = *chosen;
        *chosen = createCategoriesModel(charts);
        (charts ? chartsCategories : picksCategories)->populateCombo(*chosen);
        // Retired only after the combo has been filled from its successor. On the first call there
        // is no earlier model and nothing to delete.
        if (before)
            before->deleteLater();
    }
}

// --- Search

void Lists::createSearchModel(QVariant data, QString category, bool fetchMore)
{
    // An answer that is not a list becomes an empty list here and so ends as "No Results" instead
    // of failing.
    const QVariantList rows = data.toList();
    VariantTableModel* model = nullptr;
    if (category == QLatin1String("tracks"))
        model = createTracksModel(rows);
    else if (category == QLatin1String("albums"))
        model = createAlbumsModel(rows);
    else if (category == QLatin1String("artists"))
        model = createArtistsModel(rows);
    else
        model = new VariantTableModel;
    // The first page of a search decides whether the label shows. Later pages come through
    // extendSearchModel(), which leaves it alone.
    if (rows.isEmpty()) {
        form.noSearchResults->setText(QCoreApplication::translate("Deezer", "\n \n \n No Results"));
        form.noSearchResults->show();
    } else {
        form.noSearchResults->hide();
    }
    // Paging is set up before the grid sees the model. Unlike the library lists, the request goes
    // straight to the controller, which also sends the further results.
    model->setCanFetchMore(fetchMore);
    connect(model, &VariantTableModel::requestMore, deezer(), &DeezerController::searchMore);
    showModel(searchGrid, model);
}

void Lists::extendSearchModel(QVariant data)
{
    // The cast gives null when the grid has no model, so a page arriving then is dropped.
    if (auto* model = qobject_cast<VariantTableModel*>(searchGrid->model()))
        model->appendMoreData(data);
}

// --- My Library

void Lists::userPlaylistsLoaded(bool fetchMore)
{
    VariantTableModel* model = createPlaylistsModel(myUser->playlists());
    pageModel(model, fetchMore, &DeezerWidgetPrivate::onMorePlaylists);
    showModel(form.playlistsListView, model);
    // With no playlists the tab keeps what it showed, since there is no first row to load or
    // select.
    if (model->rowCount() < 1)
        return;
    const QModelIndex first = model->index(0, 0);
    // Selecting a row from code does not emit clicked, so onPlaylistSelected() will not run. The
    // id is therefore set by hand, and the highlighted playlist is also the one whose tracks are
    // shown.
    playlist->id(first.data(ItemRoles::IdRole).toInt());
    // Fetched after showModel(), because a view gets a new selection model along with a new model.
    form.playlistsListView->selectionModel()->clearSelection();
    form.playlistsListView->selectionModel()->select(first, QItemSelectionModel::Select);
}

void Lists::onMorePlaylists()
{
    myUser->moreUserPlaylists();
}

void Lists::extendMyPlaylists(QVariant data)
{
    if (auto* model = qobject_cast<VariantTableModel*>(form.playlistsListView->model()))
        model->appendMoreData(data);
}

// Called for the first page. Scrolling on runs onMoreTracks(), and the answer reaches
// extendTracksModel(), which adds to this same model rather than replacing it.
void Lists::userTracksLoaded(bool fetchMore)
{
    VariantTableModel* model = createEditorialTracksModel(myUser->favouriteTracks());
    pageModel(model, fetchMore, &DeezerWidgetPrivate::onMoreTracks);
    showModel(favouriteTracksGrid, model);
}

void Lists::onMoreTracks()
{
    myUser->moreFavouriteTracks();
}

void Lists::extendTracksModel(QVariant data)
{
    if (auto* model = qobject_cast<VariantTableModel*>(favouriteTracksGrid->model()))
        model->appendMoreData(data);
}

void Lists::userAlbumsLoaded(bool fetchMore)
{
    VariantTableModel* model = createAlbumsModel(myUser->favouriteAlbums());
    pageModel(model, fetchMore, &DeezerWidgetPrivate::onMoreAlbums);
    showModel(favouriteAlbumsGrid, model);
    // Judged by the model's rows when the first page arrives. A refresh runs this again, so the
    // label follows when the first favourite is added or the last one removed.
    if (model->rowCount() < 1) {
        form.NoAlbumLabel->setText(QCoreApplication::translate("Deezer", "\n \n \nYou have no favourite albums"));
        form.NoAlbumLabel->show();
    } else {
        form.NoAlbumLabel->hide();
    }
}

void Lists::onMoreAlbums()
{
    myUser->moreFavouriteAlbums();
}

void Lists::extendMyAlbumsModel(QVariant data)
{
    if (auto* model = qobject_cast<VariantTableModel*>(favouriteAlbumsGrid->model()))
        model->appendMoreData(data);
}

void Lists::userArtistsLoaded(bool fetchMore)
{
    VariantTableModel* model = createArtistsModel(myUser->favourtiteArtists());
    pageModel(model, fetchMore, &DeezerWidgetPrivate::onMoreArtists);
    showModel(favouriteArtistsGrid, model);
    if (model->rowCount() < 1) {
        form.noArtistLabel->setText(
            QCoreApplication::translate("Deezer", "\n \n \n You have no favourite atrists"));
        form.noArtistLabel->show();
    } else {
        form.noArtistLabel->hide();
    }
}

void Lists::onMoreArtists()
{
    myUser->moreFavouriteArtists();
}

void Lists::extendMyArtistsModel(QVariant data)
{
    if (auto* model = qobject_cast<VariantTableModel*>(favouriteArtistsGrid->model()))
        model->appendMoreData(data);
}

// --- Playlists tab

void Lists::onPlaylistSelected(QModelIndex index)
{
    playlist->id(index.data(ItemRoles::IdRole).toInt());
}

// Fills the header alone. The tracks come with their own signal and are handled by
// playlistTracksLoaded(), so neither method relies on the other having run.
void Lists::playlistLoaded()
{
    form.playlistNameLabel->setText(playlist->title());
    form.playlistSubtext->setText(tr("Total duration: ")
                                  + DeezerTracksDelegate::durationText(playlist->duration()));
    deezerShowPicture(this, form.playlistPicture, playlist->picture(), &DeezerWidgetPrivate::imagePlaylistLoaded);
}

void Lists::playlistTracksLoaded()
{
    VariantTableModel* model = createTracksModel(playlist->trackList());
    showModel(form.playlistTracksList, model);
    // Allows 30 for a row and 166 for what stands around the list, but never less than the visible
    // area. In an area 500 high, 20 tracks give 30 * 20 + 166 = 766, while 5 tracks give 316 and
    // are raised to 500.
    const int height = qMax(30 * model->rowCount() + 166, form.scrollArea_2->height());
    deezerFixHeight(form.scrollAreaWidgetContents_2, height);
}

// --- Album page

void Lists::onAlbumSelected(QModelIndex index)
{
    album->id(index.data(ItemRoles::IdRole).toInt());
    // The answers for the new album are counted from zero. Without this the bits left by the last
    // album would let the first answer lay out the page while the other was still missing.
    albumLoadState = 0;
    showModel(moreAlbumsGrid, nullptr);
    showModel(form.albumTrackList, nullptr);
    // The emptied lists would otherwise keep the height fixed for the last album and leave a long
    // blank page. updateAlbumDetails() gives them their real size.
    deezerFixHeight(moreAlbumsGrid, 1);
    deezerFixHeight(form.albumTrackList, 1);

    form.addAlbumButton->setText(tr("Add to my favourites"));
    // Nothing can be added until albumLoaded() has the album's details and enables the button
    // again.
    form.addAlbumButton->setEnabled(false);
    for (QLabel* label : {form.albumTitleLabel, form.albumSubtextLabel, form.recordLabel, form.moreAlbumsLabel})
        label->clear();
    deezerShowPicture(this, form.albumArt, QString(), &DeezerWidgetPrivate::imageLoaded);
    deezerFixHeight(form.headerWidget, 160 + 20);

    // The height of an empty page: with a label 20 high it is 1 + 1 + 20 + 160 + 48 = 230. The two
    // lists must already be fixed at 1, as their current heights are read here.
    fixAlbumContent(form.albumTrackList->height() + moreAlbumsGrid->height() + form.moreAlbumsLabel->height()
                    + 160 + 48);
    form.stackedWidgetContent->setCurrentWidget(form.albumPage);
    form.scrollArea->move(0, 0);
}

void Lists::albumLoaded()
{
    form.addAlbumButton->setEnabled(true);
    form.addAlbumButton->setText(tr("Add to my favourites"));
    form.albumTitleLabel->setText(album->title());
    // Both values go into one arg() call, which replaces the two marks together. Chained calls
    // would put the release date into an artist name that happened to contain "%2".
    form.albumSubtextLabel->setText(QStringLiteral("%1 | %2").arg(album->artist(), album->releaseDate()));
    form.recordLabel->setText(album->recordLabel());
    deezerShowPicture(this, form.albumArt, album->artwork(), &DeezerWidgetPrivate::imageLoaded);
}

// Bit 1 stands for the track list and bit 2 for the artist's other albums. They may come in either
// order: 0 becomes 2, then 3, and only at 3 is the page laid out. The bits stay set, so a further
// answer for the same album lays it out again.
void Lists::albumTrackListLoaded()
{
    albumLoadState |= 1;
    if ((albumLoadState & 3) == 3)
        updateAlbumDetails();
}

void Lists::albumDiscogyLoaded()
{
    albumLoadState |= 2;
    if ((albumLoadState & 3) == 3)
        updateAlbumDetails();
}

// The grid becomes as large as all its covers together, since its own scroll bars are off and the
// page does the scrolling. It needs its model first, or the scene has nothing to measure.
void Lists::fitGridToScene(GridView* grid)
{
    deezerFixSize(grid, grid->sceneRect().size().toSize());
}

void Lists::fixAlbumContent(int height)
{
    // The bar's width comes off whether or not the bar is showing, so the content still fits once
    // it appears. A viewport of 1000 with a bar of 16 gives 984.
    const int width = form.scrollArea->viewport()->width() - form.scrollArea->verticalScrollBar()->width();
    deezerFixSize(form.horizontalWidget1, QSize(width, height));
    deezerFixSize(form.scrollAreaContents, form.horizontalWidget1->size());
}

// The grid is filled and fitted before the track list, because the list takes its width from the
// grid.
void Lists::albumDetailsPass(bool fixTrackListMaximum)
{
    form.moreAlbumsLabel->setText(tr("More Albums from %1").arg(album->artist()));
    showModel(moreAlbumsGrid, createArtistAlbumModel(album->artistDiscography()));
    fitGridToScene(moreAlbumsGrid);

    VariantTableModel* tracks = createAlbumTracksModel(album->trackList());
    showModel(form.albumTrackList, tracks);
    // The first row's height stands for all rows: 12 tracks of 30 give 360. An album without
    // tracks gives 0, whatever the hint for the missing row is.
    const QSize listSize(moreAlbumsGrid->width(), form.albumTrackList->sizeHintForRow(0) * tracks->rowCount());
    form.albumTrackList->setMinimumSize(listSize);
    if (fixTrackListMaximum)
        form.albumTrackList->setMaximumSize(listSize);

    // eventFilter() computes the same sum when the window is resized, so the two must change
    // together. For example, 360 + 180 + 400 + 20 + 55 = 1015.
    fixAlbumContent(form.albumTrackList->minimumHeight() + form.headerWidget->height() + moreAlbumsGrid->height()
                    + form.moreAlbumsLabel->height() + 55);
}

// Runs when both answers are in. The content stays hidden from setUpLists() until the first album
// has been through both passes; later albums need one pass, as the grid has a real width by then.
void Lists::updateAlbumDetails()
{
    albumDetailsPass(true);
    if (albumPageLaidOut)
        return;
    // Once: the grid takes its scene's size, so the second pass lays out
    // its covers in the width it really has.
    moreAlbumsGrid->resize(moreAlbumsGrid->sceneRect().size().toSize());
    albumDetailsPass(false);
    form.horizontalWidget1->show();
    albumPageLaidOut = true;
}

// --- Artist page

void Lists::onArtistSelected(QModelIndex index)
{
    artist->id(index.data(ItemRoles::IdRole).toInt());
    // Three answers are awaited here, against two for an album, so the bits must reach 7 again
    // before the lists are laid out.
    artistLoadState = 0;
    showModel(relatedArtistsGrid, nullptr);
    showModel(artistAlbumsGrid, nullptr);
    showModel(form.artistTopTracksList_2, nullptr);
    for (QWidget* list : {static_cast<QWidget*>(relatedArtistsGrid), static_cast<QWidget*>(artistAlbumsGrid),
                          static_cast<QWidget*>(form.artistTopTracksList_2)})
        deezerFixHeight(list, 1);

    for (QLabel* label : {form.artistNameLabel_2, form.numbersLabel_2, form.albumsLabel, form.mostPlayedLabel})
        label->clear();
    form.addArtistButton_2->setText(tr("Add to my favourites"));
    // Enabled later by artistLoaded(), and just for an artist that has a radio.
    form.artistRadioButton_2->setEnabled(false);
    deezerShowPicture(this, form.artistPicture_2, QString(), &DeezerWidgetPrivate::imageArtistLoaded);

    deezerFixHeight(form.artistHeaderWidget, 160 + 10);
    // Two headings of 20 give 130 for tabs whose lists are empty. fixArtistContent() adds up the
    // header and the tabs, so it has to follow these two lines.
    deezerFixHeight(form.artistTabs, form.mostPlayedLabel->height() + form.albumsLabel->height() + 90);
    fixArtistContent();

    // Coming from another tab, this emits currentChanged, and artistTabChanged() fits the tabs
    // again. If the first tab is already current, nothing is emitted.
    form.artistTabs->setCurrentIndex(0);
    form.artistTabs->repaint();
    form.stackedWidgetContent->setCurrentWidget(form.artistPage);
    form.artistScrollArea->move(0, 0);
}

void Lists::artistLoaded()
{
    form.artistNameLabel_2->setText(artist->name());
    // The first arg() fills %1 and the second %2, giving for example "12 albums | 3400 fans".
    form.numbersLabel_2->setText(tr("%1 albums | %2 fans").arg(artist->numberAlbums()).arg(artist->numberFans()));
    form.addArtistButton_2->setText(tr("Add to my favourites"));
    form.artistRadioButton_2->setEnabled(artist->hasRadio());
    deezerShowPicture(this, form.artistPicture_2, artist->picture(), &DeezerWidgetPrivate::imageArtistLoaded);
}

// The top tracks are bit 1, the related artists bit 2 and the albums bit 4. If the albums come
// first, then the tracks, then the artists, the state goes 4, 5, 7, and the last of them starts
// the layout.
void Lists::artistTopTracksLoaded()
{
    artistLoadState |= 1;
    if ((artistLoadState & 7) == 7)
        updateArtistDetails();
}

void Lists::artistRelatedLoaded()
{
    artistLoadState |= 2;
    if ((artistLoadState & 7) == 7)
        updateArtistDetails();
}

void Lists::artistAlbumsLoaded()
{
    artistLoadState |= 4;
    if ((artistLoadState & 7) == 7)
        updateArtistDetails();
}

// Reads the present heights of the header and the tabs, so every change to either must be made
// before the call. A header of 170 and tabs of 850 give 170 + 850 + 18 = 1038.
void Lists::fixArtistContent()
{
    const int width
        = form.artistScrollArea->viewport()->width() - form.artistScrollArea->verticalScrollBar()->width();
    deezerFixSize(form.horizontalWidget,
                  QSize(width, form.artistHeaderWidget->height() + form.artistTabs->height() + 18));
    deezerFixSize(form.scrollAreaWidgetContents, form.horizontalWidget->size());
}

// Works from the inside out: grids, then the track list as wide as the album grid, then both tab
// pages, then the tabs, then the page content. Each step reads sizes set by the one before.
void Lists::artistDetailsPass(bool toggleTabs)
{
    form.albumsLabel->setText(tr("More Albums from %1").arg(artist->name()));
    form.mostPlayedLabel->setText(tr("Top Tracks"));
    showModel(relatedArtistsGrid, createArtistsModel(artist->relatedArtists()));
    showModel(artistAlbumsGrid, createAlbumsModel(artist->albumsList()));
    fitGridToScene(relatedArtistsGrid);
    fitGridToScene(artistAlbumsGrid);

    // Out of sight while their pages change size, so the steps in between are not drawn. The
    // second pass leaves them visible.
    if (toggleTabs)
        form.artistTabs->hide();
    VariantTableModel* tracks = createEditorialTracksModel(artist->topTracks());
    showModel(form.artistTopTracksList_2, tracks);
    deezerFixSize(form.artistTopTracksList_2,
                  QSize(artistAlbumsGrid->width(), form.artistTopTracksList_2->sizeHintForRow(0) * tracks->rowCount()));

    // With ten tracks of 30, an album grid of 420 and two headings of 20 the page is 300 + 420 +
    // 20 + 20 + 40 = 800 high. The tabs around it then become 850.
    deezerFixSize(form.tab_4, QSize(artistAlbumsGrid->width(),
                                    form.artistTopTracksList_2->minimumHeight() + artistAlbumsGrid->height()
                                        + form.albumsLabel->height() + form.mostPlayedLabel->height() + 40));
    deezerFixSize(form.tab_5, QSize(relatedArtistsGrid->width(), relatedArtistsGrid->height() + 10));
    // The two pages differ in height, so the tabs follow the one on show. artistTabChanged() does
    // the same for the other when it is chosen.
    deezerFitTabs(form.artistTabs, form.artistTabs->currentWidget());
    if (toggleTabs)
        form.artistTabs->show();
    fixArtistContent();
}

// For the first artist the sizes are worked out twice, as the second pass starts from widgets the
// first has already sized. The content hidden by setUpLists() is shown after that.
void Lists::updateArtistDetails()
{
    artistDetailsPass(true);
    if (artistPageLaidOut)
        return;
    artistDetailsPass(false);
    form.horizontalWidget->show();
    artistPageLaidOut = true;
}

void Lists::artistTabChanged(int tab)
{
    // Gives null for an index without a page, such as the -1 that Qt sends when no tab is current.
    QWidget* page = form.artistTabs->widget(tab);
    if (!page)
        return;
    form.artistTabs->hide();
    deezerFitTabs(form.artistTabs, page);
    fixArtistContent();
    form.artistTabs->show();
}

// --- Frames

void Lists::drawRect(QWidget* parent, QSize size, QColor colour, bool reset)
{
    if (reset) {
        // The labels are children of the widget they frame and go with it. The QPointer then reads
        // null, and deleting null does nothing, so a frame whose parent has gone is no trouble. A
        // reset clears the frames of all parents, not just this one.
        for (const QPointer<QLabel>& label : qAsConst(frameLabels))
            delete label.data();
        frameLabels.clear();
    }
    const int w = size.width();
    const int h = size.height();
    // Top, bottom, left and right, each one pixel thick and inside the size. For 100 x 50 the
    // bottom edge lies at y = 49 and the right edge at x = 99.
    const QRect edges[] = {QRect(0, 0, w, 1), QRect(0, h - 1, w, 1), QRect(0, 0, 1, h), QRect(w - 1, 0, 1, h)};
    for (const QRect& edge : edges) {
        auto* label = new QLabel(parent);
        QPixmap pixmap(edge.size());
        pixmap.fill(colour);
        label->setPixmap(pixmap);
        label->setGeometry(edge);
        // Qt leaves a child hidden when it is added to a parent already on screen, so it has to be
        // shown explicitly.
        label->show();
        frameLabels << label;
    }
}

void Lists::drawRect(QWidget* parent, QSize size, QColor colour)
{
    drawRect(parent, size, colour, false);
}
