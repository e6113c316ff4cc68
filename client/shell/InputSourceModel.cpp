#include "InputSourceModel.h"

#include "CountedWarning.h"
#include "DeviceText.h"
#include "Discovery.h"
#include "ItemRoles.h"
#include "LogQuote.h"
#include "Node.h"
#include "NodeFactory.h"
#include "SignalRateLimiter.h"

#include <QDebug>
#include <QHash>
#include <QPair>
#include <QPointer>
#include <QUuid>
#include <QVector>

#include <vector>

namespace {

// How long the model waits for a burst of room changes to end before it asks
// the players again.
const int INPUT_REFRESH_QUIET_MS = 200;

const int INPUT_TYPE_REAR = 0;
const int INPUT_TYPE_FRONT = 1;

const QString INPUT_ID = QStringLiteral("id");
const QString INPUT_NAME = QStringLiteral("name");
const QString INPUT_TYPE = QStringLiteral("type");
const QString INPUT_GAIN = QStringLiteral("gain");
const QString INPUT_AVAILABLE = QStringLiteral("available");

QSharedPointer<Node> inputSourceNode(const QString& room)
{
    return NodeFactory::instance()->getNode(QUuid(room));
}

void askForInputSources(const QSharedPointer<Node>& node, InputSourceModel* model)
{
    node->callWithCallback(QStringLiteral("listInputs"), QVariantList(), model, "gotRoomInputs",
                           node->id().toString());
}

}

// One input and the room of the player that listed it. The room is kept
// beside the player's map, not added to it: the map stays shared with the
// answer it came in, where adding a member would copy every map of an
// answer of many inputs on the GUI thread.
struct InputSourceModel::InputRow
{
    QString room;
    QVariantMap input;
};

struct InputSourceModel::InputSourceModelPrivate
{
    bool editable = false;
    QPointer<Discovery> discovery;
    SignalRateLimiter refreshLimiter;
    // One row per input, its map as its player sent it (the name cut).
    QVector<InputRow> rows;
    // The row of each input by its room and id, kept in step with the rows:
    // an answer of many inputs is merged in time linear in its size, where
    // a scan of the rows for each input would freeze the window.
    QHash<QPair<QString, QString>, int> rowOf;

    void reindex();
    // A player's uuid as text; empty for every room.
    QString roomNode;
};

void InputSourceModel::InputSourceModelPrivate::reindex()
{
    rowOf.clear();
    rowOf.reserve(rows.size());
    for (int row = 0; row < rows.size(); ++row) {
        const InputRow& input = rows.at(row);
        rowOf.insert(qMakePair(input.room, input.input.value(INPUT_ID).toString()), row);
    }
}

InputSourceModel::InputSourceModel(QObject* parent)
    : QAbstractTableModel(parent)
    , d(new InputSourceModelPrivate)
{
    d->refreshLimiter.setQuietTime(INPUT_REFRESH_QUIET_MS);
    connect(&d->refreshLimiter, QOverload<>::of(&SignalRateLimiter::fired), this,
            &InputSourceModel::onRoomsChanged);
}

InputSourceModel::~InputSourceModel()
{
    delete d;
}

void InputSourceModel::setDiscovery(Discovery* discovery)
{
    d->discovery = discovery;
    if (discovery) {
        connect(discovery, &Discovery::roomsChanged, &d->refreshLimiter,
                QOverload<>::of(&SignalRateLimiter::activate), Qt::UniqueConnection);
    }
    d->refreshLimiter.activate();
}

void InputSourceModel::setRoomNode(const QString& node)
{
    d->roomNode = node;
    d->refreshLimiter.activate();
}

void InputSourceModel::setEditable(bool editable)
{
    d->editable = editable;
}

int InputSourceModel::rowForInput(const QString& room, const QString& id) const
{
    return d->rowOf.value(qMakePair(room, id), -1);
}

// A table: its cells have no children (a view that asks a cell for rows
// must not find the table again beneath it).
int InputSourceModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : d->rows.size();
}

int InputSourceModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(ColumnCount);
}

QString InputSourceModel::displayText(const InputRow& row, int column) const
{
    switch (column) {
    case NameColumn:
        return row.input.value(INPUT_NAME).toString();
    case TypeColumn: {
        const QVariant type = row.input.value(INPUT_TYPE);
        bool ok = false;
        const int kind = type.toInt(&ok);
        if (ok && kind == INPUT_TYPE_FRONT)
            return tr("Front Line Input");
        if (ok && kind == INPUT_TYPE_REAR)
            return tr("Rear Line Input");
        // The type is the player's text: quoted cut, as it is logged at
        // every paint.
        qWarning().noquote() << "unrecognized input type:" << LogQuote::bounded(type.toString());
        return tr("<Unknown>");
    }
    case RoomColumn: {
        const QSharedPointer<Node> node = inputSourceNode(row.room);
        return node ? node->name() : tr("<Unknown>");
    }
    case GainColumn:
        return tr("%1 db").arg(row.input.value(INPUT_GAIN).toDouble(), 0, 'f', 1);
    }
    return QString();
}

QVariant InputSourceModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= d->rows.size() || index.column() >= ColumnCount)
        return QVariant();
    const InputRow& row = d->rows.at(index.row());
    const QVariantMap& input = row.input;
    switch (role) {
    case Qt::EditRole:
        if (index.column() == GainColumn)
            return input.value(INPUT_GAIN).toDouble();
        return displayText(row, index.column());
    case Qt::DisplayRole:
        return displayText(row, index.column());
    case ItemRoles::IdRole:
        return input.value(INPUT_ID);
    case ItemRoles::RoomNodeRole:
        return row.room;
    case ItemRoles::FirstLineRole:
        return input.value(INPUT_NAME);
    case ItemRoles::AvailableRole:
        return input.value(INPUT_AVAILABLE);
    }
    return QVariant();
}

QVariant InputSourceModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        switch (section) {
        case NameColumn:
            return tr("Name");
        case TypeColumn:
            return tr("Type");
        case RoomColumn:
            return tr("Room");
        case GainColumn:
            return tr("Gain");
        }
        return QVariant();
    case ItemRoles::HeaderHiddenRole:
        return false;
    case ItemRoles::HeaderWidthRole:
        switch (section) {
        case NameColumn:
            return 200;
        case TypeColumn:
            return 100;
        case RoomColumn:
            return 300;
        }
        // The gain keeps the view's default width.
        return QVariant();
    case ItemRoles::HeaderLastColumnRole:
        return section == ColumnCount - 1;
    }
    return QVariant();
}

Qt::ItemFlags InputSourceModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (d->editable && (index.column() == NameColumn || index.column() == GainColumn))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool InputSourceModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= d->rows.size())
        return false;
    QVariantMap& row = d->rows[index.row()].input;
    if (index.column() == NameColumn) {
        if (value.toString().isEmpty()) {
            qWarning() << "setData"
                       << "new name is empty, ignoring";
            return false;
        }
        if (value == row.value(INPUT_NAME))
            return false;
    } else if (index.column() != GainColumn) {
        return false;
    }
    const QSharedPointer<Node> node = inputSourceNode(d->rows.at(index.row()).room);
    if (!node) {
        qWarning() << "unable to get Node for room";
        return false;
    }
    const QVariant id = row.value(INPUT_ID);
    if (index.column() == NameColumn) {
        row.insert(INPUT_NAME, value);
        node->call(QStringLiteral("renameInput"), QVariantList {id, value});
        emit dataChanged(index, index);
    } else {
        row.insert(INPUT_GAIN, value);
        node->call(QStringLiteral("adjustInputGain"), QVariantList {id, value});
    }
    return true;
}

void InputSourceModel::onRoomsChanged()
{
    beginResetModel();
    d->rows.clear();
    d->rowOf.clear();
    endResetModel();
    if (!d->discovery)
        return;
    QList<QUuid> rooms = d->discovery->rooms();
    if (!d->roomNode.isEmpty())
        rooms = QList<QUuid> {QUuid(d->roomNode)};
    for (const QUuid& room : qAsConst(rooms)) {
        const QSharedPointer<Node> node = NodeFactory::instance()->getNode(room);
        if (!node)
            continue;
        askForInputSources(node, this);
        node->addSubscriber(this);
    }
}

bool InputSourceModel::isForeignRoom(const QString& room) const
{
    return !d->roomNode.isEmpty() && QUuid(room) != QUuid(d->roomNode);
}

void InputSourceModel::gotRoomInputs(QVariant userData, QVariant v)
{
    const QString room = userData.toString();
    // A model kept to one room takes no other player's inputs: not from an
    // answer to a request made before the room changed either.
    if (isForeignRoom(room))
        return;
    if (v.userType() != QMetaType::QVariantList) {
        qWarning() << "InputSourceModel::gotRoomInputs: answer of" << room << "is not a list";
        return;
    }
    const QVariantList inputs = v.toList();
    QList<QVariantMap> taken;
    taken.reserve(inputs.size());
    {
        // An input without a text id could never be found or edited again.
        // One warning for the answer: a player listing thousands of them
        // would otherwise write thousands of lines.
        CountedWarning skipped("InputSourceModel::gotRoomInputs: skipping an input without a text id of");
        for (const QVariant& element : inputs) {
            if (element.userType() != QMetaType::QVariantMap
                || element.toMap().value(INPUT_ID).userType() != QMetaType::QString) {
                skipped.add(room);
                continue;
            }
            taken.append(element.toMap());
        }
    }
    merge(room, taken);
}

// The inputs are merged in the answer's order, as one at a time would be,
// but the views hear of it in few steps: the rows answered again in one
// change signal over their span, the
// removed rows a run at a time (or in one reset when they are scattered),
// and the new rows in one insertion at the end.
void InputSourceModel::merge(const QString& room, const QList<QVariantMap>& inputs)
{
    const int oldCount = d->rows.size();
    QVector<InputRow> added;
    added.reserve(inputs.size());
    d->rowOf.reserve(oldCount + inputs.size());
    // Which rows go: the old ones, then the new ones of this answer.
    std::vector<bool> removed(size_t(oldCount), false);
    bool anyRemoved = false;
    int firstChanged = oldCount;
    int lastChanged = -1;
    for (const QVariantMap& input : inputs) {
        InputRow row {room, input};
        // Names are shown as a player's other names are: cut to the bound.
        // Only a name that is cut is written back (which copies the map).
        const QVariant name = input.value(INPUT_NAME);
        if (name.userType() == QMetaType::QString) {
            const QString text = name.toString();
            const QString cut = DeviceText::name(text);
            if (cut.size() != text.size())
                row.input.insert(INPUT_NAME, cut);
        }
        const bool available = input.value(INPUT_AVAILABLE).toBool();
        const QPair<QString, QString> key(room, input.value(INPUT_ID).toString());
        const auto it = d->rowOf.find(key);
        if (it == d->rowOf.end()) {
            if (!available)
                continue;
            // New rows are numbered after the old ones, in the order taken.
            d->rowOf.insert(key, oldCount + added.size());
            added.append(row);
            removed.push_back(false);
            continue;
        }
        const int at = it.value();
        if (!available) {
            d->rowOf.erase(it);
            removed[size_t(at)] = true;
            anyRemoved = true;
            continue;
        }
        if (at >= oldCount) {
            added[at - oldCount] = row;
        } else {
            d->rows[at] = row;
            firstChanged = qMin(firstChanged, at);
            lastChanged = qMax(lastChanged, at);
        }
    }
    if (lastChanged >= 0)
        emit dataChanged(index(firstChanged, 0), index(lastChanged, ColumnCount - 1));
    if (anyRemoved) {
        removeMarkedRows(removed, oldCount);
        QVector<InputRow> kept;
        for (int i = 0; i < added.size(); ++i) {
            if (!removed[size_t(oldCount + i)])
                kept.append(added.at(i));
        }
        added = kept;
    }
    if (!added.isEmpty()) {
        const int from = d->rows.size();
        beginInsertRows(QModelIndex(), from, from + added.size() - 1);
        d->rows.append(added);
        endInsertRows();
    }
    // Removals moved the rows behind them, and new rows may have gone
    // again: the table is renumbered once for the whole answer.
    if (anyRemoved)
        d->reindex();
}

void InputSourceModel::removeMarkedRows(const std::vector<bool>& removed, int oldCount)
{
    // Runs of removed rows among the old ones, last run first so that the
    // rows before it keep their numbers.
    QList<QPair<int, int>> runs;
    for (int row = oldCount - 1; row >= 0; --row) {
        if (!removed[size_t(row)])
            continue;
        int first = row;
        while (first > 0 && removed[size_t(first - 1)])
            --first;
        runs.append(qMakePair(first, row));
        row = first;
    }
    if (runs.isEmpty())
        return;
    // Each run moves every row behind it: many scattered runs are one
    // reset instead.
    const int MAX_REMOVAL_RUNS = 64;
    if (runs.size() > MAX_REMOVAL_RUNS) {
        beginResetModel();
        QVector<InputRow> kept;
        kept.reserve(oldCount - runs.size());
        for (int row = 0; row < oldCount; ++row) {
            if (!removed[size_t(row)])
                kept.append(d->rows.at(row));
        }
        d->rows = kept;
        endResetModel();
        return;
    }
    for (const QPair<int, int>& run : qAsConst(runs)) {
        beginRemoveRows(QModelIndex(), run.first, run.second);
        d->rows.erase(d->rows.begin() + run.first, d->rows.begin() + run.second + 1);
        endRemoveRows();
    }
}

void InputSourceModel::inputSourcesChanged(QString nodeUuid)
{
    if (isForeignRoom(nodeUuid))
        return;
    const QSharedPointer<Node> node = NodeFactory::instance()->getNode(QUuid(nodeUuid));
    if (node)
        askForInputSources(node, this);
}
