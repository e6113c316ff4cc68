#pragma once

class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

// The form of the master selection page: header, description, the network's
// state, the list of players and the row of buttons under it.
class Ui_SelectMasterDialog
{
public:
    QLabel* chooseMasterHeader = nullptr;
    QLabel* descriptionLabel = nullptr;
    QLabel* promptText = nullptr;
    QLabel* systemStateLabel = nullptr;
    QLabel* instructionLabel = nullptr;
    QLabel* pleaseWait = nullptr;
    QListWidget* nodeList = nullptr;
    QPushButton* showNodesButton = nullptr;
    QPushButton* applyButton = nullptr;
    QPushButton* closeButton = nullptr;

    void setupUi(QWidget* page);
};
