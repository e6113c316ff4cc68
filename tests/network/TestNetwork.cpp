#include "TestNetwork.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QMap>
#include <QNetworkInterface>
#include <QUdpSocket>
#include <QtTest/QtTest>

#include <algorithm>
#include <memory>
#include <vector>

#include <signal.h>

namespace OrvaneTest {

namespace {

const QString IP = QStringLiteral("ip");
// Nobody listens on the discard port, so probes sent there disturb no test.
constexpr quint16 PROBE_PORT = 9;
// A group no program under test joins: a marker sent to it shows that the
// capture takes multicast as well as broadcast.
const QHostAddress PROBE_GROUP(QStringLiteral("239.213.0.9"));

}

TestNetwork::TestNetwork()
{
    const QByteArray text = qgetenv("ORVANE_TESTNET");
    m_localHost = QString::fromUtf8(qgetenv("ORVANE_TESTNET_HOST"));
    m_description = QJsonDocument::fromJson(text).object();
    m_valid = !m_description.isEmpty() && !m_localHost.isEmpty();
}

QString TestNetwork::netns(const QString& host) const
{
    return m_description.value("hosts").toObject().value(host).toObject().value("netns").toString();
}

QString TestNetwork::switchNetns() const
{
    return m_description.value("switch").toString();
}

QString TestNetwork::address(const QString& host, int lan) const
{
    const QJsonArray interfaces = m_description.value("hosts")
                                      .toObject()
                                      .value(host)
                                      .toObject()
                                      .value("interfaces")
                                      .toArray();
    for (const QJsonValue& entry : interfaces) {
        if (entry.toObject().value("lan").toInt() == lan)
            return entry.toObject().value("address").toString();
    }
    return QString();
}

QString TestNetwork::broadcast(int lan)
{
    return QStringLiteral("10.213.%1.255").arg(lan + 1);
}

QString TestNetwork::interfaceName(int lan)
{
    return QStringLiteral("eth%1").arg(lan);
}

QProcess* TestNetwork::start(
    const QString& host, const QString& program, const QStringList& arguments) const
{
    auto* process = new QProcess;
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(IP, QStringList { "netns", "exec", netns(host), program } + arguments);
    process->waitForStarted();
    return process;
}

ProcessResult TestNetwork::run(
    const QString& host, const QString& program, const QStringList& arguments, int timeoutMs) const
{
    return OrvaneTest::run(IP, QStringList { "netns", "exec", netns(host), program } + arguments,
        QByteArray(), timeoutMs);
}

bool TestNetwork::setLink(const QString& host, int lan, bool up) const
{
    const ProcessResult result = OrvaneTest::run(
        IP, { "-n", netns(host), "link", "set", interfaceName(lan), up ? "up" : "down" });
    return result.exitCode == 0 && !result.crashed;
}

StandIn::StandIn(const TestNetwork& network, const QString& host, const QStringList& arguments)
{
    m_clock.start();
    m_process = network.start(host, QStringLiteral(ORVANE_PYTHON3),
        QStringList { testsPath("fixtures/pellor.py") } + arguments);
    waitUntilReady();
}

StandIn::StandIn(const QStringList& arguments)
{
    m_clock.start();
    m_process = startPython(QStringLiteral("fixtures/pellor.py"), arguments);
    waitUntilReady();
}

void StandIn::kill()
{
    m_process->kill();
    m_process->waitForFinished();
}

void StandIn::waitUntilReady()
{
    m_process->setReadChannel(QProcess::StandardOutput);
    // A Python start on a loaded machine can take many seconds.
    m_ready = waitFor("ready", {}, 60000);
}

StandIn::~StandIn()
{
    if (m_process->state() != QProcess::NotRunning) {
        command("quit");
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished();
        }
    }
    const QByteArray errors = m_process->readAllStandardError();
    if (!errors.isEmpty())
        qWarning().noquote() << "StandIn: stderr:" << QString::fromUtf8(errors);
    delete m_process;
}

void StandIn::command(const QString& line)
{
    m_process->write(line.toUtf8() + '\n');
    m_process->waitForBytesWritten(1000);
}

void StandIn::readLines()
{
    m_partial += m_process->readAllStandardOutput();
    int end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        const QByteArray line = m_partial.left(end);
        m_partial.remove(0, end + 1);
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (!event.isEmpty()) {
            m_events.append(event);
            // The stand-in stamps its events with the monotonic clock that
            // QElapsedTimer uses too.
            const QJsonValue stamp = event.value("t");
            m_times.append(stamp.isDouble()
                    ? qint64(stamp.toDouble()) - m_clock.msecsSinceReference()
                    : m_clock.elapsed());
        }
    }
}

QJsonObject StandIn::waitFor(const QString& event,
    const std::function<bool(const QJsonObject&)>& accept, int timeoutMs, int from)
{
    QElapsedTimer clock;
    clock.start();
    int checked = from;
    for (;;) {
        readLines();
        for (; checked < m_events.size(); ++checked) {
            const QJsonObject& candidate = m_events.at(checked);
            if (candidate.value("event").toString() == event && (!accept || accept(candidate))) {
                return candidate;
            }
        }
        if (clock.hasExpired(timeoutMs) || m_process->state() == QProcess::NotRunning)
            return QJsonObject();
        // Our own objects under test live on this thread's event loop.
        QTest::qWait(10);
    }
}

QList<QJsonObject> StandIn::events()
{
    readLines();
    return m_events;
}

QList<QJsonObject> rpcCalls(StandIn& standIn, const QString& method, int from)
{
    QList<QJsonObject> calls;
    for (const QJsonObject& e : standIn.events().mid(from)) {
        if (e.value("event") == "rpc" && e.value("method") == method)
            calls << e;
    }
    return calls;
}

QList<qint64> eventTimesOf(StandIn& standIn, const QString& event)
{
    QList<qint64> times;
    const QList<QJsonObject> events = standIn.events();
    const QList<qint64> at = standIn.eventTimes();
    for (int i = 0; i < events.size() && i < at.size(); ++i) {
        if (events.at(i).value("event") == event)
            times << at.at(i);
    }
    return times;
}

QList<qint64> StandIn::eventTimes()
{
    readLines();
    return m_times;
}

qint64 StandIn::elapsed() const
{
    return m_clock.elapsed();
}

void StandIn::clear()
{
    readLines();
    m_events.clear();
    m_times.clear();
}

Capture::Capture(const TestNetwork& network, const QStringList& bridges, const QString& filter)
    : m_network(network)
    , m_bridges(bridges)
{
    m_file = m_dir.filePath("capture.pcapng");
    // Besides the caller's datagrams, the capture takes our own markers to
    // the discard port; each is printed once it is in the file, so we know
    // when the filter is in place on a bridge, and at the stop that all
    // before it is written, instead of guessing a delay.
    QStringList arguments { "netns", "exec", network.switchNetns(), "tshark", "-q", "-l", "-P",
        "-T", "fields", "-e", "frame.interface_name", "-e", "udp.dstport", "-e", "udp.payload" };
    for (const QString& bridge : bridges)
        arguments << "-i" << bridge;
    arguments << "-f" << QStringLiteral("(%1) or (udp dst port %2)").arg(filter).arg(PROBE_PORT)
              << "-w" << m_file;
    m_process = new QProcess;
    m_process->start(IP, arguments);
    if (!m_process->waitForStarted())
        return;

    // tshark loads its dissectors first: on a loaded machine that alone
    // has taken over half a minute.
    QElapsedTimer clock;
    clock.start();
    while (!m_errors.contains("Capturing on") && !clock.hasExpired(90000)
        && m_process->state() == QProcess::Running) {
        m_process->waitForReadyRead(200);
        readPrinted();
    }
    if (m_errors.contains("Capturing on"))
        m_running = mark("capture probe", int(qMax<qint64>(90000 - clock.elapsed(), 30000)));
}

Capture::~Capture()
{
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished();
    }
    delete m_process;
}

void Capture::readPrinted()
{
    m_errors += m_process->readAllStandardError();
    m_partial += m_process->readAllStandardOutput();
    int end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        m_printed << m_partial.left(end).trimmed().split('\t');
        m_partial.remove(0, end + 1);
    }
}

bool Capture::mark(const QByteArray& marker, int timeoutMs)
{
    // The bridges our host can send into: br<n> for each LAN n it has an
    // address on. Each takes the marker twice, as a broadcast and to a
    // multicast group (what the discovery tests capture), from a socket on
    // that LAN's interface.
    struct Copy
    {
        QString bridge;
        QByteArray payload;
        QHostAddress target;
        QUdpSocket* socket;
    };
    std::vector<std::unique_ptr<QUdpSocket>> sockets;
    QList<Copy> pending;
    for (const QString& bridge : qAsConst(m_bridges)) {
        const int lan = bridge.mid(2).toInt();
        const QString local = m_network.address(m_network.localHost(), lan);
        if (local.isEmpty())
            continue;
        sockets.push_back(std::make_unique<QUdpSocket>());
        QUdpSocket* socket = sockets.back().get();
        socket->bind(QHostAddress(local), 0);
        socket->setMulticastInterface(QNetworkInterface::interfaceFromName(QStringLiteral("eth%1").arg(lan)));
        pending.append({ bridge, marker + " broadcast", QHostAddress(TestNetwork::broadcast(lan)), socket });
        pending.append({ bridge, marker + " multicast", PROBE_GROUP, socket });
    }
    QElapsedTimer clock;
    clock.start();
    int checked = m_printed.size();
    while (!pending.isEmpty() && !clock.hasExpired(timeoutMs)
        && m_process->state() == QProcess::Running) {
        for (const Copy& copy : qAsConst(pending))
            copy.socket->writeDatagram(copy.payload, copy.target, PROBE_PORT);
        m_process->waitForReadyRead(200);
        readPrinted();
        for (; checked < m_printed.size(); ++checked) {
            const QList<QByteArray>& fields = m_printed.at(checked);
            if (fields.size() != 3 || fields.at(1).toInt() != PROBE_PORT)
                continue;
            const QByteArray payload = QByteArray::fromHex(QByteArray(fields.at(2)).replace(":", ""));
            const QString bridge = QString::fromUtf8(fields.at(0));
            pending.erase(std::remove_if(pending.begin(), pending.end(),
                              [&](const Copy& copy) { return copy.bridge == bridge && copy.payload == payload; }),
                pending.end());
        }
    }
    if (!pending.isEmpty()) {
        QStringList missing;
        for (const Copy& copy : qAsConst(pending))
            missing << copy.bridge + ": " + QString::fromUtf8(copy.payload);
        qWarning().noquote() << "Capture: never printed:" << missing.join(", ");
    }
    return pending.isEmpty();
}

QList<QJsonObject> Capture::stopAndDecode()
{
    QList<QJsonObject> datagrams;
    // Asking tshark to stop loses what the kernel still holds for it (a
    // datagram of the last fraction of a second): what came before our
    // closing marker is in the file once the marker is printed.
    const bool complete = m_running && mark("capture end", 60000);
    if (m_process->state() != QProcess::NotRunning) {
        ::kill(pid_t(m_process->processId()), SIGINT);
        if (!m_process->waitForFinished(30000)) {
            m_process->kill();
            m_process->waitForFinished();
        }
    }
    m_running = false;
    if (!complete) {
        readPrinted();
        qWarning().noquote() << "Capture: the closing marker was not written; tshark said:"
                             << QString::fromUtf8(m_errors);
        return datagrams;
    }
    // tshark loads every dissector before it reads the file, which on a
    // loaded machine has taken over half a minute: the bound only ends a
    // decoder that hangs.
    const ProcessResult decoded
        = runPython("network/testnet.py", { "datagrams", m_file }, QByteArray(), 300000);
    if (decoded.exitCode != 0) {
        qWarning().noquote() << "Capture: decoding the file failed (exit" << decoded.exitCode
                             << (decoded.crashed ? "crashed or out of time" : "")
                             << "):" << QString::fromUtf8(decoded.err.right(2000));
        return datagrams;
    }
    const QList<QByteArray> lines = decoded.out.split('\n');
    for (const QByteArray& line : lines) {
        const QJsonObject datagram = QJsonDocument::fromJson(line).object();
        if (!datagram.isEmpty() && datagram.value("dport").toInt() != PROBE_PORT)
            datagrams.append(datagram);
    }
    return datagrams;
}

}
