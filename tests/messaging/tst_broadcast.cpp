#include "TestMain.h"
#include "TestNetwork.h"

#include "Application.h"
#include "Broadcast.h"
#include "BroadcastInterface.h"
#include "JSON.h"
#include "ReportCollector.h"
#include "ReportSender.h"
#include "Settings.h"
#include "StatusReport.h"

#include <QJsonDocument>
#include <QNetworkInterface>
#include <QUdpSocket>

using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;

// Runs on host h1 of the test network (eth0 10.213.1.1 on LAN 0, eth1
// 10.213.2.1 on LAN 1); stand-in players run on h2 (LAN 0: 10.213.1.2) and
// h3 (both LANs: 10.213.1.3, 10.213.2.3).
namespace {

// Announcements carry the address of the interface they left by in "ip", so the cases use these
// two values to tell the copies on the two LANs apart.
const QString LAN0 = QStringLiteral("10.213.1.1");
const QString LAN1 = QStringLiteral("10.213.2.1");

struct Heard
{
    // Empty when the received data was not a map, for example a JSON array; Recorder::raw keeps
    // the value as it came.
    QVariantMap message;
    QString sender;
    qint64 at;
};

// What our endpoint hands on, with the time it arrived.
class Recorder : public QObject
{
    Q_OBJECT
public:
    // The clock starts before the connection is made, so no arrival is stamped by a clock that is
    // not running. The lambda has this object as its context, so the connection ends with the
    // Recorder.
    explicit Recorder(Broadcast* broadcast)
    {
        clock.start();
        connect(broadcast, &Broadcast::received, this, [this](QVariant data, QHostAddress from) {
            heard.append({ data.toMap(), from.toString(), clock.elapsed() });
            raw.append(data);
        });
    }
    // Returns copies in order of arrival, so first() is the earliest message of that sender and
    // last() the latest. Messages without a uuid, such as queries, are not found this way.
    QList<Heard> from(const QString& uuid) const
    {
        QList<Heard> result;
        for (const Heard& h : heard) {
            if (h.message.value("uuid").toString() == uuid)
                result.append(h);
        }
        return result;
    }
    // Grows in step with raw, one entry for each signal. A case that clears only this list can no
    // longer match the two by index.
    QList<Heard> heard;
    QVariantList raw;
    QElapsedTimer clock;
};

// Gives an empty object for events that have no message, so callers can test its members without
// first looking at the kind of event.
QJsonObject message(const QJsonObject& event)
{
    return event.value("message").toObject();
}

// The announcements of ours that a stand-in heard with that "ip".
QList<qint64> oursHeardAt(StandIn& standIn, const QString& ip)
{
    QList<qint64> times;
    const QList<QJsonObject> events = standIn.events();
    // Read by the same index as the events, so the two lists must stay parallel.
    const QList<qint64> at = standIn.eventTimes();
    for (int i = 0; i < events.size(); ++i) {
        const QJsonObject m = message(events.at(i));
        // An announcement is recognised by having our uuid and no "action"; a byebye has the uuid
        // too and would otherwise be counted.
        if (events.at(i).value("event") == "heard"
            && m.value("uuid").toString() == Application::id().toString() && !m.contains("action")
            && m.value("ip").toString() == ip) {
            times.append(at.at(i));
        }
    }
    return times;
}

// Periodic sending every 4000 ms, as a receiver on a loaded machine sees it:
// one late arrival makes one gap longer and the next shorter, so single gaps
// only rule out doubled or skipped periods and the mean holds the interval.
QString periodProblem(const QList<qint64>& times)
{
    // Returns an empty string when the times are acceptable, else the text for the failure
    // message. Arrivals at 0, 4600, 8000 and 12000 have gaps of 4600, 3400 and 4000 and a mean of
    // 4000, so they pass. The check here also keeps the division below from being by zero.
    if (times.size() < 2)
        return QStringLiteral("fewer than two arrivals");
    for (int i = 1; i < times.size(); ++i) {
        const qint64 gap = times.at(i) - times.at(i - 1);
        if (gap < 2000 || gap > 6500)
            return QStringLiteral("gap %1 ms").arg(gap);
    }
    // Only the first and last arrival count here, so delays in between cancel out. Steady gaps of
    // 5000 ms pass the loop above but fail here.
    const qint64 mean = (times.last() - times.first()) / (times.size() - 1);
    if (mean < 3500 || mean > 4700)
        return QStringLiteral("mean gap %1 ms").arg(mean);
    return QString();
}

// The report covers the whole process, so this counts the records of all living endpoints: two
// endpoints with two records each give 4. That makes it show records that outlive their place in
// an endpoint's list.
int interfaceItems()
{
    const QVariantList items
        = JSON::JSONToVariant(QString::fromUtf8(StatusReport::generateReport()))
              .toMap()
              .value("items")
              .toList();
    int count = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const QVariant& item : items)
        count += item.toMap().value("label") == "BroadcastInterface";
    return count;
}

// Keeps the order of interfaces(). The cases compare whole lists, so they also fix that LAN 0
// comes before LAN 1.
QStringList recordAddresses(const Broadcast& broadcast)
{
    QStringList addresses;
    const QList<BroadcastInterface*> records = broadcast.interfaces();
    for (BroadcastInterface* record : records)
        addresses << record->address().toString();
    return addresses;
}

// Sends from h1 itself through a throwaway socket on a port the system picks. The default target
// is the broadcast address of LAN 0 alone, so an endpoint on h1 gets one copy, with LAN0 as its
// sender.
void sendRaw(const QByteArray& datagram, const QString& to = QStringLiteral("10.213.1.255"))
{
    QUdpSocket socket;
    socket.bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    socket.writeDatagram(datagram, QHostAddress(to), 50002);
}

// The flags are a QVariantList, not a QStringList, because that is what a parsed JSON array turns
// into; this lets a received "data" be compared with the whole map.
const QVariantMap SOURCE_DATA { { "type", "computerSource" },
    { "flags", QVariantList { "source" } }, { "http-port", 50003 } };

}

class TestBroadcast : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void recordsForUsableInterfacesOnly();
    void announcementsSeenBothWaysEveryInterval();
    void queriesAnsweredWithinRandomDelay();
    void byebyeBothWays();
    void statusRequestDeliversReports();
    void statusRequestWithoutUsablePortIsIgnored_data();
    void statusRequestWithoutUsablePortIsIgnored();
    void receivedDatagrams_data();
    void receivedDatagrams();
    void oversizedAnnouncementSentWithWarning();
    void linkDownAndUpRemovesAndRestoresRecord();
    void interfaceIndexSettingLimitsNewRecords();
    void captureShowsTheDatagramLayout();

private:
    void setHeartbeat(int ms);
    TestNetwork m_net;
    // Holds the settings file, so it has to live as long as the test object.
    QTemporaryDir m_dir;
};

void TestBroadcast::initTestCase()
{
    // A skip in initTestCase() skips all the cases, so none of them has to check for the network
    // again.
    if (!m_net.isValid())
        QSKIP("runs on the test network only (tests/network/testnet.py run)");
    QCOMPARE(m_net.localHost(), QString("h1"));
    Settings::initWithIni(m_dir.filePath("settings.ini"));
    // Lets QHostAddress, an argument of received, be carried by queued connections and signal
    // spies.
    qRegisterMetaType<QHostAddress>();
}

// Runs before each case and each data row, and so before the case builds its Broadcast. The 4000
// ms are what periodProblem() is written for, and -1 puts no limit on the interfaces.
void TestBroadcast::init()
{
    setHeartbeat(4000);
    Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::SSDP_IFACE_INDEX, -1);
}

void TestBroadcast::cleanup()
{
    // A failed case must not leave h1's LAN 1 link changed for the next.
    m_net.setLink("h1", 1, true);
    OrvaneTest::run(
        "ip", { "-n", m_net.netns("h1"), "addr", "del", "10.213.2.11/24", "dev", "eth1" });
    OrvaneTest::run("ip",
        { "-n", m_net.netns("h1"), "addr", "add", LAN1 + "/24", "brd", "10.213.2.255", "dev",
            "eth1" });
}

// Cases that need another period call this before they construct their Broadcast, since the period
// runs from construction.
void TestBroadcast::setHeartbeat(int ms)
{
    Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::HEARTBEAT_TIME, ms);
}

void TestBroadcast::recordsForUsableInterfacesOnly()
{
    Broadcast broadcast;
    // Loopback cannot broadcast; eth0 and eth1 can.
    QCOMPARE(recordAddresses(broadcast), (QStringList { LAN0, LAN1 }));
    QCOMPARE(broadcast.interfaces().at(1)->broadcast().toString(), QString("10.213.2.255"));
    // The records above exist from construction on; start() is not needed for them.
    QVERIFY(!broadcast.isStarted());

    const QVariantList items
        = JSON::JSONToVariant(QString::fromUtf8(StatusReport::generateReport()))
              .toMap()
              .value("items")
              .toList();
    // One endpoint lives here, so two items are its two records. A third would be left over from
    // an earlier case.
    QCOMPARE(items.size(), 2);
    const QVariantMap second = items.at(1).toMap();
    QCOMPARE(second.value("label").toString(), QString("BroadcastInterface"));
    QCOMPARE(second.value("ip-address").toString(), LAN1);
    QCOMPARE(second.value("broadcast").toString(), QString("10.213.2.255"));
    QCOMPARE(second.value("name").toString(), QString("eth1"));
    QCOMPARE(second.value("human-name").toString(), QString("eth1"));
    QCOMPARE(second.value("hardware").toString(),
        QNetworkInterface::interfaceFromName("eth1").hardwareAddress());
    // Nothing has been started, so nothing may have been sent yet.
    QCOMPARE(second.value("send-count").toInt(), 0);
}

void TestBroadcast::announcementsSeenBothWaysEveryInterval()
{
    // Started before our endpoint, so that they are already listening when it sends its start
    // announcement.
    StandIn master(m_net, "h2", { "--master", "--name", "Hall" });
    StandIn player(m_net, "h3", { "--name", "Den" });
    QVERIFY(master.isReady() && player.isReady());

    Broadcast broadcast;
    Recorder recorder(&broadcast);
    broadcast.setBroadcastMessage(SOURCE_DATA);
    broadcast.setRPCPort(4321);
    broadcast.start();
    QVERIFY(broadcast.isStarted());
    // Taken from the player's clock because it is compared with the player's event times. It is
    // read after start(), so the first announcement may even carry an earlier time, which the
    // check below allows.
    const qint64 startedAt = player.elapsed();

    // The start announcement and three periodic ones, on both LANs of h3
    // and on h2's: each stand-in reads and stamps its copies in its own
    // time, so each is waited for.
    QTRY_VERIFY_WITH_TIMEOUT(oursHeardAt(player, LAN0).size() >= 4
                                 && oursHeardAt(player, LAN1).size() >= 4
                                 && oursHeardAt(master, LAN0).size() >= 3,
                             30000);
    QTest::qWait(300);

    for (const QString& ip : { LAN0, LAN1 }) {
        // At least four arrivals are required because the first is dropped for the period check,
        // which leaves three times and two gaps.
        const QList<qint64> times = oursHeardAt(player, ip);
        QVERIFY2(times.size() >= 4, qPrintable(ip));
        // At start, not a period later.
        QVERIFY(times.first() - startedAt < 3000);
        // The period runs from the broadcaster's construction, so the start
        // announcement is off its beat (late by however long start() took
        // after construction): the interval is measured from the periodic
        // ones only.
        const QString problem = periodProblem(times.mid(1));
        QVERIFY2(problem.isEmpty(), qPrintable(ip + ": " + problem));
    }
    // Every copy carries the address of the interface it left by, and the
    // same announcement otherwise.
    const QList<QJsonObject> events = player.events();
    // Counts the announcements really checked, so that the loop cannot pass by finding none.
    int seen = 0;
    for (const QJsonObject& event : events) {
        const QJsonObject m = message(event);
        if (event.value("event") != "heard" || m.value("uuid") != Application::id().toString())
            continue;
        ++seen;
        QCOMPARE(m.value("ip").toString(), event.value("sender").toString());
        // QJsonObject lists its keys sorted, so this compares the full set of members and not
        // their order in the datagram.
        QCOMPARE(m.keys(), (QStringList { "data", "ip", "port", "uuid", "version" }));
        QCOMPARE(m.value("port").toInt(), 4321);
        QCOMPARE(m.value("version").toString(), Application::version());
        QCOMPARE(m.value("data").toObject().toVariantMap(), SOURCE_DATA);
    }
    QVERIFY(seen >= 6);
    // h2 is on LAN 0 only.
    QVERIFY(oursHeardAt(master, LAN0).size() >= 3);
    // The LAN 1 copy must leave by eth1 only; one sent out of eth0 would be heard by h2 here.
    QCOMPARE(oursHeardAt(master, LAN1).size(), 0);
    for (BroadcastInterface* record : broadcast.interfaces())
        QVERIFY(record->sendCount() >= 3);

    // And our endpoint heard both stand-ins, h3 once per LAN, every period.
    const QList<Heard> fromMaster = recorder.from(master.uuid());
    QVERIFY(fromMaster.size() >= 2);
    // The address in the message and the address the datagram came from are checked separately,
    // since the first is only what the sender claims.
    QCOMPARE(fromMaster.last().message.value("ip").toString(), QString("10.213.1.2"));
    QCOMPARE(fromMaster.last().sender, QString("10.213.1.2"));
    QVERIFY(
        fromMaster.last().message.value("data").toMap().value("flags").toList().contains("master"));
    QStringList playerIps;
    QList<qint64> lan1Times;
    for (const Heard& h : recorder.from(player.uuid())) {
        playerIps << h.message.value("ip").toString();
        QCOMPARE(h.sender, h.message.value("ip").toString());
        // Only one LAN is timed. The copies for both LANs arrive almost together, so a mixed list
        // would have gaps near zero and fail the period check.
        if (h.sender == "10.213.2.3")
            lan1Times << h.at;
    }
    QVERIFY(playerIps.contains("10.213.1.3") && playerIps.contains("10.213.2.3"));
    const QString problem = periodProblem(lan1Times);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestBroadcast::queriesAnsweredWithinRandomDelay()
{
    // Stand-ins that announce once at start and then only when asked.
    StandIn master(m_net, "h2", { "--master", "--interval", "600000" });
    StandIn player(m_net, "h3", { "--interval", "600000" });
    Broadcast broadcast;
    Recorder recorder(&broadcast);
    // The reply is made here: the endpoint hands the query on through received, and this handler
    // answers it with replyTo().
    connect(&broadcast, &Broadcast::received, &broadcast, [&](QVariant data, QHostAddress from) {
        if (data.toMap().value("action") == "query")
            broadcast.replyTo(from);
    });
    broadcast.setBroadcastMessage(SOURCE_DATA);
    broadcast.start();
    // Lets the start announcements pass before both sides are cleared, so they are not taken for
    // replies to the query.
    QTest::qWait(500);
    player.clear();
    recorder.heard.clear();

    // Ours: twice, 500 ms apart, on every interface; each stand-in replies
    // to each copy within 200 ms.
    const qint64 sentAt = recorder.clock.elapsed();
    broadcast.sendQuery();
    // A query carries no uuid, only "action" and "ip", so ours are recognised by the address of
    // our interface on LAN 1.
    const auto queriesOnLan1 = [&player] {
        QList<qint64> result;
        const QList<QJsonObject> events = player.events();
        const QList<qint64> times = player.eventTimes();
        for (int i = 0; i < events.size(); ++i) {
            const QJsonObject m = message(events.at(i));
            if (m.value("action") == "query" && m.value("ip") == LAN1)
                result << times.at(i);
        }
        return result;
    };
    QTRY_VERIFY_WITH_TIMEOUT(queriesOnLan1().size() >= 2, 10000);
    // The wait above ends at the second copy; this second more would let a third one arrive and
    // fail the count of exactly 2 below.
    QTest::qWait(1000);
    for (const QJsonObject& event : player.events()) {
        const QJsonObject m = message(event);
        if (m.value("action") == "query") {
            QCOMPARE(m.keys(), (QStringList { "action", "ip" }));
            QCOMPARE(m.value("ip").toString(), event.value("sender").toString());
        }
    }
    QCOMPARE(queriesOnLan1().size(), 2);
    // Half a second apart as sent; a loaded receiver can only blur that.
    const qint64 spacing = queriesOnLan1().at(1) - queriesOnLan1().at(0);
    QVERIFY2(spacing > 250 && spacing < 1500, qPrintable(QString::number(spacing)));

    for (const QString& uuid : { master.uuid(), player.uuid() }) {
        QTRY_VERIFY2_WITH_TIMEOUT(recorder.from(uuid).size() >= 2, qPrintable(uuid), 10000);
        const QList<Heard> replies = recorder.from(uuid);
        QVERIFY2(replies.first().at - sentAt < 2000,
            qPrintable(QString::number(replies.first().at - sentAt)));
    }

    // Theirs: we answer with our announcement after a random delay.
    master.clear();
    // Both ends of this delay are read from the master's clock, which avoids comparing clocks of
    // different processes.
    const qint64 askedAt = master.elapsed();
    master.command("query");
    const QJsonObject reply = master.waitFor(
        "heard",
        [](const QJsonObject& e) {
            return message(e).value("uuid") == Application::id().toString();
        },
        3000);
    QVERIFY(!reply.isEmpty());
    // The event found is looked up again by value to get its index, and with it its time from the
    // parallel list.
    const qint64 delay = master.eventTimes().at(master.events().indexOf(reply)) - askedAt;
    // Within the 200 ms random delay, with room for a loaded machine; a
    // reply held for a whole period would fail.
    QVERIFY2(delay < 1500, qPrintable(QString::number(delay)));

    // A stopped endpoint does not reply.
    broadcast.stop();
    // Stopping sends a byebye. It gets time to arrive before the list is cleared, and the check
    // below also lets messages with an "action" pass.
    QTest::qWait(300);
    master.clear();
    master.command("query");
    // Well beyond the random delay of up to 200 ms, so a reply would have arrived by now.
    QTest::qWait(1200);
    for (const QJsonObject& event : master.events()) {
        const QJsonObject m = message(event);
        QVERIFY(!(m.value("uuid") == Application::id().toString() && !m.contains("action")));
    }
}

void TestBroadcast::byebyeBothWays()
{
    StandIn player(m_net, "h3", { "--interval", "600000" });
    // On the heap, so that it can be destroyed in mid-case while the Recorder and the player go
    // on.
    auto* broadcast = new Broadcast;
    Recorder recorder(broadcast);
    broadcast->setBroadcastMessage(SOURCE_DATA);
    broadcast->start();
    player.command("byebye");
    // The test for an empty list has to come first, since last() needs an element.
    QTRY_VERIFY(!recorder.from(player.uuid()).isEmpty()
        && recorder.from(player.uuid()).last().message.value("action") == "byebye");
    const QVariantMap theirs = recorder.from(player.uuid()).last().message;
    QCOMPARE(theirs.keys(), (QStringList { "action", "ip", "uuid" }));

    // Ours on every interface, also when the endpoint is destroyed started.
    player.clear();
    // No stop() before this: the byebye messages awaited below have to come from the destructor.
    delete broadcast;
    for (const QString& ip : { LAN0, LAN1 }) {
        const QJsonObject bye = player.waitFor(
            "heard",
            [&](const QJsonObject& e) {
                return message(e).value("action") == "byebye" && message(e).value("ip") == ip;
            },
            3000);
        QVERIFY2(!bye.isEmpty(), qPrintable(ip));
        QCOMPARE(message(bye).value("uuid").toString(), Application::id().toString());
        QCOMPARE(message(bye).keys(), (QStringList { "action", "ip", "uuid" }));
    }
}

void TestBroadcast::statusRequestDeliversReports()
{
    StandIn master(m_net, "h2", { "--master", "--interval", "600000" });
    StandIn player(m_net, "h3", { "--interval", "600000", "--collect-reports" });
    // Has to be listening before the request goes out. Its port must be 50002 because that is the
    // port our status request names, as the capture case checks.
    StatusReport::ReportCollector collector;
    QVERIFY(collector.isListening());
    QCOMPARE(collector.serverPort(), quint16(50002));
    QSignalSpy reports(&collector, &StatusReport::ReportCollector::gotReport);

    Broadcast broadcast;
    Recorder recorder(&broadcast);
    broadcast.requestStatus();
    // Both stand-ins and we ourselves (the request comes back to us) answer.
    const auto reporters = [&reports] {
        QStringList uuids;
        for (const QList<QVariant>& args : qAsConst(reports))
            uuids << args.at(0).toMap().value("uuid").toString();
        return uuids;
    };
    QTRY_VERIFY_WITH_TIMEOUT(reporters().contains(master.uuid())
            && reporters().contains(player.uuid())
            && reporters().count(Application::id().toString()) >= 2,
        15000);
    // Nothing more arrives late.
    QTest::qWait(1200);
    const QStringList uuids = reporters();
    QVERIFY2(uuids.contains(master.uuid()) && uuids.contains(player.uuid()),
        qPrintable(uuids.join(' ')));
    // We heard our own request twice on each LAN and answered once per
    // requester address.
    QCOMPARE(uuids.count(Application::id().toString()), 2);
    // A status request is answered inside the endpoint and must not be handed on through received,
    // not even our own coming back.
    for (const Heard& h : recorder.heard)
        QVERIFY(h.message.value("action") != "status");

    // A stand-in asking twice on both LANs gets one report per address of
    // ours that it asked through, each as the system writes JSON.
    player.clear();
    player.command("status");
    const auto oursReported = [&player] {
        int count = 0;
        for (const QJsonObject& event : player.events()) {
            count += event.value("event") == "report"
                && event.value("report").toObject().value("uuid") == Application::id().toString();
        }
        return count;
    };
    QTRY_VERIFY_WITH_TIMEOUT(oursReported() >= 2, 15000);
    QTest::qWait(1000);
    // The reports may arrive in any order, so the addresses are sorted before comparing. Comparing
    // the whole list also fixes the number of reports at two.
    QStringList senders;
    for (const QJsonObject& event : player.events()) {
        if (event.value("event") != "report")
            continue;
        const QJsonObject report = event.value("report").toObject();
        if (report.value("uuid") != Application::id().toString())
            continue;
        senders << event.value("sender").toString();
        const QByteArray text = event.value("text").toString().toUtf8();
        QCOMPARE(QJsonDocument::fromJson(text).object(), report);
        QCOMPARE(report.keys(),
            (QStringList {
                "application", "items", "name", "path", "pid", "uptime-secs", "uuid", "version" }));
        QCOMPARE(report.value("items").toArray().size(), 2);
        QCOMPARE(report.value("pid").toInt(), int(QCoreApplication::applicationPid()));
    }
    senders.sort();
    QCOMPARE(senders, (QStringList { LAN0, LAN1 }));
    // Senders finish in their own time after delivery, so their number is polled until it reaches
    // 0.
    QTRY_COMPARE(StatusReport::ReportSender::liveCount(), 0);
}

void TestBroadcast::statusRequestWithoutUsablePortIsIgnored_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::newRow("port 0") << QByteArray("{\"action\":\"status\", \"port\":0}");
    QTest::newRow("no port") << QByteArray("{\"action\":\"status\"}");
    // Cut to 16 bits, 70000 would become 4464 and -5 in the next row 65531, both usable ports; the
    // range has to be checked before the conversion.
    QTest::newRow("port too big") << QByteArray("{\"action\":\"status\", \"port\":70000}");
    QTest::newRow("negative") << QByteArray("{\"action\":\"status\", \"port\":-5}");
    QTest::newRow("text") << QByteArray("{\"action\":\"status\", \"port\":\"x\"}");
}

void TestBroadcast::statusRequestWithoutUsablePortIsIgnored()
{
    QFETCH(QByteArray, datagram);
    Broadcast broadcast;
    Recorder recorder(&broadcast);
    sendRaw(datagram);
    // Sent after the request, this shows when the request has been dealt with: once it has
    // arrived, a missing effect is really missing and not just late. It must be the only thing
    // handed on.
    sendRaw("[\"marker\"]");
    QTRY_COMPARE(recorder.raw.size(), 1);
    QCOMPARE(recorder.raw.at(0), QVariant(QVariantList { "marker" }));
    // No report sender may exist, not even one still trying to connect.
    QCOMPARE(StatusReport::ReportSender::liveCount(), 0);
}

void TestBroadcast::receivedDatagrams_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<bool>("warns");
    QTest::newRow("object") << QByteArray("{\"hello\":[1, 2]}")
                            << QVariant(QVariantMap { { "hello", QVariantList { 1, 2 } } })
                            << false;
    // The length is passed because QByteArray would otherwise end at the NUL itself and the bytes
    // after it would not be sent. Only the object before the NUL is expected.
    QTest::newRow("cut at NUL") << QByteArray("{\"a\":1}\0{\"b\":2}", 14)
                                << QVariant(QVariantMap { { "a", 1 } }) << false;
    QTest::newRow("array") << QByteArray("[1, 2]") << QVariant(QVariantList { 1, 2 }) << false;
    QTest::newRow("number") << QByteArray("7") << QVariant(7) << false;
    QTest::newRow("not json") << QByteArray("hello there") << QVariant() << true;
    // Valid JSON, but it reads as an invalid QVariant, the same as a parse failure, so it is
    // expected to warn and be dropped.
    QTest::newRow("null") << QByteArray("null") << QVariant() << true;
}

void TestBroadcast::receivedDatagrams()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QVariant, expected);
    QFETCH(bool, warns);
    Broadcast broadcast;
    Recorder recorder(&broadcast);
    // Registered only for rows that warn, since Qt Test fails a case whose expected message does
    // not come.
    if (warns) {
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression("^BroadcastPrivate::onReadyRead: JSON parse failure:"));
    }
    sendRaw(datagram);
    sendRaw("[\"marker\"]");
    QTRY_VERIFY(
        !recorder.raw.isEmpty() && recorder.raw.last() == QVariant(QVariantList { "marker" }));
    // A datagram that warns is not handed on, which leaves the marker alone; otherwise the
    // datagram and the marker make two.
    QCOMPARE(recorder.raw.size(), warns ? 1 : 2);
    if (!warns) {
        QCOMPARE(recorder.raw.first(), expected);
        QCOMPARE(recorder.heard.first().sender, LAN0);
    }
}

void TestBroadcast::oversizedAnnouncementSentWithWarning()
{
    StandIn player(m_net, "h2", { "--interval", "600000" });
    Broadcast broadcast;
    QVariantMap data = SOURCE_DATA;
    // The padding takes 500 bytes by itself, so together with the uuid, the addresses and the
    // other members the message passes 512.
    data.insert("padding", QString(500, QLatin1Char('p')));
    broadcast.setBroadcastMessage(data);
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression("^Broadcast: send: message is larger than 512 bytes: \\d+$"));
    broadcast.start();
    const QJsonObject heard = player.waitFor("heard", [](const QJsonObject& e) {
        return message(e).value("uuid") == Application::id().toString();
    });
    QVERIFY(!heard.isEmpty());
    // The size heard shows that the message went out whole, neither dropped nor cut at the limit.
    QVERIFY(heard.value("size").toInt() > 512);
}

void TestBroadcast::linkDownAndUpRemovesAndRestoresRecord()
{
    // Short ticks let the changes made to h1 show in the records within the five seconds that
    // QTRY_COMPARE waits by default.
    setHeartbeat(400);
    StandIn player(m_net, "h3", { "--interval", "600000" });
    Broadcast broadcast;
    broadcast.setBroadcastMessage(SOURCE_DATA);
    broadcast.start();
    // One that only listens and queries (as the client does) sends nothing
    // periodically, so only the interface check can retire its records.
    Broadcast listener;
    // Two endpoints with a record on each of the two LANs.
    QCOMPARE(interfaceItems(), 4);
    QVERIFY(
        !player
             .waitFor("heard", [](const QJsonObject& e) { return message(e).value("ip") == LAN1; })
             .isEmpty());

    // One warning for each endpoint. The listener's record can only go by the interface check,
    // while the other endpoint may notice by the check or by a failed send, whichever comes first;
    // hence the pattern below accepts both texts.
    QTest::ignoreMessage(QtWarningMsg, "Broadcast: deleting invalid interface: \"10.213.2.1\"");
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression("^Broadcast: (deleting invalid interface|delete interface which failed "
                           "to send): \"10.213.2.1\""));
    QVERIFY(m_net.setLink("h1", 1, false));
    QTRY_COMPARE(recordAddresses(broadcast), QStringList { LAN0 });
    QTRY_COMPARE(recordAddresses(listener), QStringList { LAN0 });
    // No dead record or report entry is left behind.
    QCOMPARE(interfaceItems(), 2);
    // Gives datagrams already on their way time to arrive, so that after clear() an announcement
    // from LAN 1 could only be a new one.
    QTest::qWait(500);
    player.clear();
    QTRY_VERIFY_WITH_TIMEOUT(oursHeardAt(player, LAN0).size() >= 1, 15000);
    QCOMPARE(oursHeardAt(player, LAN1).size(), 0);

    QVERIFY(m_net.setLink("h1", 1, true));
    QTRY_COMPARE(recordAddresses(broadcast), (QStringList { LAN0, LAN1 }));
    QTRY_COMPARE(recordAddresses(listener), (QStringList { LAN0, LAN1 }));
    QCOMPARE(interfaceItems(), 4);
    // The player heard nothing from LAN 1 since it was cleared, so a match here comes from the
    // restored record.
    QVERIFY(
        !player
             .waitFor("heard", [](const QJsonObject& e) { return message(e).value("ip") == LAN1; })
             .isEmpty());

    // A new address on a live interface is announced from the next tick.
    const auto renumber = [this](const QString& from, const QString& to) {
        // Both changes go to one ip process through its standard input, which keeps the time
        // without an address on eth1 short.
        const QByteArray batch = QString("addr del %1/24 dev eth1\n"
                                         "addr add %2/24 brd 10.213.2.255 dev eth1\n")
                                     .arg(from, to)
                                     .toLatin1();
        return OrvaneTest::run("ip", { "-n", m_net.netns("h1"), "-batch", "-" }, batch).exitCode;
    };
    QCOMPARE(renumber(LAN1, "10.213.2.11"), 0);
    QTRY_COMPARE(recordAddresses(listener), (QStringList { LAN0, "10.213.2.11" }));
    QVERIFY(!player
                 .waitFor("heard",
                     [](const QJsonObject& e) {
                         // Checks the announced address and the real sender, so a record that
                         // names the new address but still sends from elsewhere would fail.
                         return message(e).value("ip") == "10.213.2.11"
                             && e.value("sender") == "10.213.2.11";
                     })
                 .isEmpty());
    // Puts the usual address back and checks that the records follow a second change; cleanup()
    // does the same if the case fails before this.
    QCOMPARE(renumber("10.213.2.11", LAN1), 0);
    QTRY_COMPARE(recordAddresses(listener), (QStringList { LAN0, LAN1 }));
}

void TestBroadcast::interfaceIndexSettingLimitsNewRecords()
{
    setHeartbeat(300);
    const int eth1 = QNetworkInterface::interfaceFromName("eth1").index();
    // Set before construction, because the first records are made there.
    Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::SSDP_IFACE_INDEX, eth1);
    Broadcast broadcast;
    QCOMPARE(recordAddresses(broadcast), QStringList { LAN1 });

    Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::SSDP_IFACE_INDEX, -1);
    // Lifting the limit adds the other interface to the running endpoint. LAN0 is listed first
    // though its record was made later, so the list is not in order of creation.
    QTRY_COMPARE(recordAddresses(broadcast), (QStringList { LAN0, LAN1 }));
    // Narrowing the setting later removes nothing.
    Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::SSDP_IFACE_INDEX, eth1);
    // Spans at least two ticks of 300 ms, enough for a wrong removal to show.
    QTest::qWait(700);
    QCOMPARE(recordAddresses(broadcast), (QStringList { LAN0, LAN1 }));

    // An index without an interface is warned about, and the two existing records stay as they
    // are.
    QTest::ignoreMessage(QtWarningMsg, "network interface index: 4242 not found");
    Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::SSDP_IFACE_INDEX, 4242);
    QTest::qWait(500);
    QCOMPARE(recordAddresses(broadcast).size(), 2);
}

void TestBroadcast::captureShowsTheDatagramLayout()
{
    // No periodic announcement within the run: the one of the start alone.
    setHeartbeat(600000);
    // Started before the endpoint exists, so that the start announcement is captured too.
    OrvaneTest::Capture capture(m_net, { "br0", "br1" }, "udp port 50002");
    QVERIFY(capture.isRunning());
    // On both networks: it hears every datagram of ours as it goes out.
    StandIn listener(m_net, "h3", { "--silent" });
    // Builds a condition for qWaitFor() that recounts the events on each poll. The action and the
    // number are captured by value because the returned lambda outlives this call; the listener
    // stays in the enclosing function.
    const auto heardOnBoth = [&](const QString& action, int copies) {
        return [&listener, action, copies] {
            int perLan[2] = { 0, 0 };
            for (const QJsonObject& e : listener.events()) {
                if (e.value("event") != "heard" || message(e).value("action") != action)
                    continue;
                perLan[0] += e.value("sender") == LAN0;
                perLan[1] += e.value("sender") == LAN1;
            }
            return perLan[0] >= copies && perLan[1] >= copies;
        };
    };
    {
        // The endpoint is destroyed at the end of this block, while the capture still runs. As
        // stop() has already said byebye, the destructor must not send another: the count below
        // allows one per LAN.
        Broadcast broadcast;
        broadcast.setBroadcastMessage(SOURCE_DATA);
        broadcast.setRPCPort(4321);
        broadcast.start();
        // Each is sent twice, 500 ms apart.
        broadcast.sendQuery();
        // Waiting for both copies here keeps the next step, and finally stop(), from coming before
        // the second one is on the network.
        QVERIFY(QTest::qWaitFor(heardOnBoth("query", 2), 20000));
        broadcast.requestStatus();
        QVERIFY(QTest::qWaitFor(heardOnBoth("status", 2), 20000));
        broadcast.stop();
        QVERIFY(QTest::qWaitFor(heardOnBoth("byebye", 1), 20000));
    }
    const QList<QJsonObject> datagrams = capture.stopAndDecode();
    QMap<QString, int> kinds;
    for (const QJsonObject& d : datagrams) {
        const QString src = d.value("src").toString();
        const QString bridge = d.value("interface").toString();
        QVERIFY(src == LAN0 || src == LAN1);
        const int lan = src == LAN0 ? 0 : 1;
        // A datagram from LAN0 has to be seen on br0 and one from LAN1 on br1, each addressed to
        // the broadcast address of that same LAN.
        QCOMPARE(bridge, QString("br%1").arg(lan));
        QCOMPARE(d.value("dst").toString(), TestNetwork::broadcast(lan));
        QCOMPARE(d.value("sport").toInt(), 50002);
        QCOMPARE(d.value("dport").toInt(), 50002);
        QVERIFY(d.value("size").toInt() <= 512);
        // Members by key, ", " between them, nothing around the colon.
        QVERIFY2(d.value("canonical").toBool(), qPrintable(d.value("text").toString()));
        const QJsonObject m = QJsonDocument::fromJson(d.value("text").toString().toUtf8()).object();
        QCOMPARE(m.value("ip").toString(), src);
        const QString action = m.value("action").toString();
        // Counts by kind and LAN, for example "query/1"; messages without an action are filed
        // under "announce".
        kinds[QString("%1/%2").arg(action.isEmpty() ? "announce" : action).arg(lan)]++;
        if (action.isEmpty()) {
            QCOMPARE(m.keys(), (QStringList { "data", "ip", "port", "uuid", "version" }));
            QCOMPARE(m.value("port").toInt(), 4321);
            QCOMPARE(m.value("uuid").toString(), Application::id().toString());
            // The form in which QUuid writes itself: in braces, with lower-case hex digits.
            QVERIFY(QRegularExpression(
                "^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$")
                        .match(m.value("uuid").toString())
                        .hasMatch());
        } else if (action == "query") {
            QCOMPARE(m.keys(), (QStringList { "action", "ip" }));
        } else if (action == "status") {
            QCOMPARE(m.keys(), (QStringList { "action", "ip", "port" }));
            QCOMPARE(m.value("port").toInt(), 50002);
        } else {
            // Any kind of message not handled above ends here and fails, so the counts below cover
            // all that was captured.
            QCOMPARE(action, QString("byebye"));
            QCOMPARE(m.keys(), (QStringList { "action", "ip", "uuid" }));
            QCOMPARE(m.value("uuid").toString(), Application::id().toString());
        }
    }
    // Per LAN one announcement, two queries, two status requests and one byebye, 12 datagrams in
    // all. Exact counts catch surplus copies as well as missing ones.
    for (int lan : { 0, 1 }) {
        const int announcements = kinds.value(QString("announce/%1").arg(lan));
        QCOMPARE(announcements, 1);
        QCOMPARE(kinds.value(QString("query/%1").arg(lan)), 2);
        QCOMPARE(kinds.value(QString("status/%1").arg(lan)), 2);
        QCOMPARE(kinds.value(QString("byebye/%1").arg(lan)), 1);
    }
}

ORVANE_TEST_MAIN(TestBroadcast)
#include "tst_broadcast.moc"
