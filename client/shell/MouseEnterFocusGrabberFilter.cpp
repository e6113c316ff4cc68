/*
 * Moves the keyboard focus to a watched widget on its Enter event and returns false on every path,
 * so the event still goes on to the widget itself.
 */
#include "MouseEnterFocusGrabberFilter.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

MouseEnterFocusGrabberFilter::MouseEnterFocusGrabberFilter(QObject* parent)
    : QObject(parent)
{
}

bool MouseEnterFocusGrabberFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Enter)
        return false;
    const QWidget* focused = QApplication::focusWidget();
    if (!focused || focused->objectName() == QLatin1String("searchInput"))
        return false;
    if (auto* view = qobject_cast<QWidget*>(watched))
        view->setFocus(Qt::MouseFocusReason);
    return false;
}
