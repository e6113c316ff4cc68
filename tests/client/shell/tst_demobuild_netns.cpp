#include "BuildPaths.h"
#include "TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A first build stopped in its configure: scripts/demo.sh and
// scripts/screenshots.sh started again on that folder build and run. Each
// case has a checkout of its own: a copy of the scripts beside a small
// project whose programs are links to this build's own, and whose
// configure, generation or build waits, while a file says so, on a named
// pipe the test holds. The stop comes once the step waits there: before the
// cache is written, between the cache and the build file (cmake writes
// CMakeCache.txt before it generates build.ninja), or in the build itself.
class TestDemoBuild : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    struct Checkout
    {
        QString root;
        QString build;
        QString hold;
    };

    static bool writeFile(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    }

    // A checkout in `folder`: the scripts copied (they find the checkout
    // from their own path), the tests linked (the demo's network and
    // stand-ins), and the project that builds Orvane, OrvaneSource and
    // orvane_screenshots as links to this build's programs.
    static bool makeCheckout(const QString& folder, Checkout& checkout)
    {
        const QString source = qEnvironmentVariable("ORVANE_SOURCE_DIR");
        checkout.root = folder + QStringLiteral("/checkout");
        checkout.build = folder + QStringLiteral("/build");
        checkout.hold = checkout.root + QStringLiteral("/hold");
        if (!QDir().mkpath(checkout.root))
            return false;
        QProcess copy;
        copy.start(QStringLiteral("cp"), {QStringLiteral("-r"), source + QStringLiteral("/scripts"), checkout.root});
        if (!copy.waitForFinished(60000) || copy.exitCode() != 0)
            return false;
        if (!QFile::link(source + QStringLiteral("/tests"), checkout.root + QStringLiteral("/tests")))
            return false;
        if (::mkfifo(QFile::encodeName(checkout.hold).constData(), 0600) != 0)
            return false;
        if (!writeFile(checkout.root + QStringLiteral("/hold-build.sh"),
                       QByteArrayLiteral("cd \"$(dirname \"$0\")\" && { [ ! -f hold-build ] || cat hold; }\n")))
            return false;
        const QByteArray project = QByteArrayLiteral(
            "cmake_minimum_required(VERSION 3.16)\n"
            "project(demobuild NONE)\n"
            "set(hold ${CMAKE_SOURCE_DIR}/hold)\n"
            "if(EXISTS ${CMAKE_SOURCE_DIR}/hold-configure)\n"
            "  execute_process(COMMAND cat ${hold})\n"
            "endif()\n"
            "if(EXISTS ${CMAKE_SOURCE_DIR}/hold-generate)\n"
            "  file(GENERATE OUTPUT held INPUT ${hold})\n"
            "endif()\n"
            // Looked at as the build runs: the build file outlives the flag.
            "set(stall COMMAND sh ${CMAKE_SOURCE_DIR}/hold-build.sh)\n"
            "function(linked target folder program)\n"
            "  add_custom_target(${target} ${stall}\n"
            "    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/${folder}\n"
            "    COMMAND ${CMAKE_COMMAND} -E create_symlink ${program} ${CMAKE_BINARY_DIR}/${folder}/${target})\n"
            "endfunction()\n"
            "linked(Orvane bin \"@client@\")\n"
            "linked(OrvaneSource bin \"@source@\")\n"
            "linked(orvane_screenshots tools/screenshots \"@screenshots@\")\n");
        return writeFile(checkout.root + QStringLiteral("/CMakeLists.txt"),
                         QByteArray(project)
                             .replace("@client@", OrvaneTest::buildPath("ORVANE_CLIENT_PROGRAM").toUtf8())
                             .replace("@source@", OrvaneTest::buildPath("ORVANE_SOURCE_PROGRAM").toUtf8())
                             .replace("@screenshots@", OrvaneTest::buildPath("ORVANE_SCREENSHOTS_PROGRAM").toUtf8()));
    }

    // Whether a step reads the pipe now. Opened for writing without
    // waiting, a pipe no one reads refuses; the end is kept open in `writer`
    // (closed, it would end the step's read), and closed by the caller.
    static bool someoneWaits(const Checkout& checkout, int& writer)
    {
        if (writer < 0)
            writer = ::open(QFile::encodeName(checkout.hold).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return writer >= 0;
    }

    // A script of the checkout, in a session of its own (as a terminal's
    // job is a process group), its output and errors merged.
    void start(QProcess& process, const Checkout& checkout, const QString& script, const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVANE_BUILD_DIR"), checkout.build);
        env.insert(QStringLiteral("ORVANE_DEMO_LOCK"), checkout.root + QStringLiteral("/lock"));
        env.insert(QStringLiteral("ORVANE_DEMO_STATE"), statePath(checkout));
        env.insert(QStringLiteral("TMPDIR"), m_dir.path());
        env.remove(QStringLiteral("ORVANE_DEMO_BUILD"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("setsid"),
                      QStringList {QStringLiteral("bash"), checkout.root + QStringLiteral("/scripts/") + script}
                          + arguments);
    }

    static QString statePath(const Checkout& checkout) { return checkout.root + QStringLiteral("/state.json"); }

    // Ctrl-C as a terminal sends it, unless the script has ended already;
    // the script and all it started end.
    static void interrupt(QProcess& process, QString& said)
    {
        if (process.state() != QProcess::NotRunning) {
            const pid_t pid = pid_t(process.processId());
            QCOMPARE(::kill(-pid, SIGINT), 0);
            QVERIFY(process.waitForFinished(60000));
        }
        said = QString::fromUtf8(process.readAll());
        qInfo().noquote() << "ended; it said:\n" + said;
    }

    // Starts `script` in a new checkout with the step `stage` held, and
    // stops it with Ctrl-C once the step waits on the pipe.
    void stopFirstBuild(const QString& stage, const QString& script, const QStringList& arguments,
                        Checkout& checkout, QString& said)
    {
        QVERIFY(makeCheckout(m_dir.filePath(stage + QLatin1Char('-') + script), checkout));
        const QString flag = checkout.root + QStringLiteral("/hold-") + stage;
        QVERIFY(writeFile(flag, QByteArray()));
        QProcess first;
        start(first, checkout, script, arguments);
        QVERIFY(first.waitForStarted());
        int writer = -1;
        QTRY_VERIFY_WITH_TIMEOUT(someoneWaits(checkout, writer) || first.state() == QProcess::NotRunning, 240000);
        const bool waited = writer >= 0;
        if (waited) {
            QCOMPARE(QFile::exists(checkout.build + QStringLiteral("/CMakeCache.txt")), stage != QLatin1String("configure"));
            QCOMPARE(QFile::exists(checkout.build + QStringLiteral("/build.ninja")), stage == QLatin1String("build"));
        }
        interrupt(first, said);
        if (writer >= 0)
            ::close(writer);
        QVERIFY2(waited, qPrintable(said));
        // What the stop left: the issue's state for the stage after the cache.
        if (stage == QLatin1String("generate")) {
            QVERIFY(QFile::exists(checkout.build + QStringLiteral("/CMakeCache.txt")));
            QVERIFY(!QFile::exists(checkout.build + QStringLiteral("/build.ninja")));
        }
        QVERIFY(QFile::remove(flag));
    }

    static void stageRows()
    {
        QTest::addColumn<QString>("stage");
        QTest::newRow("before the cache is written") << QStringLiteral("configure");
        QTest::newRow("cache written, no build file") << QStringLiteral("generate");
        QTest::newRow("in the build") << QStringLiteral("build");
    }

private slots:
    void initTestCase()
    {
        if (!OrvaneTest::havePrograms({QStringLiteral("cmake"), QStringLiteral("ninja"), QStringLiteral("ffmpeg"),
                                       QStringLiteral("Xvfb"), QStringLiteral("flock")}))
            QSKIP("the demo and the screens need cmake, ninja, ffmpeg, Xvfb and flock");
        QVERIFY(m_dir.isValid());
    }

    // The demo stopped at each stage of its first build, then started
    // again: it configures the folder again where the stop left no build
    // file, builds, and says "ready".
    void demoStartsAgain_data() { stageRows(); }
    void demoStartsAgain()
    {
        QFETCH(QString, stage);
        Checkout checkout;
        QString said;
        stopFirstBuild(stage, QStringLiteral("demo.sh"), {QStringLiteral("--headless")}, checkout, said);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(said.startsWith(QStringLiteral("demo: first build of Orvane and OrvaneSource into %1/").arg(checkout.build)),
                 qPrintable(said));
        QVERIFY2(said.endsWith(QLatin1String("\nstopped\n")), qPrintable(said));

        QProcess again;
        QElapsedTimer clock;
        clock.start();
        start(again, checkout, QStringLiteral("demo.sh"), {QStringLiteral("--headless")});
        QVERIFY(again.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(statePath(checkout)) || again.state() == QProcess::NotRunning, 240000);
        const bool ready = QFile::exists(statePath(checkout));
        qInfo("started again: %s after %lld ms", ready ? "ready" : "ended", clock.elapsed());
        QString secondSaid;
        interrupt(again, secondSaid);
        QVERIFY2(ready, qPrintable(secondSaid));
        // Only a folder cmake generated is taken as one to bring up to date.
        const QString first = secondSaid.section(QLatin1Char('\n'), 0, 0);
        if (stage == QLatin1String("build"))
            QCOMPARE(first, QStringLiteral("demo: bringing %1/ up to date").arg(checkout.build));
        else
            QVERIFY2(first.startsWith(QStringLiteral("demo: first build of")), qPrintable(first));
        QVERIFY2(secondSaid.contains(QRegularExpression(QStringLiteral("(^|\\n)ready\\b"))), qPrintable(secondSaid));
    }

    // The screen renderer stopped between the cache and the build file,
    // then started again: it builds and writes every screen.
    void screenshotsStartAgain()
    {
        Checkout checkout;
        QString said;
        const QString out = m_dir.filePath(QStringLiteral("screens"));
        stopFirstBuild(QStringLiteral("generate"), QStringLiteral("screenshots.sh"), {out}, checkout, said);
        if (QTest::currentTestFailed())
            return;

        QProcess list;
        QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
        offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        list.setProcessEnvironment(offscreen);
        list.start(OrvaneTest::buildPath("ORVANE_SCREENSHOTS_PROGRAM"), {QStringLiteral("--list")});
        QVERIFY(list.waitForFinished(60000));
        const int screens = QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size();
        QVERIFY(screens > 0);

        QProcess again;
        start(again, checkout, QStringLiteral("screenshots.sh"), {out});
        QVERIFY(again.waitForStarted());
        QVERIFY(again.waitForFinished(500000));
        const QString secondSaid = QString::fromUtf8(again.readAll());
        qInfo().noquote() << "the second run said:\n" + secondSaid;
        QCOMPARE(again.exitCode(), 0);
        QVERIFY2(secondSaid.contains(QStringLiteral("screenshots: %1 screens written to").arg(screens)), qPrintable(secondSaid));
        QCOMPARE(QDir(out).entryList({QStringLiteral("*.png")}, QDir::Files).size(), screens);
    }
};

ORVANE_TEST_MAIN(TestDemoBuild)
#include "tst_demobuild_netns.moc"
