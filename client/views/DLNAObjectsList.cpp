/*
 * Serves a list of object pointers to a view as a read-only table of four columns. data() finds
 * the object by row and hands it to the virtual dataForObject(), and headerData() asks the virtual
 * columnTitle() and columnWidth(), so a subclass changes the columns without touching the
 * indexing. The now-playing object is kept beside the rows as a pointer and compared with a row's
 * object when the view asks for that role.
 */
#include "DLNAObjectsList.h"

#include "DLNAContainerPage.h"
#include "ItemRoles.h"
#include "UPnPCDContainer.h"

ObjectsList::ObjectsList(const QList<UPnPCDObject*>& objects, QObject* parent)
    : QAbstractTableModel(parent)
    , objects(objects)
{
}

int ObjectsList::rowCount(const QModelIndex& parent) const
{
    // A table has no rows below a cell, so a valid parent gives 0.
    return parent.isValid() ? 0 : objects.size();
}

int ObjectsList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QModelIndex ObjectsList::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= objects.size() || column < 0)
        return QModelIndex();
    return createIndex(row, column, objects.at(row));
}

QVariant ObjectsList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= objects.size())
        return QVariant();
    return dataForObject(objects.at(index.row()), index.column(), role);
}

QString ObjectsList::columnTitle(int column) const
{
    switch (column) {
    case 0:
        return tr("Name");
    case 1:
        return tr("Album");
    case 2:
        return tr("Artist");
    case 3:
        return tr("Children");
    }
    return QString();
}

int ObjectsList::columnWidth(int column) const
{
    return column == 3 ? 100 : 300;
}

QVariant ObjectsList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section > 3)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return columnTitle(section);
    // The container page reads this role to share out its width among the columns.
    case ItemRoles::HeaderWidthRole:
        return columnWidth(section);
    case ItemRoles::HeaderLastColumnRole:
        return section == 3;
    }
    return QVariant();
}

Qt::ItemFlags ObjectsList::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QVariant ObjectsList::dataForObject(UPnPCDObject* obj, int column, int role) const
{
    if (!obj || column < 0 || column > 3)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (column) {
        case 0:
            return obj->title();
        case 1:
            return obj->metadata(QStringLiteral("album"));
        case 2:
            return obj->metadata(QStringLiteral("artist"));
        case 3:
            if (obj->isContainer())
                return static_cast<UPnPCDContainer*>(obj)->childCount();
            // An item that cannot hold children gets an empty cell, not a 0.
            return QVariant();
        }
        return QVariant();
    case ItemRoles::ArtworkIdRole: {
        const QVariant art = obj->metadata(QStringLiteral("albumArtURI"));
        // Only containers fall back to the folder icon; an item without artwork returns the value
        // as it is.
        if (obj->isContainer() && art.toString().isEmpty())
            return QStringLiteral(":library-icon/musicfolder");
        return art;
    }
    case ItemRoles::NowPlayingRole:
        return obj == nowPlaying;
    case ItemRoles::DlnaPlayableRole:
        return DLNAContainerPage::isPlayable(obj);
    }
    return QVariant();
}

int ObjectsList::rowOf(UPnPCDObject* obj) const
{
    return obj ? objects.indexOf(obj) : -1;
}

UPnPCDObject* ObjectsList::objectAt(const QModelIndex& index) const
{
    // An index of another model could have a row in range here and would name the wrong object.
    if (!index.isValid() || index.model() != this || index.row() >= objects.size())
        return nullptr;
    return objects.at(index.row());
}

void ObjectsList::setNowPlaying(UPnPCDObject* obj)
{
    if (obj == nowPlaying)
        return;
    const int before = rowOf(nowPlaying);
    if (before >= 0)
        emit dataChanged(index(before, 0), index(before, 3));
    // Kept even when the object has no row: if a later reset brings the row in, it shows the mark
    // at once.
    nowPlaying = obj;
    const int after = rowOf(nowPlaying);
    if (after >= 0)
        emit dataChanged(index(after, 0), index(after, 3));
}
