#pragma once

class QLabel;
class QWidget;

// The wizard's welcome page: a header and two paragraphs.
class Ui_WelcomePage
{
public:
    QLabel* welcomeHeaderLabel = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* label_3 = nullptr;

    void setupUi(QWidget* page);
};
