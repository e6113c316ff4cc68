#include "BuildPaths.h"
#include "OfflineHosts.h"
#include "TestMain.h"

#include "DemoPlayerLog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

// scripts/demo.sh in its headless form, with the folder it generates, on the
// programs of this build, checked from outside: it says "ready" as soon as
// the source is idle and the client's replica holds the folder's tracks,
// the replica holds them, the screenshot shows a window, the client's album
// grid shows the folder's albums, a user's clicks on a cover's play icon and
// on "Play Now" play the album in both rooms and both players fetch and
// decode it, the volume and mute set in the window are what the players
// report back, and once the script stops nothing of it remains, the folder
// it generated included; stopped by Ctrl-C or by SIGTERM to the script
// alone while it generates its music or builds, it ends within seconds,
// says "stopped" once and leaves nothing either, no compiler included.
class TestDemo : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QProcess m_demo;
    QJsonObject m_state;
    // What the harness said as it played an album and set volume and mute.
    QByteArray m_harnessSaid;
    // The demo's output lines, each with the time it came.
    QElapsedTimer m_clock;
    QByteArray m_partLine;
    QList<QPair<qint64, QString>> m_lines;

    void readDemoOutput()
    {
        const QByteArray data = m_demo.readAllStandardOutput();
        // Passed on as it comes, as the forwarded output was.
        std::fwrite(data.constData(), 1, size_t(data.size()), stdout);
        std::fflush(stdout);
        m_partLine += data;
        int end;
        while ((end = m_partLine.indexOf('\n')) >= 0) {
            m_lines.append({m_clock.elapsed(), QString::fromUtf8(m_partLine.left(end))});
            m_partLine.remove(0, end + 1);
        }
    }

    // When the demo said its first line that starts so; -1 if it never did.
    qint64 saidAt(const QString& start) const
    {
        for (const auto& line : m_lines) {
            if (line.second.startsWith(start))
                return line.first;
        }
        return -1;
    }

    QString statePath() const { return m_dir.filePath(QStringLiteral("state.json")); }

    static QByteArray output(const QString& program, const QStringList& arguments)
    {
        return DemoTest::output(program, arguments);
    }

    // The events of one player's log, of one kind.
    QList<QJsonObject> events(const QString& player, const QString& kind) const
    {
        return DemoTest::playerEvents(
            m_state.value(QStringLiteral("players")).toObject().value(player).toString(), kind);
    }

    // The namespaces and processes of the demo that still exist.
    QStringList remains() const
    {
        QStringList left;
        const QString prefix = m_state.value(QStringLiteral("prefix")).toString();
        for (const QByteArray& name : output(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("list")}).split('\n')) {
            if (!prefix.isEmpty() && name.startsWith(prefix.toUtf8()))
                left << QString::fromUtf8(name);
        }
        for (const QJsonValue& pid : m_state.value(QStringLiteral("pids")).toArray()) {
            if (QFile::exists(QStringLiteral("/proc/%1").arg(pid.toInt())))
                left << QStringLiteral("pid %1").arg(pid.toInt());
        }
        return left;
    }

    // The processes whose environment holds the marker: all that a demo
    // started with it in its environment (a step in a session of its own
    // included) and that still run.
    static QStringList processesMarked(const QByteArray& marker)
    {
        QStringList found;
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            if (!pid.toInt() || pid.toInt() == int(::getpid()))
                continue;
            QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
            if (!environment.open(QIODevice::ReadOnly))
                continue;
            if (environment.readAll().split('\0').contains(marker)) {
                QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
                command.open(QIODevice::ReadOnly);
                found << pid + QLatin1Char(' ') + QString::fromUtf8(command.readAll().replace('\0', ' '));
            }
        }
        return found;
    }

    // Starts scripts/demo.sh --headless in a session of its own (as a
    // terminal's job is a process group) with the environment given.
    static void startDemo(QProcess& demo, const QProcessEnvironment& env)
    {
        demo.setProcessEnvironment(env);
        demo.start(QStringLiteral("setsid"),
                   {QStringLiteral("bash"), qEnvironmentVariable("ORVANE_SOURCE_DIR") + QStringLiteral("/scripts/demo.sh"),
                    QStringLiteral("--headless")});
    }

    // Signals a demo started by startDemo as its row says: Ctrl-C as a
    // terminal sends it (SIGINT to the process group), or SIGTERM to the
    // script's pid alone (as `kill PID` or a process manager sends it).
    static bool signalDemo(const QProcess& demo, bool toGroup, int signal)
    {
        const pid_t pid = pid_t(demo.processId());
        if (toGroup && ::getpgid(pid) != pid)
            return false;
        return ::kill(toGroup ? -pid : pid, signal) == 0;
    }

    // What a stopped demo said, and how long after the signal it ended.
    struct Stopped
    {
        qint64 took = -1;
        QString out;
        QString errors;
    };

    // Signals a demo as signalDemo does and waits for its end: it ends of
    // itself, with the status its row expects, within 5 s of the signal.
    // What it said is logged whole and kept in `stopped`.
    static void stopDemo(QProcess& demo, bool toGroup, int signal, int status, Stopped& stopped)
    {
        QElapsedTimer stopping;
        stopping.start();
        QVERIFY(signalDemo(demo, toGroup, signal));
        QVERIFY(demo.waitForFinished(60000));
        stopped.took = stopping.elapsed();
        stopped.out = QString::fromUtf8(demo.readAllStandardOutput());
        stopped.errors = QString::fromUtf8(demo.readAllStandardError());
        qInfo().noquote() << QStringLiteral("stopped in %1 ms; the demo said:\n").arg(stopped.took)
                                 + stopped.out + stopped.errors;
        QCOMPARE(demo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(demo.exitCode(), status);
        QVERIFY2(stopped.took < 5000, qPrintable(QStringLiteral("%1 ms").arg(stopped.took)));
    }

    static void stopRows()
    {
        QTest::addColumn<bool>("toGroup");
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("status");
        QTest::newRow("Ctrl-C to the group") << true << int(SIGINT) << 130;
        QTest::newRow("SIGTERM to the script") << false << int(SIGTERM) << 143;
    }

private slots:
    void initTestCase()
    {
        if (!OrvaneTest::havePrograms({QStringLiteral("ffmpeg"), QStringLiteral("Xvfb"),
                                       QStringLiteral("sqlite3"), QStringLiteral("import"),
                                       QStringLiteral("xwininfo"), QStringLiteral("flock")}))
            QSKIP("the demo needs ffmpeg, Xvfb, sqlite3, ImageMagick, x11-utils and flock");
        QVERIFY(m_dir.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVANE_BUILD_DIR"), QFileInfo(QFileInfo(OrvaneTest::buildPath("ORVANE_CLIENT_PROGRAM")).path()).path());
        env.insert(QStringLiteral("ORVANE_DEMO_BUILD"), QStringLiteral("0"));
        env.insert(QStringLiteral("ORVANE_DEMO_LOCK"), m_dir.filePath(QStringLiteral("lock")));
        env.insert(QStringLiteral("ORVANE_DEMO_STATE"), statePath());
        env.insert(QStringLiteral("TMPDIR"), m_dir.path());
        m_demo.setProcessEnvironment(env);
        m_demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        connect(&m_demo, &QProcess::readyReadStandardOutput, this, &TestDemo::readDemoOutput);
        m_clock.start();
        m_demo.start(QStringLiteral("bash"),
                     {qEnvironmentVariable("ORVANE_SOURCE_DIR") + QStringLiteral("/scripts/demo.sh"),
                      QStringLiteral("--headless")});
        QVERIFY(m_demo.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(statePath()) || m_demo.state() == QProcess::NotRunning, 240000);
        QVERIFY2(QFile::exists(statePath()), "the demo ended before it was ready");
        QFile file(statePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_state = QJsonDocument::fromJson(file.readAll()).object();
        QVERIFY(!m_state.isEmpty());
    }

    // "ready" comes as soon as what it waits for holds: the source idle
    // (however the demo learnt it: a small folder is imported and sent
    // between two of its polls) and the replica holding the folder's
    // tracks. A fixed wait for a "source idle" already missed would show
    // as seconds between the replica's last count and "ready".
    void readyAsSoonAsItHolds()
    {
        const int tracks = m_state.value(QStringLiteral("tracks")).toInt();
        QVERIFY(tracks > 0);
        const qint64 idle = saidAt(QStringLiteral("source idle: %1 tracks").arg(tracks));
        const qint64 replica = saidAt(QStringLiteral("client replica holds %1 ").arg(tracks));
        const qint64 ready = saidAt(QStringLiteral("ready: "));
        QVERIFY2(idle >= 0 && replica >= 0 && ready >= 0, "a progress line is missing");
        qInfo("source idle to ready %lld ms, replica full to ready %lld ms", ready - idle, ready - replica);
        // Once the replica is full the source is idle: the poll that sees
        // the one says "ready". After "source idle" come the master's write
        // and the client's replication (up to 5 s on a loaded machine with
        // this build's sanitizers); the fixed wait was 20 s.
        QVERIFY2(ready - replica <= 3000, qPrintable(QStringLiteral("%1 ms").arg(ready - replica)));
        QVERIFY2(ready - idle <= 12000, qPrintable(QStringLiteral("%1 ms").arg(ready - idle)));
    }

    // A count said in one progress line is never followed by a lower count
    // of the same kind (the master's database read as 0 after the source
    // said it had sent everything was such a line).
    void countsOnlyGoUp()
    {
        const QList<QPair<QString, QRegularExpression>> kinds = {
            {QStringLiteral("imported"), QRegularExpression(QStringLiteral("^source importing: (\\d+)"))},
            {QStringLiteral("sent"), QRegularExpression(QStringLiteral("^source sending to the master: (\\d+)"))},
            {QStringLiteral("master"), QRegularExpression(QStringLiteral("^master (?:synced|holds) (\\d+)"))},
            {QStringLiteral("replica"), QRegularExpression(QStringLiteral("^client replica holds (\\d+)"))}};
        QMap<QString, int> highest;
        for (const auto& line : qAsConst(m_lines)) {
            for (const auto& kind : kinds) {
                const QRegularExpressionMatch match = kind.second.match(line.second);
                if (!match.hasMatch())
                    continue;
                const int count = match.captured(1).toInt();
                QVERIFY2(count > 0 && count > highest.value(kind.first), qPrintable(line.second));
                highest[kind.first] = count;
            }
        }
        QCOMPARE(highest.value(QStringLiteral("replica")), m_state.value(QStringLiteral("tracks")).toInt());
    }

    // A second run says one is running and stops, before anything slow.
    void secondRunRefused()
    {
        QProcessEnvironment env = m_demo.processEnvironment();
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QStringLiteral("bash"),
                     {qEnvironmentVariable("ORVANE_SOURCE_DIR") + QStringLiteral("/scripts/demo.sh"),
                      QStringLiteral("--headless")});
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitCode(), 1);
        QVERIFY2(second.readAllStandardError().contains("already running"), "no word of the running demo");
    }

    // Every track of the folder (what mutagen reads as audio) is in the
    // client's replica (read by sqlite3).
    void replicaHoldsTheFolder()
    {
        const QByteArray folderCount = output(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import mutagen, os, sys\n"
                            "print(sum(1 for d, _, fs in os.walk(sys.argv[1]) for f in fs\n"
                            "          if (lambda m: m is not None and m.info.length > 0)(mutagen.File(os.path.join(d, f)))))"),
             m_state.value(QStringLiteral("folder")).toString()});
        QVERIFY(folderCount.toInt() > 0);
        const QByteArray replicaCount = output(
            QStringLiteral("sqlite3"),
            {QStringLiteral("-readonly"), m_state.value(QStringLiteral("replica")).toString(),
             QStringLiteral("SELECT count(*) FROM track WHERE streamed=-1")});
        QCOMPARE(replicaCount, folderCount);
    }

    // The screenshot is a picture of a window, not one flat colour.
    void screenshotShowsTheWindow()
    {
        const QImage shot(m_state.value(QStringLiteral("screenshot")).toString());
        QVERIFY(!shot.isNull());
        QVERIFY(shot.width() >= 300 && shot.height() >= 200);
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 4) {
            for (int x = 0; x < shot.width(); x += 4)
                colours.insert(shot.pixel(x, y));
        }
        QVERIFY2(colours.size() > 16, qPrintable(QStringLiteral("%1 colours").arg(colours.size())));
    }

    // As a user plays an album, both rooms selected: the window shows the
    // folder's albums in its grid; the pointer over the first cover shows
    // its play icon, a click on it opens the queue pop-up, and "Play Now"
    // there plays the album. Both players fetch the album's first track by
    // range requests and decode all of it.
    void playAlbumInBothRooms()
    {
        const QString netns = m_state.value(QStringLiteral("namespaces")).toObject().value(QStringLiteral("client")).toString();
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            env.insert(QString::fromLatin1(name), home.path());
        OrvaneTest::writeOfflineServiceSettings(home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess harness;
        harness.setProcessEnvironment(env);
        harness.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), netns,
                                             OrvaneTest::buildPath("ORVANE_DEMO_HARNESS")});
        QVERIFY(harness.waitForFinished(180000));
        const QByteArray said = harness.readAllStandardOutput();
        m_harnessSaid = said;
        qInfo().noquote() << "the harness said:\n" + QString::fromUtf8(said);
        const bool ended = harness.exitStatus() == QProcess::NormalExit && harness.exitCode() == 0;
        if (!ended || !said.contains("\nplaying")) {
            // QtTest cuts a failure's message short: the harness's own
            // error output goes to ours whole.
            std::fprintf(stderr, "harness %s, exit code %d; its error output ends:\n%s\n",
                         harness.exitStatus() == QProcess::NormalExit ? "exited" : "crashed", harness.exitCode(),
                         harness.readAllStandardError().right(20000).constData());
        }
        QVERIFY2(ended && said.contains("\nplaying"), said.constData());
        QVERIFY2(said.contains("rooms Kitchen, Living Room"), said.constData());

        // What the harness saw and did, line by line.
        QStringList shown;
        QString hovered;
        QString popUp;
        int album = 0;
        bool clicked = false;
        for (const QByteArray& raw : said.split('\n')) {
            const QString line = QString::fromUtf8(raw);
            if (line.startsWith(QLatin1String("shows ")))
                shown << line.mid(6);
            else if (line.startsWith(QLatin1String("hover ")))
                hovered = line.mid(6);
            else if (line.startsWith(QLatin1String("popup ")))
                popUp = line.mid(6);
            else if (line == QLatin1String("click Play Now"))
                clicked = true;
            else if (line.startsWith(QLatin1String("play ")))
                album = line.mid(5).toInt();
        }
        // The grid drew the folder's albums, each once (mutagen reads
        // their titles from the files).
        const QByteArray folderAlbums = output(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import mutagen, os, sys\n"
                            "albums = set()\n"
                            "for d, _, fs in os.walk(sys.argv[1]):\n"
                            "    for f in fs:\n"
                            "        m = mutagen.File(os.path.join(d, f), easy=True)\n"
                            "        if m is not None and m.get('album'):\n"
                            "            albums.add(m['album'][0])\n"
                            "print('\\n'.join(sorted(albums)))"),
             m_state.value(QStringLiteral("folder")).toString()});
        QStringList expected = QString::fromUtf8(folderAlbums).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(!expected.isEmpty());
        QStringList drawn = shown;
        drawn.sort();
        QCOMPARE(drawn, expected);
        // The first cover was pointed at and clicked, and its pop-up played it.
        QCOMPARE(hovered, shown.first());
        QCOMPARE(popUp, hovered);
        QVERIFY2(clicked, said.constData());
        QVERIFY(album > 0);

        // The album's first track, as both players received it.
        QString track;
        for (const QString& player : {QStringLiteral("master"), QStringLiteral("kitchen")}) {
            QTRY_VERIFY_WITH_TIMEOUT(!events(player, QStringLiteral("played")).isEmpty(), 60000);
            const QJsonObject played = events(player, QStringLiteral("played")).first();
            QCOMPARE(played.value(QStringLiteral("status")).toInt(), 0);
            if (track.isEmpty())
                track = played.value(QStringLiteral("track")).toString();
            QCOMPARE(played.value(QStringLiteral("track")).toString(), track);
            QVERIFY(played.value(QStringLiteral("url")).toString().contains(QStringLiteral("/tracks/")));
            const int trackId = track.section(QLatin1Char(':'), 1).toInt();
            QCOMPARE(output(QStringLiteral("sqlite3"),
                            {QStringLiteral("-readonly"), m_state.value(QStringLiteral("master_db")).toString(),
                             QStringLiteral("SELECT album.id || ' ' || album.title FROM track JOIN album ON track.album = album.id "
                                            "WHERE track.id=%1").arg(trackId)}),
                     QStringLiteral("%1 %2").arg(album).arg(hovered).toUtf8());

            // Decoded as long as the file lasts (mutagen), found by the
            // track's title in the master's database.
            const QByteArray title = output(
                QStringLiteral("sqlite3"),
                {QStringLiteral("-readonly"), m_state.value(QStringLiteral("master_db")).toString(),
                 QStringLiteral("SELECT title FROM track WHERE id=%1").arg(track.section(QLatin1Char(':'), 1).toInt())});
            const QByteArray length = output(
                QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import mutagen, os, sys\n"
                                "for d, _, fs in os.walk(sys.argv[1]):\n"
                                "    for f in fs:\n"
                                "        m = mutagen.File(os.path.join(d, f), easy=True)\n"
                                "        if m is not None and m.get('title') == [sys.argv[2]]:\n"
                                "            print(m.info.length, os.path.getsize(os.path.join(d, f)))"),
                 m_state.value(QStringLiteral("folder")).toString(), QString::fromUtf8(title)});
            QVERIFY2(!length.isEmpty(), title.constData());
            // All of the file, in more than one range request.
            QCOMPARE(played.value(QStringLiteral("bytes")).toInt(), length.split(' ').value(1).toInt());
            QVERIFY(played.value(QStringLiteral("ranges")).toInt() >= 2);
            const double decoded = played.value(QStringLiteral("decoded")).toDouble();
            QVERIFY2(qAbs(decoded - length.split(' ').value(0).toDouble()) < 0.1,
                     qPrintable(QStringLiteral("%1: decoded %2 s of %3 s").arg(QString::fromUtf8(title)).arg(decoded).arg(QString::fromUtf8(length.split(' ').value(0)))));
        }
    }

    // After the album plays, the slider set to 91, then the loudspeaker
    // clicked: each player keeps volume 0.91 and the mute and reports them
    // back, so the strip shows them (the slider did not jump back).
    void volumeAndMuteKept()
    {
        QVERIFY2(!m_harnessSaid.isEmpty(), "the harness did not run");
        const QStringList said = QString::fromUtf8(m_harnessSaid).split(QLatin1Char('\n'));
        for (const QString& step : {QStringLiteral("set volume 91"), QStringLiteral("strip volume 91"),
                                    QStringLiteral("click mute")})
            QVERIFY2(said.contains(step), m_harnessSaid.constData());
        QVERIFY2(said.contains(QStringLiteral("strip volume 91 muted true")), m_harnessSaid.constData());
        for (const QString& room : {QStringLiteral("Kitchen"), QStringLiteral("Living Room")}) {
            QVERIFY2(said.contains(QStringLiteral("report %1 volume 0.91 muted true").arg(room)),
                     m_harnessSaid.constData());
        }
    }

    // Stopped as Ctrl-C stops it: no namespace or process of it remains,
    // and the music folder it generated under TMPDIR is gone, as its last
    // line says.
    void stopsCleanly()
    {
        QVERIFY(!m_state.isEmpty());
        const QString folder = m_state.value(QStringLiteral("folder")).toString();
        QVERIFY2(folder.startsWith(m_dir.path() + QLatin1Char('/')), qPrintable(folder));
        QVERIFY(QFileInfo(folder).isDir());
        ::kill(pid_t(m_demo.processId()), SIGINT);
        QVERIFY(m_demo.waitForFinished(120000));
        readDemoOutput();
        QCOMPARE(m_demo.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(remains(), QStringList(), 20000);
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(!m_lines.isEmpty());
        const QString last = m_lines.last().second;
        QVERIFY2(last.startsWith(QLatin1String("stopped;"))
                     && last.contains(QStringLiteral("removed the generated music in ") + folder),
                 qPrintable(last));
    }

    // Ctrl-C, or SIGTERM to the script alone, while the music is being
    // generated, the encoders running: the demo ends within seconds with
    // one "stopped" line, no traceback, the half-made folder removed and
    // nothing of it left running; it never goes on to start its network.
    // The encoders are ffmpeg reading an endless source (a stand-in found
    // first on PATH), so the signal surely finds them at work; the covers,
    // made before them, are real.
    void stopsWhileGenerating_data() { stopRows(); }
    void stopsWhileGenerating()
    {
        QFETCH(bool, toGroup);
        QFETCH(int, signal);
        QFETCH(int, status);
        QVERIFY2(m_demo.state() == QProcess::NotRunning, "the first demo still runs");
        const QString shims = m_dir.filePath(QStringLiteral("shims"));
        const QString started = m_dir.filePath(QStringLiteral("encoding"));
        QFile::remove(started);
        QVERIFY(QDir().mkpath(shims));
        QFile shim(shims + QStringLiteral("/ffmpeg"));
        QVERIFY(shim.open(QIODevice::WriteOnly));
        shim.write(QStringLiteral("#!/bin/sh\n"
                                  "case \"$*\" in *sine=*) ;; *) exec /usr/bin/ffmpeg \"$@\" ;; esac\n"
                                  ": > '%1'\n"
                                  "exec /usr/bin/ffmpeg -hide_banner -loglevel error -nostdin -re "
                                  "-f lavfi -i anullsrc -f null -\n").arg(started).toUtf8());
        shim.close();
        QVERIFY(shim.setPermissions(shim.permissions() | QFileDevice::ExeOwner));

        QProcessEnvironment env = m_demo.processEnvironment();
        env.insert(QStringLiteral("PATH"), shims + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        const QByteArray marker = QByteArrayLiteral("TST_DEMO_RUN=generating-") + QTest::currentDataTag();
        env.insert(QString::fromUtf8(marker.left(marker.indexOf('='))), QString::fromUtf8(marker.mid(marker.indexOf('=') + 1)));
        QProcess demo;
        startDemo(demo, env);
        QVERIFY(demo.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started) || demo.state() == QProcess::NotRunning, 120000);
        QVERIFY2(QFile::exists(started), demo.readAllStandardError().constData());
        Stopped ended;
        stopDemo(demo, toGroup, signal, status, ended);
        if (QTest::currentTestFailed())
            return;
        const QString& out = ended.out;
        const QString& errors = ended.errors;
        QVERIFY2(!out.contains(QLatin1String("Traceback")) && !errors.contains(QLatin1String("Traceback")),
                 qPrintable(errors));
        QVERIFY2(!out.contains(QLatin1String("network up")), qPrintable(out));
        const QRegularExpressionMatch made
            = QRegularExpression(QStringLiteral("generating a small music folder in (\\S+)")).match(out);
        QVERIFY2(made.hasMatch(), qPrintable(out));
        const QString folder = made.captured(1);
        QVERIFY(folder.startsWith(m_dir.path() + QLatin1Char('/')));
        const QStringList stopped = out.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^stopped")));
        QCOMPARE(stopped, QStringList {QStringLiteral("stopped; removed the generated music in ") + folder});
        QVERIFY(!QFileInfo::exists(folder));
        // Nothing it started runs on (the encoders included).
        QTRY_COMPARE_WITH_TIMEOUT(processesMarked(marker), QStringList(), 20000);
    }

    // Ctrl-C, or SIGTERM to the script alone, during the build: the demo
    // ends within seconds with one "stopped" line, and no compiler of
    // that build is left, nor anything of the demo in TMPDIR. The build
    // folder is one of two programs named as the demo's, whose compiles
    // each read a named pipe no one writes: the compilers wait, at no cost,
    // until they are ended.
    void stopsWhileBuilding_data() { stopRows(); }
    void stopsWhileBuilding()
    {
        QFETCH(bool, toGroup);
        QFETCH(int, signal);
        QFETCH(int, status);
        QVERIFY2(m_demo.state() == QProcess::NotRunning, "the first demo still runs");
        if (!OrvaneTest::havePrograms({QStringLiteral("cmake"), QStringLiteral("ninja"), QStringLiteral("c++")}))
            QSKIP("the build needs cmake, ninja and a C++ compiler");
        QTemporaryDir dir(m_dir.filePath(QStringLiteral("building-XXXXXX")));
        QVERIFY(dir.isValid());
        const QString sources = dir.filePath(QStringLiteral("src"));
        const QString hold = dir.filePath(QStringLiteral("hold"));
        const QString temporary = dir.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(sources) && QDir().mkpath(temporary));
        QCOMPARE(::mkfifo(QFile::encodeName(hold).constData(), 0600), 0);
        const auto writeFile = [](const QString& path, const QString& text) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
        };
        QVERIFY(writeFile(sources + QStringLiteral("/CMakeLists.txt"),
                      QStringLiteral("cmake_minimum_required(VERSION 3.16)\nproject(demobuild CXX)\n"
                                     "add_executable(Orvane orvane.cpp)\nadd_executable(OrvaneSource source.cpp)\n")));
        for (const QString& name : {QStringLiteral("orvane"), QStringLiteral("source")})
            QVERIFY(writeFile(sources + QLatin1Char('/') + name + QStringLiteral(".cpp"),
                          QStringLiteral("#include \"%1\"\nint main() { return 0; }\n").arg(hold)));
        const QString build = dir.filePath(QStringLiteral("build"));
        QProcess configure;
        configure.setProcessChannelMode(QProcess::MergedChannels);
        configure.start(QStringLiteral("cmake"), {QStringLiteral("-S"), sources, QStringLiteral("-B"), build,
                                                  QStringLiteral("-G"), QStringLiteral("Ninja")});
        QVERIFY(configure.waitForFinished(120000));
        QVERIFY2(configure.exitCode() == 0, configure.readAll().constData());

        QProcessEnvironment env = m_demo.processEnvironment();
        env.insert(QStringLiteral("ORVANE_BUILD_DIR"), build);
        env.remove(QStringLiteral("ORVANE_DEMO_BUILD"));
        env.insert(QStringLiteral("TMPDIR"), temporary);
        const QByteArray marker = QByteArrayLiteral("TST_DEMO_RUN=building-") + QTest::currentDataTag();
        env.insert(QString::fromUtf8(marker.left(marker.indexOf('='))), QString::fromUtf8(marker.mid(marker.indexOf('=') + 1)));
        const auto compilers = [&] {
            return processesMarked(marker).filter(QStringLiteral("cc1plus")).filter(sources);
        };
        QProcess demo;
        startDemo(demo, env);
        QVERIFY(demo.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!compilers().isEmpty() || demo.state() == QProcess::NotRunning, 120000);
        QVERIFY2(!compilers().isEmpty(), demo.readAllStandardError().constData());
        Stopped ended;
        stopDemo(demo, toGroup, signal, status, ended);
        if (QTest::currentTestFailed())
            return;
        const QString& out = ended.out;
        QVERIFY2(out.startsWith(QStringLiteral("demo: bringing %1/ up to date\n").arg(build)), qPrintable(out));
        QCOMPARE(out.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^stopped"))),
                 QStringList {QStringLiteral("stopped")});
        QVERIFY2(out.endsWith(QLatin1String("\nstopped\n")), qPrintable(out));
        // Once the script has ended, the build has: no compiler is left
        // waiting on the pipe, nor anything else it started.
        QCOMPARE(processesMarked(marker), QStringList());
        // The demo's folder (the build's run-time folder in it) is gone.
        QCOMPARE(QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    void cleanupTestCase()
    {
        if (m_demo.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_demo.processId()), SIGTERM);
            if (!m_demo.waitForFinished(60000))
                m_demo.kill();
        }
    }
};

ORVANE_GUI_TEST_MAIN(TestDemo)
#include "tst_demo_netns.moc"
