/*
 * Hands each prompt on to the ShellPieces instance current at that moment, with a null parent
 * window, and keeps no state of its own.
 */
#include "OrvaneUpdatePrompter.h"

#include "ShellPieces.h"

QMessageBox::StandardButton OrvaneUpdatePrompter::question(const QString& title,
    const QString& text, QMessageBox::StandardButtons buttons,
    QMessageBox::StandardButton defaultButton)
{
    // The plain question carries the warning icon, and the shell's answer goes back unchanged.
    return ShellPieces::instance()->plainTextBox(QMessageBox::Warning, nullptr, title, text,
                                                 buttons, defaultButton);
}

void OrvaneUpdatePrompter::warning(const QString& title, const QString& text)
{
    ShellPieces::instance()->warning(nullptr, title, text);
}

void OrvaneUpdatePrompter::information(const QString& title, const QString& text)
{
    ShellPieces::instance()->information(nullptr, title, text);
}
