/*
 * Keeps one room's node selected and mirrors its player in the form. A new current row goes
 * through selectRoom(), which leaves the old node, subscribes to the new one and asks for its
 * inputs and, where offered, its output setting. The replies arrive later, fill the cached state
 * and end in updateUi(), which redraws the form from it. User changes take the other direction,
 * straight to the node as calls. Both directions share the same widgets, so a refresh must not set
 * off the handlers that send.
 */
#include "ManageRoomsDialogPrivate.h"

#include "ItemRoles.h"
#include "ListViewComboBox.h"
#include "ManageRoomsDialog.h"
#include "Node.h"
#include "NodeFactory.h"
#include "SetupRoomsModel.h"
#include "StringUtils.h"

#include <QCheckBox>
#include <QDebug>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>

namespace {

// Players from this software revision on can switch to digital output.
const int MANAGE_ROOMS_FIRST_OUTPUT_REVISION = 18252;

// These ids key the inputs map and go out with the gain calls. Front is B and rear is A; swapping
// them would adjust the wrong socket.
const QString MANAGE_ROOMS_FRONT_INPUT = QStringLiteral("B");
const QString MANAGE_ROOMS_REAR_INPUT = QStringLiteral("A");
const char* const MANAGE_ROOMS_INPUT_PROPERTY = "input";

bool manageRoomsOffersOutput(const QSharedPointer<Node>& node)
{
    return node->softwareRevision() >= MANAGE_ROOMS_FIRST_OUTPUT_REVISION;
}

QString manageRoomsBytes(const QSharedPointer<Node>& node, const QString& key)
{
    return prettyPrintBytes(node->infoData(key).toByteArray(), QStringLiteral(":"));
}

}

ManageRoomsDialogPrivate::ManageRoomsDialogPrivate(ManageRoomsDialog* dialog)
    : QObject(dialog)
    , dialog(dialog)
{
}

ManageRoomsDialogPrivate::~ManageRoomsDialogPrivate()
{
    // The node is shared and can outlive the page: it must not keep identifying, nor keep this
    // object as a subscriber.
    if (node) {
        node->call(QStringLiteral("setIdentifyMode"), QVariantList {false});
        node->removeSubscriber(this);
    }
    // Created without a parent, so it is deleted by hand; the proxy is a child of this object and
    // goes with it.
    delete model;
}

void ManageRoomsDialogPrivate::build(Discovery* discovery)
{
    showHardwareInfo = ManageRoomsDialog::keyboardModifiers().testFlag(Qt::AltModifier);
    ui.setupUi(dialog);

    connect(ui.nameEdit, &QLineEdit::editingFinished, this,
            &ManageRoomsDialogPrivate::onEditNameFinished);
    connect(ui.frontInputName, &QLineEdit::editingFinished, this,
            &ManageRoomsDialogPrivate::onEditInputNameFinished);
    connect(ui.rearInputName, &QLineEdit::editingFinished, this,
            &ManageRoomsDialogPrivate::onEditInputNameFinished);

    // Filled before the handlers are connected, so filling sends nothing.
    setupGainCombo(ui.frontGainCombo, MANAGE_ROOMS_FRONT_INPUT);
    setupGainCombo(ui.rearGainCombo, MANAGE_ROOMS_REAR_INPUT);
    setupOutputConfigCombo(ui.outputConfigCombo);
    connect(ui.frontGainCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ManageRoomsDialogPrivate::onChangedFrontGain);
    connect(ui.rearGainCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ManageRoomsDialogPrivate::onChangedRearGain);
    // activated comes only from a user's choice, so updateUi() can set this box without blocking
    // signals. The gain boxes report every index change, which is why showInput() has to block
    // theirs.
    connect(ui.outputConfigCombo, QOverload<int>::of(&QComboBox::activated), this,
            &ManageRoomsDialogPrivate::onChangedOutputConfig);

    model = new SetupRoomsModel;
    model->setDiscovery(discovery);
    auto* proxy = new QSortFilterProxyModel(this);
    proxy->setDynamicSortFilter(true);
    proxy->setSourceModel(model);
    proxy->sort(0, Qt::AscendingOrder);
    ui.roomList->setModel(proxy);
    connect(ui.roomList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ManageRoomsDialogPrivate::onCurrentRoomChanged);

    // With rooms, making the first current selects it already: asking its
    // player twice would only repeat the questions.
    const QModelIndex first = proxy->index(0, 0);
    ui.roomList->selectionModel()->setCurrentIndex(first, QItemSelectionModel::Select);
    // With no rooms the current index stays invalid and no change is signalled, so the empty state
    // of the form has to be set up directly.
    if (!first.isValid())
        selectRoom(first);

    connect(ui.identifyCheck, &QCheckBox::toggled, this,
            &ManageRoomsDialogPrivate::onToggleIdentify);
}

void ManageRoomsDialogPrivate::setupGainCombo(QComboBox* combo, QString input)
{
    // The id travels with the box, so gainChanged() can serve both. The item data is the gain sent
    // to the player, and the first entry is the one showInput() falls back to.
    combo->setProperty(MANAGE_ROOMS_INPUT_PROPERTY, input);
    combo->addItem(tr("Hi-fi"), 0.0);
    combo->addItem(tr("iMac"), 2.0);
    combo->addItem(tr("iPod"), 6.0);
    combo->addItem(tr("+10.5dB"), 10.5);
    combo->addItem(tr("TV"), 12.0);
    combo->addItem(tr("+16db"), 16.0);
}

void ManageRoomsDialogPrivate::setupOutputConfigCombo(QComboBox* combo)
{
    // The data, not the position or the translated label, identifies an entry: updateUi() searches
    // by it and onChangedOutputConfig() reads it back.
    combo->addItem(tr("Analogue"), int(OutputAnalogue));
    combo->addItem(tr("Digital"), int(OutputDigital));
}

bool ManageRoomsDialogPrivate::haveRoom() const
{
    if (!node)
        qDebug() << "no valid room";
    return !node.isNull();
}

void ManageRoomsDialogPrivate::onCurrentRoomChanged(QModelIndex current, QModelIndex)
{
    // Otherwise updateUi() would take the text typed for the previous room as an edit in progress
    // and leave it standing under the new room.
    ui.nameEdit->setModified(false);
    selectRoom(current);
}

void ManageRoomsDialogPrivate::selectRoom(const QModelIndex& index)
{
    QSharedPointer<Node> next;
    if (index.isValid() && index.model())
        next = NodeFactory::instance()->getNode(QUuid(index.data(ItemRoles::IdRole).toString()));
    // Only a room being left stops identifying.
    if (node && node != next)
        node->call(QStringLiteral("setIdentifyMode"), QVariantList {false});
    // Done even when the same node is selected again, so that the subscription below is not added
    // a second time.
    if (node)
        node->removeSubscriber(this);
    node = next;
    // The old room's inputs must not show under the new one. Until the reply arrives the map stays
    // empty, which keeps the gain boxes disabled.
    inputs.clear();
    if (node) {
        askForInputs();
        node->addSubscriber(this);
        if (manageRoomsOffersOutput(node)) {
            node->callWithCallback(QStringLiteral("isDigitalOutEnabled"), QVariantList(), this,
                                   "gotDigitalOutEnabled", node->id().toString());
        }
    }
    updateUi();
}

// The replies name the room asked: one that comes in after the user moved
// on to another room would otherwise show as that room's.
void ManageRoomsDialogPrivate::askForInputs()
{
    // The reply slot is named in a string, so the compiler will not notice if gotInputs() is
    // renamed. The id passed last comes back as the slot's room argument.
    node->callWithCallback(QStringLiteral("listInputs"), QVariantList(), this, "gotInputs",
                           node->id().toString());
}

bool ManageRoomsDialogPrivate::isSelectedRoom(const QVariant& room) const
{
    // Compared as QUuid values, so differences in letter case or braces do not matter; with no
    // room selected nothing matches.
    return node && QUuid(room.toString()) == node->id();
}

void ManageRoomsDialogPrivate::gotInputs(QVariant room, QVariant reply)
{
    if (!isSelectedRoom(room))
        return;
    // The reply replaces the whole map. One that is not a list leaves it empty and the gain boxes
    // disabled; if an id occurs twice, the later element wins.
    inputs.clear();
    const QVariantList list = reply.toList();
    for (const QVariant& element : list) {
        const QVariantMap input = element.toMap();
        inputs.insert(input.value(QStringLiteral("id")).toString(), input);
    }
    updateUi();
}

void ManageRoomsDialogPrivate::gotDigitalOutEnabled(QVariant room, QVariant reply)
{
    if (!isSelectedRoom(room))
        return;
    outputConfig = reply.toInt();
    if (outputConfig == OutputAnalogue || outputConfig == OutputDigital) {
        updateUi();
        return;
    }
    outputConfig = OutputInvalid;
    qDebug() << "ManagRoomsDialog::onChangedOutputConfig() => Invalid output (setting to INVALID "
                "for now)";
}

void ManageRoomsDialogPrivate::gotOutputConfig(QVariant value)
{
    // Stored without a range check; where the room offers an output choice, updateUi() turns an
    // unknown value into OutputInvalid.
    outputConfig = value.toInt();
    updateUi();
}

void ManageRoomsDialogPrivate::inputSourcesChanged(QString roomUuid)
{
    // The whole list is asked for again, and gotInputs() then redraws the form.
    if (isSelectedRoom(roomUuid))
        askForInputs();
}

void ManageRoomsDialogPrivate::updateUi()
{
    // An empty map means that no inputs are known yet, so no gain can be sent before the player's
    // own has been shown.
    ui.frontGainCombo->setEnabled(!inputs.isEmpty());
    ui.rearGainCombo->setEnabled(!inputs.isEmpty());
    ui.outputConfigCombo->setEnabled(true);

    if (node) {
        // Refreshes also come from replies while the user is typing, and must not overwrite the
        // unfinished name. setText() itself leaves the editor unmodified, so later refreshes keep
        // updating it.
        if (!ui.nameEdit->isModified())
            ui.nameEdit->setText(node->name());
        {
            // Showing the player's state is no request to change it.
            const QSignalBlocker blocker(ui.identifyCheck);
            ui.identifyCheck->setChecked(
                node->infoData(QStringLiteral("is-identifying")).toBool());
        }
        ui.hwInfoLabel1->setText(tr("MAC address: %1\n IPv4 address: %2")
                                     .arg(manageRoomsBytes(node, QStringLiteral("mac")),
                                          node->address().toString()));
        ui.hwInfoLabel2->setText(tr("S/W version: %1\nH/W version: %2")
                                     .arg(node->softwareVersion(),
                                          manageRoomsBytes(node, QStringLiteral("hardware-id"))));
        ui.hwInfoLabel1->setVisible(showHardwareInfo);
        ui.hwInfoLabel2->setVisible(showHardwareInfo);

        const bool offersOutput = manageRoomsOffersOutput(node);
        ui.outputConfigCombo->setVisible(offersOutput);
        ui.outputConfigTitle->setVisible(offersOutput);
        if (offersOutput) {
            if (outputConfig == OutputAnalogue || outputConfig == OutputDigital) {
                ui.outputConfigCombo->setCurrentIndex(
                    ui.outputConfigCombo->findData(outputConfig));
            } else {
                outputConfig = OutputInvalid;
                qDebug() << "ManagRoomsDialog::updateUi() => Output Invalid!";
            }
        }
    } else {
        ui.nameEdit->clear();
        ui.hwInfoLabel1->hide();
        ui.hwInfoLabel2->hide();
    }

    // Also covers the case without a room, since selectRoom() has emptied the map by then.
    if (!inputs.isEmpty()) {
        showInput(MANAGE_ROOMS_FRONT_INPUT, ui.frontInputName, ui.frontGainCombo);
        showInput(MANAGE_ROOMS_REAR_INPUT, ui.rearInputName, ui.rearGainCombo);
    } else {
        ui.frontInputName->clear();
        ui.rearInputName->clear();
    }
}

void ManageRoomsDialogPrivate::showInput(const QString& id, QLineEdit* name, QComboBox* gain)
{
    // An id the player did not list gives an empty map, and so an empty name and the first preset.
    const QVariantMap input = inputs.value(id).toMap();
    name->setText(input.value(QStringLiteral("name")).toString());
    // A refresh only shows the player's gain: a gain that is no preset shows
    // as the first preset without telling the player to take it.
    const QSignalBlocker blocker(gain);
    // A gain of 10.5 finds index 3; 7.0 finds nothing, gives -1 and shows index 0.
    const int preset = gain->findData(input.value(QStringLiteral("gain")), Qt::UserRole,
                                      Qt::MatchExactly);
    gain->setCurrentIndex(preset < 0 ? 0 : preset);
}

void ManageRoomsDialogPrivate::onToggleIdentify(bool on)
{
    // updateUi() blocks the box's signals while it shows the player's state, so a refresh does not
    // end up here.
    if (haveRoom())
        node->call(QStringLiteral("setIdentifyMode"), QVariantList {on});
}

void ManageRoomsDialogPrivate::onEditNameFinished()
{
    if (!haveRoom())
        return;
    const QString name = ui.nameEdit->text();
    if (name.isEmpty()) {
        qDebug() << "invalid new-name, reverting to current";
        // setText() also clears the modified mark, so the next refresh can update the name again.
        ui.nameEdit->setText(node->name());
        return;
    }
    // From here on the player's name counts again: the next updateUi() shows what the node
    // reports, not the text typed here.
    ui.nameEdit->setModified(false);
    node->call(QStringLiteral("rename"), QVariantList {name});
}

void ManageRoomsDialogPrivate::onEditInputNameFinished()
{
    if (!haveRoom())
        return;
    // Both input editors share this slot and only sender() tells them apart, so a direct call
    // finds no editor and does nothing.
    auto* edit = qobject_cast<QLineEdit*>(sender());
    if (!edit)
        return;
    const QString id = edit->property(MANAGE_ROOMS_INPUT_PROPERTY).toString();
    // Also refuses edits made before gotInputs() has filled the map, when there would be no known
    // name to go back to.
    if (!inputs.contains(id)) {
        qDebug() << "unknown input:" << id;
        return;
    }
    if (edit->text().isEmpty()) {
        qDebug() << "invalid new name for input, reverting";
        edit->setText(inputs.value(id).toMap().value(QStringLiteral("name")).toString());
        return;
    }
    node->call(QStringLiteral("renameInput"), QVariantList {id, edit->text()});
}

void ManageRoomsDialogPrivate::onChangedFrontGain()
{
    gainChanged(ui.frontGainCombo);
}

void ManageRoomsDialogPrivate::onChangedRearGain()
{
    gainChanged(ui.rearGainCombo);
}

void ManageRoomsDialogPrivate::gainChanged(QComboBox* combo)
{
    if (!haveRoom())
        return;
    // Choosing "TV" in the front box sends "B" and 12.0.
    node->call(QStringLiteral("adjustInputGain"),
               QVariantList {combo->property(MANAGE_ROOMS_INPUT_PROPERTY),
                             combo->currentData().toDouble()});
}

void ManageRoomsDialogPrivate::onChangedOutputConfig()
{
    if (!haveRoom())
        return;
    // Kept at once, without waiting for the player, so a refresh in the meantime shows the user's
    // choice. The call itself carries a bool, true for digital.
    outputConfig = ui.outputConfigCombo->currentData().toInt();
    if (outputConfig == OutputAnalogue || outputConfig == OutputDigital) {
        node->call(QStringLiteral("enableDigitalOut"), QVariantList {outputConfig == OutputDigital});
        return;
    }
    outputConfig = OutputInvalid;
    qDebug() << "ManagRoomsDialog::onChangedOutputConfig() => Invalid output (setting to INVALID "
                "for now)";
}
