#pragma once

#include <QAbstractTableModel>
#include <QList>

class SSDPListener;
class UPnPContentDirectory;
class UPnPDevice;

// A one-column table of the media servers the SSDP listener found, in the
// order found; a server leaves its row when its device is deleted.
class DLNASourceModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    DLNASourceModel(SSDPListener* listener, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    UPnPDevice* deviceForIndex(const QModelIndex& index) const;
    // A new client of the row's ContentDirectory service, owned by the
    // caller; null without one.
    UPnPContentDirectory* contentDirectoryForIndex(const QModelIndex& index) const;

    void refresh();

private slots:
    void onDevicesChanged();
    void onDeviceWillBeDeleted();

private:
    SSDPListener* listener;
    QList<UPnPDevice*> devices;
};
