/*
 * Runs the real program's uninstall command, and the shell script behind it, against a small tree
 * of files that is built anew for each test row. The child processes get an environment whose
 * home, settings, data and temporary folders all point into that tree, so the checks can look
 * there for what was removed and what was kept. One test follows a full removal, in which the
 * command returns first and the script does the work later. The others pass bad arguments, first
 * to the program and then to the script directly, and check that the files are still there.
 */
#include "BuildPaths.h"
#include "TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopedPointer>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

QStringList scriptsIn(const QString& folder)
{
    // With QDir::System, broken links and special files are listed too, so they cannot pass for a
    // removed script.
    return QDir(folder).entryList({"orvane_uninstall_*.sh"}, QDir::Files | QDir::System);
}

bool touch(const QString& path, const QByteArray& content = "x")
{
    // The result is not checked, because opening the file fails anyway if its folder is missing.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

bool copyExecutable(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).path());
    // QFile::copy does not overwrite: an existing target makes this return false.
    return QFile::copy(from, to)
        && QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString sleepProgram()
{
    // A copy of sleep serves as the installed program, since it is a real executable that stays up
    // for as long as its argument says.
    return QFileInfo::exists("/usr/bin/sleep") ? "/usr/bin/sleep" : "/bin/sleep";
}

}

// "OrvaneSource uninstall <program file>" on a fake installation in a
// temporary folder: removes our three programs, our settings and data
// entries and its own script, and nothing else.
class TestSourceUninstall : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row, so no row sees what another
    // one removed.
    void init()
    {
        m_root.reset(new QTemporaryDir);
        QVERIFY(m_root->isValid());
        m_install = m_root->filePath("install");
        m_tmp = m_root->filePath("tmp");
        QDir().mkpath(m_tmp);
        QVERIFY(copyExecutable(sleepProgram(), m_install + "/Orvane"));
        QVERIFY(touch(m_install + "/OrvaneSource"));
        QVERIFY(touch(m_install + "/Tracer"));
        // Not one of the program's own files: it has to survive the uninstall.
        QVERIFY(touch(m_install + "/libother.so"));
        for (const QString& base : {QString("config"), QString("data")}) {
            // This folder and the next differ only in the case of the first letter, and both have
            // to go, while "other" stays.
            QVERIFY(touch(m_root->filePath(base + "/orvane/Source.conf")));
            QVERIFY(touch(m_root->filePath(base + "/Orvane/ZeduzezIridad.conf")));
            QVERIFY(touch(m_root->filePath(base + "/other/keep.conf")));
        }
        // A program of the same name elsewhere: never stopped.
        QVERIFY(copyExecutable(sleepProgram(), m_root->filePath("elsewhere/Orvane")));
    }

    void cleanup() { m_root.reset(); }

    void removesWhatTheInstallPutDown()
    {
        QProcess ours, elsewhere;
        // 300 s is far longer than the timed waits below, 20 + 60 + 10 = 90 s, so the process does
        // not end by itself before the checks.
        ours.start(m_install + "/Orvane", {"300"});
        elsewhere.start(m_root->filePath("elsewhere/Orvane"), {"300"});
        QVERIFY(ours.waitForStarted() && elsewhere.waitForStarted());

        QProcess uninstall;
        uninstall.setProcessEnvironment(environment());
        uninstall.start(OrvaneTest::buildPath("ORVANE_SOURCE_PROGRAM"),
                        {"uninstall", m_install + "/Orvane"});
        QVERIFY(uninstall.waitForFinished(20000));
        // The exit code means something only after a normal exit, so this is checked first.
        QCOMPARE(uninstall.exitStatus(), QProcess::NormalExit);
        QCOMPARE(uninstall.exitCode(), 0);

        // Returned at once: the script is still there, waiting its 5 s.
        const QStringList scripts = scriptsIn(m_tmp);
        QCOMPARE(scripts.size(), 1);
        QVERIFY(
            QRegularExpression("^orvane_uninstall_\\d+\\.sh$").match(scripts.first()).hasMatch());
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(m_tmp + "/" + scripts.first()).constData(), &info), 0);
        // The mask drops the file type and keeps the permission and special bits: 0500 lets the
        // owner read and run the script, and nobody write it.
        QCOMPARE(int(info.st_mode & 07777), 0500);
        QVERIFY(QFileInfo::exists(m_install + "/Orvane"));

        // The script removing itself is the sign that its work is done; the folder checks below
        // look only once.
        QTRY_VERIFY_WITH_TIMEOUT(scriptsIn(m_tmp).isEmpty(), 60000);
        // QProcess learns of the exit through the event loop, which this macro keeps running while
        // it waits.
        QTRY_COMPARE_WITH_TIMEOUT(ours.state(), QProcess::NotRunning, 10000);
        QCOMPARE(QDir(m_install).entryList(QDir::Files), QStringList {"libother.so"});
        for (const QString& base : {QString("config"), QString("data")}) {
            // Folders are listed as well as files, so an emptied but remaining settings folder
            // would fail.
            QCOMPARE(
                QDir(m_root->filePath(base)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                QStringList {"other"});
        }
        QCOMPARE(elsewhere.state(), QProcess::Running);
        QVERIFY(QFileInfo::exists(m_root->filePath("elsewhere/Orvane")));
        // Ended here, as it would otherwise run on, and QProcess warns when destroyed with a
        // running process.
        elsewhere.kill();
        elsewhere.waitForFinished();
    }

    void refusals_data()
    {
        // Relative paths in these rows are placed under the temporary folder by the test itself.
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no path") << QStringList {"uninstall"};
        QTest::newRow("empty path") << QStringList {"uninstall", ""};
        QTest::newRow("root") << QStringList {"uninstall", "/"};
        QTest::newRow("a folder") << QStringList {"uninstall", "install"};
        QTest::newRow("a folder named like us") << QStringList {"uninstall", "bin/Orvane"};
        QTest::newRow("not our program") << QStringList {"uninstall", "install/libother.so"};
        QTest::newRow("missing") << QStringList {"uninstall", "install/gone/Orvane"};
    }

    // Refused with a message and a failure status; nothing written or run.
    void refusals()
    {
        QFETCH(QStringList, arguments);
        // Gives the row "a folder named like us" its folder: the name is right, but it is no file.
        QVERIFY(QDir().mkpath(m_root->filePath("bin/Orvane")));
        // Starts at 1 to leave the command word alone. "install/libother.so" gets the temporary
        // folder put before it; an empty path and "/" are passed on unchanged, as they are cases
        // of their own.
        for (int i = 1; i < arguments.size(); ++i) {
            if (!arguments[i].isEmpty() && !arguments[i].startsWith('/'))
                arguments[i] = m_root->filePath(arguments[i]);
        }
        QProcess uninstall;
        uninstall.setProcessEnvironment(environment());
        uninstall.start(OrvaneTest::buildPath("ORVANE_SOURCE_PROGRAM"), arguments);
        QVERIFY(uninstall.waitForFinished(20000));
        // A crash could leave a non-zero code as well, so a refusal must also be a normal exit.
        QCOMPARE(uninstall.exitStatus(), QProcess::NormalExit);
        QVERIFY(uninstall.exitCode() != 0);
        QVERIFY(uninstall.readAllStandardError().contains("uninstall refused:"));
        QCOMPARE(scriptsIn(m_tmp), QStringList());
        QCOMPARE(QDir(m_install).entryList(QDir::Files, QDir::Name),
                 (QStringList {"Orvane", "OrvaneSource", "Tracer", "libother.so"}));
        QVERIFY(QFileInfo::exists(m_root->filePath("config/orvane/Source.conf")));
    }

    // The script checks its argument itself, too.
    void scriptRefusesOnItsOwn_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::newRow("empty") << "";
        QTest::newRow("root") << "/";
        QTest::newRow("folder") << "install";
        QTest::newRow("other file") << "install/libother.so";
    }

    void scriptRefusesOnItsOwn()
    {
        QFETCH(QString, argument);
        if (!argument.isEmpty() && argument != "/")
            argument = m_root->filePath(argument);
        const QString script = m_root->filePath("script.sh");
        const QString source = OrvaneTest::buildPath("ORVANE_SOURCE_DIR");
        // Works on a copy, since a script that went ahead would remove itself, and that must not
        // be the one in the source tree.
        QVERIFY(QFile::copy(source + "/resources/mac_uninstall.sh", script));
        QProcess sh;
        sh.setProcessEnvironment(environment());
        // Run through the shell, so the copy needs no execute permission.
        sh.start("/bin/sh", {script, argument});
        QVERIFY(sh.waitForFinished(20000));
        QCOMPARE(sh.exitCode(), 2);
        QVERIFY(QFileInfo::exists(script));
        // The four files that init() put there: the three programs and the library.
        QCOMPARE(QDir(m_install).entryList(QDir::Files).size(), 4);
        QVERIFY(QFileInfo::exists(m_root->filePath("data/orvane/Source.conf")));
    }

private:
    // Every child process that may delete something must be given this environment; with the
    // inherited one it would work on the user's real folders.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_root->filePath("home"));
        env.insert("XDG_CONFIG_HOME", m_root->filePath("config"));
        env.insert("XDG_DATA_HOME", m_root->filePath("data"));
        env.insert("TMPDIR", m_tmp);
        // Dropped so that a value inherited from the test run does not reach the program or the
        // script.
        env.remove("PKEXEC_UID");
        return env;
    }

    // A pointer, because QTemporaryDir makes its folder on construction and deletes it on
    // destruction; the two paths below are valid only while it lives.
    QScopedPointer<QTemporaryDir> m_root;
    QString m_install;
    QString m_tmp;
};

ORVANE_TEST_MAIN(TestSourceUninstall)
#include "tst_sourceuninstall.moc"
