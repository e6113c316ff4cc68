#include "TestMain.h"
#include "TestNetwork.h"
#include "ClientProcess.h"
#include "WindowProbe.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <functional>
#include <memory>

using OrvaneTest::ClientProcess;
using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;
using OrvaneTest::WindowProbe;

namespace {

const QString MASTER_NETWORK = QStringLiteral("5b2e7f14-9c3d-4a61-b8e0-2d7c91f4a6b3");
// Startup under the sanitizers on a loaded machine.
const int CLIENT_WAIT_MS = 240000;
const int MANY_INPUTS = 100000;
const int CLICK_ATTEMPTS = 12;
const int CLICK_WAIT_MS = 10000;
const int WITHOUT_TEXT_ID = 1000;
const int BROKEN_EVERY_MS = 50;
const int BROKEN_SECONDS = 40;
const int MAX_LOG_BYTES = 50 * 1024;
// How long one probe waits for the window to paint its patch over, and the
// time between probes.
const int PROBE_LIMIT_MS = 60000;
const int PROBE_SPACING_MS = 50;
// How long the window is still watched once the client asked again: the
// page lays out and paints its new rows in that time.
const int SETTLE_MS = 2000;

// Whether the programs under test are built with the address sanitizer (the
// test is built as they are).
#if defined(__SANITIZE_ADDRESS__)
#define ORVANE_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANE_TEST_SANITIZED 1
#endif
#endif

// The window answers within a second while it takes the answer. That bound
// holds for an optimised build without the sanitizers (half a second there,
// on a loaded machine too), and is asserted there. A sanitized build on a
// loaded CI machine of two cores may well take longer for the same work:
// there the bound only catches work that grows with the square of the
// answer (which never finished), and the figure is reported.
#if defined(NDEBUG) && !defined(ORVANE_TEST_SANITIZED)
const qint64 REPAINT_BOUND_MS = 1000;
#else
const qint64 REPAINT_BOUND_MS = 20000;
#endif

// How many warnings of a kind about unusable announcements the log holds
// for the datagrams of sender: each is followed by its " == BLACKLISTING:"
// line, which names the address the datagram came from. Other senders
// (the client's own desktop source on this host, say) are counted apart.
int refusalsFrom(const QByteArray& log, const QByteArray& what, const QString& sender)
{
    const QByteArray named = '"' + sender.toUtf8() + '"';
    int count = 0;
    bool told = false;
    for (const QByteArray& line : log.split('\n')) {
        if (line.contains(what)) {
            told = true;
        } else if (told && line.contains(" == BLACKLISTING:")) {
            if (line.contains(named))
                ++count;
            told = false;
        }
    }
    return count;
}

// A top-level window of the private X server: its id and title.
struct XWindow
{
    quint32 id = 0;
    QString title;
};

XWindow findWindow(const QString& display, const QString& prefix)
{
    QProcess tree;
    tree.start(QStringLiteral("xwininfo"), {"-display", display, "-root", "-tree"});
    if (!tree.waitForFinished(30000))
        return {};
    const QRegularExpression line(
        QStringLiteral("(0x[0-9a-f]+) \"(%1[^\"]*)\"").arg(QRegularExpression::escape(prefix)));
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(tree.readAllStandardOutput()));
    if (!match.hasMatch())
        return {};
    return {match.captured(1).toUInt(nullptr, 16), match.captured(2)};
}

// A double click as a user makes it, sent to a window of the private X
// server through the core protocol's SendEvent (no extension needed): two
// presses and releases of button 1 at a point of the window, 60 ms apart.
// Through xcb, which reaches the server by its socket in this test
// network's own abstract namespace: the socket file in /tmp/.X11-unix is
// shared with every other X server of the machine, and may be gone.
bool doubleClick(const QString& display, quint32 window, int x, int y)
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display.toLatin1().constData(), &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const xcb_timestamp_t start = xcb_timestamp_t(QDateTime::currentMSecsSinceEpoch());
    const xcb_timestamp_t times[] = {start, start + 10, start + 60, start + 70};
    for (int i = 0; i < 4; ++i) {
        xcb_button_press_event_t event = {};
        event.response_type = i % 2 == 0 ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE;
        event.detail = 1;
        event.time = times[i];
        event.root = root;
        event.event = window;
        event.child = XCB_NONE;
        event.root_x = qint16(x);
        event.root_y = qint16(y);
        event.event_x = qint16(x);
        event.event_y = qint16(y);
        event.state = i % 2 == 0 ? 0 : XCB_BUTTON_MASK_1;
        event.same_screen = 1;
        xcb_send_event(connection, false, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
    }
    // Waits for the server to have taken the requests: a round trip.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    const bool sent = !xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    return sent;
}

// The client's window watched from outside while it works: every probe
// damages a patch of it and times the repaint; the longest is how long the
// window could not answer.
class RepaintWatch
{
public:
    RepaintWatch(const QString& display, const QString& title)
        : m_probe(display)
        , m_title(title)
    {
        m_probe.findWindow(m_title);
    }

    // Probes until the stand-in shows an event of that name that accept
    // takes (from the event at index from on), or timeoutMs passed.
    QJsonObject until(StandIn& standIn, const QString& event,
                      const std::function<bool(const QJsonObject&)>& accept, int timeoutMs, int from)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            probe();
            const QJsonObject found = standIn.waitFor(event, accept, PROBE_SPACING_MS, from);
            if (!found.isEmpty() || clock.hasExpired(timeoutMs))
                return found;
        }
    }

    // Probes for that long.
    void during(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (!clock.hasExpired(ms)) {
            probe();
            QTest::qWait(PROBE_SPACING_MS);
        }
    }

    int probes() const { return m_probes; }
    qint64 worstMs() const { return m_worstMs; }
    QString describe() const { return m_probe.describe(); }

private:
    void probe()
    {
        const qint64 repaint = m_probe.repaintMs(PROBE_LIMIT_MS);
        if (repaint == -2) {
            // The window may have been made anew: it is looked for again.
            m_probe.findWindow(m_title);
            return;
        }
        ++m_probes;
        m_worstMs = qMax(m_worstMs, repaint < 0 ? qint64(PROBE_LIMIT_MS) : repaint);
    }

    WindowProbe m_probe;
    QString m_title;
    int m_probes = 0;
    qint64 m_worstMs = 0;
};

}

// The Orvane program on h1 against a player (the stand-in on h2) that
// answers wrongly on purpose: a "listInputs" answer of 100,000 inputs, and
// broken discovery datagrams of every kind 20 times a second. The client
// takes the answer without freezing and logs each kind of breakage once a
// minute.
class TestHostileInputs : public QObject
{
    Q_OBJECT

    TestNetwork m_net;
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        QVERIFY(m_dir.isValid());
    }

    // The Input Sources page opened (a double click on the artwork of a
    // room playing a line input) on a player listing 100,000 inputs and a
    // thousand without a text id. The player then says its inputs changed:
    // the client asks again as soon as it has taken the answer in. All the
    // while, and while the page shows the new rows, the window is probed
    // from outside as a second X client (WindowProbe): its longest repaint
    // is how long it could not answer.
    void hundredThousandInputs()
    {
        OrvaneTest::PrivateXServer xserver;
        if (xserver.display().isEmpty())
            QSKIP("needs Xvfb and xwininfo");
        StandIn player(m_net, QStringLiteral("h2"),
            {"--master", "--name", "Kitchen", "--database", m_dir.filePath("inputs.db"),
             "--network-id", MASTER_NETWORK, "--interval", "1000", "--quiet"});
        QVERIFY(player.isReady());
        player.command(QStringLiteral(R"(inputs [{"id":"0","name":"Front","type":1,"gain":0,"available":true}])"));
        player.command(QStringLiteral(R"(playback {"is-input":true,"input-node":"%1","input":"0"})")
                           .arg(player.uuid()));
        player.waitFor(QStringLiteral("done"), [](const QJsonObject& e) { return e.value("command") == "playback"; });

        // No update check: its failure on this network is a modal box,
        // which would take the click.
        ClientProcess client(xserver.display(), QByteArrayLiteral("auto-update-check=0\n"));
        // The room's playback description asks for the inputs first.
        QVERIFY(!player.waitFor(QStringLiteral("rpc"), [](const QJsonObject& e) {
                           return e.value("method") == "listInputs";
                       }, CLIENT_WAIT_MS).isEmpty());
        QVERIFY(QTest::qWaitFor([&] {
            return findWindow(xserver.display(), QStringLiteral("Orvane - Kitchen")).id != 0
                || !client.running();
        }, CLIENT_WAIT_MS));
        QVERIFY2(client.running(), qPrintable(client.exitText()));

        player.command(QStringLiteral("inputs-many %1 %2").arg(MANY_INPUTS).arg(WITHOUT_TEXT_ID));
        player.command(QStringLiteral("inputs-probe"));
        player.waitFor(QStringLiteral("done"), [](const QJsonObject& e) { return e.value("command") == "inputs-probe"; }, 60000);
        const int before = player.events().size();
        RepaintWatch watch(xserver.display(), QStringLiteral("Orvane - Kitchen"));
        // A double click on the artwork of what plays, in the top bar (the
        // layout's fixed place: the playback controls before it have fixed
        // widths). The window may still be made anew or covered while the
        // client starts: until the page asks, the click is made again on
        // the window as it is then. A click the client takes while it
        // digests the answer waits behind it, so the first request after
        // the answer still comes only once the client is free. The window is
        // probed from the page's request on: the answer reaches the GUI
        // thread only after it.
        const auto asksForInputs = [](const QJsonObject& e) { return e.value("method") == "listInputs"; };
        QJsonObject asked;
        for (int attempt = 0; attempt < CLICK_ATTEMPTS && asked.isEmpty(); ++attempt) {
            const XWindow window = findWindow(xserver.display(), QStringLiteral("Orvane - Kitchen"));
            QVERIFY(window.id != 0);
            // A loaded X server may be slow to take a connection: that
            // attempt is made again like one the client missed.
            if (!doubleClick(xserver.display(), window.id, 390, 77)) {
                qInfo() << "the X server did not take the click, attempt" << attempt + 1;
                QTest::qWait(1000);
                continue;
            }
            asked = player.waitFor(QStringLiteral("rpc"), asksForInputs, CLICK_WAIT_MS, before);
            if (asked.isEmpty())
                qInfo() << "the page did not ask after click" << attempt + 1;
        }
        if (asked.isEmpty()) {
            // What covers the window, and what the client said.
            QProcess tree;
            tree.start(QStringLiteral("xwininfo"), {"-display", xserver.display(), "-root", "-children"});
            tree.waitForFinished(30000);
            QFAIL(qPrintable(QStringLiteral("the page never asked for the inputs; windows: %1; log ends: %2")
                                 .arg(QString::fromUtf8(tree.readAllStandardOutput()),
                                      QString::fromUtf8(client.log().right(2000)))));
        }
        const QJsonObject answered = watch.until(player, QStringLiteral("inputs-answered"), {},
                                                 CLIENT_WAIT_MS, player.events().indexOf(asked));
        QVERIFY(!answered.isEmpty());
        QCOMPARE(answered.value("count").toInt(), MANY_INPUTS + WITHOUT_TEXT_ID);
        const int from = player.events().indexOf(answered);
        const QJsonObject again = watch.until(player, QStringLiteral("rpc"), asksForInputs, CLIENT_WAIT_MS, from);
        QVERIFY2(!again.isEmpty(), "the client never asked again");
        const qint64 busyMs = qint64(again.value("t").toDouble() - answered.value("t").toDouble());
        // The page shows its new rows once the client is free.
        watch.during(SETTLE_MS);
        qInfo() << "answer of" << MANY_INPUTS + WITHOUT_TEXT_ID << "inputs taken in" << busyMs
                << "ms; longest repaint" << watch.worstMs() << "ms of" << watch.probes() << "probes";
        QVERIFY2(watch.probes() >= 3, qPrintable(watch.describe()));
        QVERIFY(client.running());
        // The log file is written behind the client's work: wait for the line.
        QTRY_VERIFY_WITH_TIMEOUT(client.log().contains("times in this answer)"), CLIENT_WAIT_MS);
        const QByteArray log = client.log();
        qInfo() << "log:" << log.size() << "bytes";
        QCOMPARE(log.count("without a text id"), 1);
        QVERIFY(log.contains(QStringLiteral("(%1 times in this answer)").arg(WITHOUT_TEXT_ID).toUtf8()));
        // Generous for the sanitizers on a loaded machine (a Release build
        // takes one to two seconds, most of it reading the answer off the
        // GUI thread); a scan of the rows for each input took 23 s for a
        // tenth of this, and grew with the square.
        QVERIFY2(busyMs < 60000, qPrintable(QString::number(busyMs)));
        QVERIFY2(watch.worstMs() < REPAINT_BOUND_MS,
                 qPrintable(QStringLiteral("longest repaint %1 ms, bound %2 ms")
                                .arg(watch.worstMs())
                                .arg(REPAINT_BOUND_MS)));
    }

    // Thirty kinds of broken datagram every 50 ms for 40 s from one host:
    // each kind of warning once a minute at most, the log small.
    void brokenDatagramsFor40Seconds()
    {
        StandIn flooder(m_net, QStringLiteral("h2"), {"--name", "Hall", "--interval", "600000", "--quiet"});
        QVERIFY(flooder.isReady());
        QElapsedTimer running;
        running.start();
        ClientProcess client {QString()};
        // Once the client listens: its broadcast query (sent once its
        // socket is bound) has reached the stand-in, which replied.
        QVERIFY(!flooder.waitFor(QStringLiteral("replied"), {}, CLIENT_WAIT_MS).isEmpty());
        flooder.command(QStringLiteral("broken-datagrams %1 %2").arg(BROKEN_EVERY_MS).arg(BROKEN_SECONDS));
        const QJsonObject sent = flooder.waitFor(QStringLiteral("broken-datagrams-sent"), {},
                                                 (BROKEN_SECONDS + 60) * 1000);
        QVERIFY(!sent.isEmpty());
        QVERIFY2(client.running(), qPrintable(client.exitText()));
        const QByteArray log = client.log();
        const int parseFailures = log.count("JSON parse failure");
        const int actions = log.count("unrecognized action");
        const int tracers = log.count("ignoring tracer with port");
        const int unbuiltAll = log.count("failed to build Node for broadcast data");
        const int unbuilt = refusalsFrom(log, "failed to build Node for broadcast data", m_net.address("h2", 0));
        qInfo() << sent.value("count").toInt() << "datagrams of" << sent.value("kinds").toInt()
                << "kinds; log:" << log.size() << "bytes," << log.count('\n') << "lines;"
                << parseFailures << actions << tracers << unbuilt << "(" << unbuiltAll << "from any sender)";
        QVERIFY2(log.size() < MAX_LOG_BYTES, log.right(3000).constData());
        // Within the flood's 40 s a kind is told once for the flooding host,
        // however many "ip" texts it writes; a slow machine that took more
        // than a minute from the client's start may tell it again.
        const int minutes = 1 + int(running.elapsed() / 60000);
        QVERIFY2(parseFailures <= minutes, log.constData());
        QVERIFY2(actions >= 1 && actions <= minutes, log.constData());
        QVERIFY2(tracers >= 1 && tracers <= minutes, log.constData());
        QVERIFY2(unbuilt >= 1 && unbuilt <= minutes, log.constData());
    }
};

ORVANE_TEST_MAIN(TestHostileInputs)
#include "tst_hostileinputs_netns.moc"
