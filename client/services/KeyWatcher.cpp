/*
 * Emits performPop on Backspace with whatever modifiers, or on Left while Control is among those
 * held, and lets the event go on.
 */
#include "KeyWatcher.h"

#include <QKeyEvent>

KeyWatcher::KeyWatcher(QObject* parent)
    : QObject(parent)
{
}

bool KeyWatcher::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Backspace
            || (key->key() == Qt::Key_Left && key->modifiers().testFlag(Qt::ControlModifier)))
            emit performPop();
    }
    return false;
}
