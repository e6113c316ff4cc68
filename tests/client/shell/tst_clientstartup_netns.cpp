/*
 * Runs the client's start-up as a separate program and checks what it reports on its output, on
 * its error stream and in its settings file. Each test makes a temporary home, may prepare files
 * in it, and calls runClient(), which returns a Run holding the exit code and the recorded lines.
 * The tests read recorded steps with has(), recorded values with valueOf() and stored settings
 * with iniValue(). A new home means a first start, unless the test supplies settings that say
 * otherwise.
 */
#include "BuildPaths.h"
#include "TestMain.h"

#include "ClientStartupRun.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using ClientStartupRun::iniValue;
using ClientStartupRun::Run;

// Runs the client's start-up with recording pieces in a home of its own.
// ini, when given, is written as the settings file first.
Run runClient(QTemporaryDir& home, const QStringList& arguments, const QString& ini = QString(),
    const QMap<QString, QString>& extraEnv = {})
{
    return ClientStartupRun::runClient(OrvaneTest::buildPath("ORVANE_CLIENT_HARNESS"), home, arguments, ini, extraEnv);
}

}

class TestClientStartup : public QObject
{
    Q_OBJECT

private slots:
    // The usage, and nothing else: no settings file, no window.
    void usageOnly_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("help") << QStringList{"--help"};
        // The request for help wins even as the last argument, after options that would otherwise
        // take effect.
        QTest::newRow("help after others") << QStringList{"--debug", "--stylesheet", "x.css", "--help"};
        // An option that lacks its value also ends in the usage, again with exit code 0.
        QTest::newRow("stylesheet without its file") << QStringList{"--debug", "--stylesheet"};
    }

    void usageOnly()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir home;
        const Run run = runClient(home, arguments);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.lines.value(0).startsWith(QLatin1String("usage: ")), qPrintable(run.lines.join('\n')));
        QVERIFY(run.lines.join('\n').contains(QLatin1String("specify a stylesheet to be used")));
        QVERIFY(!run.has(QStringLiteral("window")));
        QVERIFY(!QFile::exists(run.settingsFile()));
    }

    void startsStyledWithTheWizardFinished()
    {
        QTemporaryDir home;
        const Run run = runClient(home, {});
        QCOMPARE(run.exitCode, 0);
        // The wizard runs over the built window; its finish updates the title,
        // then the updater is armed and the loop runs.
        const QStringList order = {"window", "wizard", "title Orvane - ", "updater", "loop"};
        // Other lines are filtered out, but a step reported twice would stand twice in seen and
        // fail the comparison.
        QStringList seen;
        for (const QString& line : run.lines) {
            if (order.contains(line))
                seen << line;
        }
        QCOMPARE(seen, order);
        QCOMPARE(run.valueOf("style"), QStringLiteral("Style"));
        // The value is a length: styleSheetOption() compares the same entry with the byte count of
        // a sheet it wrote itself.
        QVERIFY(run.valueOf("sheet").toInt() > 1000);
        QCOMPARE(run.valueOf("window-sheet"), run.valueOf("sheet"));

        QCOMPARE(iniValue(run.settingsFile(), "app-general", "debug"), QStringLiteral("false"));

        const QJsonObject report = QJsonDocument::fromJson(run.valueOf("report").toUtf8()).object();
        QVERIFY(!report.value("name").toString().isEmpty());
        // toInt() gives 0 for a missing value, which would pass the next check, so presence is
        // tested first.
        QVERIFY(report.contains("uptime-secs"));
        QVERIFY(report.value("uptime-secs").toInt() >= 0);

        // The replica lives in the cache folder.
        QDirIterator files(home.path() + "/cache", {"database.db"}, QDir::Files, QDirIterator::Subdirectories);
        QVERIFY(files.hasNext());
    }

    void debugOptionStored()
    {
        QTemporaryDir home;
        const Run run = runClient(home, {"--debug"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(iniValue(run.settingsFile(), "app-general", "debug"), QStringLiteral("true"));
    }

    void wizardClosedEndsTheProgram()
    {
        QTemporaryDir home;
        // With this variable at 0 the wizard is shown but not completed, so neither the updater
        // nor the loop follows. The program still ends with exit code 0.
        const Run run = runClient(home, {}, QString(), {{"ORVANE_HARNESS_WIZARD", "0"}});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.has("window"));
        QVERIFY(run.has("wizard"));
        QVERIFY(!run.has("updater"));
        QVERIFY(!run.has("loop"));
    }

    void firstRunDoneSkipsTheWizard()
    {
        QTemporaryDir home;
        // The settings are in place before the start, so the client finds its first run already
        // done and goes on to the updater and the loop.
        const Run run = runClient(home, {}, "[desktop]\ndone-first-run=true\n");
        QCOMPARE(run.exitCode, 0);
        QVERIFY(!run.has("wizard"));
        QVERIFY(run.has("updater"));
        QVERIFY(run.has("loop"));
    }

    void styleSheetOption_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("another sheet") << true;
        QTest::newRow("missing sheet") << false;
    }

    void styleSheetOption()
    {
        QFETCH(bool, exists);
        QTemporaryDir home;
        const QString path = home.path() + "/other.css";
        const QByteArray sheet = "QWidget { color: #123456; }\n";
        if (exists) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(sheet);
        }
        const Run run = runClient(home, {"--stylesheet", path});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.has("loop"));
        QCOMPARE(run.valueOf("style"), QStringLiteral("Style"));
        // The sheet written above is 28 bytes long, so both lengths are 28 when the file exists.
        // When it does not, both are 0 and the client runs on without a sheet.
        QCOMPARE(run.valueOf("sheet").toInt(), exists ? sheet.size() : 0);
        QCOMPARE(run.valueOf("window-sheet").toInt(), exists ? sheet.size() : 0);
        // Comparing with !exists covers both rows: the message must appear for the missing sheet
        // and must be absent for the other.
        QCOMPARE(run.err.contains("failed to read stylesheet: \"" + path + "\""), !exists);
    }

    // A cache folder that can't be made is reported, and the client still starts.
    void cacheFolderThatCannotBeMade()
    {
        QTemporaryDir home;
        // A plain file takes the name the folder needs, so creating the folder fails.
        QFile blocker(home.path() + "/cache");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const Run run = runClient(home, {});
        QVERIFY2(run.err.contains("failed to create the cache folder:"), qPrintable(run.err.right(2000)));
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.has("window"));
        // Without a folder the replica can't be opened: the user is told.
        QVERIFY(run.has("box warning Unable to access local files"));
    }
};

ORVANE_TEST_MAIN(TestClientStartup)
#include "tst_clientstartup_netns.moc"
