#include "TestMain.h"
#include "TestNetwork.h"
#include "UPnPTestSupport.h"

#include "SSDPAdvertise.h"
#include "SSDPAdvertiseInterface.h"
#include "SSDPAdvertisePrivate.h"
#include "Settings.h"
#include "UPnPDeviceProvider.h"

#include "upnp/HTTPServer.h"
#include "upnp/UPnPDevice.h"
#include "upnp/UPnPService.h"
#include "upnp/UPnPURNs.h"

#include <QDateTime>
#include <QDomDocument>
#include <QJsonArray>
#include <QSet>
#include <QTemporaryDir>

using OrvaneTest::Capture;
using OrvaneTest::TestNetwork;
using UPnPTest::NotifyListener;

namespace {

const QString OWN_ID = "{3c9d1e2f-4a5b-4c6d-8e7f-901a2b3c4d5e}";
const QString U = "uuid:" + OWN_ID;
const QString DEV1 = "urn:orvane-net:device:ComputerSource:1";
const QString SRC1 = "urn:orvane-net:service:Source:1";
using Pair = QPair<QString, QString>; // ST or NT, USN

// The whole alive set of our device: root, device, device type, service.
const QList<Pair> ALL = {{"upnp:rootdevice", U + "::upnp:rootdevice"}, {U, U},
                         {DEV1, U + "::" + DEV1}, {SRC1, U + "::" + SRC1}};

QJsonObject runClient(const TestNetwork& net, const QString& host, int lan,
                      const QStringList& options, const QStringList& targets)
{
    const UPnPTest::ProcessOutput output = UPnPTest::runAsync(
        "ip",
        QStringList {"netns", "exec", net.netns(host), "python3",
                     OrvaneTest::testsPath("source/server/ssdp_client.py"), "--interface",
                     net.address(host, lan)}
            + options + targets,
        60000);
    if (!output.finished || output.exitCode != 0)
        qWarning() << "ssdp_client.py:" << output.err;
    return QJsonDocument::fromJson(output.out).object();
}

QString header(const QJsonObject& message, const QString& name)
{
    return message.value("headers").toObject().value(name).toString();
}

// The header value of an SSDP datagram's text, as tshark captured it.
QString wireHeader(const QString& text, const QString& name)
{
    for (const QString& line : text.split("\r\n")) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return QString();
}

}

// The advertiser on a host of two networks (h1), heard from one host on
// each (h2 on LAN 0, h3 on LAN 1), and on the wire of both bridges.
class TestSSDPAdvertise : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        Settings::initWithIni(m_dir.filePath("Source.conf"));
        Q_INIT_RESOURCE(upnp);
        m_server = new HTTPServer(QHostAddress::AnyIPv4, 0);
        m_server->start();
        QFile description(":deviceDescription");
        QVERIFY(description.open(QIODevice::ReadOnly));
        m_device = UPnPDevice::initFromDescription(&description, OWN_ID);
        QVERIFY(m_device);
        // Searches find services whose description is loaded.
        for (UPnPService* service : m_device->services()) {
            QFile scpd(":sourceSCPD");
            QVERIFY(scpd.open(QIODevice::ReadOnly));
            QDomDocument document;
            QVERIFY(document.setContent(&scpd, true));
            service->parseServiceDescription(document);
        }
        m_master = m_device->getService(UPNP_MASTER_SERVICE_URN);
        m_device->removeService(m_master);
        m_provider = new UPnPDeviceProvider(m_device, "/computerSource/", m_server);
    }

    void cleanupTestCase()
    {
        delete m_provider;
        delete m_master;
        delete m_device;
        delete m_server;
    }

    void lifetimeBounds_data()
    {
        QTest::addColumn<unsigned>("given");
        QTest::addColumn<int>("kept");
        QTest::newRow("zero") << 0u << 10;
        QTest::newRow("one") << 1u << 10;
        QTest::newRow("below") << 9u << 10;
        QTest::newRow("least") << 10u << 10;
        QTest::newRow("default") << 600u << 600;
        QTest::newRow("day") << 86400u << 86400;
        QTest::newRow("above") << 86401u << 86400;
        QTest::newRow("huge") << 4000000000u << 86400;
    }

    void lifetimeBounds()
    {
        QFETCH(unsigned, given);
        QFETCH(int, kept);
        SSDPAdvertise advertiser;
        if (int(kept) != int(given))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("lifetime .* out of range"));
        advertiser.setAdvertisementValidity(given);
        QCOMPARE(advertiser.internals()->lifetime(), kept);
        // The next cycle is drawn below half the lifetime.
        for (int i = 0; i < 50; ++i) {
            advertiser.internals()->scheduleNextNotify();
            QVERIFY(advertiser.internals()->notifyTimer().interval() < kept * 500);
        }
    }

    void searchParsing_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("st");
        QTest::addColumn<int>("mx");
        const QByteArray head = "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n";
        QTest::newRow("plain") << head + "MX: 3\r\nST: ssdp:all\r\n\r\n" << 1 << "ssdp:all" << 3;
        QTest::newRow("lower-case names") << head + "mx: 2\r\nst:  upnp:rootdevice \r\n\r\n" << 1
                                          << "upnp:rootdevice" << 2;
        QTest::newRow("no MX") << head + "ST: ssdp:all\r\n\r\n" << 1 << "ssdp:all" << 1;
        QTest::newRow("MX words") << head + "MX: soon\r\nST: a\r\n\r\n" << 1 << "a" << 1;
        QTest::newRow("MX zero") << head + "MX: 0\r\nST: a\r\n\r\n" << 1 << "a" << 1;
        QTest::newRow("MX big") << head + "MX: 120\r\nST: a\r\n\r\n" << 1 << "a" << 5;
        QTest::newRow("MX negative") << head + "MX: -4\r\nST: a\r\n\r\n" << 1 << "a" << 1;
        QTest::newRow("no ST") << head + "MX: 1\r\n\r\n" << 1 << "" << 1;
        QTest::newRow("cut at NUL") << head + "ST: a\r\n\r\n" + QByteArray(1, '\0') + "junk" << 1
                                    << "a" << 1;
        QTest::newRow("notify") << QByteArray("NOTIFY * HTTP/1.1\r\nNT: x\r\n\r\n") << 2 << ""
                                << 1;
        QTest::newRow("lower-case method") << QByteArray("m-search * HTTP/1.1\r\nST: a\r\n\r\n")
                                           << 0 << "" << 1;
        QTest::newRow("answer") << QByteArray("HTTP/1.1 200 OK\r\nST: a\r\n\r\n") << 0 << "" << 1;
        QTest::newRow("empty") << QByteArray() << 0 << "" << 1;
    }

    void searchParsing()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(int, kind);
        QFETCH(QString, st);
        QFETCH(int, mx);
        const SSDPSearchRequest request = SSDPSearchRequest::parse(datagram);
        QCOMPARE(int(request.kind), kind);
        QCOMPARE(request.st, st);
        QCOMPARE(request.mx, mx);
    }

    // Every form of search from each network: each answer three times
    // (the whole set of ssdp:all once, its repeats within its budget),
    // within MX, from and with the address of the network it came in on.
    void searchAnswers()
    {
        QScopedPointer<SSDPAdvertise> advertiser(start(600));
        const struct
        {
            QString st;
            QList<Pair> answers;
        } table[] = {
            {"ssdp:all", ALL},
            {"upnp:rootdevice", {ALL.at(0)}},
            {U, {ALL.at(1)}},
            {DEV1, {ALL.at(2)}},
            {"urn:orvane-net:device:ComputerSource:2", {}},
            {SRC1, {ALL.at(3)}},
            {"urn:orvane-net:service:Source:2", {}},
            {"urn:orvane-net:service:Master:1", {}},
            {"SSDP:ALL", {}},
            {"UPnP:RootDevice", {}},
            {"urn:orvane-net:device:computersource:1", {}},
            {"uuid:{00000000-0000-4000-8000-000000000000}", {}},
            {"-", {}},
        };
        QStringList targets;
        for (const auto& row : table)
            targets << row.st;

        UPnPTest::MessageCapture log;
        for (int lan : {0, 1}) {
            const QString host = lan == 0 ? "h2" : "h3";
            const QString ours = m_net.address("h1", lan);
            const QString location
                = QString("http://%1:%2/computerSource/DD").arg(ours).arg(m_server->port());
            const QJsonObject result
                = runClient(m_net, host, lan, {"--mx", "2", "--wait", "4"}, targets);
            const QJsonArray searches = result.value("searches").toArray();
            QCOMPARE(searches.size(), int(std::size(table)));
            for (int i = 0; i < searches.size(); ++i) {
                const QJsonObject search = searches.at(i).toObject();
                const QString what = QString("LAN %1, ST %2").arg(lan).arg(table[i].st);
                QMap<Pair, int> heard;
                for (const QJsonValue& value : search.value("answers").toArray()) {
                    const QJsonObject answer = value.toObject();
                    QCOMPARE(answer.value("status").toString(), QString("HTTP/1.1 200 Ok"));
                    QCOMPARE(answer.value("from").toString(), ours);
                    QCOMPARE(header(answer, "LOCATION"), location);
                    QCOMPARE(header(answer, "CACHE-CONTROL"), QString("max-age = 600"));
                    QVERIFY(answer.value("headers").toObject().contains("EXT"));
                    QVERIFY(header(answer, "SERVER").endsWith(" UPnP/1.0"));
                    // Within MX (2 s), with room for a loaded machine.
                    const double delay
                        = answer.value("t").toDouble() - search.value("sent").toDouble();
                    QVERIFY2(delay >= 0 && delay < 3.5, qPrintable(QString::number(delay)));
                    heard[Pair(header(answer, "ST"), header(answer, "USN"))]++;
                }
                QSet<Pair> expected(table[i].answers.begin(), table[i].answers.end());
                // Every answer is sent (the whole set to ssdp:all); the
                // repeats come out of the budget the burst had earned when
                // each search arrived, so those after the ssdp:all that
                // leads it may go with fewer copies. A lone search gets its
                // three (deviceOnTheNetwork, refusedRequesters).
                const QList<Pair> keys = heard.keys();
                if (QSet<Pair>(keys.begin(), keys.end()) != expected)
                    qWarning() << what << "heard" << heard << "expected" << expected;
                QCOMPARE(QSet<Pair>(keys.begin(), keys.end()), expected);
                for (int copies : qAsConst(heard))
                    QVERIFY2(copies >= 1 && copies <= 3, qPrintable(what));
            }
        }
        // A search without ST is logged with an empty text, per network.
        QCOMPARE(log.count("unknown search term (ST): \"\""), 2);
        QCOMPARE(log.count("unknown search term (ST): \"SSDP:ALL\""), 2);
    }

    // Each window's budget is its own: what a busy window earned and did
    // not spend is not left for a search after it. Repeats never take the
    // room an answer needs; the whole set of an ssdp:all search is owed.
    void answerBudget()
    {
        using P = SSDPAdvertisePrivate;
        const QHostAddress a("10.213.1.2"), b("10.213.1.3");
        const int allowance = P::AnswerAllowance, earned = P::AnswerFactor * 100;
        P rates;
        QVERIFY(rates.admitSearch(a, 40000, 100, "upnp:rootdevice"));
        QVERIFY(rates.spendAnswerBytes(a, 100));
        rates.startRateWindow();
        QVERIFY(rates.spendAnswerBytes(a, allowance));
        QVERIFY(!rates.spendAnswerBytes(a, 1));
        QVERIFY(!rates.spendRepeatBytes(a, 1));

        QVERIFY(rates.admitSearch(b, 40000, 100, "upnp:rootdevice"));
        QVERIFY(rates.spendAnswerBytes(b, 500));
        QVERIFY(rates.spendRepeatBytes(b, allowance + earned - 500));
        QVERIFY(!rates.spendRepeatBytes(b, 1));
        QVERIFY(rates.spendAnswerBytes(b, allowance + earned - 500));
        QVERIFY(!rates.spendAnswerBytes(b, 1));
        QVERIFY(rates.spendAnswerBytes(b, 5000, true));

        // ssdp:all once per window to each control point, by address and port.
        QVERIFY(rates.admitSearch(a, 40000, 100, "ssdp:all"));
        QVERIFY(!rates.admitSearch(a, 40000, 100, "ssdp:all"));
        QVERIFY(rates.admitSearch(a, 40001, 100, "ssdp:all"));
        rates.startRateWindow();
        QVERIFY(rates.admitSearch(a, 40000, 100, "ssdp:all"));
    }

    // No answer to a privileged port, to a sender off the network the
    // search came in on, or past the limit of a flood (counted on the wire).
    void refusedRequesters()
    {
        QScopedPointer<SSDPAdvertise> advertiser(start(600));
        // A foreign address on h2's network card, with a way back from h1:
        // only the subnet check keeps answers from going to it.
        const QString foreign = "10.213.77.2";
        QCOMPARE(m_net.run("h2", "ip", {"addr", "add", foreign + "/24", "dev", "eth0"}).exitCode, 0);
        QCOMPARE(m_net.run("h1", "ip", {"route", "add", "10.213.77.0/24", "dev", "eth0"}).exitCode,
                 0);
        Capture capture(m_net, {"br0", "br1"}, "udp and (src host " + m_net.address("h1", 0)
                                                   + " or src host " + m_net.address("h1", 1) + ")");
        QVERIFY(capture.isRunning());
        UPnPTest::MessageCapture log;

        const QJsonObject privileged
            = runClient(m_net, "h2", 0, {"--port", "999", "--wait", "2.5"}, {"ssdp:all"});
        const QJsonObject offSubnet
            = runClient(m_net, "h2", 0, {"--bind", foreign, "--wait", "2.5"}, {"ssdp:all"});
        // A flood from h3: 300 searches; at most 30 of them are answered.
        // The answers go out within MX (1 s) of when this process reads the
        // searches, which a loaded machine has delayed by more than 3 s: the
        // window is wide enough for every answer to come (a wider window
        // only makes the upper bound stricter).
        const QJsonObject flood = runClient(m_net, "h3", 1, {"--repeat", "300", "--wait", "10"},
                                            {"upnp:rootdevice"});
        // A control point beside it is still answered (its own budget).
        const QJsonObject neighbour
            = runClient(m_net, "h2", 0, {"--wait", "2.5"}, {"upnp:rootdevice"});
        const QList<QJsonObject> wire = capture.stopAndDecode();
        m_net.run("h2", "ip", {"addr", "del", foreign + "/24", "dev", "eth0"});
        m_net.run("h1", "ip", {"route", "del", "10.213.77.0/24", "dev", "eth0"});

        auto answers = [](const QJsonObject& result) {
            return result.value("searches").toArray().at(0).toObject().value("answers").toArray().size();
        };
        QCOMPARE(answers(privileged), 0);
        QCOMPARE(answers(offSubnet), 0);
        const int flooded = answers(flood);
        QVERIFY2(flooded >= 3 && flooded <= SSDPAdvertisePrivate::MaxSearchesPerRequester * 3,
                 qPrintable(QString::number(flooded)));
        QCOMPARE(answers(neighbour), 3);
        QCOMPARE(log.count("too many searches from"), 1);

        int toForeign = 0, toPrivileged = 0, toFlooder = 0;
        for (const QJsonObject& datagram : wire) {
            if (datagram.value("dport").toInt() == 1900)
                continue; // our NOTIFYs
            toForeign += datagram.value("dst").toString() == foreign;
            toPrivileged += datagram.value("dport").toInt() < 1024;
            toFlooder += datagram.value("dst").toString() == m_net.address("h3", 1);
        }
        QCOMPARE(toForeign, 0);
        QCOMPARE(toPrivileged, 0);
        QCOMPARE(toFlooder, flooded);
    }

    // A burst of searches from one requester, long enough to straddle the
    // rate window: the answers' bytes stay within five times the searches'.
    void searchBurst_data()
    {
        QTest::addColumn<QString>("st");
        QTest::newRow("ssdp:all") << "ssdp:all";
        QTest::newRow("upnp:rootdevice") << "upnp:rootdevice";
    }
    void searchBurst()
    {
        QFETCH(QString, st);
        QScopedPointer<SSDPAdvertise> advertiser(start(600));
        const int interval = SSDPAdvertisePrivate::RateWindowMsec * 3 / 2 / 200;
        const QJsonObject result = runClient(
            m_net, "h2", 0,
            {"--repeat", "200", "--interval", QString::number(interval / 1000.0), "--wait", "6"},
            {st});
        const QJsonObject search = result.value("searches").toArray().at(0).toObject();
        const QJsonArray answers = search.value("answers").toArray();
        qint64 answered = 0;
        QSet<QString> usns;
        for (const QJsonValue& answer : answers) {
            answered += answer.toObject().value("bytes").toInt();
            usns << header(answer.toObject(), "USN");
        }
        const qint64 sent = search.value("bytes").toInt();
        QVERIFY(sent > 0);
        QVERIFY2(answered <= 5 * sent,
                 qPrintable(QString("%1 bytes answered to %2 sent").arg(answered).arg(sent)));
        // Still answered: the whole set for ssdp:all.
        QCOMPARE(usns.size(), st == "ssdp:all" ? ALL.size() : 1);
    }

    // On the wire of both networks: the alive set three times each, with
    // each network's own LOCATION and source; a rename is byebye, then
    // alive 10 ms later; a link down gets no byebye, one that comes back
    // is announced at once; the advertiser going says byebye.
    void notifications()
    {
        Capture capture(m_net, {"br0", "br1"}, "udp port 1900");
        QVERIFY(capture.isRunning());
        NotifyListener lan0(m_net.netns("h2"), m_net.address("h2", 0));
        NotifyListener lan1(m_net.netns("h3"), m_net.address("h3", 1));
        QVERIFY(lan0.isReady() && lan1.isReady());
        QScopedPointer<SSDPAdvertise> advertiser(start(600));
        QVERIFY(lan0.waitForCount("ssdp:alive", 12));
        QVERIFY(lan1.waitForCount("ssdp:alive", 12));

        // A rename, as the discovery does it. The next regular cycle is
        // drawn from 0 s on, so another alive set may follow the first at
        // once and still be on its way to the listener now: the rename's
        // messages are those from its first byebye on (nothing else says
        // byebye, and all before it was sent earlier on the same socket).
        const int before0 = lan0.notifies().size();
        advertiser->removeRoot(m_provider);
        m_device->setName("Renamed source");
        advertiser->addRoot(m_provider);
        QList<QJsonObject> renamed;
        QVERIFY(QTest::qWaitFor(
            [&] {
                renamed = fromFirst(lan0.notifies().mid(before0), "ssdp:byebye");
                return countOf(renamed, "ssdp:alive") >= 12;
            },
            20000));
        QCOMPARE(countOf(renamed, "ssdp:byebye"), 12);
        double lastByebye = 0, firstAlive = 0;
        for (const QJsonObject& notify : renamed) {
            if (header(notify, "NTS") == "ssdp:byebye") {
                QVERIFY2(firstAlive == 0, "byebye after alive");
                lastByebye = notify.value("kt").toDouble();
            } else if (firstAlive == 0) {
                firstAlive = notify.value("kt").toDouble();
            }
        }
        QVERIFY2(firstAlive - lastByebye >= 0.008,
                 qPrintable(QString::number(firstAlive - lastByebye)));
        const UPnPTest::HttpAnswer description = UPnPTest::curl(
            QString("http://%1:%2/computerSource/DD").arg(m_net.address("h1", 0)).arg(m_server->port()));
        QVERIFY(description.body.contains("<friendlyName>Renamed source</friendlyName>"));

        // LAN 1 goes down: its interface object goes without a byebye.
        const int byebyes0 = lan0.count("ssdp:byebye");
        QVERIFY(m_net.setLink("h1", 1, false));
        advertiser->internals()->onPollNetworkInterfaces();
        QCOMPARE(advertiser->internals()->interfaces().size(), 1);
        QCOMPARE(advertiser->internals()->interfaces().first()->address().toString(),
                 m_net.address("h1", 0));
        // ...and comes back: announced within 100 ms of the poll that sees
        // it. What LAN 1 heard before is told apart by the time its kernel
        // took it in (the listener may still be reading the rename's set),
        // not by how many came before.
        const double linkUp = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        QVERIFY(m_net.setLink("h1", 1, true));
        double polled = 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                advertiser->internals()->onPollNetworkInterfaces();
                polled = QDateTime::currentMSecsSinceEpoch() / 1000.0;
                return advertiser->internals()->interfaces().size() == 2;
            },
            20000));
        QVERIFY(advertiser->internals()->notifyTimer().isActive());
        QVERIFY(advertiser->internals()->notifyTimer().interval() < 100);
        QList<QJsonObject> again;
        QVERIFY(QTest::qWaitFor(
            [&] {
                again.clear();
                for (const QJsonObject& notify : lan1.notifies()) {
                    if (notify.value("kt").toDouble() >= linkUp)
                        again << notify;
                }
                return countOf(again, "ssdp:alive") >= 12;
            },
            20000));
        qInfo() << "announced again"
                << qRound((again.first().value("kt").toDouble() - polled) * 1000)
                << "ms after the poll";
        QCOMPARE(lan0.count("ssdp:byebye"), byebyes0);

        const int end0 = lan0.notifies().size(), end1 = lan1.notifies().size();
        advertiser.reset();
        QVERIFY(lan0.waitForCount("ssdp:byebye", 12, end0));
        QVERIFY(lan1.waitForCount("ssdp:byebye", 12, end1));
        m_device->setName(QString());

        // Heard on LAN 0: three copies of every message of every set.
        QMap<QString, int> copies;
        for (const QJsonObject& notify : lan0.notifies())
            copies[header(notify, "NTS") + " " + header(notify, "USN")]++;
        for (auto it = copies.constBegin(); it != copies.constEnd(); ++it)
            QVERIFY2(it.value() % 3 == 0, qPrintable(it.key() + " " + QString::number(it.value())));
        for (const Pair& pair : ALL)
            QVERIFY(copies.value("ssdp:alive " + pair.second) >= 9);

        // On the wire: each network only its own LOCATION and source
        // address, max-age the lifetime.
        int onWire[2] = {0, 0};
        for (const QJsonObject& datagram : capture.stopAndDecode()) {
            if (datagram.value("dport").toInt() != 1900
                || !datagram.value("src").toString().startsWith("10.213."))
                continue;
            const QString text = datagram.value("text").toString();
            if (!text.startsWith("NOTIFY * HTTP/1.1\r\n"))
                continue;
            const int lan = datagram.value("interface").toString() == "br0" ? 0 : 1;
            QCOMPARE(datagram.value("src").toString(), m_net.address("h1", lan));
            if (wireHeader(text, "NTS") == "ssdp:alive") {
                QCOMPARE(wireHeader(text, "Location"),
                         QString("http://%1:%2/computerSource/DD")
                             .arg(m_net.address("h1", lan))
                             .arg(m_server->port()));
                QCOMPARE(wireHeader(text, "CACHE-CONTROL"), QString("max-age = 600"));
            }
            ++onWire[lan];
        }
        QVERIFY(onWire[0] > 0 && onWire[1] > 0);
    }

    // With a 10 s lifetime, cycles come at random below 5 s apart.
    void cyclesBelowHalfTheLifetime()
    {
        NotifyListener lan0(m_net.netns("h2"), m_net.address("h2", 0));
        QVERIFY(lan0.isReady());
        QScopedPointer<SSDPAdvertise> advertiser(start(10));
        QVERIFY(lan0.waitForCount("ssdp:alive", 4 * 12, 0, 60000));
        QList<double> cycles;
        for (const QJsonObject& notify : lan0.notifies()) {
            if (header(notify, "NT") == "upnp:rootdevice" && header(notify, "NTS") == "ssdp:alive") {
                QCOMPARE(header(notify, "CACHE-CONTROL"), QString("max-age = 10"));
                cycles << notify.value("kt").toDouble();
            }
        }
        // Three copies of the first message of each cycle.
        for (int i = 3; i < cycles.size(); i += 3)
            QVERIFY2(cycles.at(i) - cycles.at(i - 3) < 5.5,
                     qPrintable(QString::number(cycles.at(i) - cycles.at(i - 3))));
    }

private:
    SSDPAdvertise* start(unsigned lifetime)
    {
        auto* advertiser = new SSDPAdvertise;
        advertiser->advertiseOnSuitable();
        advertiser->setAdvertisementValidity(lifetime);
        advertiser->addRoot(m_provider);
        return advertiser;
    }

    static int countOf(const QList<QJsonObject>& notifies, const QString& nts)
    {
        int n = 0;
        for (const QJsonObject& notify : notifies)
            n += header(notify, "NTS") == nts;
        return n;
    }

    // The NOTIFYs from the first of that kind on (none if there is none).
    static QList<QJsonObject> fromFirst(const QList<QJsonObject>& notifies, const QString& nts)
    {
        for (int i = 0; i < notifies.size(); ++i) {
            if (header(notifies.at(i), "NTS") == nts)
                return notifies.mid(i);
        }
        return {};
    }

    TestNetwork m_net;
    QTemporaryDir m_dir;
    HTTPServer* m_server = nullptr;
    UPnPDevice* m_device = nullptr;
    UPnPService* m_master = nullptr;
    UPnPDeviceProvider* m_provider = nullptr;
};

ORVANE_TEST_MAIN(TestSSDPAdvertise)
#include "tst_ssdpadvertise.moc"
