/*
 * Builds the administration dialog from two group boxes and a button box, stacked in one vertical
 * layout. Two small helpers create the named buttons and check boxes; setupUi places them and
 * stores the pointers in the public fields. Each control is a child of its group box, and the
 * groups are children of the dialog, so deleting the dialog deletes them all. The table starts
 * without rows, and the controls are neither filled nor connected here; whoever calls setupUi does
 * that afterwards through the fields.
 */
#include "Ui_AdminDialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The parent passed in becomes the owner, and it also decides whether the button is enabled and
// visible along with its group. The name arrives as a run-time pointer, so it goes through
// fromLatin1; QStringLiteral accepts only literals. Callers pass the field's own name, and the two
// should be kept in step.
QPushButton* adminFormButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QCheckBox* adminFormCheckBox(QWidget* parent, const char* name, const QString& text)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

}

void Ui_AdminDialog::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("AdminDialog"));
    // The texts go through QDialog::tr, so translations are looked up in the QDialog context.
    // Calling another class's tr would change that context and lose the existing entries.
    dialog->setWindowTitle(QDialog::tr("Manage Orvane pellors"));
    dialog->resize(780, 620);
    auto* layout = new QVBoxLayout(dialog);
    // Texts light enough to read on the groups' dark panels (the client's
    // sheet leaves room above each frame for its title).
    dialog->setStyleSheet(QStringLiteral("QGroupBox QLabel, QGroupBox QCheckBox { color: #d8d8d8; }"));
    layout->setSpacing(12);

    groupBox = new QGroupBox(QDialog::tr("pellors"), dialog);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto* devices = new QVBoxLayout(groupBox);
    // No rows yet, and five columns to match the five header labels below; a new column needs both
    // changed.
    roomsTable = new QTableWidget(0, 5, groupBox);
    roomsTable->setObjectName(QStringLiteral("roomsTable"));
    roomsTable->setHorizontalHeaderLabels({QDialog::tr("Name"), QDialog::tr("Model"),
        QDialog::tr("Software Version"), QDialog::tr("Network Address"), QDialog::tr("Identify")});
    roomsTable->setSelectionMode(QAbstractItemView::SingleSelection);
    roomsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    roomsTable->setShowGrid(false);
    roomsTable->setAlternatingRowColors(false);
    // Without this scroll bar the columns have to fit the view. Four columns of 140 pixels take
    // 560, and the stretched last section fills what is left of the 780 pixel dialog after margins
    // and frames.
    roomsTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    roomsTable->verticalHeader()->setVisible(false);
    roomsTable->horizontalHeader()->setDefaultSectionSize(140);
    roomsTable->horizontalHeader()->setStretchLastSection(true);
    devices->addWidget(roomsTable);
    auto* deviceButtons = new QHBoxLayout;
    removeResetFlag = adminFormButton(groupBox, "removeResetFlag", QDialog::tr("Remove Reset flag"));
    renameSelected = adminFormButton(groupBox, "renameSelected", QDialog::tr("Rename"));
    resetPlayer = adminFormButton(groupBox, "resetPlayer", QDialog::tr("Reset to factory settings"));
    resetEOPButton = adminFormButton(groupBox, "resetEOPButton", QDialog::tr("Reset EOP Pairing"));
    restartPlayer = adminFormButton(groupBox, "restartPlayer", QDialog::tr("Restart"));
    shutdownPlayer = adminFormButton(groupBox, "shutdownPlayer", QDialog::tr("Shutdown"));
    for (QPushButton* button :
         {removeResetFlag, renameSelected, resetPlayer, resetEOPButton, restartPlayer, shutdownPlayer})
        deviceButtons->addWidget(button);
    deviceButtons->addStretch();
    devices->addLayout(deviceButtons);
    // Only this group has a stretch factor, so a taller dialog gives its extra height to the
    // device table while the settings keep their natural height.
    layout->addWidget(groupBox, 1);

    groupBox_2 = new QGroupBox(QDialog::tr("settings"), dialog);
    groupBox_2->setObjectName(QStringLiteral("groupBox_2"));
    auto* settings = new QGridLayout(groupBox_2);
    // Counts the grid rows. The last widget placed in a row passes row++, so a pair shares one row
    // and the next statement starts a new one: the update label goes to (0, 0), its button to (0,
    // 1), and the staging box to row 1.
    int row = 0;
    updateLabel = new QLabel(QDialog::tr("Apply software updates to your Pellors"), groupBox_2);
    updateLabel->setObjectName(QStringLiteral("updateLabel"));
    updatePellors = adminFormButton(groupBox_2, "updatePellors", QDialog::tr("Apply updates"));
    settings->addWidget(updateLabel, row, 0);
    settings->addWidget(updatePellors, row++, 1);
    useStagingForUpdates = adminFormCheckBox(groupBox_2, "useStagingForUpdates",
                                             QDialog::tr("Download updates from staging"));
    // One row high and two columns wide, so the long text does not widen the label column alone.
    settings->addWidget(useStagingForUpdates, row++, 0, 1, 2);
    settings->addWidget(new QLabel(QDialog::tr("Reset all Pellors to factory settings"), groupBox_2), row, 0);
    resetNetwork = adminFormButton(groupBox_2, "resetNetwork", QDialog::tr("Reset Network"));
    settings->addWidget(resetNetwork, row++, 1);
    localSourceInfo = new QLabel(groupBox_2);
    localSourceInfo->setObjectName(QStringLiteral("localSourceInfo"));
    // The label starts empty. With word wrap a long text grows downwards instead of forcing the
    // dialog wider.
    localSourceInfo->setWordWrap(true);
    startStopLocalSource = adminFormButton(groupBox_2, "startStopLocalSource",
                                           QDialog::tr("Start / stop local source"));
    settings->addWidget(localSourceInfo, row, 0);
    settings->addWidget(startStopLocalSource, row++, 1);
    settings->addWidget(new QLabel(QDialog::tr("Initial Pellor Volume"), groupBox_2), row, 0);
    initialPellorVolume = new QSlider(Qt::Horizontal, groupBox_2);
    initialPellorVolume->setObjectName(QStringLiteral("initialPellorVolume"));
    // The slider works in whole steps from 0 to 100 and stands at 0 until a value is set; values
    // outside the range are clamped.
    initialPellorVolume->setRange(0, 100);
    initialPellorVolume->setMinimumWidth(200);
    settings->addWidget(initialPellorVolume, row++, 1);
    we7Support = adminFormCheckBox(groupBox_2, "we7Support", QDialog::tr("Enable we7"));
    settings->addWidget(we7Support, row++, 0, 1, 2);
    filterHidef = adminFormCheckBox(groupBox_2, "filterHidef",
                                    QDialog::tr("Filter hi-def tracks (on newly added libraries)"));
    settings->addWidget(filterHidef, row++, 0, 1, 2);
    enablePartyMode = adminFormCheckBox(groupBox_2, "enablePartyMode", QDialog::tr("Enable Party Mode"));
    settings->addWidget(enablePartyMode, row++, 0, 1, 2);
    // Surplus width goes to the texts in column 0, so the buttons and the slider in column 1 stay
    // narrow.
    settings->setColumnStretch(0, 1);
    layout->addWidget(groupBox_2);

    // The standard Close button has the reject role, so a click makes the box emit rejected(), not
    // accepted().
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttonBox);
}
