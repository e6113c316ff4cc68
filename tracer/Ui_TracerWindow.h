#pragma once

class LogView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

// The widgets of the tracer's window: the table, "Scroll on output", and a
// row with the search field, the find buttons and the four actions.
class Ui_TracerWindow
{
public:
    LogView* logView = nullptr;
    QCheckBox* scrollsOnOutput = nullptr;
    QLabel* label = nullptr;
    QLineEdit* searchInput = nullptr;
    QToolButton* findPrevious = nullptr;
    QToolButton* toolButton = nullptr;
    QPushButton* pushButton = nullptr;
    QPushButton* markButton = nullptr;
    QPushButton* clearButton = nullptr;
    QPushButton* pushButton_2 = nullptr;

    void setupUi(QWidget* form);
};
