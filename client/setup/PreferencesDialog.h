#pragma once

#include "ToplevelDialog.h"

class DCMainWindow;
class Ui_PreferencesDialog;

// The client's own desktop preferences: the automatic check for desktop
// updates, access to media servers and whether servers other than Twonky are
// listed. Each box writes its setting the moment it is toggled; the only
// button is "Close". Shown (not executed), application-modal, and deleted
// when it closes; every opening makes a new dialog.
class PreferencesDialog : public ToplevelDialog
{
    Q_OBJECT
public:
    // The main window passes itself and no parent.
    PreferencesDialog(DCMainWindow* window, QWidget* parent = nullptr);
    ~PreferencesDialog() override;

private slots:
    void onToggleAutoUpdate(bool on);
    void onToggleTicker(bool on);
    void onToggleDLNA(bool on);
    void onToggleNonTwonky(bool on);
    // No box calls this one: the music library page reads the setting when
    // the user adds a folder.
    void onToggleLibraryAutoSync(bool on);

private:
    Ui_PreferencesDialog* ui;
};
