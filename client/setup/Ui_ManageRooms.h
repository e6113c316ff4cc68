#pragma once

class ListViewComboBox;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QWidget;

// The form of the room setup page: the room list on the left; to its right
// the room's name with the identify box, its front and rear line inputs
// (name and gain each) and its audio output; the hardware labels and the
// Close button along the bottom.
class Ui_ManageRooms
{
public:
    QLabel* pellorSetupHeader = nullptr;
    QLabel* label_8 = nullptr;
    QListView* roomList = nullptr;
    QLineEdit* nameEdit = nullptr;
    QCheckBox* identifyCheck = nullptr;
    QLineEdit* frontInputName = nullptr;
    ListViewComboBox* frontGainCombo = nullptr;
    QLineEdit* rearInputName = nullptr;
    ListViewComboBox* rearGainCombo = nullptr;
    QLabel* outputConfigTitle = nullptr;
    ListViewComboBox* outputConfigCombo = nullptr;
    QLabel* hwInfoLabel1 = nullptr;
    QLabel* hwInfoLabel2 = nullptr;
    QPushButton* closeButton = nullptr;

    void setupUi(QWidget* page);
};
