#pragma once

#include <QMessageBox>
#include <QString>

// The questions and warnings the firmware update dialog and the desktop
// software updater put to the user.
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
    // A modal information box with an Ok button.
    virtual void information(const QString& title, const QString& text);
    // The updater's offer: a modal box titled "Orvane" with our icon, text
    // and informative text as plain text, Yes the default; an Ignore button
    // reads "Ignore this version". The button chosen.
    virtual QMessageBox::StandardButton offer(
        const QString& text, const QString& informative, QMessageBox::StandardButtons buttons);

    // The offer box as offer() shows it, not yet shown (the caller owns it).
    static QMessageBox* makeOfferBox(
        const QString& text, const QString& informative, QMessageBox::StandardButtons buttons);

    // The prompter in use: the base unless one was installed (not owned).
    static UpdatePrompter* instance();
    static void setInstance(UpdatePrompter* prompter);
};
