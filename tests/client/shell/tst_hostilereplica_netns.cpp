#include "BuildPaths.h"
#include "ClientProcess.h"
#include "TestMain.h"
#include "TestNetwork.h"
#include "WindowProbe.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

using OrvaneTest::ClientProcess;
using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;
using OrvaneTest::WindowProbe;

namespace {

const QString MASTER_NETWORK = QStringLiteral("5b0e7f3c-2a61-4d8e-b9c4-71d3e0a2f6b8");
// A file's tags can carry that much, and the master stores them as read.
const int LONG_TEXT = 50 * 1024 * 1024;
// The names of a normal library.
const int SHORT_TEXT = 12;
// Startup under the sanitizers on a loaded machine.
const int CLIENT_WAIT_MS = 240000;
// From the window's first showing to the replica opened: a 200 MB file
// downloaded, checked and read under the sanitizers on a loaded machine.
const int CLONE_WAIT_MS = 420000;
// How long one probe waits for the window to paint its patch over.
const int PROBE_LIMIT_MS = 20000;
// How long the window is still watched after the replica is open: the
// albums page is drawn in that time.
const int SETTLE_MS = 3000;
const int PROBE_SPACING_MS = 200;
const qint64 REPAINT_BOUND_MS = 1000;
const qint64 RSS_MARGIN_KB = 150 * 1024;

// What one run of the client showed.
struct ReplicaRun
{
    bool cloned = false;
    int probes = 0;
    qint64 worstRepaintMs = 0;
    // The last probe's: -1 when the window did not repaint in time.
    qint64 lastRepaintMs = -1;
    qint64 settledKb = 0;
    qint64 peakKb = 0;
    bool redrawn = false;
};

// Whether the client has opened the clone: it asks the master's revision
// once the replica's models are read, after the file was served.
bool replicaOpened(StandIn& master)
{
    bool served = false;
    for (const QJsonObject& event : master.events()) {
        const QString name = event.value(QStringLiteral("event")).toString();
        if (name == QLatin1String("http-get") && event.value(QStringLiteral("path")) == QLatin1String("/database"))
            served = true;
        else if (served && name == QLatin1String("rpc")
                 && event.value(QStringLiteral("method")) == QLatin1String("currentDbRevision"))
            return true;
    }
    return false;
}

}

// The Orvane program on h1 against a master (the stand-in on h2) whose
// database holds a track title, an album title and an artist name of 50 MB
// each: the client clones the file, shows the albums and stays responsive,
// its memory close to that of a normal library. The window is watched from
// outside as a second X client (WindowProbe): every probe damages a patch
// of it and times the repaint.
class TestHostileReplica : public QObject
{
    Q_OBJECT

    TestNetwork m_net;
    QTemporaryDir m_dir;
    std::unique_ptr<OrvaneTest::PrivateXServer> m_xserver;
    QString m_display;
    std::unique_ptr<WindowProbe> m_probe;

    ReplicaRun run(const QString& database, int length)
    {
        ReplicaRun result;
        StandIn master(m_net, QStringLiteral("h2"),
            {"--master", "--name", "Kitchen", "--database", m_dir.filePath(database), "--network-id",
             MASTER_NETWORK, "--sync-to-database", "--interval", "1000", "--quiet", "--flag", "source"});
        if (!master.isReady())
            return result;
        master.command(QStringLiteral("long-texts %1").arg(length));
        if (master.waitFor(QStringLiteral("long-texts"), {}, CLIENT_WAIT_MS).isEmpty())
            return result;
        // The probe's one connection, made when the X server had just
        // started: a connection made later, beside or after a client, was
        // twice seen never to be served. No update check: its failure here
        // is a modal box.
        WindowProbe& probe = *m_probe;
        ClientProcess client(m_display, QByteArrayLiteral("auto-update-check=0\n"));
        if (!QTest::qWaitFor([&] { return !client.running() || probe.findWindow(QStringLiteral("Orvane")); },
                             CLIENT_WAIT_MS))
            qWarning() << "no window shown";
        const QByteArray before = probe.contentDigest();
        QElapsedTimer clock;
        clock.start();
        QElapsedTimer settling;
        while (client.running() && clock.elapsed() < CLONE_WAIT_MS) {
            const qint64 repaint = probe.repaintMs(PROBE_LIMIT_MS);
            if (repaint == -2) {
                // The window may have been replaced: it is looked for again.
                if (!probe.findWindow(QStringLiteral("Orvane")))
                    qInfo().noquote() << "no patch painted:" << probe.describe();
            } else {
                ++result.probes;
                result.lastRepaintMs = repaint;
                result.worstRepaintMs = qMax(result.worstRepaintMs, repaint < 0 ? qint64(PROBE_LIMIT_MS) : repaint);
            }
            result.peakKb = qMax(result.peakKb, client.residentKb());
            if (!result.cloned && replicaOpened(master)) {
                result.cloned = true;
                settling.start();
            }
            if (settling.isValid() && settling.elapsed() > SETTLE_MS)
                break;
            QTest::qWait(PROBE_SPACING_MS);
        }
        result.settledKb = client.residentKb();
        result.redrawn = probe.contentDigest() != before;
        qInfo().noquote() << QStringLiteral("names of %1 characters: cloned %2, %3 probes, worst repaint %4 ms, "
                                            "last %7 ms, RSS %5 MB (peak %6 MB)")
                                 .arg(length)
                                 .arg(result.cloned ? "yes" : "no")
                                 .arg(result.probes)
                                 .arg(result.worstRepaintMs)
                                 .arg(result.settledKb / 1024)
                                 .arg(result.peakKb / 1024)
                                 .arg(result.lastRepaintMs);
        return result;
    }

private slots:
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        if (!OrvaneTest::havePrograms({QStringLiteral("sqlite3")}))
            QSKIP("needs the sqlite3 program");
        QVERIFY(m_dir.isValid());
        // The address sanitizer keeps freed blocks (256 MB by default) from
        // reuse to catch late uses: memory a program without it returns.
        // Kept small here, the client's RSS counts what it holds.
        const QByteArray asan = qgetenv("ASAN_OPTIONS");
        qputenv("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "quarantine_size_mb=16");
        m_xserver = std::make_unique<OrvaneTest::PrivateXServer>();
        m_display = m_xserver->display();
        if (m_display.isEmpty())
            QSKIP("needs Xvfb and xwininfo");
        m_probe = std::make_unique<WindowProbe>(m_display);
    }

    void namesOfFiftyMegabytes()
    {
        const ReplicaRun normal = run(QStringLiteral("short.db"), SHORT_TEXT);
        QVERIFY2(normal.cloned, "the normal library was not cloned");
        const ReplicaRun hostile = run(QStringLiteral("long.db"), LONG_TEXT);
        QVERIFY2(hostile.cloned, "the library of long names was not cloned");
        QVERIFY(hostile.probes >= 3);
        QVERIFY2(hostile.redrawn, "the window did not change after the clone");
        // With the albums read, the window repaints again (in time, the
        // probe's limit, on a loaded machine).
        QVERIFY2(hostile.lastRepaintMs >= 0,
                 qPrintable(QString::number(hostile.lastRepaintMs)));
        // Within the bound, beyond what the machine itself delays a
        // repaint: a loaded machine held the normal library's window up to
        // 2 s at times.
        QVERIFY2(hostile.worstRepaintMs < REPAINT_BOUND_MS + normal.worstRepaintMs,
                 qPrintable(QStringLiteral("worst repaint %1 ms, %2 ms with the normal library")
                                .arg(hostile.worstRepaintMs)
                                .arg(normal.worstRepaintMs)));
        QVERIFY2(hostile.settledKb < normal.settledKb + RSS_MARGIN_KB,
                 qPrintable(QStringLiteral("%1 kB against %2 kB").arg(hostile.settledKb).arg(normal.settledKb)));
    }
};

ORVANE_TEST_MAIN(TestHostileReplica)
#include "tst_hostilereplica_netns.moc"
