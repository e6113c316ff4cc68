#include "DLNAContainerPage.h"

#include "DLNAAlbumContainer.h"
#include "DLNATrackId.h"
#include "ItemRoles.h"
#include "Room.h"
#include "Spinner.h"
#include "TrackId.h"
#include "UPnPCDContainer.h"
#include "UPnPContentDirectory.h"
#include "UPnPService.h"
#include "We7Delegate.h"

#include <QDebug>
#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>
#include <QVector>

namespace {
// A narrowed column keeps at least this much of its title and text.
const int DLNA_PAGE_NARROWEST_COLUMN = 80;
}

DLNAContainerPage::DLNAContainerPage(Room* room, UPnPCDContainer* container)
    : ListView(nullptr)
    , container(container)
    , room(room)
{
    container->browseMetadata();
    container->browseChildren();
    buildModel();

    connect(this, &QAbstractItemView::clicked, this, &DLNAContainerPage::itemClicked);
    connect(this, &QAbstractItemView::doubleClicked, this, &DLNAContainerPage::itemDoubleClicked);

    // Rows are tiles with their number in them, as in the library's lists:
    // no row header beside them.
    verticalHeader()->hide();
    auto* delegate = new We7Delegate(this);
    setItemDelegate(delegate);
    fitRows();
    connect(delegate, &We7Delegate::playItem, this, &DLNAContainerPage::itemPlay);

    if (!container->allChildrenRetrieved()) {
        connect(container, &UPnPCDContainer::childrenAdded, this, &DLNAContainerPage::hideSpinner);
        QTimer::singleShot(2000, this, &DLNAContainerPage::hideSpinner);
        spinner = new Spinner(this);
        // Made before the page is shown, it would show with the page: it
        // stays hidden until its delay has passed.
        spinner->hide();
        spinner->setShowDelay(400);
        spinner->setOpaque(false);
    }

    if (room)
        connect(room, &Room::trackChanged, this, &DLNAContainerPage::onTrackChanged);
    onTrackChanged();
}

QString DLNAContainerPage::pageName() const
{
    return container->title();
}

bool DLNAContainerPage::isPlayable(UPnPCDObject* obj)
{
    if (!obj)
        return false;
    switch (obj->objectClass()) {
    case UPnPCDObject::MusicAlbum:
    case UPnPCDObject::MusicTrack:
    case UPnPCDObject::PlaylistContainer:
        return true;
    default:
        break;
    }
    if (!obj->isContainer())
        return false;
    const QList<UPnPCDObject*> children = static_cast<UPnPCDContainer*>(obj)->children();
    for (UPnPCDObject* child : children) {
        if (child->objectClass() == UPnPCDObject::MusicTrack)
            return true;
    }
    return false;
}

void DLNAContainerPage::showModel(QAbstractItemModel* model)
{
    setModel(model);
    connect(model, &QAbstractItemModel::modelReset, this, &DLNAContainerPage::fitRows);
    fitRows();
    fitColumns();
}

void DLNAContainerPage::resizeEvent(QResizeEvent* event)
{
    ListView::resizeEvent(event);
    fitColumns();
}

void DLNAContainerPage::fitColumns()
{
    QAbstractItemModel* shown = model();
    const int columns = shown ? shown->columnCount() : 0;
    if (columns < 2)
        return;
    QVector<int> widths(columns);
    int before = 0;
    for (int column = 0; column < columns; ++column) {
        widths[column] = shown->headerData(column, Qt::Horizontal, ItemRoles::HeaderWidthRole).toInt();
        if (column < columns - 1)
            before += widths[column];
    }
    // The room there is with the vertical scroll bar shown, whether it is or
    // not: rows coming in must not make the last column slide out of sight.
    const int room = width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width();
    const int available = room - widths.last();
    const double scale = before > available && before > 0 ? double(qMax(available, 0)) / before : 1.0;
    for (int column = 0; column < columns - 1; ++column)
        setColumnWidth(column, qMax(DLNA_PAGE_NARROWEST_COLUMN, int(widths.at(column) * scale)));
}

void DLNAContainerPage::fitRows()
{
    // The tiles are all of one height: sizing the rows by one row's hint
    // keeps each page of children that comes in from measuring every row
    // held before it again.
    if (model() && model()->rowCount() > 0)
        verticalHeader()->setDefaultSectionSize(sizeHintForRow(0));
}

void DLNAContainerPage::buildModel()
{
    ContainerList* model = container->objectClass() == UPnPCDObject::MusicAlbum
        ? new AlbumContainer(container, this)
        : new ContainerList(container, this);
    showModel(model);
}

void DLNAContainerPage::showSearchResults(QList<UPnPCDObject*> results)
{
    showModel(new ObjectsList(results, this));
}

void DLNAContainerPage::cancelSearch()
{
    buildModel();
}

UPnPCDObject* DLNAContainerPage::objectAt(const QModelIndex& index) const
{
    auto* list = qobject_cast<ObjectsList*>(model());
    return list ? list->objectAt(index) : nullptr;
}

void DLNAContainerPage::itemClicked(QModelIndex)
{
}

void DLNAContainerPage::itemDoubleClicked(QModelIndex index)
{
    UPnPCDObject* obj = objectAt(index);
    if (!obj)
        return;
    if (obj->isContainer())
        emit drill(new DLNAContainerPage(room, static_cast<UPnPCDContainer*>(obj)));
    else
        itemPlay(index);
}

void DLNAContainerPage::itemPlay(QModelIndex index)
{
    UPnPCDObject* obj = objectAt(index);
    if (!obj)
        return;
    emit play(obj);
    qDebug() << "did play";
}

void DLNAContainerPage::hideSpinner()
{
    delete spinner;
    spinner = nullptr;
}

void DLNAContainerPage::onTrackChanged()
{
    auto* list = qobject_cast<ObjectsList*>(model());
    if (!list)
        return;
    UPnPCDObject* playing = nullptr;
    const TrackId track = room ? room->currentTrack() : TrackId();
    UPnPContentDirectory* directory = container->directory();
    if (directory && track.protocol() == QLatin1String("DLNA")
        && dlnaExtractDeviceUUID(track.id()) == directory->mediaServerUUID())
        playing = directory->findObjectById(dlnaExtractObjectID(track.id()));
    list->setNowPlaying(playing);
}
