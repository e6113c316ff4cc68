// Screens of the firmware update dialog in the four steps of an update:
// downloading, ready to install, installing and ready to restart. No
// manager state stands behind them here (no feed, no players), so each
// screen fills the dialog's form as that step shows it.

#include "ScreenCatalogue.h"

#include "client/updates/PellorsUpdateDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

namespace {

// Holds what the firmware dialog shows in one step of an update, and fills a real dialog from it.
// Each registration passes one such step to firmwareUpdateScreen(), which finds the form's widgets
// by object name and overwrites their contents. The steps are written as brace lists without field
// names, so the order of the fields here must match the lists below.
struct FirmwareScreenStep
{
    QString status;
    // Text for the dialog's Ok button, which changes with the step.
    QString ok;
    bool okEnabled;
    int percent; // < 0: no progress bar
    QStringList rows;
    bool restartMessage;
};

QWidget* firmwareUpdateScreen(const FirmwareScreenStep& step)
{
    ScreenCatalogue::useClientStyle();
    auto* dialog = new PellorsUpdateDialog(nullptr);
    // The object names here and below must match the dialog's form, since the widgets found are
    // used without a check.
    dialog->findChild<QLabel*>(QStringLiteral("statusText"))->setText(step.status);
    auto* bar = dialog->findChild<QProgressBar*>(QStringLiteral("downloadProgress"));
    bar->setVisible(step.percent >= 0);
    // The range comes before the value because QProgressBar ignores a value outside its range.
    bar->setRange(0, 100);
    // A step of -1 hides the bar and leaves it at 0; a step of 42 shows it at 42 of 100.
    bar->setValue(qMax(step.percent, 0));
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("pellorsList"));
    // Rows the dialog may already hold would otherwise stay above the step's own.
    list->clear();
    list->addItems(step.rows);
    dialog->findChild<QLabel*>(QStringLiteral("updateMsg"))->setVisible(step.restartMessage);
    QPushButton* ok = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
                          ->button(QDialogButtonBox::Ok);
    ok->setText(step.ok);
    ok->setEnabled(step.okEnabled);
    return dialog;
}

// Shared by the downloading and ready-to-install steps, in which no device has started yet.
const QStringList firmwareWaitingRows {QStringLiteral("Kitchen - Waiting to update to 1.2.10"),
                                       QStringLiteral("Living Room - Waiting to update to 1.2.10")};

const ScreenCatalogue::Registration firmwareDownloading(
    QStringLiteral("firmware-update-downloading"), QSize(), [] {
        return firmwareUpdateScreen(
            {QStringLiteral("Downloading firmware updates for your devices: 42% done. (4Mb of 11Mb)"),
             QStringLiteral("Downloading"), false, 42, firmwareWaitingRows, false});
    });

// The download is over, so -1 hides the bar, and the button is enabled for the first time.
const ScreenCatalogue::Registration firmwareReadyToInstall(
    QStringLiteral("firmware-update-ready-to-install"), QSize(), [] {
        return firmwareUpdateScreen(
            {QStringLiteral("Updates are ready to install, click 'Install' to begin."),
             QStringLiteral("Install"), true, -1, firmwareWaitingRows, false});
    });

const ScreenCatalogue::Registration firmwareInstalling(
    QStringLiteral("firmware-update-installing"), QSize(), [] {
        return firmwareUpdateScreen(
            {QStringLiteral("Installing updates to devices..."), QStringLiteral("Installing"), false,
             -1,
             {QStringLiteral("Kitchen - Transferring updates 37%"),
              QStringLiteral("Living Room - transfer and verification of updates failed")},
             false});
    });

// The status text is the same as while installing; the enabled button, the rows and the restart
// message tell the two steps apart. The line break in the button text splits it over two lines.
const ScreenCatalogue::Registration firmwareReadyToRestart(
    QStringLiteral("firmware-update-ready-to-restart"), QSize(), [] {
        return firmwareUpdateScreen(
            {QStringLiteral("Installing updates to devices..."), QStringLiteral("Restart\nPellors"),
             true, -1,
             {QStringLiteral("Kitchen - updates transferred to Pellor. Waiting to finish"),
              QStringLiteral("Living Room - updates transferred to Pellor. Waiting to finish")},
             true});
    });

}
