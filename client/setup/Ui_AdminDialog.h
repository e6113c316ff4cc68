#pragma once

class QDialog;
class QDialogButtonBox;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QTableWidget;

// The form of the player administration dialog: the "pellors" group with
// the device table and the device buttons, the "settings" group with the
// network-wide options, the local source and the firmware updates, and a
// Close button.
class Ui_AdminDialog
{
public:
    QGroupBox* groupBox = nullptr;
    QTableWidget* roomsTable = nullptr;
    QPushButton* removeResetFlag = nullptr;
    QPushButton* renameSelected = nullptr;
    QPushButton* resetPlayer = nullptr;
    QPushButton* resetEOPButton = nullptr;
    QPushButton* restartPlayer = nullptr;
    QPushButton* shutdownPlayer = nullptr;

    QGroupBox* groupBox_2 = nullptr;
    QCheckBox* useStagingForUpdates = nullptr;
    QPushButton* updatePellors = nullptr;
    QLabel* updateLabel = nullptr;
    QPushButton* resetNetwork = nullptr;
    QPushButton* startStopLocalSource = nullptr;
    QLabel* localSourceInfo = nullptr;
    QSlider* initialPellorVolume = nullptr;
    QCheckBox* we7Support = nullptr;
    QCheckBox* filterHidef = nullptr;
    QCheckBox* enablePartyMode = nullptr;

    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* dialog);
};
