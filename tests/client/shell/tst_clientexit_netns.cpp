#include "BuildPaths.h"
#include "TestMain.h"
#include "TestNetwork.h"

#include "ClientStartupRun.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>

using ClientStartupRun::Run;
using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;

namespace {

const QString MASTER_NETWORK = QStringLiteral("5b0e4c1e-6a43-4f7e-9a51-3c2d7e0f1a22");
const QString FIRST_RUN_DONE = QStringLiteral("[desktop]\ndone-first-run=true\n");
const char* const NOT_OPEN = "database not open";

const int SOURCE_WAIT_MS = 180000;

// The desktop sources (command name "OrvaneSource", not ended) whose
// environment names home as theirs.
QList<qint64> sourcesOf(const QString& home)
{
    QList<qint64> found;
    const QByteArray homeEntry = "HOME=" + home.toUtf8();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const int nameEnd = line.lastIndexOf(')');
        if (nameEnd < 0 || line.mid(line.indexOf('(') + 1, nameEnd - line.indexOf('(') - 1) != "OrvaneSource"
            || line.mid(nameEnd + 2, 1) == "Z")
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(homeEntry))
            found << pid;
    }
    return found;
}

// The process id the client's record of its source names, or 0.
qint64 recordedSourceIn(const QString& home)
{
    QFile record(home + QStringLiteral("/data/Orvane/local-source.pid"));
    if (!record.open(QIODevice::ReadOnly))
        return 0;
    return record.readAll().simplified().split(' ').value(0).toLongLong();
}

QString pidList(const QList<qint64>& pids)
{
    QStringList texts;
    for (qint64 pid : pids)
        texts << QString::number(pid);
    return texts.join(QLatin1Char(','));
}

// Ends whatever sources of home are left and reaps them: they were
// re-parented to this program when their clients ended.
struct SourcesOfHomeEnd
{
    QString home;
    QList<qint64> seen;
    ~SourcesOfHomeEnd()
    {
        for (qint64 pid : sourcesOf(home)) {
            ::kill(pid_t(pid), SIGKILL);
            seen << pid;
        }
        for (qint64 pid : qAsConst(seen)) {
            QElapsedTimer waited;
            waited.start();
            int status = 0;
            while (::waitpid(pid_t(pid), &status, WNOHANG) == 0 && waited.elapsed() < 10000)
                QThread::msleep(20);
        }
    }
};

// The client program with the quit question answered "Yes", alone in a
// network namespace with loopback only (as a laptop without a network),
// in home; its error output in home/client-<n>.log.
class OfflineClient
{
public:
    OfflineClient(const QString& home, int run)
        : m_log(QStringLiteral("%1/client-%2.log").arg(home).arg(run))
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ORVANE_HARNESS_SOURCE"), OrvaneTest::buildPath("ORVANE_SOURCE_PROGRAM"));
        m_process.setProcessEnvironment(env);
        m_process.setStandardErrorFile(m_log);
        const QString ip = QStandardPaths::findExecutable(QStringLiteral("ip"), {"/usr/sbin", "/sbin", "/usr/bin"});
        m_process.start(QStringLiteral("unshare"), {"-n", "--", "sh", "-c", "\"$0\" link set lo up && exec \"$1\"", ip,
            OrvaneTest::buildPath("ORVANE_QUIT_HARNESS")});
        m_process.waitForStarted();
    }
    ~OfflineClient()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    QProcess& process() { return m_process; }
    QByteArray log() const
    {
        QFile file(m_log);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QString m_log;
    QProcess m_process;
};

// The replica of a run in home, empty when there is none.
QString replicaIn(const QTemporaryDir& home)
{
    QDirIterator files(home.path() + QStringLiteral("/cache"), {QStringLiteral("database.db")}, QDir::Files,
        QDirIterator::Subdirectories);
    return files.hasNext() ? files.next() : QString();
}

}

// The client's start-up and exit (the program's own, with recording
// pieces) on h1, with the master stand-in and its database on h2 and a
// player on h3: the exit leaves no thread running, and nothing reads the
// replica before it is open.
class TestClientExit : public QObject
{
    Q_OBJECT

    TestNetwork m_net;
    QTemporaryDir m_dir;
    std::unique_ptr<StandIn> m_master;
    std::unique_ptr<StandIn> m_player;

    // Runs the start-up until both nodes are connected and the replica holds
    // the master's network, then quits.
    Run runClient(QTemporaryDir& home, const QString& ini)
    {
        return ClientStartupRun::runClient(OrvaneTest::buildPath("ORVANE_CLIENT_HARNESS"), home, {}, ini,
            {{QStringLiteral("ORVANE_HARNESS_NODES"), QStringLiteral("2")},
                {QStringLiteral("ORVANE_HARNESS_NETWORK"), MASTER_NETWORK}});
    }

private slots:
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        // The desktop sources the clients start outlive them: re-parented
        // here, they can be reaped and seen gone.
        QVERIFY(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
        QVERIFY(m_dir.isValid());
        m_master = std::make_unique<StandIn>(m_net, QStringLiteral("h2"),
            QStringList {"--master", "--name", "Kitchen", "--database", m_dir.filePath("master.db"), "--network-id",
                MASTER_NETWORK, "--interval", "1000", "--quiet"});
        m_player = std::make_unique<StandIn>(
            m_net, QStringLiteral("h3"), QStringList {"--name", "Hall", "--interval", "1000", "--quiet"});
        QVERIFY(m_master->isReady() && m_player->isReady());
    }

    void cleanupTestCase()
    {
        m_player.reset();
        m_master.reset();
    }

    // Without a network (no discovery ever sees the source): a client
    // ended by SIGTERM leaves its desktop source running; the next start
    // ends it before starting its own, so one runs and the record names
    // it; closing the window and "Yes" ends that one too.
    void oneSourceWithoutNetwork()
    {
        QTemporaryDir dir;
        const QString home = dir.path();
        QVERIFY(QDir(home).mkpath(QStringLiteral("config/Orvane")));
        QVERIFY(OrvaneTest::writeOfflineServiceSettings(home + QStringLiteral("/config")));
        QFile ini(home + QStringLiteral("/config/Orvane/ZeduzezIridad.conf"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(FIRST_RUN_DONE.toUtf8());
        ini.close();
        SourcesOfHomeEnd leftOver {home, {}};

        qint64 first = 0;
        {
            OfflineClient client(home, 1);
            QTRY_VERIFY2_WITH_TIMEOUT((first = recordedSourceIn(home)) > 0 && sourcesOf(home).contains(first),
                client.log().right(3000).constData(), SOURCE_WAIT_MS);
            leftOver.seen << first;
            client.process().terminate();
            QVERIFY(client.process().waitForFinished(60000));
            QCOMPARE(client.process().exitStatus(), QProcess::CrashExit);
        }
        // Left running by the client's end, as a signal allows no more.
        QCOMPARE(sourcesOf(home), QList<qint64> {first});

        OfflineClient client(home, 2);
        qint64 second = 0;
        QTRY_VERIFY2_WITH_TIMEOUT((second = recordedSourceIn(home)) > 0 && second != first
                && sourcesOf(home).contains(second),
            client.log().right(3000).constData(), SOURCE_WAIT_MS);
        leftOver.seen << second;
        const QList<qint64> running = sourcesOf(home);
        QVERIFY2(running == QList<qint64> {second},
            qPrintable(QStringLiteral("first %1, second %2, running %3").arg(first).arg(second).arg(pidList(running))));

        client.process().write("close\n");
        QVERIFY(client.process().waitForFinished(60000));
        QCOMPARE(client.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.process().exitCode(), 0);
        const QByteArray said = client.process().readAllStandardOutput();
        QVERIFY2(said.contains("question"), said.constData());
        const QByteArray log = client.log();
        QVERIFY2(log.contains("MacSourceUtils: stopLocalSource"), log.right(3000).constData());
        QVERIFY2(sourcesOf(home).isEmpty(), log.right(3000).constData());
        QCOMPARE(recordedSourceIn(home), qint64(0));
    }

    // Connected to the master and a player, the client quits with its exit
    // code 0 and no thread of its own but the one that returns from main.
    void quitLeavesNoThread()
    {
        QTemporaryDir home;
        const Run run = runClient(home, FIRST_RUN_DONE);
        QVERIFY2(run.has(QStringLiteral("loop")), qPrintable(run.err.right(3000)));
        QCOMPARE(run.exitCode, 0);
        // Qt's own D-Bus thread (the network bearer's) ends with Qt's globals,
        // after main: no thread of ours is left.
        QStringList names = run.valueOf(QStringLiteral("thread-names")).split(QLatin1Char(','));
        names.removeAll(QStringLiteral("QDBusConnection"));
        QVERIFY2(names.size() == 1, qPrintable(run.valueOf(QStringLiteral("thread-names"))));
        QVERIFY2(run.err.contains(QStringLiteral("Orvane: threads running at exit:")), qPrintable(run.err.right(3000)));
    }

    // A first start (the wizard, no replica) and a start over a replica of
    // another network, which is cloned afresh: no caller reads the replica
    // while it is not open.
    void noReadBeforeTheReplicaOpens()
    {
        QTemporaryDir home;
        const Run first = runClient(home, QString());
        QVERIFY2(first.has(QStringLiteral("wizard")), qPrintable(first.lines.join('\n')));
        QCOMPARE(first.exitCode, 0);
        QVERIFY2(!first.err.contains(QLatin1String(NOT_OPEN)), qPrintable(first.err.right(5000)));

        const QString replica = replicaIn(home);
        QVERIFY(!replica.isEmpty());
        const OrvaneTest::ProcessResult moved = OrvaneTest::run(QStringLiteral("sqlite3"),
            {replica,
                QStringLiteral("UPDATE properties SET value='%1' WHERE key='network';")
                    .arg(QUuid::createUuid().toString(QUuid::WithoutBraces))});
        QVERIFY2(moved.exitCode == 0, moved.err.constData());

        const Run second = runClient(home, FIRST_RUN_DONE);
        QVERIFY2(second.has(QStringLiteral("loop")), qPrintable(second.err.right(3000)));
        QCOMPARE(second.exitCode, 0);
        QVERIFY2(second.err.contains(QLatin1String("network UUID mismatch")), qPrintable(second.err.right(5000)));
        QVERIFY2(!second.err.contains(QLatin1String(NOT_OPEN)), qPrintable(second.err.right(5000)));
    }
};

ORVANE_TEST_MAIN(TestClientExit)
#include "tst_clientexit_netns.moc"
