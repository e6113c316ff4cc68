#pragma once

#include <QAbstractTableModel>
#include <QList>

class UPnPCDObject;

// A flat table of ContentDirectory objects in the order given (search
// results, or a container's children in the subclasses): name, album,
// artist and number of children. The rows keep the server's order: the
// model does not sort. Each index carries its row's object.
class ObjectsList : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ObjectsList(const QList<UPnPCDObject*>& objects, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    virtual QVariant dataForObject(UPnPCDObject* obj, int column, int role) const;

    // The row of the object; -1 when it has none.
    virtual int rowOf(UPnPCDObject* obj) const;
    UPnPCDObject* objectAt(const QModelIndex& index) const;
    UPnPCDObject* nowPlayingObject() const { return nowPlaying; }
    // Moves the now-playing mark, repainting the rows it leaves and reaches.
    void setNowPlaying(UPnPCDObject* obj);

protected:
    // The header title and width of a column of this table.
    virtual QString columnTitle(int column) const;
    virtual int columnWidth(int column) const;

    QList<UPnPCDObject*> objects;
    UPnPCDObject* nowPlaying = nullptr;
};
