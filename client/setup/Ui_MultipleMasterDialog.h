#pragma once

class QLabel;
class QPushButton;
class QWidget;

// The form of the several-masters warning: header, question, Yes and No.
class Ui_MultipleMasterDialog
{
public:
    QLabel* promptHeader = nullptr;
    QLabel* promptBody = nullptr;
    QPushButton* yesButton = nullptr;
    QPushButton* noButton = nullptr;

    void setupUi(QWidget* page);
};
