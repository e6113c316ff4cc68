/*
 * Leads the user through download, install and restart, with one button whose meaning follows the
 * updater's state. updateUi() derives text and button from that state, and accept() tests the same
 * state again to choose the step. Once the install starts, a timer runs reloadList(), which asks
 * each device for its status; the answers arrive in onGotUpdateStatus(), which fills the rows.
 * When all updates can be committed it sets readyToRestart, and from then on accept() commits.
 */
#include "PellorsUpdateDialog.h"

#include "PellorUpdater.h"
#include "UpdatePrompter.h"
#include "client/model/Discovery.h"
#include "messaging/Node.h"
#include "messaging/NodeFactory.h"
#include "ui_PellorsUpdateDialog.h"
#include "util/gui/GuiHelpers.h"

#include <QDebug>
#include <QPushButton>

namespace {

// Checked by type because toInt() turns a null or a text into 0, which would pass for the valid
// state "waiting".
bool isNumericUpdateState(const QVariant& value)
{
    switch (static_cast<QMetaType::Type>(value.userType())) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

}

PellorsUpdateDialog::PellorsUpdateDialog(Discovery* discovery)
    : QDialog(nullptr)
    , updater(PellorUpdater::instance())
    , discovery(discovery)
    , ui(new Ui_PellorsUpdateDialog)
{
    setDialogWindowFlags(this);
    setFixedSize(500, 500);
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &PellorsUpdateDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &PellorsUpdateDialog::reject);

    pollTimer.setInterval(2000);
    connect(&pollTimer, &QTimer::timeout, this, &PellorsUpdateDialog::reloadList);

    // Opening the dialog starts the download.
    if (updater->updatesToDownload())
        updater->downloadUpdates();
    connect(updater, &PellorUpdater::downloadProgress, this, &PellorsUpdateDialog::updateUi);
    connect(updater, &PellorUpdater::readyToUpdate, this, &PellorsUpdateDialog::updateUi);
    connect(updater, &PellorUpdater::updateDownloadFailure, this,
            &PellorsUpdateDialog::onDownloadsFailure);

    // updateUi() goes first: with the files already there it calls updatesToApply(), which
    // collects the devices that reloadList() then asks for their status.
    updateUi();
    reloadList();
    setAttribute(Qt::WA_DeleteOnClose);
}

// Defined here because the unique_ptr needs the complete Ui_PellorsUpdateDialog, which the header
// only declares.
PellorsUpdateDialog::~PellorsUpdateDialog() = default;

// Shifting drops the remainder: 1023 gives "1023Kb", 1536 gives "1Mb".
QString PellorsUpdateDialog::formatKBytes(int kb)
{
    if ((kb >> 10) > 0)
        return QStringLiteral("%1Mb").arg(kb >> 10);
    return QStringLiteral("%1Kb").arg(kb);
}

void PellorsUpdateDialog::setFirstRun()
{
    // Set before updateUi() below, which reads it to take away the dialog's own buttons.
    firstRun = true;
    // The page belongs to the wizard: closing it must never free it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (discovery)
        connect(discovery, &Discovery::foundPellor, this, &PellorsUpdateDialog::updateUi);
    else
        qWarning() << "PellorsUpdateDialog::setFirstRun: no discovery, new players will not show";
    updateUi();
    reloadList();
}

QString PellorsUpdateDialog::statusForNode(QSharedPointer<Node> node, UpdateState state,
                                           int percent)
{
    switch (state) {
    case 0:
        // Both values go into one arg() call, so a "%2" inside a device name is not taken for the
        // version's place.
        return tr("%1 - Waiting to update to %2").arg(node->name(), updater->versionForDevice(node));
    case 1:
        return tr("Starting update...");
    case 2:
        return tr("%1 - Transferring updates %2%").arg(node->name()).arg(percent);
    case 100:
        return tr("%1 - updates transferred to Pellor. Waiting to finish").arg(node->name());
    case -10:
    case -11:
    case -12:
    case -15:
        return tr("%1 - transfer and verification of updates failed").arg(node->name());
    default:
        return node->name() + QStringLiteral(": bad update state:") + QString::number(state);
    }
}

// Compares the id text that onGotUpdateStatus() stored in the row, so both must come from
// QUuid::toString(). Null means the device has no row yet.
QListWidgetItem* PellorsUpdateDialog::itemForNode(QUuid id)
{
    const QString text = id.toString();
    for (int row = 0; row < ui->pellorsList->count(); ++row) {
        QListWidgetItem* item = ui->pellorsList->item(row);
        if (item->data(Qt::UserRole).toString() == text)
            return item;
    }
    return nullptr;
}

// The order of the tests matters. readyToRestart comes first, as the install is over by then;
// missing files come before installing. During an install updatesToApply() is false, so a press
// ends in the warning.
void PellorsUpdateDialog::accept()
{
    if (readyToRestart) {
        updater->commitUpdates();
        if (firstRun) {
            ui->pellorsList->clear();
            emit guiNeedsUpdating();
        } else {
            QDialog::accept();
        }
    } else if (updater->updatesToDownload()) {
        updater->downloadUpdates();
    } else if (updater->updatesToApply()) {
        updater->startUpdates();
        updateUi();
        pollTimer.start();
    } else {
        qWarning() << "no updated to apply";
    }
}

void PellorsUpdateDialog::reject()
{
    const bool downloading = updater->isDownloading();
    if (downloading || updater->applyingUpdates()) {
        qWarning() << "PellorsUpdateDialog: rejected while updates applying";
        const QMessageBox::StandardButton answer = UpdatePrompter::instance()->question(
            tr("Cancel updating"), tr("This will abandon the update process"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
        if (downloading)
            updater->cancelDownload();
        else
            updater->abortUpdates();
    }
    // The first-run page stays in the wizard, which owns it.
    if (!firstRun)
        QDialog::reject();
}

// Expects a list with the state first and, optionally, a percentage third: 2 followed by any value
// and 40 shows as "Transferring updates 40%". Shorter lists are ignored, and a missing percentage
// counts as 0.
void PellorsUpdateDialog::onGotUpdateStatus(QVariant userData, QVariant result)
{
    const QVariantList answer = result.toList();
    if (result.type() != QVariant::List || answer.size() < 2
        || !isNumericUpdateState(answer.at(0))) {
        qWarning() << "PellorsUpdateDialog: ignoring malformed update status" << result
                   << "from" << userData.toString();
        return;
    }
    const QUuid id(userData.toString());
    QListWidgetItem* item = itemForNode(id);
    if (!item) {
        item = new QListWidgetItem(ui->pellorsList);
        item->setData(Qt::UserRole, userData);
    }
    const QSharedPointer<Node> node = NodeFactory::instance()->getNode(id);
    if (!node)
        return;
    const UpdateState state = answer.at(0).toInt();
    const int percent = answer.size() > 2 ? answer.at(2).toInt() : 0;
    // One device at 100 is not enough: canCommit() must hold for all updates, so earlier devices
    // only get their row text changed and polling goes on.
    if (state == 100 && updater->canCommit()) {
        pollTimer.stop();
        readyToRestart = true;
        // In first-run form updateUi() has emptied the button box, so there is no Ok button to
        // fetch.
        if (!firstRun) {
            QPushButton* ok = ui->buttonBox->button(QDialogButtonBox::Ok);
            ok->setText(tr("Restart\nPellors"));
            ok->setEnabled(true);
        }
        ui->updateMsg->show();
    }
    item->setText(statusForNode(node, state, percent));
    emit guiNeedsUpdating();
}

void PellorsUpdateDialog::reloadList()
{
    bool vanished = false;
    for (const QUuid& id : updater->devicesToUpdate()) {
        const QSharedPointer<Node> node = NodeFactory::instance()->getNode(id);
        if (node) {
            // The slot is named in a string, so the compiler will not notice if
            // onGotUpdateStatus() is renamed.
            node->callWithCallback(QStringLiteral("updateStatus"), QVariantList(), this,
                                   "onGotUpdateStatus", id.toString());
        } else {
            qWarning().noquote() << "reloadList"
                                 << QStringLiteral("node \"%1\" has vanished, will clear list")
                                        .arg(id.toString());
            vanished = true;
        }
    }
    // Clears all rows, not just the lost one; the remaining devices get theirs back as their
    // answers come in.
    if (vanished)
        ui->pellorsList->clear();
}

void PellorsUpdateDialog::updateUi()
{
    QString text;
    QString okText;
    bool okEnabled = false;
    bool showProgress = false;
    if (updater->isDownloading()) {
        const int total = updater->totalDownloadSize() >> 10;
        const int done = updater->downloadedBytes() >> 10;
        // A total under 1 KB (a feed item without sizes) leaves the bar busy
        // and the percentage at 0 rather than dividing by zero.
        const int percent = total > 0 ? int(qint64(done) * 100 / total) : 0;
        ui->downloadProgress->setRange(0, total);
        ui->downloadProgress->setValue(total > 0 ? done : 0);
        text = tr("Downloading firmware updates for your devices: %1% done. (%2 of %3)")
                   .arg(percent)
                   .arg(formatKBytes(done), formatKBytes(total));
        showProgress = true;
        okText = tr("Downloading");
    } else if (updater->updatesToDownload()) {
        text = tr("Updates are available to be downloaded, click 'Ok' to begin.");
        okText = tr("Download");
        // updatesToApply() is false during an install, which is how control gets to the
        // applyingUpdates() branch below it.
        okEnabled = true;
    } else if (updater->updatesToApply()) {
        text = tr("Updates are ready to install, click 'Install' to begin.");
        okText = tr("Install");
        okEnabled = true;
    } else if (updater->applyingUpdates()) {
        text = tr("Installing updates to devices...");
        okText = tr("Installing");
    } else {
        text = tr("No updates available to apply at this time.");
        okText = tr("Ok");
    }
    ui->statusText->setText(text);
    ui->downloadProgress->setVisible(showProgress);
    ui->updateMsg->hide();
    if (firstRun) {
        ui->buttonBox->clear();
        emit guiNeedsUpdating();
        return;
    }
    if (QPushButton* ok = ui->buttonBox->button(QDialogButtonBox::Ok)) {
        ok->setEnabled(okEnabled);
        ok->setText(okText);
    }
}

void PellorsUpdateDialog::onDownloadsFailure()
{
    UpdatePrompter::instance()->warning(
        tr("Update failure"),
        tr("Unable to download firmware updates at this time. Please check your network "
           "connection settings, or try again later."));
    // Closes without the cancel question, since the updater has cleared its updates before
    // reporting the failure.
    reject();
    emit guiNeedsUpdating();
}
