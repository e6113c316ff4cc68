/*
 * Shows the players known to discovery as table rows and turns edits and button clicks into calls
 * on their nodes. reloadTable builds the rows from what the nodes already hold and asks each
 * player for its nodeInfo; onGotNodeInfo later adds the identify box and the not-set-up mark. The
 * name item of a row carries the player's id, by which nodeForRow finds the node again when a
 * command is given. Code that changes items blocks the table's signals, because onItemChanged
 * takes a change for a user's edit. Options are stored when toggled, not when the dialog is
 * accepted.
 */
#include "AdminDialog.h"

#include "Discovery.h"
#include "LocalSourceControl.h"
#include "Node.h"
#include "NodeFactory.h"
#include "PellorUpdater.h"
#include "PellorsUpdateDialog.h"
#include "Settings.h"
#include "ShellPieces.h"
#include "StringUtils.h"
#include "Ui_AdminDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDebug>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTableWidget>
#include <QUuid>

namespace {

const char NEW_STAR_ICON[] = ":/icons/newstar";

// The user data of a "nodeInfo" call: the row it was sent for and the
// player that row showed then.
const char INFO_ROW[] = "row";
const char INFO_ID[] = "id";

QTableWidgetItem* adminReadOnlyItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    // Leaves out Qt::ItemIsEditable, which a new item has by default, so no editor opens on these
    // cells.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

}

AdminDialog::AdminDialog()
    : QDialog(nullptr)
    , ui(new Ui_AdminDialog)
{
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &AdminDialog::reject);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &AdminDialog::accept);
    connect(ui->resetPlayer, &QPushButton::clicked, this, &AdminDialog::onResetPlayer);
    connect(ui->shutdownPlayer, &QPushButton::clicked, this, &AdminDialog::onShutdownPlayer);
    connect(ui->renameSelected, &QPushButton::clicked, this, &AdminDialog::onRenameSelected);
    connect(ui->resetNetwork, &QPushButton::clicked, this, &AdminDialog::onResetNetwork);
    connect(ui->updatePellors, &QPushButton::clicked, this, &AdminDialog::onUpdatePellors);
    connect(ui->restartPlayer, &QPushButton::clicked, this, &AdminDialog::onRestartPlayer);
    connect(ui->startStopLocalSource, &QPushButton::clicked, this, &AdminDialog::onStartStopLocalSource);
    connect(ui->resetEOPButton, &QPushButton::clicked, this, &AdminDialog::onResetPlayerEOPPairing);
    connect(ui->roomsTable, &QTableWidget::currentItemChanged, this, &AdminDialog::updateUi);
    connect(ui->useStagingForUpdates, &QCheckBox::toggled, this, &AdminDialog::onToggleStaging);
    connect(ui->filterHidef, &QCheckBox::toggled, this, &AdminDialog::onFilterHidef);

    connect(ui->roomsTable, &QTableWidget::itemChanged, this, &AdminDialog::onItemChanged);
    ui->roomsTable->setColumnWidth(3, 200);
    ui->startStopLocalSource->setIcon(style()->standardIcon(QStyle::SP_VistaShield));

    // There is no discovery yet, so this leaves the table empty; setDiscovery fills it.
    reloadTable();

    // The box gets its stored value before toggled is connected, so opening the dialog does not
    // write the setting back. The we7Support box below keeps the same order.
    ui->enablePartyMode->setChecked(
        Settings::getValue<bool>(Settings::SECTION_DESKTOP + Settings::ENABLE_PARTY_MODE));
    connect(ui->enablePartyMode, &QCheckBox::toggled, this, &AdminDialog::onTogglePartyMode);
    ui->we7Support->setChecked(
        Settings::getValue<bool>(Settings::SECTION_GENERAL + Settings::ENABLE_WE7));
    connect(ui->we7Support, &QCheckBox::toggled, this, &AdminDialog::onToggleWe7Support);

    // Rounded, not truncated: a stored 0.29 would otherwise show as 28, and
    // every open and release of the slider would lower the stored volume.
    ui->initialPellorVolume->setValue(
        qRound(Settings::getValue<double>(Settings::SECTION_DESKTOP + Settings::STARTUP_VOLUME) * 100));
    // Handling the release instead of each value change sends one volume per drag to the rooms,
    // and setValue above sends none.
    connect(ui->initialPellorVolume, &QSlider::sliderReleased, this,
            &AdminDialog::onInitialPellorVolumeChanged);
    connect(ui->removeResetFlag, &QPushButton::clicked, this, &AdminDialog::markSelectedRoomAsSetup);

    const Settings::Key staging = Settings::SECTION_DESKTOP + Settings::USE_STAGING;
    // toggled is already connected here, so if this changes the box, onToggleStaging runs at once
    // and makes the updater start over.
    ui->useStagingForUpdates->setChecked(Settings::getValue<bool>(staging));
    Settings::setValue<bool>(staging, ui->useStagingForUpdates->isChecked());

    PellorUpdater* updater = PellorUpdater::instance();
    connect(updater, &PellorUpdater::updatesAvailable, this, &AdminDialog::updateUi);
    updater->checkForUpdates(true);

    // The service can start or stop without this dialog's doing, so its state is polled. The
    // direct call below fills the box without waiting for the first tick.
    localSourceTimer.setInterval(2000);
    connect(&localSourceTimer, &QTimer::timeout, this, &AdminDialog::onRefreshLocalSource);
    localSourceTimer.start();
    onRefreshLocalSource();

    ui->filterHidef->setChecked(
        Settings::getValue<bool>(Settings::SECTION_DEVELOPMENT + Settings::FILTER_HIDEF));
}

AdminDialog::~AdminDialog()
{
    // Frees only the struct of pointers; the widgets are children of the dialog and are destroyed
    // by its base class.
    delete ui;
}

// Takes a non-null object that it does not own and that has to outlive its use here. Meant to be
// called once: a second call would add another roomsChanged connection and keep the first.
void AdminDialog::setDiscovery(Discovery* d)
{
    discovery = d;
    connect(discovery, &Discovery::roomsChanged, this, &AdminDialog::reloadTable);
    reloadTable();
}

void AdminDialog::accept()
{
    QDialog::accept();
}

void AdminDialog::reject()
{
    // If the box was checked, this runs onToggleStaging, so cancelling stores staging as off and
    // starts a new update check. Escape and closing the window end up here as well.
    ui->useStagingForUpdates->setChecked(false);
    QDialog::reject();
}

// Gives null for a row without a name item, which includes the row -1 of an empty selection, and
// for an id that NodeFactory cannot resolve. Callers have to check the result.
QSharedPointer<Node> AdminDialog::nodeForRow(int row)
{
    QTableWidgetItem* nameItem = ui->roomsTable->item(row, 0);
    if (!nameItem)
        return QSharedPointer<Node>();
    const QVariant data = nameItem->data(Qt::UserRole);
    const QSharedPointer<Node> node = NodeFactory::instance()->getNode(QUuid(data.toString()));
    if (!node)
        qDebug() << "unable to find node for:" << data;
    return node;
}

QSharedPointer<Node> AdminDialog::selectedNode()
{
    return nodeForRow(ui->roomsTable->currentRow());
}

void AdminDialog::reloadTable()
{
    QTableWidget* table = ui->roomsTable;
    // Filling the items emits itemChanged, which would send "rename" and
    // "setIdentifyMode" to every player.
    {
        const QSignalBlocker blocker(table);
        table->setRowCount(0);
    }
    if (!discovery)
        return;
    // Counts the rows filled, not the ids seen, so an id without a node leaves no gap: of three
    // ids with the second unknown, the first goes to row 0 and the third to row 1.
    int built = 0;
    const QList<QUuid> rooms = discovery->rooms();
    for (const QUuid& id : rooms) {
        const QSharedPointer<Node> node = NodeFactory::instance()->getNode(id);
        if (!node)
            continue;
        {
            const QSignalBlocker blocker(table);
            if (table->rowCount() < built + 1)
                table->insertRow(built);
            auto* nameItem = new QTableWidgetItem(node->name());
            // Kept as a string: nodeForRow parses it back into a QUuid, and onGotNodeInfo compares
            // it with the id sent along with the call.
            nameItem->setData(Qt::UserRole, node->id().toString());
            nameItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
            table->setItem(built, 0, nameItem);
            const QByteArray hardwareId = node->infoData(QStringLiteral("hardware-id")).toByteArray();
            // Only an id of exactly two bytes is printed; an empty or longer one shows as unknown.
            table->setItem(built, 1,
                adminReadOnlyItem(hardwareId.size() == 2 ? prettyPrintBytes(hardwareId, QStringLiteral(":"))
                                                         : tr("unknown")));
            table->setItem(built, 2,
                adminReadOnlyItem(node->infoData(QStringLiteral("version")).toString()));
            table->setItem(built, 3,
                adminReadOnlyItem(tr("%1 - %2").arg(node->address().toString(),
                    prettyPrintBytes(node->infoData(QStringLiteral("mac")).toByteArray(),
                                     QStringLiteral(":")))));
        }
        // The player's id travels with the row: a reply that comes back
        // after the table was rebuilt must not mark another player's row.
        node->callWithCallback(QStringLiteral("nodeInfo"), {}, this, "onGotNodeInfo",
            QVariantMap {{QLatin1String(INFO_ROW), built}, {QLatin1String(INFO_ID), node->id().toString()}});
        ++built;
    }
    {
        const QSignalBlocker blocker(table);
        table->setRowCount(built);
    }
    // currentItemChanged was blocked along with the other signals, so the buttons have to be
    // matched to the new selection by hand.
    updateUi();
}

void AdminDialog::onGotNodeInfo(QVariant rowData, QVariant info)
{
    const QVariantMap sent = rowData.toMap();
    const int row = sent.value(QLatin1String(INFO_ROW), -1).toInt();
    QTableWidget* table = ui->roomsTable;
    // A missing row number reads as -1 and fails the range test, as does a row the table no longer
    // has: a reply sent for row 2 is dropped if only rows 0 and 1 are left.
    QTableWidgetItem* nameItem = row >= 0 && row < table->rowCount() ? table->item(row, 0) : nullptr;
    if (!nameItem || nameItem->data(Qt::UserRole).toString() != sent.value(QLatin1String(INFO_ID)).toString())
        return;
    const QVariantMap reply = info.toMap();
    // Without this, placing the identify item would emit itemChanged and send the player's own
    // state back to it as a setIdentifyMode call.
    const QSignalBlocker blocker(table);
    auto* identify = new QTableWidgetItem(tr("Identifying"));
    identify->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    identify->setCheckState(reply.value(QStringLiteral("is-identifying"), false).toBool() ? Qt::Checked
                                                                                          : Qt::Unchecked);
    table->setItem(row, 4, identify);
    // A reply that lacks the entry counts as not set up.
    if (!reply.value(QStringLiteral("setup-complete"), false).toBool()) {
        nameItem->setData(Qt::DecorationRole, QIcon(QString::fromLatin1(NEW_STAR_ICON)));
        nameItem->setData(NotSetUpRole, true);
    }
    // The reply may be for the current row, whose removeResetFlag button depends on the role just
    // set.
    updateUi();
}

void AdminDialog::onItemChanged(QTableWidgetItem* item)
{
    const QSharedPointer<Node> node = nodeForRow(item->row());
    if (!node)
        return;
    if (item->column() == 0) {
        const QString text = item->data(Qt::DisplayRole).toString();
        // itemChanged reports changes of other roles too, not just of the text; comparing with the
        // node's name keeps those from being sent as a rename.
        if (text != node->name())
            node->synchronousCall(QStringLiteral("rename"), {text});
    } else if (item->column() == 4) {
        node->synchronousCall(QStringLiteral("setIdentifyMode"), {item->checkState() == Qt::Checked});
    }
}

void AdminDialog::onRenameSelected()
{
    QTableWidgetItem* nameItem = ui->roomsTable->item(ui->roomsTable->currentRow(), 0);
    if (nameItem)
        ui->roomsTable->editItem(nameItem);
}

void AdminDialog::markSelectedRoomAsSetup()
{
    const QSharedPointer<Node> node = selectedNode();
    if (!node)
        return;
    node->synchronousCall(QStringLiteral("markSetupDone"), {});
    ui->removeResetFlag->setEnabled(false);
    QTableWidgetItem* nameItem = ui->roomsTable->item(ui->roomsTable->currentRow(), 0);
    if (!nameItem)
        return;
    // Clearing the mark changes the name item, which must not reach onItemChanged as an edit. With
    // the role emptied, a later updateUi keeps the button off.
    const QSignalBlocker blocker(ui->roomsTable);
    nameItem->setData(Qt::DecorationRole, QPixmap());
    nameItem->setData(NotSetUpRole, QVariant());
}

void AdminDialog::onRestartPlayer()
{
    if (const QSharedPointer<Node> node = selectedNode())
        node->call(QStringLiteral("restart"), {});
}

void AdminDialog::onShutdownPlayer()
{
    if (const QSharedPointer<Node> node = selectedNode())
        node->call(QStringLiteral("shutdown"), {});
}

// Any answer but Yes counts as a refusal.
bool AdminDialog::confirmed(const QString& title, const QString& text)
{
    // Plain text: a player's name is whatever its user typed.
    return ShellPieces::instance()->plainTextBox(QMessageBox::Warning, this, title, text,
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

void AdminDialog::onResetPlayer()
{
    // Taken before the question is asked, so the reset goes to the player named in the text even
    // if the selection changes while the box is open.
    const QSharedPointer<Node> node = selectedNode();
    if (node
        && confirmed(QStringLiteral("Reset pellor"),
               QStringLiteral("Reset the pellor '%1' back to factory defaults?").arg(node->name())))
        node->call(QStringLiteral("resetToFactory"), {});
}

void AdminDialog::onResetPlayerEOPPairing()
{
    const QSharedPointer<Node> node = selectedNode();
    if (node
        && confirmed(QStringLiteral("Reset EOP pairing"),
               QStringLiteral("Reset the EOP pairing on pellor '%1'?").arg(node->name())))
        node->call(QStringLiteral("resetEOPPairing"), {});
}

void AdminDialog::onResetNetwork()
{
    if (!confirmed(tr("Reset Orvane network"),
            tr("Reset all Orvane products back to factory defaults? All music will be retained, "
               "but playlists, radio-station presets and other information will be cleared.")))
        return;
    // Walks the rows of the table, so the players reset are those listed; a row whose node cannot
    // be found is skipped.
    for (int row = 0; row < ui->roomsTable->rowCount(); ++row)
        if (const QSharedPointer<Node> node = nodeForRow(row))
            node->call(QStringLiteral("resetToFactory"), {});
}

void AdminDialog::onInitialPellorVolumeChanged()
{
    // The slider counts in hundredths: 35 is stored and sent as 0.35. Without discovery the
    // setting is still stored, but no room is told.
    const double volume = ui->initialPellorVolume->value() / 100.0;
    Settings::setValue<double>(Settings::SECTION_DESKTOP + Settings::STARTUP_VOLUME, volume);
    if (discovery)
        discovery->callOnAllRooms(QStringLiteral("setStartupVolume"), {volume});
}

void AdminDialog::onTogglePartyMode(bool on)
{
    Settings::setValue<bool>(Settings::SECTION_DESKTOP + Settings::ENABLE_PARTY_MODE, on);
}

void AdminDialog::onToggleWe7Support(bool on)
{
    Settings::setValue<bool>(Settings::SECTION_GENERAL + Settings::ENABLE_WE7, on);
}

void AdminDialog::onFilterHidef(bool on)
{
    Settings::setValue<bool>(Settings::SECTION_DEVELOPMENT + Settings::FILTER_HIDEF, on);
}

void AdminDialog::onToggleStaging(bool on)
{
    // Stored before the updater is cleared and asked again, so the new choice is already in place
    // when that check starts.
    Settings::setValue<bool>(Settings::SECTION_DESKTOP + Settings::USE_STAGING, on);
    PellorUpdater* updater = PellorUpdater::instance();
    updater->clear();
    updater->checkForUpdates(true);
}

void AdminDialog::updateUi()
{
    const bool haveCurrent = ui->roomsTable->currentItem() != nullptr;
    for (QPushButton* button : {ui->shutdownPlayer, ui->restartPlayer, ui->resetPlayer,
                                ui->renameSelected, ui->resetEOPButton})
        button->setEnabled(haveCurrent);
    // Only a player that still carries the not-set-up mark has a flag to remove.
    QTableWidgetItem* nameItem = ui->roomsTable->item(ui->roomsTable->currentRow(), 0);
    // Without a current row, currentRow() is -1 and item() gives null, which turns the button off.
    ui->removeResetFlag->setEnabled(nameItem && nameItem->data(NotSetUpRole).toBool());

    PellorUpdater* updater = PellorUpdater::instance();
    // The order decides which state wins: updates being applied hide everything else, and a
    // pending download comes before updates ready to apply. The button is on in those two latter
    // cases only.
    if (updater->applyingUpdates()) {
        ui->updatePellors->setEnabled(false);
        ui->updateLabel->setText(tr("Updates in progress."));
    } else if (updater->updatesToDownload()) {
        ui->updatePellors->setEnabled(true);
        ui->updateLabel->setText(tr("Download and apply updates"));
    } else if (updater->updatesToApply()) {
        ui->updatePellors->setEnabled(true);
        ui->updateLabel->setText(tr("Click to apply updates to your pellors."));
    } else {
        ui->updatePellors->setEnabled(false);
        ui->updateLabel->setText(tr("No updates available at the moment."));
    }
}

void AdminDialog::onUpdatePellors()
{
    // Closes with accept() because reject() would uncheck the staging box and so clear the updater
    // just before its updates are wanted.
    accept();
    // Deletes itself when closed.
    auto* dialog = new PellorsUpdateDialog(nullptr);
    // show() returns at once, and having no parent the new dialog does not go away with this one.
    dialog->show();
}

void AdminDialog::onRefreshLocalSource()
{
    // Undoes the disabling in onStartStopLocalSource, so the button can be used again from the
    // next tick.
    ui->startStopLocalSource->setEnabled(true);
    if (isLocalSourceRunning()) {
        ui->localSourceInfo->setText(tr("The Orvane service is installed and running on your computer. "
                                        "Music libraries will be available to Orvane devices."));
        ui->startStopLocalSource->setText(tr("Stop service"));
    } else {
        ui->localSourceInfo->setText(tr("The Orvane service is not running on your computer. Music on "
                                        "this computer will not be available to Orvane devices."));
        ui->startStopLocalSource->setText(tr("Start service"));
    }
}

void AdminDialog::onStartStopLocalSource()
{
    // Off until onRefreshLocalSource runs again, which keeps a second click from repeating the
    // request meanwhile. updateUi below does not touch this button.
    ui->startStopLocalSource->setEnabled(false);
    if (isLocalSourceRunning()) {
        ui->startStopLocalSource->setText(tr("Stopping..."));
        stopLocalSource();
    } else {
        ui->startStopLocalSource->setText(tr("Starting..."));
        if (!startLocalSource())
            ShellPieces::instance()->warning(this, tr("Failed to start music source"),
                                             tr("Unable to start the Orvane source"));
    }
    updateUi();
}
