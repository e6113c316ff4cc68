#include "BuildPaths.h"
#include "TestMain.h"

#include "LocalSourceControl.h"
#include "LocalSourceRecord.h"
#include "LocalSourceTestSupport.h"
#include "Node.h"
#include "RecordedProcess.h"
#include "Settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <unistd.h>
#include <functional>

using namespace LocalSourceTest;

namespace {

// A desktop source in miniature: writes 8 MiB to each of its standard
// output and error, marks itself ready, then runs until a "shutdown" mark
// appears (it then exits 0) or SIGTERM comes (noted in "term"; it exits 0
// unless it ignores it).
QByteArray stubScript(const QString& folder, bool ignoreTerm)
{
    return QStringLiteral(R"(#!/usr/bin/python3
import os, signal, sys, time
FOLDER = %1
IGNORE_TERM = %2
def on_term(_signum, _frame):
    with open(os.path.join(FOLDER, "term"), "a") as mark:
        mark.write("TERM\n")
    if not IGNORE_TERM:
        os._exit(0)
signal.signal(signal.SIGTERM, on_term)
block = b"x" * 65535 + b"\n"
for stream in (sys.stdout.buffer, sys.stderr.buffer):
    for _ in range(128):
        stream.write(block)
    stream.flush()
with open(os.path.join(FOLDER, "ready"), "w") as mark:
    mark.write(str(os.getpid()))
while not os.path.exists(os.path.join(FOLDER, "shutdown")):
    time.sleep(0.02)
sys.exit(0)
)")
        .arg(QString::fromLatin1("'%1'").arg(folder), ignoreTerm ? "True" : "False")
        .toUtf8();
}

// The local source node as the client's discovery would give it: its
// "shutdown" is answered at once, after a delay, or never within the
// time-out, and what it does when called is the test's.
class ShutdownNode : public Node
{
    Q_OBJECT
public:
    QString name() const override { return QStringLiteral("stub"); }
    QUuid id() const override { return m_id; }
    QString type() const override { return QStringLiteral("computerSource"); }
    quint16 httpPort() const override { return 50003; }
    QVariant infoData(QString) const override { return {}; }
    QString softwareVersion() const override { return QStringLiteral("2.3.20060"); }
    QString hardwareVersion() const override { return {}; }
    bool hasFlag(QString) const override { return false; }
    QHostAddress address() const override { return QHostAddress::LocalHost; }
    bool isLocal() const override { return true; }
    bool isConnected() const override { return true; }
    void call(const QString& method, const QVariantList&) override { calls << method; }
    QVariant synchronousCall(const QString& method, const QVariantList& params) override
    {
        calls << method;
        this->params = params;
        if (onCall)
            onCall();
        if (delayMs > 0)
            QThread::msleep(ulong(delayMs));
        returnedAt = TimedLog::now();
        return {};
    }
    void callWithCallback(const QString& method, const QVariantList&, QObject*, const char*,
                          QVariant) override
    {
        calls << method;
    }
    void addSubscriber(QObject*) override {}
    void removeSubscriber(QObject*) override {}

    QStringList calls;
    QVariantList params {QStringLiteral("unset")};
    std::function<void()> onCall;
    int delayMs = 0;
    qint64 returnedAt = -1;

private:
    QUuid m_id = QUuid::createUuid();
};

const QString START_FAILED = QStringLiteral("startStandaloneLocalSource: Timeout, source did not start");
const QString NODE_NULL = QStringLiteral("MacSourceUtils: stopLocalSource: local source node is null");

}

class TestLocalSourceControl : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(becomeSubreaper());
        QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
        Settings::initWithIni(m_settings.filePath("settings.ini"));
    }

    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        LocalSourceControl::setNodeProvider({});
        LocalSourceControl::setProgram(QString());
        LocalSourceRecord::remove();
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 2000);
    }

    void cleanup()
    {
        // Nothing of a failed case may live on into the next.
        for (qint64 pid : qAsConst(m_started)) {
            quint64 startTime = 0;
            if (RecordedProcess::startTimeOf(pid, &startTime))
                RecordedProcess(pid, startTime).signal(SIGKILL);
            reap(pid, 5000);
        }
        m_started.clear();
        LocalSourceControl::setNodeProvider({});
        LocalSourceControl::setProgram(QString());
    }

    // Without a main window there is no local source; the program lies
    // beside the running one.
    void defaults()
    {
        QCOMPARE(LocalSourceControl::program(),
                 QCoreApplication::applicationDirPath() + "/OrvaneSource");
        QVERIFY(!isLocalSourceRunning());
        QSharedPointer<Node> node(new ShutdownNode);
        LocalSourceControl::setNodeProvider([node] { return node; });
        QVERIFY(isLocalSourceRunning());
        LocalSourceControl::setNodeProvider({});
        QVERIFY(!isLocalSourceRunning());
        QCOMPARE(LocalSourceRecord::filePath(),
                 QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                     + "/Orvane/local-source.pid");
    }

    void programThatCannotStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("not executable") << "plain";
        QTest::newRow("a folder") << "folder";
    }

    void programThatCannotStart()
    {
        QFETCH(QString, kind);
        QString path = m_dir->filePath("OrvaneSource");
        if (kind == "plain")
            QVERIFY(writeFile(path, stubScript(m_dir->path(), false), false));
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(path));
        LocalSourceControl::setProgram(path);
        QTest::ignoreMessage(QtWarningMsg, qPrintable(START_FAILED));
        QVERIFY(!startLocalSource());
        QVERIFY(!haveRecord());
    }

    // Started detached with its output on the null device: 8 MiB of it do
    // not stop it. Recorded with its start time; with no node known, the
    // stop warns, returns false and still ends it, by SIGTERM at once.
    void startRecordsAndStopWithoutNode()
    {
        installStub(false);
        QVERIFY(startLocalSource());
        const qint64 pid = recordedPid();
        QVERIFY(pid > 1);
        m_started << pid;
        QVERIFY(isRunning(pid));
        LocalSourceRecord record;
        QVERIFY(record.load());
        quint64 startTime = 0;
        QVERIFY(RecordedProcess::startTimeOf(pid, &startTime));
        QCOMPARE(record.startTime(), startTime);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_dir->filePath("ready")), 60000);
        QCOMPARE(readFile("ready").toLongLong(), pid);
        QVERIFY(!isLocalSourceRunning()); // follows discovery, not the process

        QTest::ignoreMessage(QtWarningMsg, qPrintable(NODE_NULL));
        QVERIFY(!stopLocalSource());
        QVERIFY(!isRunning(pid));
        QCOMPARE(readFile("term"), QByteArray("TERM\n"));
        QVERIFY(exitedWith(reap(pid), 0));
        QVERIFY(!haveRecord());
    }

    // An answered "shutdown": the source ends by itself within the grace
    // time and gets no signal.
    void stopAfterAnswer()
    {
        const qint64 pid = startReadyStub(false);
        QVERIFY(pid > 1);
        QSharedPointer<ShutdownNode> node(new ShutdownNode);
        const QString mark = m_dir->filePath("shutdown");
        node->onCall = [mark] { QVERIFY(writeFile(mark, "1", false)); };
        LocalSourceControl::setNodeProvider([node] { return node; });

        QVERIFY(stopLocalSource());
        QCOMPARE(node->calls, QStringList {"shutdown"});
        QCOMPARE(node->params, QVariantList());
        QVERIFY(!isRunning(pid));
        QVERIFY(!QFile::exists(m_dir->filePath("term")));
        QVERIFY(exitedWith(reap(pid), 0));
        QVERIFY(!haveRecord());
    }

    // "shutdown" timed out: SIGTERM follows at once, with no grace time;
    // the call still counts.
    void stopAfterTimeout()
    {
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 300);
        const qint64 pid = startReadyStub(false);
        QVERIFY(pid > 1);
        QSharedPointer<ShutdownNode> node(new ShutdownNode);
        node->delayMs = 300;
        LocalSourceControl::setNodeProvider([node] { return node; });

        TimedLog log;
        QVERIFY(stopLocalSource());
        const qint64 term = log.timeOf("sending SIGTERM");
        QVERIFY(term >= 0);
        QVERIFY2(term - node->returnedAt < 1000, qPrintable(QString::number(term - node->returnedAt)));
        QVERIFY(!isRunning(pid));
        QCOMPARE(readFile("term"), QByteArray("TERM\n"));
        QVERIFY(!haveRecord());
    }

    // A source that ignores SIGTERM is killed 3000 ms after it.
    void killWhenTermIgnored()
    {
        const qint64 pid = startReadyStub(true);
        QVERIFY(pid > 1);

        TimedLog log;
        QTest::ignoreMessage(QtWarningMsg, qPrintable(NODE_NULL));
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QString("MacSourceUtils: source %1 did not end, sending SIGKILL").arg(pid)));
        QVERIFY(!stopLocalSource());
        const qint64 term = log.timeOf("sending SIGTERM");
        const qint64 kill = log.timeOf("sending SIGKILL");
        QVERIFY(term >= 0 && kill >= 0);
        QVERIFY2(kill - term >= LocalSourceControl::END_GRACE_MS - 20 && kill - term < 4500,
                 qPrintable(QString::number(kill - term)));
        QVERIFY(killedBy(reap(pid), SIGKILL));
        QCOMPARE(readFile("term"), QByteArray("TERM\n"));
        QVERIFY(!haveRecord());
    }

    // A record that names no process of ours: nothing is signalled (a
    // process that now has the id lives on) and the record goes.
    void recordNotOurs_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("id reused by another process") << "reused";
        QTest::newRow("another program, id and start time right") << "other-program";
        QTest::newRow("a desktop source of another user") << "other-user";
        QTest::newRow("process gone") << "gone";
        QTest::newRow("unreadable") << "garbage";
        QTest::newRow("init") << "init";
        QTest::newRow("every process") << "minus-one";
        QTest::newRow("own group") << "zero";
        QTest::newRow("too long") << "long";
    }

    void recordNotOurs()
    {
        QFETCH(QString, kind);
        QProcess sleeper;
        if (kind == "other-user") {
            // A process by the source's name, of someone else: only root
            // can start one.
            if (::geteuid() != 0)
                QSKIP("needs root to run a process as another user");
            QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                             | QFile::ReadOther | QFile::ExeOther));
            const QString named = m_dir->filePath("OrvaneSource");
            QVERIFY(QFile::link(QStandardPaths::findExecutable("sleep"), named));
            sleeper.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", named, "600"});
        } else {
            sleeper.start("sleep", {"600"});
        }
        QVERIFY(sleeper.waitForStarted());
        const qint64 pid = sleeper.processId();
        quint64 startTime = 0;
        QVERIFY(RecordedProcess::startTimeOf(pid, &startTime));

        if (kind == "other-user") {
            // setpriv has become the program by then.
            QTRY_VERIFY(readProc(pid, "comm") == "OrvaneSource\n");
            QVERIFY(RecordedProcess::startTimeOf(pid, &startTime));
        }

        QByteArray text;
        if (kind == "other-program" || kind == "other-user") {
            text = QByteArray::number(pid) + ' ' + QByteArray::number(startTime);
        } else if (kind == "reused") {
            text = QByteArray::number(pid) + ' ' + QByteArray::number(startTime + 1);
        } else if (kind == "gone") {
            QProcess ended;
            ended.start("true", QStringList());
            QVERIFY(ended.waitForStarted());
            const qint64 endedPid = ended.processId();
            QVERIFY(ended.waitForFinished());
            text = QByteArray::number(endedPid) + " 1";
        } else if (kind == "garbage") {
            text = "source";
        } else if (kind == "init") {
            text = "1 1";
        } else if (kind == "minus-one") {
            text = "-1 " + QByteArray::number(startTime);
        } else if (kind == "zero") {
            text = "0 " + QByteArray::number(startTime);
        } else {
            text = QByteArray::number(pid) + ' ' + QByteArray::number(startTime) + ' '
                + QByteArray(100, '7');
        }
        QVERIFY(QDir().mkpath(QFileInfo(LocalSourceRecord::filePath()).absolutePath()));
        QVERIFY(writeFile(LocalSourceRecord::filePath(), text + '\n', false));

        QTest::ignoreMessage(QtWarningMsg, qPrintable(NODE_NULL));
        if (kind != "reused" && kind != "gone" && kind != "other-program" && kind != "other-user")
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("MacSourceUtils: unreadable record dropped"));
        QVERIFY(!LocalSourceControl::recordedSourceRuns());
        QVERIFY(!stopLocalSource());
        QVERIFY(!haveRecord());
        QCOMPARE(sleeper.state(), QProcess::Running);
        QVERIFY(!sleeper.waitForFinished(300));
        sleeper.kill();
        sleeper.waitForFinished();
        QCOMPARE(sleeper.exitStatus(), QProcess::CrashExit); // our kill, not a SIGTERM of the stop
    }

    // Two starts without a stop: the second ends the source of the first
    // (SIGTERM, no node needed) before it starts its own, so one runs and
    // the record names it; the stop then ends that one.
    void twoStarts()
    {
        const qint64 first = startReadyStub(false);
        QVERIFY(first > 1);
        QVERIFY(LocalSourceControl::recordedSourceRuns());
        QVERIFY(startLocalSource());
        const qint64 second = recordedPid();
        m_started << second;
        QVERIFY(first != second);
        QVERIFY(!isRunning(first));
        QVERIFY(exitedWith(reap(first), 0));
        QCOMPARE(readFile("term"), QByteArray("TERM\n"));
        QVERIFY(isRunning(second));
        QVERIFY(LocalSourceControl::recordedSourceRuns());

        QTest::ignoreMessage(QtWarningMsg, qPrintable(NODE_NULL));
        QVERIFY(!stopLocalSource());
        QVERIFY(!isRunning(second));
        QVERIFY(!haveRecord());
        QVERIFY(!LocalSourceControl::recordedSourceRuns());
    }

    // A source that an earlier run of the client started is stopped by a
    // later one through the record.
    void stopSourceOfEarlierClient()
    {
        const QString program = installStub(false);
        const OrvaneTest::ProcessResult earlier
            = OrvaneTest::run(OrvaneTest::buildPath("ORVANE_LOCALSOURCE_CLIENT"),
                              {"start", program});
        QCOMPARE(earlier.exitCode, 0);
        const qint64 pid = recordedPid();
        QVERIFY(pid > 1);
        m_started << pid;
        QVERIFY(isRunning(pid));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_dir->filePath("ready")), 60000);

        QTest::ignoreMessage(QtWarningMsg, qPrintable(NODE_NULL));
        QVERIFY(!stopLocalSource());
        QVERIFY(!isRunning(pid));
        QVERIFY(exitedWith(reap(pid), 0));
        QVERIFY(!haveRecord());
    }

private:
    QString installStub(bool ignoreTerm)
    {
        const QString path = m_dir->filePath("OrvaneSource");
        if (!writeFile(path, stubScript(m_dir->path(), ignoreTerm), true))
            return QString();
        LocalSourceControl::setProgram(path);
        return path;
    }

    // Starts the stub as the source and waits until it has written its
    // output; its id, or 0.
    qint64 startReadyStub(bool ignoreTerm)
    {
        installStub(ignoreTerm);
        if (!startLocalSource())
            return 0;
        const qint64 pid = recordedPid();
        m_started << pid;
        const QString ready = m_dir->filePath("ready");
        return QTest::qWaitFor([&] { return QFile::exists(ready); }, 60000) ? pid : 0;
    }

    static QByteArray readProc(qint64 pid, const char* name)
    {
        QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QByteArray readFile(const QString& name) const
    {
        QFile file(m_dir->filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_settings;
    QScopedPointer<QTemporaryDir> m_dir;
    QList<qint64> m_started;
};

ORVANE_TEST_MAIN(TestLocalSourceControl)
#include "tst_localsourcecontrol.moc"
