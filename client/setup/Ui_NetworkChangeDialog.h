#pragma once

class QLabel;
class QPushButton;
class QWidget;

// The form of the network change warning: header, explanation, Quit and the
// line shown while quitting.
class Ui_NetworkChangeDialog
{
public:
    QLabel* promptHeader = nullptr;
    QLabel* label = nullptr;
    QPushButton* quitButton = nullptr;
    QLabel* pleaseWait = nullptr;

    void setupUi(QWidget* page);
};
