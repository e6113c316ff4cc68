#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class DCController;
class DCMainWindow;
class QAction;
class QMenu;
class QObject;
class QPoint;
class QSize;
class Discovery;
class QWidget;
class ScreenProvider;

// What the client's start-up and main window reach outside the shell: the
// first-run wizard, the software updater, the local desktop source, the
// questions asked of the user and the screen. The program installs the real
// ones; tests install pieces that record what was asked of them. This base
// stands in until the setup and update dialogs exist: its wizard counts as
// finished, and its updater and local-source control only log.
class ShellPieces
{
public:
    virtual ~ShellPieces();

    // Whether the first run was completed earlier (desktop/done-first-run).
    virtual bool haveFirstRun();
    // Runs the first-run wizard modally over the main window; non-zero when
    // it was finished, 0 when it was closed.
    virtual int runFirstRun(Discovery* discovery, DCController* controller);
    // Arms the automatic check for new desktop software.
    virtual void initUpdater();

    // Whether a desktop source runs on this computer (the main window's
    // discovery knows one).
    virtual bool isLocalSourceRunning();
    // Starts the installed desktop source; false, with a warning, when it did
    // not start.
    virtual bool startLocalSource();
    // Stops the local desktop source; whether one was there.
    virtual bool stopLocalSource();

    // A modal question; the button chosen.
    virtual QMessageBox::StandardButton question(QWidget* parent, const QString& title,
        const QString& text, QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton);

    // A modal message box whose text is shown as plain text, whatever it
    // holds (names chosen by users can't turn into markup); the button chosen.
    virtual QMessageBox::StandardButton plainTextBox(QMessageBox::Icon icon, QWidget* parent,
        const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton);

    // A modal, parentless text input in normal echo, prefilled with text,
    // styled from styleSource up its parents and without window-system
    // buttons; an empty okText keeps the default. The text entered, with
    // *accepted telling whether it was accepted.
    virtual QString textInput(QWidget* styleSource, const QString& title, const QString& label,
        const QString& text, const QString& okText, bool* accepted);

    // A modal file dialog for one existing file; its path, empty when
    // cancelled.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
        const QString& filter);

    // A modal folder chooser (directories only); the folder, empty when
    // cancelled.
    virtual QString existingDirectory(QWidget* parent, const QString& caption, const QString& folder);

    // Runs a context menu modally at the global position; the action chosen
    // or null.
    virtual QAction* runMenu(QMenu* menu, const QPoint& globalPos);

    // The screen windows are placed on; null keeps the installed provider.
    virtual ScreenProvider* screens();

    // Modal message boxes with an OK button; a critical box may carry an
    // informative text under its text.
    virtual void information(QWidget* parent, const QString& title, const QString& text);
    virtual void warning(QWidget* parent, const QString& title, const QString& text);
    virtual void critical(QWidget* parent, const QString& title, const QString& text,
        const QString& informativeText = QString());

    // Whether a first-run wizard is open.
    virtual bool isFirstRunActive();
    // Whether one of the master-related dialogs or the firmware update
    // progress is up.
    virtual bool haveMasterSelectionDialog();
    virtual bool haveMultipleMasterDialog();
    virtual bool haveNetworkChangeDialog();
    virtual bool haveUpdateProgressDialog();
    // Show, without waiting, the dialog that lets the user choose among
    // several masters, and the one that offers to join another network.
    virtual void showMultipleMasterDialog(Discovery* discovery);
    virtual void showNetworkChangeDialog(Discovery* discovery, DCMainWindow* window);
    // Runs the "Music Libraries" page modally in its frame of at least
    // 600 x 450 (the setup library provides it; the stand-in shows an empty
    // page named "ShareMusicDialog" in that frame).
    virtual void runShareMusicDialog(Discovery* discovery, DCController* controller);

    // --- The dialogs and checks the main window's menus open. Until the setup
    // and update libraries provide them, the modal ones with a frame of
    // their own show an empty page named after the dialog in that frame
    // (closed by its one button), the others only log.
    // "Manage User...": the users' dialog, modal.
    virtual void runManageUserDialog(DCController* controller);
    // "Pellor Setup...": the rooms' page in a frame of fixed size 500 x 450, modal.
    virtual void runManageRoomsDialog(Discovery* discovery);
    // "Choose Master...": the master's page in a frame of fixed size 500 x 450, modal.
    virtual void runSelectMasterDialog(Discovery* discovery);
    // "About Orvane": the about box over parent, modal.
    virtual void runAboutBox(QWidget* parent);
    // The network configuration (Ctrl+Shift+N), modal.
    virtual void runNetworkConfigDialog();
    // The administrative tools (Ctrl+Shift+A), modal.
    virtual void runAdminDialog(Discovery* discovery);
    // "Preferences...": shown and raised without waiting.
    virtual void showPreferencesDialog(DCMainWindow* window);
    // The players' restart after a firmware update: shown and raised
    // without waiting.
    virtual void showUpdateProgressDialog(Discovery* discovery);
    // A check for updates that tells the user its result.
    virtual void checkForUpdates();
    // Calls slot, in receiver's thread and while receiver lives, each time
    // firmware updates have been committed to the players.
    virtual void onUpdatesCommitted(QObject* receiver, std::function<void()> slot);
    // The stand-in frame: a parentless dialog around an empty page whose
    // object name is name, at least (or, fixed, exactly) size; run modally,
    // then deleted.
    static void runStandInPage(const QString& name, const QSize& size, bool fixed);
    // --- end of the menus' dialogs.

    // The pieces in use: the stand-ins unless one was installed (not owned).
    static ShellPieces* instance();
    static void setInstance(ShellPieces* pieces);
};
