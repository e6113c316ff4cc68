#pragma once

#include <QAbstractTableModel>
#include <QUuid>
#include <QVariant>

class Discovery;

// The rooms of the room setup page: one row per player that discovery
// reports, with the player's name and the names and gains of its front ("B")
// and rear ("A") line inputs. Names are read from the players' nodes on each
// call; the inputs come from a line-input model of the shell that this model
// owns and shows cell by cell. Every edit goes straight to the player.
class SetupRoomsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        NameColumn,
        FrontNameColumn,
        FrontGainColumn,
        RearNameColumn,
        RearGainColumn,
        ColumnCount
    };

    explicit SetupRoomsModel(QObject* parent = nullptr);
    ~SetupRoomsModel() override;

    void setDiscovery(Discovery* discovery);
    void setEditable(bool editable);
    // The row of the room whose id the text holds, or -1.
    int rowForRoom(QString roomUuid) const;
    // The line-input model's cell for a room and a column (1 to 4) of this
    // model; invalid, or false, for an input the line-input model lacks.
    QVariant inputModelData(QString roomUuid, int column, int role) const;
    bool setInputModelData(QString roomUuid, int column, QVariant value, int role) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private slots:
    void onRoomsChanged();
    void onFoundNode(QUuid uuid);
    void onInputModelChange(QModelIndex topLeft, QModelIndex bottomRight);
    void onInputModelRowsInserted(QModelIndex parent, int start, int end);

private:
    class SetupRoomsModelPrivate;

    QModelIndex inputModelIndex(const QString& roomUuid, int column) const;

    SetupRoomsModelPrivate* d;
};
