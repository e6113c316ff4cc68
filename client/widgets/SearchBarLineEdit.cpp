/*
 * Puts the idle text into a line edit and reports focus changes once the base class has handled
 * them, leaving the text as it is.
 */
#include "SearchBarLineEdit.h"

SearchBarLineEdit::SearchBarLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setText(tr("Search"));
}

void SearchBarLineEdit::reset()
{
    showsHint = true;
    setText(tr("Search"));
    setCursorPosition(0);
}

void SearchBarLineEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    emit searchHasFocus(true);
}

void SearchBarLineEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    emit searchHasFocus(false);
}
