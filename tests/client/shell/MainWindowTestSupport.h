#pragma once

// What the main window's tests on the test network share: the settings a
// window starts from, and pieces that record the boxes and dialogs it asks
// for.

#include "DatabasePaths.h"
#include "Settings.h"
#include "ShellPieces.h"

#include <QCoreApplication>
#include <QStringList>

namespace MainWindowTest {

// The client's names, its settings in the test's home and its replica in
// databaseDir; neither DLNA nor UPnP discovery.
inline void initSettings(const QString& databaseDir)
{
    using namespace Settings;
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    QCoreApplication::setApplicationName(QStringLiteral("ZeduzezIridad"));
    Settings::init(QSettings::UserScope, QString());
    setDatabaseDir(databaseDir);
    setValue<bool>(SECTION_DESKTOP + ENABLE_DLNA, false);
    setValue<bool>(SECTION_NETWORK + USE_UPNP, false);
}

// Records the boxes and dialogs the window asks for; answers as told. The
// local desktop source is never started.
class RecordingPieces : public ShellPieces
{
public:
    QStringList calls;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    bool wizardOpen = false;
    bool dialogUp = false;

    void reset()
    {
        calls.clear();
        answer = QMessageBox::Yes;
        wizardOpen = false;
        dialogUp = false;
    }

    bool isLocalSourceRunning() override { return false; }
    bool startLocalSource() override { return true; }
    bool stopLocalSource() override
    {
        calls << QStringLiteral("stop-source");
        return false;
    }
    QMessageBox::StandardButton question(QWidget*, const QString& title, const QString&,
        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        calls << QStringLiteral("question:") + title;
        return answer;
    }
    void information(QWidget*, const QString& title, const QString&) override
    {
        calls << QStringLiteral("information:") + title;
    }
    void warning(QWidget*, const QString& title, const QString& text) override
    {
        calls << QStringLiteral("warning:") + title + QLatin1Char('|') + text;
    }
    void critical(QWidget*, const QString& title, const QString& text, const QString& more) override
    {
        calls << QStringLiteral("critical:") + title + QLatin1Char('|') + text + QLatin1Char('|') + more;
    }
    bool isFirstRunActive() override { return wizardOpen; }
    bool haveMultipleMasterDialog() override { return dialogUp; }
    void showMultipleMasterDialog(Discovery*) override { calls << QStringLiteral("multiple-master"); }
    void showNetworkChangeDialog(Discovery*, DCMainWindow*) override
    {
        calls << QStringLiteral("network-change");
    }
};

}
