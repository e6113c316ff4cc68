/*
 * Presents the rooms of a Discovery as a table, one row per player, with its name and the names
 * and gains of its front and rear line inputs. The name column is served from the player's Node;
 * the input columns are passed through to an inner InputSourceModel, which has a row per input
 * instead of per room. Reads and edits are translated from room and column to an index of that
 * model, and its change signals are translated back to room rows. setDiscovery() has to be called
 * before there are any rows.
 */
#include "SetupRoomsModel.h"

#include "Discovery.h"
#include "InputSourceModel.h"
#include "ItemRoles.h"
#include "Node.h"
#include "NodeFactory.h"

#include <QDebug>
#include <QPointer>

namespace {

// The players' line input ids.
const QString SETUP_ROOMS_FRONT_INPUT = QStringLiteral("B");
const QString SETUP_ROOMS_REAR_INPUT = QStringLiteral("A");

// The widths headerData() gives for HeaderWidthRole: wide for names, narrow for gains.
const int SETUP_ROOMS_WIDE_COLUMN = 300;
const int SETUP_ROOMS_NARROW_COLUMN = 100;

}

class SetupRoomsModel::SetupRoomsModelPrivate
{
public:
    // The input model gets no parent, so the destructor below has to delete it.
    SetupRoomsModelPrivate()
        : inputModel(new InputSourceModel(nullptr))
    {
    }
    ~SetupRoomsModelPrivate() { delete inputModel; }

    // The node of a row, or null (logged) when the row's player has none.
    QSharedPointer<Node> nodeForRow(int row) const
    {
        // The row must be within range, as at() does not allow another; data() and setData() check
        // it first.
        const QUuid room = rooms.at(row);
        const QSharedPointer<Node> node = NodeFactory::instance()->getNode(room);
        if (!node)
            qDebug() << "failed to find node for room:" << room.toString() << row;
        return node;
    }

    // Turns null by itself when the Discovery is destroyed, which the null checks in data() and
    // onRoomsChanged() rely on.
    QPointer<Discovery> discovery;
    QList<QUuid> rooms;
    InputSourceModel* inputModel;
    bool editable = false;
};

SetupRoomsModel::SetupRoomsModel(QObject* parent)
    : QAbstractTableModel(parent)
    , d(new SetupRoomsModelPrivate)
{
    // The input model's signals are forwarded, as views of this table do not see that model.
    connect(d->inputModel, &InputSourceModel::dataChanged, this,
            &SetupRoomsModel::onInputModelChange);
    connect(d->inputModel, &InputSourceModel::rowsInserted, this,
            &SetupRoomsModel::onInputModelRowsInserted);
}

SetupRoomsModel::~SetupRoomsModel()
{
    delete d;
}

void SetupRoomsModel::setDiscovery(Discovery* discovery)
{
    d->discovery = discovery;
    // The input model is switched first, so that the reset at the end finds it on the same
    // Discovery.
    d->inputModel->setDiscovery(discovery);
    // Unique, so that calling this again does not connect twice and run the slots twice per
    // signal.
    connect(NodeFactory::instance(), &NodeFactory::foundNode, this, &SetupRoomsModel::onFoundNode,
            Qt::UniqueConnection);
    if (discovery) {
        connect(discovery, &Discovery::roomsChanged, this, &SetupRoomsModel::onRoomsChanged,
                Qt::UniqueConnection);
    }
    // Loads the rooms already known, without waiting for the next signal. With a null discovery it
    // empties the table.
    onRoomsChanged();
}

// Only flags() reads this, at the time a view asks; no signal announces the change.
void SetupRoomsModel::setEditable(bool editable)
{
    d->editable = editable;
}

// The text is parsed to a QUuid before comparing, so its letter case does not matter. Gives -1 for
// an unknown room.
int SetupRoomsModel::rowForRoom(QString roomUuid) const
{
    return d->rooms.indexOf(QUuid(roomUuid));
}

// For example, RearGainColumn is neither a front nor a name column, so it becomes input "A" and
// GainColumn. Any column that is not a front one falls to the rear input, so NameColumn must be
// handled before coming here.
QModelIndex SetupRoomsModel::inputModelIndex(const QString& roomUuid, int column) const
{
    const bool front = column == FrontNameColumn || column == FrontGainColumn;
    const int row = d->inputModel->rowForInput(
        roomUuid, front ? SETUP_ROOMS_FRONT_INPUT : SETUP_ROOMS_REAR_INPUT);
    const bool name = column == FrontNameColumn || column == RearNameColumn;
    return d->inputModel->index(
        row, name ? InputSourceModel::NameColumn : InputSourceModel::GainColumn);
}

QVariant SetupRoomsModel::inputModelData(QString roomUuid, int column, int role) const
{
    return d->inputModel->data(inputModelIndex(roomUuid, column), role);
}

bool SetupRoomsModel::setInputModelData(QString roomUuid, int column, QVariant value, int role) const
{
    return d->inputModel->setData(inputModelIndex(roomUuid, column), value, role);
}

int SetupRoomsModel::rowCount(const QModelIndex& parent) const
{
    // A table: its cells have no rows beneath them.
    return parent.isValid() ? 0 : d->rooms.size();
}

int SetupRoomsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(ColumnCount);
}

QVariant SetupRoomsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= d->rooms.size())
        return QVariant();
    const QSharedPointer<Node> node = d->nodeForRow(index.row());
    if (!node)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // The suffix is for display only. A master named Kitchen shows as "Kitchen (Master)" but
        // is edited as "Kitchen", so that the suffix does not end up in the new name.
        if (index.column() == NameColumn) {
            if (role == Qt::DisplayRole && d->discovery && d->discovery->master() == node)
                return tr("%1 (Master)").arg(node->name());
            return node->name();
        }
        if (index.column() < ColumnCount)
            return inputModelData(node->id().toString(), index.column(), role);
        return QVariant();
    // The same for each column: the id of the row's player, as text.
    case ItemRoles::IdRole:
    case ItemRoles::RoomNodeRole:
        return node->id().toString();
    }
    return QVariant();
}

bool SetupRoomsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() < 0
        || index.row() >= d->rooms.size())
        return false;
    const QSharedPointer<Node> node = d->nodeForRow(index.row());
    if (!node)
        return false;
    // Nothing is emitted for an input cell here: a change the input model announces comes back
    // through onInputModelChange().
    if (index.column() != NameColumn)
        return setInputModelData(node->id().toString(), index.column(), value, role);
    if (value.toString().isEmpty()) {
        qDebug() << "new name is empty, ignoring";
        return false;
    }
    // An editor closed without a change also ends here, and no call goes to the player.
    if (value == QVariant(node->name()))
        return false;
    // True tells that the rename was sent; an answer of the player is not waited for.
    node->call(QStringLiteral("rename"), QVariantList {value});
    emit dataChanged(index, index);
    return true;
}

QVariant SetupRoomsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        switch (section) {
        case NameColumn:
            return tr("Name");
        case FrontNameColumn:
            return tr("Front Input Name");
        case FrontGainColumn:
            return tr("Front Input Gain");
        case RearNameColumn:
            return tr("Rear Input Name");
        case RearGainColumn:
            return tr("Rear Input Gain");
        }
        return QVariant();
    case ItemRoles::HeaderWidthRole:
        switch (section) {
        case NameColumn:
        case FrontNameColumn:
        case RearNameColumn:
            return SETUP_ROOMS_WIDE_COLUMN;
        case FrontGainColumn:
        case RearGainColumn:
            return SETUP_ROOMS_NARROW_COLUMN;
        }
        return QVariant();
    case ItemRoles::HeaderHiddenRole:
        return false;
    }
    return QVariant();
}

Qt::ItemFlags SetupRoomsModel::flags(const QModelIndex& index) const
{
    // The root of a table is no item (what views and proxies expect).
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Applies to all columns alike, names and gains.
    if (d->editable)
        flags |= Qt::ItemIsEditable;
    return flags;
}

void SetupRoomsModel::onRoomsChanged()
{
    // The list may change only between the two reset calls. Views drop their selection and indexes
    // and read everything again.
    beginResetModel();
    d->rooms = d->discovery ? d->discovery->rooms() : QList<QUuid>();
    endResetModel();
}

// A room can be listed before its node is known, and data() gives nothing for it until then. The
// name cell is announced so that views read it again; a node that is no listed room is ignored.
void SetupRoomsModel::onFoundNode(QUuid uuid)
{
    const int row = d->rooms.indexOf(uuid);
    if (row < 0)
        return;
    const QModelIndex cell = index(row, NameColumn);
    emit dataChanged(cell, cell);
}

// Rows here are those of the input model, so each is mapped to its room first, and inputs of rooms
// not in the table are skipped. All four input cells of the room are announced, whichever changed;
// two changed inputs of one room announce them twice.
void SetupRoomsModel::onInputModelChange(QModelIndex topLeft, QModelIndex bottomRight)
{
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
        const QString room
            = d->inputModel->index(r, 0).data(ItemRoles::RoomNodeRole).toString();
        const int row = rowForRoom(room);
        if (row < 0)
            continue;
        emit dataChanged(index(row, FrontNameColumn), index(row, RearGainColumn));
    }
}

// New inputs add no rows to this table, they only fill cells of existing rooms, so they are
// handled as a change of the inserted range.
void SetupRoomsModel::onInputModelRowsInserted(QModelIndex, int start, int end)
{
    onInputModelChange(d->inputModel->index(start, 0), d->inputModel->index(end, 0));
}
