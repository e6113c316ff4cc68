#include "BuildPaths.h"
#include "TestMain.h"
#include "TestNetwork.h"
#include "ClientProcess.h"

#include "DeviceText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <csignal>
#include <functional>
#include <memory>
#include <unistd.h>

using OrvaneTest::ClientProcess;
using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;

namespace {

const QString MASTER_NETWORK = QStringLiteral("8d1c52f0-3b7e-4c19-a2d4-6f0e9b13c5a7");
// Beyond the 16 MiB an X server takes in one request, and small enough for
// the sanitized client to take in within its 20 s connect time-out on a
// loaded machine.
const int NAME_LENGTH = 20 * 1024 * 1024;
const int MESSAGE_COPIES = 1000000;
const int FLOOD_SPAN_SECONDS = 20;
// Startup under the sanitizers on a loaded machine, and a 20 MB answer.
const int CLIENT_WAIT_MS = 240000;

}

// The Orvane program on h1 against devices that answer wrongly on purpose
// (the stand-in on h2 and h3): a name of 20 MB, a message list of a million
// copies of one message, a node announced every 50 ms whose port refuses.
// The client stays up, cuts the name, logs the copies once and calls the
// refusing port a handful of times rather than hundreds a second.
// Each thread of a process: its name, state and the kernel function it
// waits in.
static QString threadStates(qint64 pid)
{
    QStringList states;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        auto read = [&](const char* name) {
            QFile file(tasks + QLatin1Char('/') + task + QLatin1Char('/') + QLatin1String(name));
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
        };
        const QString stat = read("stat");
        const int nameEnd = stat.lastIndexOf(QLatin1Char(')'));
        states << QStringLiteral("%1 %2 %3").arg(read("comm"), stat.mid(nameEnd + 2, 1), read("wchan"));
    }
    return states.join(QStringLiteral(", "));
}

class TestHostileDevices : public QObject
{
    Q_OBJECT

    TestNetwork m_net;
    QTemporaryDir m_dir;
    std::unique_ptr<OrvaneTest::PrivateXServer> m_xserver;
    QString m_display;

    QStringList masterArguments(const QString& database) const
    {
        return {"--master", "--name", "Kitchen", "--database", m_dir.filePath(database), "--network-id",
            MASTER_NETWORK, "--interval", "1000", "--quiet", "--flag", "source"};
    }

private slots:
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        QVERIFY(m_dir.isValid());
        m_xserver = std::make_unique<OrvaneTest::PrivateXServer>();
        m_display = m_xserver->display();
    }

    // The client's window title once it shows the room Kitchen and `also`
    // holds (or the client ended, or the time ran out): empty while no room
    // was shown.
    QString waitForRoomTitle(ClientProcess& client, const std::function<bool()>& also)
    {
        QString title;
        QElapsedTimer sinceLook;
        (void)QTest::qWaitFor([&] {
            if (!client.running())
                return true;
            // One look at the window tree each half second is enough.
            if (sinceLook.isValid() && sinceLook.elapsed() < 500)
                return false;
            sinceLook.start();
            title = OrvaneTest::windowTitle(m_display, QStringLiteral("Orvane - Kitchen"));
            return !title.isEmpty() && also();
        }, CLIENT_WAIT_MS);
        return title;
    }

    // A master whose "nodeInfo" names it with 20 MB: the client, its only
    // room, shows the room's name cut to the bound in its window title and
    // stays up.
    void nameOfTwentyMegabytes()
    {
        if (m_display.isEmpty())
            QSKIP("needs Xvfb and xwininfo");
        StandIn master(m_net, QStringLiteral("h2"),
            masterArguments(QStringLiteral("long.db")) + QStringList {"--name-length", QString::number(NAME_LENGTH)});
        QVERIFY(master.isReady());
        ClientProcess client(m_display);
        const QString title = waitForRoomTitle(client, [] { return true; });
        const QString logEnd = QString::fromUtf8(client.log().right(3000));
        QVERIFY2(client.running(), qPrintable(client.exitText() + QStringLiteral("; log ends: ") + logEnd));
        // A client that shows nothing: whether its threads wait (and on
        // what) or run tells a stall from a slow machine.
        QVERIFY2(!title.isEmpty(), qPrintable(QStringLiteral("no room shown; %1 s of CPU; threads: %2; log ends: %3")
                                                  .arg(client.cpuSeconds(), 0, 'f', 1)
                                                  .arg(threadStates(client.processId()), logEnd)));
        QCOMPARE(title.size(), QStringLiteral("Orvane - ").size() + DeviceText::MAX_NAME_LENGTH);
        QVERIFY(client.cpuSeconds() > 0);
    }

    // A master whose first "networkId" answer comes after the client's
    // time-out: the client tries again, takes the next answer (the late one
    // is dropped), goes on to compare the master's network with its replica's
    // and shows the room.
    void networkIdLateOnce_data()
    {
        QTest::addColumn<int>("nameLength");
        QTest::newRow("plain name") << 0;
        QTest::newRow("name of 20 MB") << NAME_LENGTH;
    }

    void networkIdLateOnce()
    {
        QFETCH(int, nameLength);
        if (m_display.isEmpty())
            QSKIP("needs Xvfb and xwininfo");
        QStringList arguments = masterArguments(QStringLiteral("late%1.db").arg(nameLength));
        if (nameLength > 0)
            arguments << "--name-length" << QString::number(nameLength);
        StandIn master(m_net, QStringLiteral("h2"), arguments);
        QVERIFY(master.isReady());
        master.command(QStringLiteral("delay networkId 3000"));
        ClientProcess client(m_display);
        QTRY_VERIFY_WITH_TIMEOUT(client.log().contains("the master gave no network id") || !client.running(),
            CLIENT_WAIT_MS);
        master.command(QStringLiteral("delay networkId 0"));
        const QString title = waitForRoomTitle(client, [&] { return client.log().contains("network UUID mismatch"); });
        const QString log = QString::fromUtf8(client.log());
        QVERIFY2(client.running(), qPrintable(client.exitText() + QStringLiteral("; log ends: ") + log.right(3000)));
        QVERIFY2(!title.isEmpty(), qPrintable(QStringLiteral("no room shown; log ends: ") + log.right(3000)));
        QVERIFY2(log.contains("network UUID mismatch"), qPrintable(log.right(3000)));
    }

    // One "getMessages" answer of a million copies of one message: one
    // warning with the count, not one per copy.
    void millionCopiesOfOneMessage()
    {
        StandIn master(m_net, QStringLiteral("h2"), masterArguments(QStringLiteral("messages.db")));
        QVERIFY(master.isReady());
        master.command(QStringLiteral("messages-repeat %1 {\"uuid\":\"{5e2f}\",\"code\":0}")
                           .arg(MESSAGE_COPIES));
        master.waitFor(QStringLiteral("done"));
        // Nothing here is drawn: the offscreen platform keeps the case off
        // the X server the name case loaded.
        ClientProcess client {QString()};
        // The warning is logged once the whole answer has been taken in.
        QTRY_VERIFY_WITH_TIMEOUT(client.log().contains("times in this answer)") || !client.running(), CLIENT_WAIT_MS);
        QVERIFY2(client.running(), qPrintable(client.exitText()));
        const QByteArray log = client.log();
        QCOMPARE(log.count("ignoring a second message with uuid"), 1);
        QVERIFY2(log.contains(QStringLiteral("(%1 times in this answer)").arg(MESSAGE_COPIES - 1).toUtf8()),
                 log.right(3000).constData());
    }

    // A node announced every 50 ms whose port refuses connections: over a
    // fixed span from the first attempt, the client calls it a handful of
    // times (each refusal doubles the wait), not at every announcement.
    // A datagram nested 30,000 deep, sent to the same stand-in, is garbage
    // to it and leaves it running.
    void refusingNodeAnnouncedEvery50ms()
    {
        StandIn flooder(m_net, QStringLiteral("h3"), {"--name", "Hall", "--interval", "50", "--quiet"});
        QVERIFY(flooder.isReady());
        flooder.command(QStringLiteral("refuse %1").arg(FLOOD_SPAN_SECONDS));
        flooder.waitFor(QStringLiteral("done"));
        // Nothing here is drawn: the offscreen platform keeps the case off
        // the X server the name case loaded.
        ClientProcess client {QString()};
        const QJsonObject counted = flooder.waitFor(QStringLiteral("refused-connections"), {}, CLIENT_WAIT_MS);
        QVERIFY2(!counted.isEmpty(), "no connection attempt seen");
        QVERIFY(client.running());
        const int attempts = counted.value(QStringLiteral("count")).toInt();
        qInfo() << "connection attempts in" << FLOOD_SPAN_SECONDS << "s:" << attempts;
        // The client's refusals, by its own log: 1 + 2 + 4 + 8 s of waits
        // fit in the span, five attempts.
        const int refusals = client.log().count("NodeFactory: no connection to");
        QVERIFY2(refusals >= 2 && refusals <= 6, qPrintable(QString::number(refusals)));
        // At the port: those of the client and those of the desktop source
        // it starts on the same host, which discovers nodes the same way.
        QVERIFY2(attempts >= 2 && attempts <= 12, qPrintable(QString::number(attempts)));

        QUdpSocket sender;
        const QByteArray deep = QByteArray(30000, '[') + QByteArray(30000, ']');
        QCOMPARE(sender.writeDatagram(deep, QHostAddress(m_net.address(QStringLiteral("h3"), 0)), 50002), qint64(deep.size()));
        flooder.waitFor(QStringLiteral("heard-garbage"));
        flooder.command(QStringLiteral("announce"));
        flooder.waitFor(QStringLiteral("done"), [](const QJsonObject& e) { return e.value("command") == "announce"; });
    }
};

ORVANE_TEST_MAIN(TestHostileDevices)
#include "tst_hostiledevices_netns.moc"
