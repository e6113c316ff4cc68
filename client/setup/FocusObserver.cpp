#include "FocusObserver.h"

#include <QEvent>

FocusObserver::FocusObserver(QObject* parent)
    : QObject(parent)
{
}

bool FocusObserver::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        emit focus();
        break;
    case QEvent::ContextMenu:
        // Ignored and stopped here, the event propagates to the parent row.
        event->ignore();
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
