#pragma once

#include <QGraphicsView>

// Shows a DropDownMenuScene. When the pointer leaves the view while a list
// is open, the view takes the mouse, so that the next click anywhere closes
// the list; moving back into the menu gives the mouse back.
class DropDownMenuView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit DropDownMenuView(QWidget* parent = nullptr);

    // Gives the mouse back and closes the scene's open lists.
    void closePopup();

protected:
    bool event(QEvent* event) override;
};
