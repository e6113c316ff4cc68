#pragma once

class QLabel;
class QVBoxLayout;
class QWidget;

// The library area's page while the client joins the network and copies
// the master's music database: one centred line.
class Ui_DbSync
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* label = nullptr;

    void setupUi(QWidget* DbSync);
    void retranslateUi(QWidget* DbSync);
};
