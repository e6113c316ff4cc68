/*
 * Keeps a row for each media server device taken from the listener and makes directory clients for
 * them. The listener's devicesChanged leads to refresh(), which adds the devices not yet held; a
 * row goes through its device's own willBeDeleted signal, not through refresh(). Views get the
 * device name, and callers turn an index into a device or a new UPnPContentDirectory.
 */
#include "DLNASourceModel.h"

#include "SSDPListener.h"
#include "UPnPContentDirectory.h"
#include "UPnPService.h"
#include "UPnPDevice.h"
#include "UPnPURNs.h"

#include <QDebug>

DLNASourceModel::DLNASourceModel(SSDPListener* listener, QObject* parent)
    : QAbstractTableModel(parent)
    , listener(listener)
{
    if (listener) {
        connect(listener, &SSDPListener::devicesChanged, this, &DLNASourceModel::onDevicesChanged);
        // The signal is connected before the search starts, so that no change the search brings
        // about is missed.
        listener->searchURN(UPNP_MEDIA_SERVER_URN);
    }
    // Takes in the servers the listener knows already, without waiting for its next signal.
    refresh();
}

int DLNASourceModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : devices.size();
}

int DLNASourceModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QModelIndex DLNASourceModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= devices.size() || column != 0)
        return QModelIndex();
    return createIndex(row, column, devices.at(row));
}

QVariant DLNASourceModel::data(const QModelIndex& index, int role) const
{
    UPnPDevice* device = deviceForIndex(index);
    if (!device || index.column() != 0 || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return device->name();
}

QVariant DLNASourceModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
        return tr("Name");
    return QVariant();
}

Qt::ItemFlags DLNASourceModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

UPnPDevice* DLNASourceModel::deviceForIndex(const QModelIndex& index) const
{
    // An index from another model, such as a proxy over this one, gives null and must be mapped
    // first.
    if (!index.isValid() || index.model() != this || index.row() >= devices.size())
        return nullptr;
    return devices.at(index.row());
}

UPnPContentDirectory* DLNASourceModel::contentDirectoryForIndex(const QModelIndex& index) const
{
    UPnPDevice* device = deviceForIndex(index);
    if (!device)
        return nullptr;
    UPnPService* service = device->getService(UPNP_CONTENT_DIRECTORY_URN);
    if (!service) {
        qWarning() << "MediaServer deice has no ContentDirectory service!";
        return nullptr;
    }
    return new UPnPContentDirectory(service);
}

void DLNASourceModel::refresh()
{
    if (!listener)
        return;
    QList<UPnPDevice*> found;
    listener->findMatchingDevices(UPNP_MEDIA_SERVER_URN, found);
    for (UPnPDevice* device : qAsConst(found)) {
        // The listener can name a known device again; skipping it avoids a second row and a second
        // connection.
        if (devices.contains(device))
            continue;
        // With 2 devices held, the new one becomes row 2; the list may change only between the
        // begin and end calls.
        beginInsertRows(QModelIndex(), devices.size(), devices.size());
        devices.append(device);
        endInsertRows();
        connect(device, &UPnPDevice::willBeDeleted, this, &DLNASourceModel::onDeviceWillBeDeleted);
        qDebug() << "found new device:" << device->name();
    }
}

void DLNASourceModel::onDevicesChanged()
{
    refresh();
}

void DLNASourceModel::onDeviceWillBeDeleted()
{
    // The sender is compared as a pointer and not read; -1 means it has no row.
    const int row = devices.indexOf(static_cast<UPnPDevice*>(sender()));
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    devices.removeAt(row);
    endRemoveRows();
}
