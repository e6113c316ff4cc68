/*
 * Runs the source program in a private home folder and talks to it from outside, through its
 * settings file, its JSON-RPC port and its standard error. start() launches it, polls the settings
 * file for the port the program chose and returns once that port accepts a connection; call()
 * depends on the port found there. Standard error gathers in one buffer that start(),
 * errorOutput() and waitForExit() all add to. With a network namespace set by placeOn(), both the
 * program and the RPC client run inside it.
 */
#include "SourceProcess.h"

#include "BuildPaths.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <csignal>

namespace {

// Read from the file itself: QSettings keeps a process-wide cache of each
// file, and under load it went on answering from a copy without the port
// for a minute after the program had written it.
int rpcPortInConfig(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // The key counts only inside its section; another section header switches the flag off again.
    // "rpc-port=4711" under [app-general] gives 4711. A missing key or a value that is not a
    // number gives 0, which start() reads as not written yet.
    bool inGeneral = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('['))
            inGeneral = line == "[app-general]";
        else if (inGeneral && line.startsWith("rpc-port="))
            return line.mid(int(qstrlen("rpc-port="))).toInt();
    }
    return 0;
}

}

SourceProcess::SourceProcess()
{
    for (const char* folder : {"config", "data", "cache", "tmp"})
        QDir(m_home.path()).mkpath(folder);
}

SourceProcess::~SourceProcess()
{
    // Waits after the kill so that the program has ended before the temporary home is removed
    // along with this object.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(10000);
    }
}

QString SourceProcess::configFile() const
{
    return m_home.filePath("config/orvane/Source.conf");
}

QString SourceProcess::dataFolder() const
{
    return m_home.filePath("data/orvane");
}

qint64 SourceProcess::pid() const
{
    return m_process ? m_process->processId() : 0;
}

// start() probes the address from the test's own side, whereas call() enters the namespace and
// uses the loopback address there.
void SourceProcess::placeOn(const QString& netns, const QString& address)
{
    m_netns = netns;
    m_address = address;
}

bool SourceProcess::start(const QStringList& arguments, int timeoutMs)
{
    m_process.reset(new QProcess);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", m_home.path());
    env.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
    env.insert("XDG_DATA_HOME", m_home.filePath("data"));
    env.insert("XDG_CACHE_HOME", m_home.filePath("cache"));
    env.insert("TMPDIR", m_home.filePath("tmp"));
    m_process->setProcessEnvironment(env);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    const QString program = OrvaneTest::buildPath("ORVANE_SOURCE_PROGRAM");
    // Started before the launch, so startMs() includes process creation. The second clock begins
    // only once the process runs, so timeoutMs covers just the wait for the port.
    QElapsedTimer launch;
    launch.start();
    // "ip netns exec" replaces itself with the program it is given, so pid() and the exit code are
    // the program's own in both cases.
    if (m_netns.isEmpty())
        m_process->start(program, arguments);
    else
        m_process->start(QStringLiteral("ip"),
                         QStringList {"netns", "exec", m_netns, program} + arguments);
    if (!m_process->waitForStarted(10000))
        return false;

    QElapsedTimer clock;
    clock.start();
    // Ends early when the program exits. Each pass waits up to 50 ms for output, which also lets
    // QProcess notice an exit without an event loop, and then empties standard error into m_err.
    while (clock.elapsed() < timeoutMs && m_process->state() == QProcess::Running) {
        m_process->waitForReadyRead(50);
        m_err += m_process->readAllStandardError();
        if (QFile::exists(configFile())) {
            const int port = rpcPortInConfig(configFile());
            if (port > 0) {
                // A port in the file does not yet prove that the server listens, so only a
                // successful connection counts as started. A failed probe goes round again and
                // rereads the file.
                QTcpSocket probe;
                probe.connectToHost(m_address, quint16(port));
                if (probe.waitForConnected(1000)) {
                    m_port = quint16(port);
                    m_startMs = launch.elapsed();
                    return true;
                }
            }
        }
    }
    // A failed start is reported through errorOutput(), whose head is what a
    // test's failure message shows: say first how it ended, then the log's end.
    m_err += m_process->readAllStandardError();
    const QString how = m_process->state() == QProcess::Running
        ? QStringLiteral("still running after %1 ms without a reachable rpc-port").arg(clock.elapsed())
        : QStringLiteral("ended (exit %1, %2) after %3 ms")
              .arg(m_process->exitCode())
              .arg(m_process->exitStatus() == QProcess::NormalExit ? "normal" : "crashed")
              .arg(clock.elapsed());
    // The last 600 bytes are copied before the line is put in front, so it quotes the program's
    // own log. An exit with code 1 after 120 ms reads "[start failed: ended (exit 1, normal) after
    // 120 ms; log ends: ...".
    m_err.prepend("[start failed: " + how.toUtf8() + "; log ends: " + m_err.right(600) + "]\n");
    return false;
}

QByteArray SourceProcess::errorOutput()
{
    // Returns everything gathered since this object was made, not just the new part; a second
    // start() adds to the same text.
    if (m_process)
        m_err += m_process->readAllStandardError();
    return m_err;
}

int SourceProcess::waitForExit(int timeoutMs)
{
    if (!m_process->waitForFinished(timeoutMs)) {
        // What the program was doing instead of ending: its last lines and
        // every thread's stack, so that a stop that hangs once can be told.
        qWarning().noquote() << "SourceProcess: still running after" << timeoutMs << "ms; last log:\n"
                             << QString::fromUtf8(errorOutput().right(3000));
        // gdb attaches to the process while it still hangs, so this has to happen before anything
        // kills it. The process is left running, and the destructor kills it if nothing else ends
        // it.
        const OrvaneTest::ProcessResult stacks = OrvaneTest::run(
            "gdb", {"-p", QString::number(pid()), "-batch", "-ex", "thread apply all bt"}, {},
            60000);
        qWarning().noquote() << "SourceProcess: threads:\n" << QString::fromUtf8(stacks.out);
        return -1;
    }
    // Collects what the program wrote just before it ended.
    errorOutput();
    if (m_process->exitStatus() != QProcess::NormalExit)
        return -1;
    return m_process->exitCode();
}

// Writes one call per line to the client's standard input and reads one answer per line back.
// Needs the port that a successful start() stored.
QList<QVariantMap> SourceProcess::call(const QList<QByteArray>& calls) const
{
    QByteArray input;
    for (const QByteArray& line : calls)
        input += line + '\n';
    // On another host the calls come from that host itself: the program
    // takes some (adding a library) only from its own computer.
    const QStringList peer {"rpc", "127.0.0.1", QString::number(m_port)};
    const OrvaneTest::ProcessResult result = m_netns.isEmpty()
        ? OrvaneTest::runPython("source/server/source_peer.py", peer, input, 60000)
        : OrvaneTest::run(QStringLiteral("ip"),
                          QStringList {"netns", "exec", m_netns, QStringLiteral(ORVANE_PYTHON3),
                                       OrvaneTest::testsPath("source/server/source_peer.py")}
                              + peer,
                          input, 60000);
    QList<QVariantMap> answers;
    for (const QByteArray& line : result.out.split('\n')) {
        // Blank lines, such as the one after the final newline, are dropped. A line that is not
        // JSON still adds an empty map, so the answer count follows the output lines.
        if (!line.trimmed().isEmpty())
            answers << QJsonDocument::fromJson(line).toVariant().toMap();
    }
    return answers;
}

QVariantMap SourceProcess::readConfig() const
{
    const OrvaneTest::ProcessResult result
        = OrvaneTest::runPython("source/server/source_peer.py", {"conf", configFile()});
    return QJsonDocument::fromJson(result.out).toVariant().toMap();
}

QJsonValue callResult(const SourceProcess& source, const QByteArray& call)
{
    const QList<QVariantMap> answers = source.call({call});
    // Anything but exactly one answer gives null, which addLibrary() sees as an empty string and
    // therefore as a reason to retry.
    if (answers.size() != 1)
        return QJsonValue();
    return QJsonValue::fromVariant(answers.first().value("result"));
}

QString addLibrary(const SourceProcess& source, const QByteArray& addCall, int timeoutMs)
{
    QString uuid;
    QElapsedTimer clock;
    clock.start();
    // A refusal has no string result, so it leaves uuid empty and the call is sent again after
    // half a second. The time limit is checked between calls only.
    while (uuid.isEmpty() && !clock.hasExpired(timeoutMs)) {
        uuid = callResult(source, addCall).toString();
        if (uuid.isEmpty())
            QTest::qWait(500);
    }
    return uuid;
}
