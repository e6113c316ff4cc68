#pragma once

// What the main window's tests on the test network share: the settings a
// window starts from, and pieces that record the boxes and dialogs it asks
// for.

#include "DatabasePaths.h"
#include "Settings.h"
#include "ShellPieces.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>

#include <unistd.h>

namespace MainWindowTest {

// The mount namespace of a process, empty when it can't be read.
inline QByteArray mountNamespace(const QByteArray& process)
{
    char target[64] = {};
    const ssize_t length = ::readlink("/proc/" + process + "/ns/mnt", target, sizeof target - 1);
    return length > 0 ? QByteArray(target, int(length)) : QByteArray();
}

// Whether this process has mounts of its own, apart from the program that
// started it (ip netns exec gives each program one): a mount made here then
// ends with it and is seen by nobody else.
inline bool haveOwnMounts()
{
    const QByteArray ours = mountNamespace("self");
    const QByteArray parents = mountNamespace(QByteArray::number(qint64(::getppid())));
    return !ours.isEmpty() && !parents.isEmpty() && ours != parents;
}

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
