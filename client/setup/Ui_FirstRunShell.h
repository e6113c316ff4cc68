#pragma once

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

// The frame of the first-run wizard: the page's picture on the left, a thin
// line, and on the right the page area above the Quit, Back and Next row.
class Ui_FirstRunShell
{
public:
    QLabel* firstRunImage = nullptr;
    QFrame* firstRunLine = nullptr;
    QFrame* contents = nullptr;
    QPushButton* quit = nullptr;
    QPushButton* firstRunBack = nullptr;
    QPushButton* firstRunNext = nullptr;

    void setupUi(QWidget* shell);
};
