/*
 * An open list is tracked through Qt's mouse grabber, not through a flag. Leave takes the grab if
 * a visible list has contents; a move over the mask, a press or closePopup gives it back. Every
 * event then goes on to QGraphicsView.
 */
#include "DropDownMenuView.h"

#include "CardoSpacerItemLayout.h"
#include "DropDownMenuScene.h"

#include <QMouseEvent>

DropDownMenuView::DropDownMenuView(QWidget* parent)
    : QGraphicsView(parent)
{
    setAttribute(Qt::WA_MouseTracking);
}

void DropDownMenuView::closePopup()
{
    releaseMouse();
    if (auto* menu = qobject_cast<DropDownMenuScene*>(scene()))
        menu->cancelPopup();
}

bool DropDownMenuView::event(QEvent* event)
{
    auto* menu = qobject_cast<DropDownMenuScene*>(scene());
    switch (event->type()) {
    case QEvent::Leave:
        if (menu) {
            for (int i = 0; i < menu->getLayoutCount(); ++i) {
                CardoSpacerItemLayout* list = menu->getLayout(i);
                if (list->isVisible() && list->hasContents()) {
                    grabMouse();
                    break;
                }
            }
        }
        break;
    case QEvent::MouseMove:
        // The scene masks its views to the items shown, so a gap between items keeps the grab even
        // inside the view's rectangle.
        if (QWidget::mouseGrabber() == this
            && mask().contains(static_cast<QMouseEvent*>(event)->pos()))
            releaseMouse();
        break;
    case QEvent::MouseButtonPress:
        if (QWidget::mouseGrabber() == this) {
            releaseMouse();
            if (menu)
                menu->cancelPopup();
        }
        break;
    default:
        break;
    }
    event->ignore();
    return QGraphicsView::event(event);
}
