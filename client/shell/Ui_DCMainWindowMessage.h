#pragma once

class QLabel;
class QVBoxLayout;
class QWidget;

// The library area's page for a notice of the main window (no network, no
// master, digital output): one centred line, filled in by its user.
class Ui_DCMainWindowMessage
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* message = nullptr;

    void setupUi(QWidget* DCMainWindowMessage);
    void retranslateUi(QWidget* DCMainWindowMessage);
};
