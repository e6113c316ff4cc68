#include "PreferencesDialog.h"

#include "Settings.h"
#include "ui_PreferencesDialog.h"

using Settings::SECTION_DESKTOP;

PreferencesDialog::PreferencesDialog(DCMainWindow*, QWidget* parent)
    : ToplevelDialog(parent)
    , ui(new Ui_PreferencesDialog)
{
    setWindowTitle(tr("Preferences"));
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(600, 500);

    auto* content = new QWidget(nullptr, Qt::WindowFlags());
    ui->setupUi(content);
    // Neither the housekeeping group nor the ticker is offered.
    ui->housekeepingLabel->hide();
    ui->systemHousekeepingCheckBox->hide();
    ui->systemHousekeepingTime->hide();
    ui->appearanceLabel->hide();
    ui->showTickerCheckBox->hide();
    setCentralWidget(content);

    // Every box is set before it is connected: opening writes nothing.
    ui->showTickerCheckBox->setChecked(
        Settings::getValue<bool>(SECTION_DESKTOP + Settings::SHOW_TICKER));
    connect(ui->showTickerCheckBox, &QCheckBox::toggled, this, &PreferencesDialog::onToggleTicker);

    const bool dlna = Settings::getValue<bool>(SECTION_DESKTOP + Settings::ENABLE_DLNA);
    ui->dlnaCheckBox->setChecked(dlna);
    ui->nonTwonkyCheckBox->setVisible(dlna);
    ui->nonTwonkyCheckBox->setChecked(
        !Settings::getValue<bool>(SECTION_DESKTOP + Settings::ONLY_SHOW_TWONKY));
    connect(ui->dlnaCheckBox, &QCheckBox::toggled, this, &PreferencesDialog::onToggleDLNA);
    connect(ui->nonTwonkyCheckBox, &QCheckBox::toggled, this, &PreferencesDialog::onToggleNonTwonky);

    // Any other value than 0 or 1 means the user has not decided yet.
    const int autoUpdate = Settings::getValue<int>(SECTION_DESKTOP + Settings::AUTO_UPDATE_CHECK);
    if (autoUpdate == 0 || autoUpdate == 1)
        ui->autoUpdatesCheckbox->setChecked(autoUpdate == 1);
    connect(ui->autoUpdatesCheckbox, &QCheckBox::toggled, this, &PreferencesDialog::onToggleAutoUpdate);
}

PreferencesDialog::~PreferencesDialog()
{
    delete ui;
}

void PreferencesDialog::onToggleAutoUpdate(bool on)
{
    Settings::setValue<int>(SECTION_DESKTOP + Settings::AUTO_UPDATE_CHECK, on ? 1 : 0);
}

void PreferencesDialog::onToggleTicker(bool on)
{
    Settings::setValue<bool>(SECTION_DESKTOP + Settings::SHOW_TICKER, on);
}

void PreferencesDialog::onToggleDLNA(bool on)
{
    Settings::setValue<bool>(SECTION_DESKTOP + Settings::ENABLE_DLNA, on);
    ui->nonTwonkyCheckBox->setVisible(on);
    if (!on) {
        // Unchecking an unchecked box emits nothing: the setting is written
        // here either way, so media servers off always leaves Twonky only.
        ui->nonTwonkyCheckBox->setChecked(false);
        onToggleNonTwonky(false);
    }
}

void PreferencesDialog::onToggleNonTwonky(bool on)
{
    Settings::setValue<bool>(SECTION_DESKTOP + Settings::ONLY_SHOW_TWONKY, !on);
}

void PreferencesDialog::onToggleLibraryAutoSync(bool on)
{
    Settings::setValue<bool>(SECTION_DESKTOP + Settings::AUTOSYNC_NEW_LIBRARIES, on);
}
