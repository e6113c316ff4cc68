#include "TestMain.h"
#include "TestNetwork.h"

#include "Platform.h"
#include "DiscoveryItem.h"
#include "SourceProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <csignal>
#include <functional>

using OrvaneTest::Capture;
using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;

namespace {

const QString SOURCE_IP = "10.213.1.1";

std::function<bool(const QVariantMap&)> masterIs(const QString& uuid)
{
    return [uuid](const QVariantMap& item) {
        return item.value("hasMaster").toBool() && item.value("master").toString() == uuid;
    };
}

bool noMaster(const QVariantMap& item)
{
    return !item.value("hasMaster").toBool() && !item.contains("master");
}

void presetSettings(const SourceProcess& source, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(source.configFile()).path());
    QFile config(source.configFile());
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(text);
}

}

// OrvaneSource on h1 of a test network with stand-ins on h2 and h3: how it
// announces itself, follows the master and logs to a tracer.
class TestSourceDiscovery : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
    }

    // Seen on the wire: a query at start, the announcement every 4000 ms,
    // byebye after "shutdown" and on SIGTERM.
    void announcesItself()
    {
        Capture capture(m_net, {"br0"}, "udp port 50002");
        QVERIFY(capture.isRunning());
        StandIn listener(m_net, "h2", {"--silent"});
        SourceProcess first;
        QVERIFY2(first.start(), first.errorOutput().constData());
        const QString id = first.readConfig().value("app-general").toMap().value("id").toString();
        // Periodic: after the burst of the start, 4000 ms apart.
        auto periodicAnnouncements = [&] {
            const QList<qint64> times = heardAnnouncements(listener);
            QList<qint64> periodic;
            for (qint64 t : times) {
                if (t - times.first() > 1500)
                    periodic << t;
            }
            return periodic;
        };
        // An announcement sent or heard late on a loaded machine shortens
        // the gap after it by what it adds to the one before (seen: 2910 ms
        // after one late by 1090 ms): the mean over the run is the period,
        // and no single gap is a burst or a missed announcement.
        QTRY_VERIFY_WITH_TIMEOUT(periodicAnnouncements().size() >= 4, 40000);
        const QList<qint64> periodic = periodicAnnouncements();
        QStringList gaps;
        for (int i = 1; i < periodic.size(); ++i)
            gaps << QString::number(periodic.at(i) - periodic.at(i - 1));
        const double mean = double(periodic.last() - periodic.first()) / (periodic.size() - 1);
        QVERIFY2(mean >= 3000 && mean <= 5000, qPrintable(gaps.join(", ")));
        for (int i = 1; i < periodic.size(); ++i) {
            const qint64 gap = periodic.at(i) - periodic.at(i - 1);
            QVERIFY2(gap > 2000 && gap < 8000, qPrintable(gaps.join(", ")));
        }

        first.call({R"(["shutdown", []])"});
        QCOMPARE(first.waitForExit(), 0);

        SourceProcess second;
        QVERIFY2(second.start(), second.errorOutput().constData());
        const QString secondId
            = second.readConfig().value("app-general").toMap().value("id").toString();
        ::kill(pid_t(second.pid()), SIGTERM);
        QCOMPARE(second.waitForExit(), 0);
        // The stand-in hears the byebye sent on SIGTERM; the capture is stopped
        // right after and still holds it.
        QVERIFY(!listener
                     .waitFor("heard",
                              [&](const QJsonObject& e) {
                                  return e.value("message").toObject().value("action") == "byebye"
                                      && e.value("message").toObject().value("uuid") == secondId;
                              })
                     .isEmpty());

        int announcements = 0, queries = 0;
        QStringList byebyes;
        for (const QJsonObject& datagram : capture.stopAndDecode()) {
            if (datagram.value("src").toString() != SOURCE_IP)
                continue;
            QCOMPARE(datagram.value("dst").toString(), QString("10.213.1.255"));
            const QJsonObject message
                = QJsonDocument::fromJson(datagram.value("text").toString().toUtf8()).object();
            const QString action = message.value("action").toString();
            if (action == "query") {
                ++queries;
            } else if (action == "byebye") {
                byebyes << message.value("uuid").toString();
            } else if (message.value("uuid").toString() == id) {
                ++announcements;
                QCOMPARE(message.value("data").toObject(),
                         (QJsonObject {{"type", "computerSource"},
                                       {"flags", QJsonArray {"source"}},
                                       {"http-port", 50003}}));
                QCOMPARE(message.value("port").toInt(), int(first.rpcPort()));
                QCOMPARE(message.value("ip").toString(), SOURCE_IP);
                QCOMPARE(message.value("version").toString(), QString("0.5.20060"));
            }
        }
        QVERIFY(announcements >= 4);
        QVERIFY(queries >= 2); // one query per start, each sent twice
        QVERIFY2(byebyes.contains(id) && byebyes.contains(secondId),
                 qPrintable(byebyes.join(", ")));
    }

    // The master stand-in sees the source connect and keep the connection;
    // the source's status report shows whom it follows.
    void followsTheMaster()
    {
        StandIn kitchen(m_net, "h2",
                        {"--master", "--name", "Kitchen", "--interval", "1000", "--collect-reports",
                         "--quiet"});
        StandIn hall(
            m_net, "h3",
            {"--name", "Hall", "--interval", "1000", "--false-ip", "10.213.1.99", "--quiet"});
        SourceProcess source;
        presetSettings(source, "[network]\nheartbeat-interval=300\n");
        QVERIFY2(source.start(), source.errorOutput().constData());
        const QString id = source.readConfig().value("app-general").toMap().value("id").toString();
        const QString kitchenId = kitchen.uuid(), hallId = hall.uuid();

        QVERIFY(!kitchen
                     .waitFor(
                         "rpc-connected",
                         [](const QJsonObject& e) { return e.value("peer") == SOURCE_IP; }, 20000)
                     .isEmpty());
        QVERIFY(!kitchen
                     .waitFor("rpc",
                              [](const QJsonObject& e) { return e.value("method") == "nodeInfo"; })
                     .isEmpty());
        QVERIFY(!kitchen
                     .waitFor("rpc",
                              [&](const QJsonObject& e) {
                                  return e.value("method") == "heartbeatFrom"
                                      && e.value("params") == QJsonArray {id};
                              })
                     .isEmpty());
        QVariantMap item = discoveryItem(kitchen, SOURCE_IP, masterIs(kitchenId));
        QCOMPARE(item.value("master-name").toString(), QString("Kitchen"));
        QCOMPARE(item.value("isMaster").toBool(), false);
        QCOMPARE(item.value("rpc-port").toInt(), int(source.rpcPort()));
        QCOMPARE(item.value("broadcast-started").toBool(), true);

        // Byebye lets go of it; its next announcement brings it back.
        kitchen.command("stop");
        kitchen.command("byebye");
        QVERIFY(!discoveryItem(kitchen, SOURCE_IP, noMaster).isEmpty());
        kitchen.command("start");
        QVERIFY(!discoveryItem(kitchen, SOURCE_IP, masterIs(kitchenId)).isEmpty());

        kitchen.command("master off");
        QVERIFY(!discoveryItem(kitchen, SOURCE_IP, noMaster).isEmpty());
        kitchen.command("master on");
        QVERIFY(!discoveryItem(kitchen, SOURCE_IP, masterIs(kitchenId)).isEmpty());

        // A second master is ignored while one is held; the source reaches
        // it at the datagram's sender, not at its false "ip".
        hall.command("master on");
        QVERIFY(!hall.waitFor(
                         "rpc-connected",
                         [](const QJsonObject& e) { return e.value("peer") == SOURCE_IP; }, 20000)
                     .isEmpty());
        QVERIFY(!discoveryItem(kitchen, SOURCE_IP, masterIs(kitchenId)).isEmpty());

        // A silent master is dropped after missed heartbeats; the other one
        // is followed then, until it leaves; the first announces again.
        kitchen.command("heartbeats off");
        kitchen.command("stop");
        QVERIFY(!discoveryItem(kitchen, SOURCE_IP, masterIs(hallId)).isEmpty());
        hall.command("quit");
        QVERIFY(!discoveryItem(kitchen, SOURCE_IP, noMaster).isEmpty());
        kitchen.command("heartbeats on");
        kitchen.command("start");
        QVERIFY(!discoveryItem(kitchen, SOURCE_IP, masterIs(kitchenId)).isEmpty());

        ::kill(pid_t(source.pid()), SIGTERM);
        QCOMPARE(source.waitForExit(), 0);
    }

    // The source logs to an announced tracer, in syslog form; the same
    // tracer again changes nothing, a new port moves the log, and a port
    // that is no port is ignored.
    void logsToTheTracer()
    {
        StandIn tracer(
            m_net, "h3",
            {"--type", "tracer", "--tracer-port", "50110", "--interval", "1000", "--quiet"});
        SourceProcess source;
        QVERIFY2(source.start(), source.errorOutput().constData());
        const QString name = "Orvane on " + computerName();

        auto startedOn = [&](int port) {
            return [port, name](const QJsonObject& e) {
                const QString text = e.value("text").toString();
                return e.value("port").toInt() == port && text.contains("starting logging:")
                    && text.contains(name);
            };
        };
        const QJsonObject first = tracer.waitFor("log", startedOn(50110), 20000);
        QVERIFY(!first.isEmpty());
        QCOMPARE(first.value("sender").toString(), SOURCE_IP);
        QVERIFY(QRegularExpression("^<\\d+> ?1 ").match(first.value("text").toString()).hasMatch());

        // Announced again and again (every second): still one start. Only
        // a window of time can show that nothing more happens.
        QTest::qWait(3000);
        int starts = 0;
        for (const QJsonObject& e : tracer.events())
            starts += e.value("event") == "log" && startedOn(50110)(e);
        QCOMPARE(starts, 1);

        tracer.command("tracer-port 50111");
        QVERIFY(!tracer.waitFor("log", startedOn(50111), 20000).isEmpty());

        for (const char* port : {"0", "70000"}) {
            const int from = tracer.events().size();
            tracer.command(QString("tracer-port %1").arg(port));
            QVERIFY(!tracer
                         .waitFor(
                             "log",
                             [](const QJsonObject& e) {
                                 return e.value("port").toInt() == 50111
                                     && e.value("text").toString().contains(
                                         "tracer with an invalid port");
                             },
                             20000, from)
                         .isEmpty());
        }
        for (const QJsonObject& e : tracer.events()) {
            if (e.value("event") == "log")
                QVERIFY(e.value("port").toInt() == 50110 || e.value("port").toInt() == 50111);
        }
        ::kill(pid_t(source.pid()), SIGTERM);
        QCOMPARE(source.waitForExit(), 0);
    }

private:
    // When the listener heard the source's announcements (ms on its clock).
    static QList<qint64> heardAnnouncements(StandIn& listener)
    {
        QList<qint64> times;
        const QList<QJsonObject> events = listener.events();
        const QList<qint64> stamps = listener.eventTimes();
        for (int i = 0; i < events.size(); ++i) {
            const QJsonObject message = events.at(i).value("message").toObject();
            if (events.at(i).value("event") == "heard" && events.at(i).value("sender") == SOURCE_IP
                && !message.contains("action"))
                times << stamps.at(i);
        }
        return times;
    }

    TestNetwork m_net;
};

ORVANE_TEST_MAIN(TestSourceDiscovery)
#include "tst_sourcediscovery.moc"
