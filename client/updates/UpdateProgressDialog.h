#pragma once

#include "ToplevelDialog.h"

class Discovery;
class PellorUpdater;

// The small modal window that asks the user to wait while the players
// restart after their firmware updates were committed. The master leaves the
// network meanwhile; the window closes (and deletes itself) as soon as
// discovery finds a master again, or after three minutes at the latest.
// While it exists, haveInstance() is true and the main window holds back its
// "no master" screen.
class UpdateProgressDialog : public ToplevelDialog
{
    Q_OBJECT
public:
    UpdateProgressDialog(Discovery* discovery, QWidget* parent = nullptr);
    ~UpdateProgressDialog() override;

    static bool haveInstance();

    // Shows and raises a dialog on discovery, made without parent; a dialog
    // still up is raised instead of a second one being made.
    static UpdateProgressDialog* open(Discovery* discovery);
    // Makes every commit of the updater open() a dialog.
    static void openOnCommit(PellorUpdater* updater, Discovery* discovery);

    // The longest wait for a master, 180000 ms; for dialogs made afterwards.
    // Tests shorten it.
    static void setMasterWait(int ms);
    static int masterWait();

private slots:
    void onFoundMaster();
    void onTimeout();

private:
    class UpdateProgressDialogPrivate;
    UpdateProgressDialogPrivate* d;

    static UpdateProgressDialog* m_instance;
};
