/*
 * Checks the version numbers, the program's directory and the life of the application id: created
 * on first use, stored in the settings, then served from a cache for the rest of the process.
 * Because of that cache, a restart can't be imitated in place, so main() has a second mode: with
 * --print-id and an ini file it prints the id and exits. childRun() starts this program in that
 * mode, and the restart and damage cases compare what successive children print.
 */
#include "TestMain.h"

#include "Application.h"
#include "Settings.h"

using namespace Settings;

// The application id lives in the settings; these cases run in one process,
// so the id's cache is exercised by a child run of this same program.
class TestApplication : public QObject
{
    Q_OBJECT
private slots:
    void versions();
    void idIsCreatedStoredAndCached();
    void idSurvivesRestart();
    void damagedIdIsReplaced();
    void directoryIsExecutableFolder();
};

void TestApplication::versions()
{
    QCOMPARE(Application::version(), QString("0.5.20060"));
    QCOMPARE(Application::softwareVersion(), QString("2.3.20060"));
    QCOMPARE(Application::majorVersion(), 0);
    QCOMPARE(Application::minorVersion(), 5);
    QCOMPARE(Application::revision(), 20060);
}

// Returns what a new process reports as its id, without the line end. A child that prints nothing
// gives an empty string, which QUuid turns into a null id, so the callers' isNull() checks catch
// it.
static QString childRun(const QString& iniFile)
{
    const OrvaneTest::ProcessResult result
        = OrvaneTest::run(QCoreApplication::applicationFilePath(), {"--print-id", iniFile});
    return QString::fromLatin1(result.out.trimmed());
}

void TestApplication::idIsCreatedStoredAndCached()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("id.ini");
    initWithIni(file);
    QCOMPARE(getValue<QString>(SECTION_GENERAL + APPLICATION_ID), QString());

    // No other case calls id() in this process, so the cache is still empty here and the value has
    // to be created.
    const QUuid first = Application::id();
    QVERIFY(!first.isNull());
    QCOMPARE(getValue<QString>(SECTION_GENERAL + APPLICATION_ID), first.toString());
    // Later calls use the cache: a changed setting is not read again.
    setValue<QString>(SECTION_GENERAL + APPLICATION_ID, QUuid::createUuid().toString());
    QCOMPARE(Application::id(), first);
}

void TestApplication::idSurvivesRestart()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("restart.ini");
    const QString first = childRun(file);
    QVERIFY(!QUuid(first).isNull());
    QCOMPARE(childRun(file), first);
}

void TestApplication::damagedIdIsReplaced()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("damaged.ini");
    {
        // The inner scope destroys the QSettings object, which writes the file out before the
        // child opens it.
        QSettings ini(file, QSettings::IniFormat);
        ini.setValue("app-general/id", "not-a-uuid");
    }
    const QString replaced = childRun(file);
    QVERIFY(!QUuid(replaced).isNull());
    // The second child must read back the replacement; an id created but not stored would differ
    // from run to run.
    QCOMPARE(childRun(file), replaced);
    QCOMPARE(QSettings(file, QSettings::IniFormat).value("app-general/id").toString(), replaced);
}

void TestApplication::directoryIsExecutableFolder()
{
    QCOMPARE(Application::directory().absolutePath(), QCoreApplication::applicationDirPath());
}

int main(int argc, char** argv)
{
    // Handled before the test environment is set up, so the child works on the ini file its parent
    // named.
    if (argc == 3 && qstrcmp(argv[1], "--print-id") == 0) {
        QCoreApplication app(argc, argv);
        initWithIni(QString::fromLocal8Bit(argv[2]));
        printf("%s\n", qPrintable(Application::id().toString()));
        return 0;
    }
    OrvaneTest::IsolatedEnvironment isolatedEnvironment;
    QCoreApplication app(argc, argv);
    TestApplication tc;
    return OrvaneTest::runTests(&tc, argc, argv);
}

#include "tst_application.moc"
