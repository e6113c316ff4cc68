/*
 * Runs the platform functions against the real system and compares them with what shell tools, the
 * environment and the file system say. Privileged commands and document opening go through two
 * fakes instead, which record each request and answer as the test tells them. A test installs a
 * fake, calls the public function and reads the records back; cleanup() removes both fakes
 * afterwards. Unless told otherwise, the fake runner starts a real child process, so exit codes,
 * signals and waiting are the system's own.
 */
#include "TestMain.h"

#include "DocumentOpener.h"
#include "Platform.h"
#include "PrivilegedRunner.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Stands in for pkexec: grants or refuses when asked, and starts the tool as
// "sh -c <script>" so that the wait sees a real child.
class TestRunner : public PrivilegedRunner
{
public:
    bool grant = true;
    // Run by a real shell in place of the requested tool, so "exit 126" or "kill -TERM $$" gives
    // the wait a true exit status to decode.
    QString script = QStringLiteral("exit 0");
    bool failStart = false;
    qint64 fakePid = 0; // when set, returned in place of a started child
    // Refused requests count too, so an unchanged number after a command means that an earlier
    // grant was used again.
    int prompts = 0;
    QString lastPrompt;
    QList<QStringList> starts;

    bool authorize(const QString& prompt, int* status) override
    {
        ++prompts;
        lastPrompt = prompt;
        *status = grant ? 0 : -60006;
        return grant;
    }

    qint64 start(const QString& tool, const QStringList& arguments, int* status) override
    {
        // Recorded before the failure check, so a start that is made to fail still leaves an
        // entry.
        starts.append(QStringList { tool } + arguments);
        if (failStart) {
            *status = -60031;
            return -1;
        }
        if (fakePid)
            return fakePid;
        return spawnChild(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), script }, status);
    }
};

class TestOpener : public DocumentOpener
{
public:
    bool result = true;
    QStringList opened;
    bool open(const QString& path) override
    {
        opened.append(path);
        return result;
    }
};

// Gives the trimmed standard output and does not look at the exit code. A command that prints
// nothing yields an empty string, which namesMatchTheSystem() uses to choose a fallback.
QString shell(const QString& command)
{
    const auto r = OrvaneTest::run(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), command });
    return QString::fromLocal8Bit(r.out).trimmed();
}

// Qt Test fails a test whose expected message never arrives, so this is also a check that the
// warning is given. It has to be called before the code that warns, once for each message.
void expectWarning(const QString& pattern)
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(pattern));
}

}

class TestPlatform : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void namesMatchTheSystem();
    void foldersFollowXdg();
    void cacheFolderIsNeverTheCacheRoot_data();
    void cacheFolderIsNeverTheCacheRoot();
    void fullPathLimitsAndNormalises();
    void itunesLibraryAtDefaultPlaces_data();
    void itunesLibraryAtDefaultPlaces();
    void installUpdateReportsOpenerStart();
    void openUrlHandsThePageToTheOpener();
    void promptAskedOnceAfterSuccessAgainAfterRefusal();
    void exitCodesAndSignals_data();
    void exitCodesAndSignals();
    void waitsForItsOwnChildOnly();
    void failedWaitIsFailure();
    void failedStartIsFailure();
    void uninstallStartsSourceBesideProgram();
    void uninstallWithoutSourceRunsNothing();
    void netConnectionsNotSupported();

private:
    TestRunner m_runner;
};

// Qt Test calls this after each test function and each data row, also when a check failed, so
// settings made on the runner cannot reach the next one.
void TestPlatform::cleanup()
{
    setPrivilegedRunner(nullptr);
    setDocumentOpener(nullptr);
    m_runner = TestRunner();
}

void TestPlatform::namesMatchTheSystem()
{
    // The shell reads machine-info the way the desktop writes it.
    QString expected = shell(QStringLiteral(
        "[ -r /etc/machine-info ] && . /etc/machine-info; printf '%s' \"$PRETTY_HOSTNAME\""));
    if (expected.isEmpty())
        expected = shell(QStringLiteral("hostname"));
    QCOMPARE(computerName(), expected);

    const QString login = shell(QStringLiteral("id -un"));
    const QStringList entry
        = shell(QStringLiteral("getent passwd ") + login).split(QLatin1Char(':'));
    // A passwd entry is separated by colons, and its fifth field, index 4, holds the full name up
    // to the first comma: "Full Name,Room 5,," gives "Full Name". An unknown login yields a single
    // empty entry, which stops here before at(4).
    QVERIFY(entry.size() >= 5);
    QString full = entry.at(4).section(QLatin1Char(','), 0, 0).trimmed();
    if (full.isEmpty())
        full = login;
    QCOMPARE(fullUserName(), full);
    QCOMPARE(userName(), fullUserName());
}

void TestPlatform::foldersFollowXdg()
{
    QTemporaryDir dir;
    // A decomposed é in the folder name comes back composed.
    const QString decomposed = dir.path() + QStringLiteral("/data-e\u0301");
    const QString composed = dir.path() + QStringLiteral("/data-\u00e9");
    qputenv("XDG_DATA_HOME", decomposed.toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("orvane"));
    QCOMPARE(systemDataPath(), composed + QStringLiteral("/orvane"));
    QCoreApplication::setOrganizationName(QString());
}

void TestPlatform::cacheFolderIsNeverTheCacheRoot_data()
{
    QTest::addColumn<QString>("application");
    QTest::addColumn<QString>("folder");
    QTest::newRow("named") << "Orvane"
                           << "net.orvane.Orvane";
    // The slash is dropped and the dots stay: "net.orvane." followed by "..x".
    QTest::newRow("slashes") << "../x"
                             << "net.orvane...x";
    QTest::newRow("dot-dot") << ".."
                             << "net.orvane";
}

void TestPlatform::cacheFolderIsNeverTheCacheRoot()
{
    QFETCH(QString, application);
    QFETCH(QString, folder);
    const QString root = QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME"));
    const QString before = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(application);
    const QString path = userCachedDataPath();
    // Restored before the checks, because a failing QCOMPARE leaves the function at once.
    QCoreApplication::setApplicationName(before);
    QCOMPARE(path, root + QLatin1Char('/') + folder);
    QVERIFY(QDir(path).canonicalPath() != QDir(root).canonicalPath());
    QVERIFY(!QFileInfo::exists(path)); // not created here
}

void TestPlatform::fullPathLimitsAndNormalises()
{
    QVERIFY(getFullPath(QString()).isNull());
    const QString fits = QLatin1Char('/') + QString(2046, QLatin1Char('a'));
    QCOMPARE(getFullPath(fits), fits);
    // One slash and 2046 letters make 2047 bytes, the longest accepted path. One more byte gives a
    // null string, not a shortened path.
    QVERIFY(getFullPath(fits + QLatin1Char('a')).isNull());
    // 1023 two-byte characters and a slash: 2047 bytes fit, one more does not.
    const QString wide = QLatin1Char('/') + QString(1023, QChar(0x00e9));
    QCOMPARE(getFullPath(wide), wide);
    // This path has only 1025 characters, so refusing it shows that the limit counts UTF-8 bytes.
    QVERIFY(getFullPath(wide + QLatin1Char('a')).isNull());
}

void TestPlatform::itunesLibraryAtDefaultPlaces_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << QStringList() << QString();
    QTest::newRow("library") << QStringList { "iTunes Library.xml" } << "iTunes Library.xml";
    // Both files exist in this row, and the name with "Music" wins although it is created second.
    QTest::newRow("music library first") << QStringList { "iTunes Library.xml",
        "iTunes Music Library.xml" } << "iTunes Music Library.xml";
    QTest::newRow("folder is no file") << QStringList { "iTunes Music Library.xml/" } << QString();
}

void TestPlatform::itunesLibraryAtDefaultPlaces()
{
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    const QString folder = QDir::homePath() + QStringLiteral("/Music/iTunes/");
    // The folder is deleted with all it holds, here and again at the end, so the home folder in
    // force must be one meant for tests.
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    for (const QString& name : files) {
        if (name.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(folder + name));
            continue;
        }
        QFile file(folder + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // QCOMPARE treats a null and an empty QString as equal, so the null result needs its own
    // check.
    if (expected.isNull())
        QVERIFY(itmlPath().isNull());
    else
        QCOMPARE(itmlPath(), folder + expected);
    QDir(folder).removeRecursively();
}

void TestPlatform::installUpdateReportsOpenerStart()
{
    TestOpener opener;
    setDocumentOpener(&opener);
    QVERIFY(installUpdate(QStringLiteral("/tmp/Orvane.dmg")));
    opener.result = false;
    QVERIFY(!installUpdate(QStringLiteral("/tmp/other.dmg")));
    QCOMPARE(opener.opened, (QStringList { "/tmp/Orvane.dmg", "/tmp/other.dmg" }));
}

void TestPlatform::openUrlHandsThePageToTheOpener()
{
    TestOpener opener;
    setDocumentOpener(&opener);
    QVERIFY(openUrl(QStringLiteral("https://support.orvane.invalid/?q=a b")));
    opener.result = false;
    QVERIFY(!openUrl(QStringLiteral("https://www.orvane.invalid/guide")));
    QCOMPARE(opener.opened, (QStringList { "https://support.orvane.invalid/?q=a b",
                                "https://www.orvane.invalid/guide" }));
}

void TestPlatform::promptAskedOnceAfterSuccessAgainAfterRefusal()
{
    setPrivilegedRunner(&m_runner);
    const QString tool = QStringLiteral("/usr/bin/tool");

    m_runner.grant = false;
    expectWarning(QStringLiteral("^failed to authorize:\\s+-60006$"));
    QVERIFY(!executeCommand(QStringLiteral("why"), tool, {}));
    QCOMPARE(m_runner.prompts, 1);
    QVERIFY(m_runner.starts.isEmpty());

    m_runner.grant = true;
    QVERIFY(executeCommand(QStringLiteral("why"), tool, { QStringLiteral("a") }));
    QCOMPARE(m_runner.prompts, 2);
    QCOMPARE(m_runner.lastPrompt, QStringLiteral("why"));
    QVERIFY(executeCommand(QStringLiteral("why"), tool, { QStringLiteral("b") }));
    QCOMPARE(m_runner.prompts, 2);
    QCOMPARE(m_runner.starts, (QList<QStringList> { { tool, "a" }, { tool, "b" } }));

    // Refused by the agent when the tool was to start: asked again next time.
    m_runner.script = QStringLiteral("exit 126");
    expectWarning(QStringLiteral("^failed to authorize:\\s+126$"));
    QVERIFY(!executeCommand(QStringLiteral("why"), tool, {}));
    m_runner.script = QStringLiteral("exit 0");
    QVERIFY(executeCommand(QStringLiteral("why"), tool, {}));
    // Only the last call prompted, taking the count from 2 to 3. The one that ended with 126 still
    // ran on the old grant and made it lapse.
    QCOMPARE(m_runner.prompts, 3);
}

void TestPlatform::exitCodesAndSignals_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("expected");
    QTest::newRow("exit 0") << "exit 0" << true;
    // A nonzero exit code still counts as success: the result tells whether the tool ran to its
    // end, not whether it did its work.
    QTest::newRow("exit 1") << "exit 1" << true;
    QTest::newRow("exit 3") << "exit 3" << true;
    // $$ is the shell's own process id, so the child dies from the signal instead of exiting.
    QTest::newRow("TERM") << "kill -TERM $$" << false;
    QTest::newRow("KILL") << "kill -KILL $$" << false;
}

void TestPlatform::exitCodesAndSignals()
{
    QFETCH(QString, script);
    QFETCH(bool, expected);
    setPrivilegedRunner(&m_runner);
    m_runner.script = script;
    if (!expected)
        expectWarning(QStringLiteral("^child process didn't exit cleanly:\\s+\\d+$"));
    QCOMPARE(executeCommand(QStringLiteral("p"), QStringLiteral("/bin/tool"), {}), expected);
}

void TestPlatform::waitsForItsOwnChildOnly()
{
    setPrivilegedRunner(&m_runner);
    // A child of someone else in this process that has already ended and
    // waits to be collected: waiting for any child would take it instead.
    int status = 0;
    const qint64 other = spawnChild(QStringLiteral("/bin/sh"), { "-c", "exit 7" }, &status);
    QVERIFY(other > 0);
    // Gives the other child time to end, so that it is already there to be collected when the
    // command starts waiting.
    QTest::qWait(200);

    // The tool ends later and by a signal. A wait for any child would pick up exit code 7 first
    // and report success, so the expected false tells the two apart.
    m_runner.script = QStringLiteral("sleep 0.2; kill -TERM $$");
    expectWarning(QStringLiteral("^child process didn't exit cleanly:\\s+\\d+$"));
    QVERIFY(!executeCommand(QStringLiteral("p"), QStringLiteral("/bin/tool"), {}));

    int otherStatus = 0;
    // Had the command collected this child, waitpid() would return -1 here instead of its process
    // id.
    QCOMPARE(qint64(waitpid(pid_t(other), &otherStatus, 0)), other);
    QVERIFY(WIFEXITED(otherStatus));
    QCOMPARE(WEXITSTATUS(otherStatus), 7);
}

void TestPlatform::failedWaitIsFailure()
{
    setPrivilegedRunner(&m_runner);
    // Not our child: the wait fails, and nothing says the tool ran.
    m_runner.fakePid = qint64(getppid());
    // waitpid() sets ECHILD for a process that is not a child of the caller; the system header
    // supplies its number.
    expectWarning(QStringLiteral("^wait failed, errno=\\s+%1").arg(ECHILD));
    QVERIFY(!executeCommand(QStringLiteral("p"), QStringLiteral("/bin/tool"), {}));
}

void TestPlatform::failedStartIsFailure()
{
    setPrivilegedRunner(&m_runner);
    m_runner.failStart = true;
    expectWarning(QStringLiteral("^AEWP failure:\\s+-60031$"));
    expectWarning(QStringLiteral("^auth exec failed\\.$"));
    QVERIFY(!executeCommand(QStringLiteral("p"), QStringLiteral("/bin/tool"), {}));
    // Called directly, authExec() gives only the first warning; the second comes from
    // executeCommand().
    expectWarning(QStringLiteral("^AEWP failure:\\s+-60031$"));
    QVERIFY(!authExec(QStringLiteral("/bin/tool"), {}));
}

void TestPlatform::uninstallStartsSourceBesideProgram()
{
    const QString source = QCoreApplication::applicationDirPath() + QStringLiteral("/OrvaneSource");
    // An existing program must not be overwritten by the empty file below or deleted by the object
    // that removes it.
    if (QFileInfo::exists(source))
        QSKIP("a desktop source program lies beside the test");
    // Removed however the test ends.
    struct Remove
    {
        QString path;
        ~Remove() { QFile::remove(path); }
    } remove { source };
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    setPrivilegedRunner(&m_runner);
    expectWarning(QStringLiteral("^user uninstall request triggered$"));
    triggerUninstall();
    // This needs a prompt although earlier tests were granted theirs, so a grant must not outlast
    // the change of runner.
    QCOMPARE(
        m_runner.lastPrompt, QStringLiteral("Orvane needs your permission to uninstall itself."));
    QCOMPARE(m_runner.starts,
        (QList<QStringList> { { source, "uninstall", QCoreApplication::applicationFilePath() } }));
}

void TestPlatform::uninstallWithoutSourceRunsNothing()
{
    const QString source = QCoreApplication::applicationDirPath() + QStringLiteral("/OrvaneSource");
    if (QFileInfo::exists(source))
        QSKIP("a desktop source program lies beside the test");
    setPrivilegedRunner(&m_runner);
    expectWarning(QStringLiteral("^user uninstall request triggered$"));
    expectWarning(QStringLiteral("^OrvaneSource binary not found at \"%1\"$")
                      .arg(QRegularExpression::escape(source)));
    triggerUninstall();
    // The source is looked for before permission is asked, so the user sees no prompt for an
    // uninstall that cannot start.
    QCOMPARE(m_runner.prompts, 0);
    QVERIFY(m_runner.starts.isEmpty());
}

void TestPlatform::netConnectionsNotSupported()
{
    expectWarning(QStringLiteral("^OS X: makeNetConnection: this shouldn't be called$"));
    QVERIFY(!makeNetConnection("//host/share", "user", "secret", {}, true));
    expectWarning(QStringLiteral("^OS X: closeNetConnection: this shouldn't be called$"));
    QVERIFY(!closeNetConnection("//host/share", false));
}

ORVANE_TEST_MAIN(TestPlatform)
#include "tst_platform.moc"
