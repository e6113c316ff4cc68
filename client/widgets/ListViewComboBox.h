#pragma once

#include <QComboBox>

// A combo box whose popup is a list view the style sheet can reach, and which
// ignores the mouse wheel: turning it over the box neither changes the choice
// nor scrolls what lies behind.
class ListViewComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ListViewComboBox(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};
