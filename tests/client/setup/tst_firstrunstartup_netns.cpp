#include "BuildPaths.h"
#include "TestMain.h"

#include "ClientStartupRun.h"

using ClientStartupRun::iniValue;
using ClientStartupRun::Run;

// The client's start-up with the program's own wizard and updater: Quit in
// the wizard ends the client with 0 before the updater is armed; a first
// run already done opens no wizard and arms the updater's poll.
class TestFirstRunStartup : public QObject
{
    Q_OBJECT
private slots:
    void quitInWizardEndsTheClient()
    {
        QTemporaryDir home;
        const Run run = ClientStartupRun::runClient(
            OrvaneTest::buildPath("ORVANE_FIRSTRUN_HARNESS"), home, {}, "[desktop]\nauto-update-check=1\n");
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.lines, (QStringList {"wizard", "wizard-shown Welcome to Orvane", "wizard-ended 0"}));
        // Never written true: absent, it reads as its default, false.
        const QString done = iniValue(run.settingsFile(), "desktop", "done-first-run");
        QVERIFY2(done == "<none>" || done == "false", qPrintable(done));
    }

    void firstRunDoneArmsTheUpdater()
    {
        QTemporaryDir home;
        const Run run = ClientStartupRun::runClient(OrvaneTest::buildPath("ORVANE_FIRSTRUN_HARNESS"), home, {},
            "[desktop]\ndone-first-run=true\nauto-update-check=1\n");
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.lines, (QStringList {"updater", "polling 1"}));
    }
};

ORVANE_GUI_TEST_MAIN(TestFirstRunStartup)
#include "tst_firstrunstartup_netns.moc"
