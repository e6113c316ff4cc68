/*
 * Holds each room twice, as a model row for the combo box and as a checkable action for the menu,
 * tied together by the id text. A room enters through addRoom() after a yes to "hasBeenSetup" or a
 * setup notification, and leaves when its player disconnects. User choices from either widget meet
 * in propose(), which only emits; select() later marks the entry in both. The party entry lives in
 * the same model and action group, but not in the set of rooms.
 */
#include "RoomSelectionManagerPrivate.h"

#include "ActionSorter.h"
#include "Discovery.h"
#include "ListViewComboBox.h"
#include "Node.h"
#include "NodeFactory.h"
#include "Settings.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>
#include <QStandardItemModel>
#include <QTimer>

#include <algorithm>

RoomSelectionManagerPrivate::RoomSelectionManagerPrivate(RoomSelectionManager* manager,
                                                         Discovery* aDiscovery)
    : QObject(manager)
    , q(manager)
    , menu(new QMenu(tr("Rooms")))
    , comboBox(new ListViewComboBox)
    , actionGroup(new QActionGroup(this))
    , discovery(aDiscovery)
    , model(new QStandardItemModel(0, 2, manager))
{
    menu->setObjectName(QStringLiteral("roommenu"));
    comboBox->setObjectName(QStringLiteral("roomChooser"));
    comboBox->setEditable(false);
    comboBox->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    // Column 0 holds the name the combo box shows, column 1 the id text.
    comboBox->setModel(model);
    actionGroup->setExclusive(true);
    connect(comboBox.data(), qOverload<int>(&QComboBox::activated), this,
            &RoomSelectionManagerPrivate::comboSelected);
    enableWidgets();

    using namespace Settings;
    // The current value is applied first, since the connection below reports only later changes.
    onPartyModeSettingChanged(valueForKey(SECTION_DESKTOP + ENABLE_PARTY_MODE));
    connectSettingChanged(SECTION_DESKTOP + ENABLE_PARTY_MODE, this,
                          SLOT(onPartyModeSettingChanged(QVariant)));
}

// The QPointers turn null when a window deletes the widgets it took, so nothing is deleted twice
// here.
RoomSelectionManagerPrivate::~RoomSelectionManagerPrivate()
{
    // Made without parent for a window to take: one that no window took
    // would otherwise outlive the manager for good.
    if (menu && !menu->parent())
        delete menu.data();
    if (comboBox && !comboBox->parent())
        delete comboBox.data();
}

QString RoomSelectionManagerPrivate::allId()
{
    // Cannot clash with a room, as QUuid::toString() gives a braced hexadecimal text.
    return QStringLiteral("all");
}

QString RoomSelectionManagerPrivate::allText()
{
    static const QString text = tr("all");
    return text;
}

void RoomSelectionManagerPrivate::askHasBeenSetup(const QSharedPointer<Node>& node)
{
    // Asked with a callback, not synchronously: a player that does not answer
    // must not hold the whole window for the RPC time-out. No answer within
    // it counts as not set up.
    const QUuid id = node->id();
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(Settings::getValue<int>(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT));
    connect(timer, &QTimer::timeout, this, [this, id] { setupQuestionTimedOut(id); });
    // Entered before the call goes out, so that the answer finds its timer however soon it comes.
    askedSetup.insert(id, timer);
    timer->start();
    // The id text travels along as user data and comes back as the first argument of
    // gotHasBeenSetup().
    node->callWithCallback(QStringLiteral("hasBeenSetup"), QVariantList(), this, "gotHasBeenSetup",
                           id.toString());
}

void RoomSelectionManagerPrivate::gotHasBeenSetup(QVariant nodeId, QVariant answer)
{
    const QUuid id(nodeId.toString());
    QTimer* timer = askedSetup.take(id);
    // No timer means the time-out has already filed the player as not set up. A late yes still
    // lists the room, while a late no changes nothing.
    const bool waiting = timer != nullptr;
    delete timer;
    // Listed meanwhile (its setup notification came first) or gone: the
    // answer no longer says anything.
    if (rooms.contains(id))
        return;
    const QSharedPointer<Node> node = NodeFactory::instance()->getNode(id);
    if (!node)
        return;
    if (answer.toBool()) {
        roomsToSetup.remove(id);
        addRoom(node);
        q->didAddRooms();
    } else if (waiting) {
        notSetUp(node);
    }
}

void RoomSelectionManagerPrivate::setupQuestionTimedOut(const QUuid& id)
{
    // Taking the entry closes the question, so a later answer sees it as no longer waiting.
    QTimer* timer = askedSetup.take(id);
    if (!timer)
        return;
    // Not deleted directly, because this runs inside the timer's own timeout signal.
    timer->deleteLater();
    const QSharedPointer<Node> node = NodeFactory::instance()->getNode(id);
    if (node && !rooms.contains(id))
        notSetUp(node);
}

void RoomSelectionManagerPrivate::notSetUp(const QSharedPointer<Node>& node)
{
    qDebug() << "room " << node->name() << "is not setup, skipping";
    roomsToSetup.insert(node->id());
    // The subscription lets the player's setup notification reach the manager.
    node->addSubscriber(q);
}

// Expects a room not listed yet. The row goes to the end of the model; callers follow with
// didAddRooms() to sort it in.
void RoomSelectionManagerPrivate::addRoom(const QSharedPointer<Node>& node)
{
    const QUuid id = node->id();
    const QString idText = id.toString();
    rooms.insert(id);
    model->appendRow({new QStandardItem(node->name()), new QStandardItem(idText)});

    auto* action = new QAction(node->name(), this);
    action->setData(idText);
    action->setCheckable(true);
    actionGroup->addAction(action);
    rebuildMenu();
    connect(action, &QAction::triggered, this, &RoomSelectionManagerPrivate::actionTriggered);
    // The connection survives a disconnect of the player, so the same Node listed again must not
    // be connected twice.
    connect(node.data(), &Node::renamed, this, &RoomSelectionManagerPrivate::nodeRenamed,
            Qt::UniqueConnection);

    using namespace Settings;
    const QUuid last(getValue<QString>(SECTION_DESKTOP + LAST_SELECTED_ROOM));
    // Emitted once row and action exist, so that a selection reported back at once finds an entry
    // to mark.
    if (!last.isNull() && last == id)
        emit q->roomSelected(id);
}

void RoomSelectionManagerPrivate::rebuildMenu()
{
    if (!menu)
        return;
    QList<QAction*> actions = actionGroup->actions();
    std::sort(actions.begin(), actions.end(), ActionSorter());
    // clear() deletes only actions the menu owns; these belong to this object and can be added
    // again in sorted order.
    menu->clear();
    menu->addActions(actions);
}

void RoomSelectionManagerPrivate::enableWidgets()
{
    // The party entry counts too, being a row of the model.
    const bool any = model->rowCount() > 0;
    if (menu)
        menu->setEnabled(any);
    if (comboBox)
        comboBox->setEnabled(any);
}

QAction* RoomSelectionManagerPrivate::actionFor(const QString& idText) const
{
    const QList<QAction*> actions = actionGroup->actions();
    for (QAction* action : actions) {
        if (action->data().toString() == idText)
            return action;
    }
    return nullptr;
}

int RoomSelectionManagerPrivate::rowFor(const QString& idText) const
{
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 1).data().toString() == idText)
            return row;
    }
    return -1;
}

// Sends no new proposal: setChecked() does not emit triggered, nor setCurrentIndex() activated. An
// id without an entry leaves both widgets as they are.
void RoomSelectionManagerPrivate::select(const QString& idText)
{
    if (QAction* action = actionFor(idText))
        action->setChecked(true);
    const int row = rowFor(idText);
    if (row >= 0 && comboBox)
        comboBox->setCurrentIndex(row);
}

// Checking partyAction as well makes a repeated value harmless: a second true adds no second "all"
// row, a second false removes nothing.
void RoomSelectionManagerPrivate::onPartyModeSettingChanged(QVariant v)
{
    if (v.toBool() && !partyAction) {
        model->appendRow({new QStandardItem(allText()), new QStandardItem(allId())});
        partyAction = new QAction(allText(), this);
        partyAction->setData(allId());
        partyAction->setCheckable(true);
        connect(partyAction, &QAction::triggered, this, &RoomSelectionManagerPrivate::actionTriggered);
        actionGroup->addAction(partyAction);
    } else if (!v.toBool() && partyAction) {
        const int row = rowFor(allId());
        if (row >= 0)
            model->removeRow(row);
        actionGroup->removeAction(partyAction);
        delete partyAction;
        // Null again, so that switching the mode back on creates a new entry.
        partyAction = nullptr;
    }
    rebuildMenu();
}

void RoomSelectionManagerPrivate::actionTriggered(bool enabled)
{
    if (!enabled)
        return;
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    propose(action->data().toString());
}

void RoomSelectionManagerPrivate::comboSelected(int index)
{
    // The combo box shows the model directly, so its index is the model row.
    propose(model->index(index, 1).data().toString());
}

void RoomSelectionManagerPrivate::propose(const QString& idText)
{
    if (idText == allId())
        emit q->roomsSelected(discovery->rooms());
    else
        emit q->roomSelected(QUuid(idText));
}

void RoomSelectionManagerPrivate::onNodeDisconnected(QUuid id)
{
    roomsToSetup.remove(id);
    delete askedSetup.take(id);
    if (rooms.contains(id)) {
        // Removed before a replacement is proposed, so the departed room cannot be picked. With A
        // checked and B listed, losing A proposes B; with A alone, nothing is proposed.
        rooms.remove(id);
        const QString idText = id.toString();
        const int row = rowFor(idText);
        if (row >= 0)
            model->removeRow(row);
        if (QAction* action = actionFor(idText)) {
            // Read before the action leaves the group and is deleted.
            const bool wasChecked = action->isChecked();
            actionGroup->removeAction(action);
            rebuildMenu();
            if (wasChecked)
                q->selectFirstAvaliableRoom();
            delete action;
        }
    }
    enableWidgets();
}

void RoomSelectionManagerPrivate::nodeRenamed()
{
    auto* node = qobject_cast<Node*>(sender());
    if (!node)
        return;
    const QString idText = node->id().toString();
    QAction* action = actionFor(idText);
    const int row = rowFor(idText);
    // A player without an entry (not set up, or gone) has nothing to rename.
    if (!action || row < 0)
        return;
    action->setText(node->name());
    // The text is set before sorting, since the sort goes by it and may move the row away from
    // this number.
    model->item(row, 0)->setText(node->name());
    model->sort(0, Qt::AscendingOrder);
    rebuildMenu();
}
