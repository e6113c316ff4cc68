#pragma once

#include <QAbstractTableModel>
#include <QVariant>

#include <vector>

class Discovery;

// The line inputs of the players: one row per available input, asked of each
// player with "listInputs" and kept current from discovery's room list and
// the players' "inputSourcesChanged" notifications. Lists the inputs of every
// room, or of one room only. Names and gains are edited through setData,
// which tells the input's player.
class InputSourceModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { NameColumn, TypeColumn, RoomColumn, GainColumn, ColumnCount };

    explicit InputSourceModel(QObject* parent = nullptr);
    ~InputSourceModel() override;

    // Follows the discovered rooms; a refresh follows 200 ms after the last
    // change.
    void setDiscovery(Discovery* discovery);
    // A player's uuid in text form, or empty for every room.
    void setRoomNode(const QString& node);
    // Whether flags() offers the name and gain for editing.
    void setEditable(bool editable);
    // The first row of that player's input, or -1.
    int rowForInput(const QString& room, const QString& id) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

public slots:
    // Empties the table and asks every room (or the one room) again.
    void onRoomsChanged();
    // A player's "listInputs" answer; userData is the player's uuid as text.
    void gotRoomInputs(QVariant userData, QVariant v);
    // Notification of a player whose inputs changed.
    void inputSourcesChanged(QString nodeUuid);

private:
    struct InputSourceModelPrivate;
    struct InputRow;

    void merge(const QString& room, const QList<QVariantMap>& inputs);
    void removeMarkedRows(const std::vector<bool>& removed, int oldCount);
    bool isForeignRoom(const QString& room) const;
    QString displayText(const InputRow& row, int column) const;

    InputSourceModelPrivate* d;
};
