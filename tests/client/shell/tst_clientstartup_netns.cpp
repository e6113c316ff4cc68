#include "BuildPaths.h"
#include "TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Run
{
    int exitCode = -1;
    QStringList lines;
    QString err;
    QString home;

    bool has(const QString& line) const { return lines.contains(line); }
    QString valueOf(const QString& key) const
    {
        for (const QString& line : lines) {
            if (line.startsWith(key + QLatin1Char(' ')))
                return line.mid(key.size() + 1);
        }
        return QString();
    }
    QString settingsFile() const { return home + QStringLiteral("/config/Orvane/ZeduzezIridad.conf"); }
};

// Runs the client's start-up with recording pieces in a home of its own.
// ini, when given, is written as the settings file first.
Run runClient(QTemporaryDir& home, const QStringList& arguments, const QString& ini = QString(),
    const QMap<QString, QString>& extraEnv = {})
{
    Run run;
    run.home = home.path();
    QDir(home.path()).mkpath(QStringLiteral("config/Orvane"));
    if (!ini.isEmpty()) {
        QFile file(run.settingsFile());
        if (file.open(QIODevice::WriteOnly))
            file.write(ini.toUtf8());
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it)
        env.insert(it.key(), it.value());
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(OrvaneTest::buildPath("ORVANE_CLIENT_HARNESS"), arguments);
    if (!process.waitForFinished(150000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// A value of the settings file as Python's configparser reads it; "<none>"
// when the file, the section or the key is missing.
QString iniValue(const QString& path, const QString& section, const QString& key)
{
    const OrvaneTest::ProcessResult result = OrvaneTest::run(QStringLiteral(ORVANE_PYTHON3),
        {QStringLiteral("-c"),
            QStringLiteral("import configparser, sys\n"
                           "c = configparser.ConfigParser(interpolation=None)\n"
                           "c.read(sys.argv[1])\n"
                           "print(c.get(sys.argv[2], sys.argv[3], fallback='<none>'))\n"),
            path, section, key});
    return QString::fromUtf8(result.out).trimmed();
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
        QTest::newRow("help after others") << QStringList{"--debug", "--stylesheet", "x.css", "--help"};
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
        QStringList seen;
        for (const QString& line : run.lines) {
            if (order.contains(line))
                seen << line;
        }
        QCOMPARE(seen, order);
        QCOMPARE(run.valueOf("style"), QStringLiteral("Style"));
        QVERIFY(run.valueOf("sheet").toInt() > 1000);
        QCOMPARE(run.valueOf("window-sheet"), run.valueOf("sheet"));

        QCOMPARE(iniValue(run.settingsFile(), "app-general", "debug"), QStringLiteral("false"));

        const QJsonObject report = QJsonDocument::fromJson(run.valueOf("report").toUtf8()).object();
        QVERIFY(!report.value("name").toString().isEmpty());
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
        QCOMPARE(run.valueOf("sheet").toInt(), exists ? sheet.size() : 0);
        QCOMPARE(run.valueOf("window-sheet").toInt(), exists ? sheet.size() : 0);
        QCOMPARE(run.err.contains("failed to read stylesheet: \"" + path + "\""), !exists);
    }

    // A cache folder that can't be made is reported, and the client still starts.
    void cacheFolderThatCannotBeMade()
    {
        QTemporaryDir home;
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
