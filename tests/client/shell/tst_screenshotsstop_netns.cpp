#include "BuildPaths.h"
#include "TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// scripts/screenshots.sh sent SIGTERM or SIGHUP to it alone (as `kill PID`
// or a process manager sends it) in its configure, in its build and while
// it draws: it ends within seconds with one line that starts "screenshots:
// stopped", and once it has ended nothing it started runs (cmake; ninja and
// the compiler; the namespace's script, Xvfb, the screen program, the
// stand-ins it started, tee and grep), and nothing of the run is left in
// its TMPDIR. Each case has a checkout of its own: the scripts copied
// beside a small project whose configure, or whose compile, reads a named
// pipe the test holds open, and whose orvane_screenshots is a link to this
// build's. The processes of a run are those that carry its marker in their
// environment (ninja's compilers are in process groups of their own) or
// were seen with it before the signal.
class TestScreenshotsStop : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The screens in the order the program draws them.
    QStringList m_screens;

    struct Process
    {
        int pid = 0;
        QByteArray started; // the start time in /proc/PID/stat
        QString command;
    };

    static bool writeFile(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    }

    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The state and the start time of a process; empty if there is none.
    static QList<QByteArray> stat(int pid)
    {
        const QByteArray text = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        // After the command's name, which may hold spaces: the state, then
        // the 19th field on is the start time.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 20)
            return {};
        return {fields.at(0), fields.at(19)};
    }

    // Whether the process seen runs still (a zombie runs nothing; another
    // process with its pid is not it).
    static bool runs(const Process& process)
    {
        const QList<QByteArray> now = stat(process.pid);
        return !now.isEmpty() && now.at(0) != "Z" && now.at(1) == process.started;
    }

    // The processes that carry the marker in their environment and run.
    static QList<Process> marked(const QByteArray& marker)
    {
        QList<Process> found;
        const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString& name : pids) {
            const int pid = name.toInt();
            if (pid <= 0 || pid == int(::getpid()))
                continue;
            if (!readFile(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0').contains(marker))
                continue;
            const QList<QByteArray> now = stat(pid);
            if (now.isEmpty() || now.at(0) == "Z")
                continue;
            const QByteArray command = readFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
            found.append({pid, now.at(1),
                          QString::fromUtf8(QByteArray(command).replace('\0', ' ')).trimmed()});
        }
        return found;
    }

    static QStringList describe(const QList<Process>& processes)
    {
        QStringList lines;
        for (const Process& process : processes)
            lines << QStringLiteral("%1 %2").arg(process.pid).arg(process.command.left(160));
        return lines;
    }

    // What of a run is left: the processes with its marker, and those seen
    // before the signal that run still.
    static QStringList left(const QByteArray& marker, const QList<Process>& seen)
    {
        QList<Process> processes = marked(marker);
        for (const Process& process : seen) {
            const bool listed
                = std::any_of(processes.cbegin(), processes.cend(),
                              [&](const Process& other) { return other.pid == process.pid; });
            if (!listed && runs(process))
                processes.append(process);
        }
        return describe(processes);
    }

    // A checkout in `folder`: the scripts copied (they find the checkout
    // from their own path), the tests linked (the screens' stand-ins and
    // the sanitizers' suppressions), a pipe, and the project. Its configure
    // reads the pipe while hold-configure exists then; its build compiles,
    // while hold-build existed at the configure, a source that includes
    // the pipe; its orvane_screenshots links this build's.
    static bool makeCheckout(const QString& folder, QString& root)
    {
        const QString source = qEnvironmentVariable("ORVANE_SOURCE_DIR");
        root = folder + QStringLiteral("/checkout");
        if (!QDir().mkpath(root))
            return false;
        QProcess copy;
        copy.start(QStringLiteral("cp"),
                   {QStringLiteral("-r"), source + QStringLiteral("/scripts"), root});
        if (!copy.waitForFinished(60000) || copy.exitCode() != 0)
            return false;
        if (!QFile::link(source + QStringLiteral("/tests"), root + QStringLiteral("/tests")))
            return false;
        const QString hold = root + QStringLiteral("/hold");
        if (::mkfifo(QFile::encodeName(hold).constData(), 0600) != 0)
            return false;
        if (!writeFile(root + QStringLiteral("/held.cpp"), "#include \"" + hold.toUtf8() + "\"\n"))
            return false;
        const QByteArray project = QByteArrayLiteral(
            "cmake_minimum_required(VERSION 3.16)\n"
            "project(screenshotsstop NONE)\n"
            "if(EXISTS ${CMAKE_SOURCE_DIR}/hold-configure)\n"
            "  execute_process(COMMAND cat ${CMAKE_SOURCE_DIR}/hold)\n"
            "endif()\n"
            "add_custom_target(orvane_screenshots\n"
            "  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tools/screenshots\n"
            "  COMMAND ${CMAKE_COMMAND} -E create_symlink \"@program@\"\n"
            "          ${CMAKE_BINARY_DIR}/tools/screenshots/orvane_screenshots)\n"
            "if(EXISTS ${CMAKE_SOURCE_DIR}/hold-build)\n"
            "  enable_language(CXX)\n"
            "  add_library(held OBJECT held.cpp)\n"
            "  add_dependencies(orvane_screenshots held)\n"
            "endif()\n");
        return writeFile(
            root + QStringLiteral("/CMakeLists.txt"),
            QByteArray(project).replace(
                "@program@", OrvaneTest::buildPath("ORVANE_SCREENSHOTS_PROGRAM").toUtf8()));
    }

private slots:
    void initTestCase()
    {
        if (!OrvaneTest::havePrograms({QStringLiteral("cmake"), QStringLiteral("ninja"),
                                       QStringLiteral("c++"), QStringLiteral("Xvfb"),
                                       QStringLiteral("unshare"), QStringLiteral("setsid")}))
            QSKIP("the screen renderer's build and run need cmake, ninja, a C++ compiler, Xvfb, "
                  "unshare and setsid");
        QVERIFY(m_dir.isValid());
        QProcess list;
        QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
        offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        offscreen.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        list.setProcessEnvironment(offscreen);
        list.start(OrvaneTest::buildPath("ORVANE_SCREENSHOTS_PROGRAM"), {QStringLiteral("--list")});
        QVERIFY(list.waitForFinished(120000));
        m_screens = QString::fromUtf8(list.readAllStandardOutput())
                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(m_screens.contains(QStringLiteral("dlna-root")));
        QVERIFY(m_screens.contains(QStringLiteral("firstrun-master")));
        QVERIFY(m_screens.contains(QStringLiteral("firstrun-welcome")));
    }

    // The stop at each step; one row a hangup, as a closed terminal's.
    void stopsWithAllItStarted_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("running");
        QTest::newRow("configure, SIGHUP")
            << QStringLiteral("configure") << int(SIGHUP) << 129
            << QStringList {QStringLiteral("cmake -S"), QStringLiteral("cat ")};
        QTest::newRow("build, SIGTERM")
            << QStringLiteral("build") << int(SIGTERM) << 143
            << QStringList {QStringLiteral("ninja"), QStringLiteral("cc1plus")};
        QTest::newRow("drawing, SIGTERM") << QStringLiteral("drawing") << int(SIGTERM) << 143
                                          << QStringList {QStringLiteral("inside.sh"),
                                                          QStringLiteral("Xvfb"),
                                                          QStringLiteral("orvane_screenshots "),
                                                          QStringLiteral("fake_media_server.py"),
                                                          QStringLiteral("pellor.py --master"),
                                                          QStringLiteral("pellor.py --name Hall"),
                                                          QStringLiteral("tee "),
                                                          QStringLiteral("grep ")};
    }
    void stopsWithAllItStarted()
    {
        QFETCH(QString, step);
        QFETCH(int, signal);
        QFETCH(int, status);
        QFETCH(QStringList, running);
        const QString folder = m_dir.filePath(step);
        QString root;
        QVERIFY(makeCheckout(folder, root));
        const QString temporary = folder + QStringLiteral("/tmp");
        const QString out = folder + QStringLiteral("/screens");
        const QString build = folder + QStringLiteral("/build");
        QVERIFY(QDir().mkpath(temporary));
        if (step != QLatin1String("drawing"))
            QVERIFY(writeFile(root + QStringLiteral("/hold-") + step, QByteArray()));
        // While drawing: the media server's screen (its server runs to the
        // program's end), the first-run wizard's first (its stand-ins run
        // until the wizard's last screen, left out), then every screen
        // after the wizard's.
        QStringList arguments {out};
        if (step == QLatin1String("drawing")) {
            arguments << QStringLiteral("dlna-root") << QStringLiteral("firstrun-master")
                      << m_screens.mid(m_screens.indexOf(QStringLiteral("firstrun-welcome")) + 1);
        }

        const QByteArray marker
            = "TST_SCREENSHOTS_STOP=" + QByteArray::number(::getpid()) + '-' + step.toUtf8();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVANE_BUILD_DIR"), build);
        env.insert(QStringLiteral("TMPDIR"), temporary);
        env.insert(QString::fromUtf8(marker.left(marker.indexOf('='))),
                   QString::fromUtf8(marker.mid(marker.indexOf('=') + 1)));
        QProcess script;
        script.setProcessEnvironment(env);
        script.setProcessChannelMode(QProcess::MergedChannels);
        // In a session of its own, as a terminal's job is a process group.
        script.start(
            QStringLiteral("setsid"),
            QStringList {QStringLiteral("bash"), root + QStringLiteral("/scripts/screenshots.sh")}
                + arguments);
        QVERIFY(script.waitForStarted());
        // The pipe's writing end, once a step reads it.
        struct Writer
        {
            int fd = -1;
            ~Writer()
            {
                if (fd >= 0)
                    ::close(fd);
            }
        } writer;
        // What of the run runs as the signal comes.
        QList<Process> seen;
        // Whatever happens, nothing of the run outlives the case: what is
        // left is ended as the script should have ended it (the X server
        // then removes its socket), and killed if it does not end so.
        struct Sweep
        {
            const QByteArray& marker;
            const QList<Process>& seen;
            void send(int number) const
            {
                for (const Process& process : marked(marker) + seen) {
                    if (runs(process))
                        ::kill(process.pid, number);
                }
            }
            ~Sweep()
            {
                if (left(marker, seen).isEmpty())
                    return;
                send(SIGTERM);
                if (!QTest::qWaitFor([this] { return left(marker, seen).isEmpty(); }, 10000))
                    send(SIGKILL);
            }
        } sweep {marker, seen};

        // The step under way: the configure or the compiler reads the pipe
        // (the writer's end, opened without waiting, is refused while no
        // one does; kept open, it holds the reader until the end), or the
        // second screen is written and the stand-ins run.
        const QByteArray hold = QFile::encodeName(root + QStringLiteral("/hold"));
        const auto underWay = [&] {
            if (step == QLatin1String("drawing"))
                return QFile::exists(out + QStringLiteral("/firstrun-master.png"));
            if (writer.fd < 0)
                writer.fd = ::open(hold.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return writer.fd >= 0;
        };
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(underWay() || script.state() == QProcess::NotRunning, 240000);
        if (!underWay()) {
            script.waitForFinished();
            QFAIL(qPrintable(QStringLiteral("it ended first; it said:\n")
                             + QString::fromUtf8(script.readAll())));
        }
        seen = marked(marker);
        qInfo().noquote()
            << QStringLiteral("%1 under way after %2 ms; running:\n").arg(step).arg(clock.elapsed())
                + describe(seen).join(QLatin1Char('\n'));
        QElapsedTimer stopping;
        stopping.start();
        QCOMPARE(::kill(pid_t(script.processId()), signal), 0);
        QVERIFY(script.waitForFinished(60000));
        const qint64 took = stopping.elapsed();
        const QStringList remaining = left(marker, seen);
        const QString said = QString::fromUtf8(script.readAll());
        qInfo().noquote() << QStringLiteral("ended %1 ms after the signal; it said:\n").arg(took)
                + said;
        // What the signal found at work, among the run's processes.
        const QString found = describe(seen).join(QLatin1Char('\n'));
        for (const QString& name : running)
            QVERIFY2(found.contains(name),
                     qPrintable(name + QStringLiteral(" was not running:\n") + found));

        // Once it has ended nothing of it runs, and it ended within
        // seconds (a quiet machine takes a fraction of one).
        QCOMPARE(remaining, QStringList());
        QCOMPARE(script.exitStatus(), QProcess::NormalExit);
        QCOMPARE(script.exitCode(), status);
        QVERIFY2(took < 10000, qPrintable(QStringLiteral("%1 ms").arg(took)));
        // One line, the last.
        const QStringList lines = said.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^screenshots: stopped"))).size(),
                 1);
        if (step == QLatin1String("drawing")) {
            const int written = QDir(out).entryList({QStringLiteral("*.png")}, QDir::Files).size();
            QVERIFY(written >= 2);
            QCOMPARE(lines.last(),
                     QStringLiteral("screenshots: stopped; %1 screens written to %2/")
                         .arg(written)
                         .arg(out));
        } else {
            QCOMPARE(lines.last(), QStringLiteral("screenshots: stopped"));
        }
        QCOMPARE(QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
        // A configure stopped writes no build file after the script.
        if (step == QLatin1String("configure"))
            QVERIFY(!QFile::exists(build + QStringLiteral("/build.ninja")));
    }
};

ORVANE_TEST_MAIN(TestScreenshotsStop)
#include "tst_screenshotsstop_netns.moc"
