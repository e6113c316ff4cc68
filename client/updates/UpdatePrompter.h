#pragma once

#include <QMessageBox>
#include <QString>

// The questions and warnings the firmware update dialog puts to the user.
// This library lies below the shell, so the shell's prompter is out of its
// reach; the program may install one that forwards to it, and tests install
// one that records what was asked. The base shows modal message boxes
// without parent.
class UpdatePrompter
{
public:
    virtual ~UpdatePrompter();

    // A modal warning box with the given buttons; the button chosen.
    virtual QMessageBox::StandardButton question(const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton);
    // A modal warning box with an Ok button.
    virtual void warning(const QString& title, const QString& text);

    // The prompter in use: the base unless one was installed (not owned).
    static UpdatePrompter* instance();
    static void setInstance(UpdatePrompter* prompter);
};
