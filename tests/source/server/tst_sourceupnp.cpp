/*
 * Runs the real source process with UPnP switched on and judges it from outside, through helper
 * programs run in the other hosts' network namespaces. Each test writes the settings before the
 * process starts, then reads back the id it runs under, which ties announcements, answers and
 * descriptions to this one process. What has to be heard from the start is listened for before the
 * process is launched. A test ends the process with SIGTERM and expects exit code 0. The test
 * network is the one object the tests share; processes, listeners and captures belong to the test
 * that makes them.
 */
#include "TestMain.h"
#include "TestNetwork.h"
#include "UPnPTestSupport.h"

#include "Platform.h"
#include "SSDPListener.h"
#include "DiscoveryItem.h"
#include "SourceProcess.h"
#include "UPnPDevice.h"


#include <QTemporaryDir>

#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <csignal>
#include <functional>

using OrvaneTest::Capture;
using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;
using UPnPTest::NotifyListener;

namespace {

const QString SOURCE_IP = "10.213.1.1";
// The port the stand-ins' JSON-RPC servers listen on: UPnP carries no
// port, so the source reaches nodes it found by SSDP on its control port.
const int CONTROL_PORT = 50321;
// Also the tail of the USN in each answer to a search for it: the uuid, two colons, then this
// text.
const QString COMPUTER_SOURCE = "urn:orvane-net:device:ComputerSource:1";

// Has to run before source.start(), so that the process finds these values when it comes up.
void presetSettings(const SourceProcess& source, const QByteArray& text)
{
    // Opening for writing creates the file but not its directory, which may be absent on a first
    // run.
    QDir().mkpath(QFileInfo(source.configFile()).path());
    QFile config(source.configFile());
    QVERIFY(config.open(QIODevice::WriteOnly));
    // The text reaches the disk when config is destroyed at the end of this function, so before
    // the caller can start the process.
    config.write(text);
}

// The validity comes back in the messages: 900 here is the "max-age = 900" that deviceOnTheNetwork
// expects in each NOTIFY.
QByteArray upnpSettings()
{
    return "[network]\nuse-upnp=true\nadvert-validity=900\ncontrol-port="
        + QByteArray::number(CONTROL_PORT) + "\nheartbeat-interval=300\n";
}

// Sends one search from the host's first network and returns the answers as the client lists them,
// copies included. A client that fails or prints no JSON gives an empty array, the same as no
// answer, since each step down the JSON yields an empty value when its key is missing.
QJsonArray searchFrom(const TestNetwork& net, const QString& host, const QString& st,
                      const QStringList& options = {})
{
    // An answer may be held back for up to MX, here 1 s; listening for 2.5 s leaves 1.5 s for slow
    // ones.
    const UPnPTest::ProcessOutput output = UPnPTest::runAsync(
        "ip",
        QStringList {"netns", "exec", net.netns(host), "python3",
                     OrvaneTest::testsPath("source/server/ssdp_client.py"), "--interface",
                     net.address(host, 0), "--mx", "1", "--wait", "2.5"}
            + options + QStringList {st});
    return QJsonDocument::fromJson(output.out)
        .object()
        .value("searches")
        .toArray()
        .at(0)
        .toObject()
        .value("answers")
        .toArray();
}

}

// OrvaneSource with network/use-upnp on h1: its device found and read by
// independent control points, its master found by SSDP, its broadcast
// announcements going on while it no longer listens to broadcasts.
class TestSourceUPnP : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the test functions of the whole class, not just this one.
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
    }

    // The device as a control point on h2 sees it: search answers, the
    // description, gssdp-discover's listing; byebye on SIGTERM.
    void deviceOnTheNetwork()
    {
        // Listening starts before the source does, or the first alive messages could be missed and
        // the count of 12 not reached.
        NotifyListener listener(m_net.netns("h3"), m_net.address("h3", 0));
        QVERIFY(listener.isReady());
        SourceProcess source;
        presetSettings(source, upnpSettings());
        QVERIFY2(source.start(), source.errorOutput().constData());
        // The settings written above hold no id, so it is taken from the source's configuration
        // once it is running.
        const QString id = source.readConfig().value("app-general").toMap().value("id").toString();
        const QString uuid = "uuid:" + id;
        const QString location = "http://" + SOURCE_IP + ":50003/computerSource/DD";

        // The first alive set: four messages, three copies each.
        QVERIFY(listener.waitForCount("ssdp:alive", 12));
        for (const QJsonObject& notify : listener.notifies()) {
            const QJsonObject headers = notify.value("headers").toObject();
            // Only the start is compared because one of the four USNs is the bare uuid and the
            // others add "::" and a type.
            QVERIFY(headers.value("USN").toString().startsWith(uuid));
            QCOMPARE(headers.value("LOCATION").toString(), location);
            QCOMPARE(headers.value("CACHE-CONTROL").toString(), QString("max-age = 900"));
            QCOMPARE(headers.value("SERVER").toString(), QString("Source UPnP/1.0"));
        }

        const QJsonArray answers = searchFrom(m_net, "h2", COMPUTER_SOURCE);
        // One message matches a search for the device type, and it is sent three times: 1 x 3 = 3.
        QCOMPARE(answers.size(), 3);
        for (const QJsonValue& answer : answers) {
            const QJsonObject headers = answer.toObject().value("headers").toObject();
            QCOMPARE(headers.value("USN").toString(), uuid + "::" + COMPUTER_SOURCE);
            QCOMPARE(headers.value("LOCATION").toString(), location);
        }

        // A search sent to our address rather than to the group: the
        // kernel hands it to one of the sockets on the SSDP port.
        const QJsonArray unicast = searchFrom(m_net, "h2", COMPUTER_SOURCE, {"--unicast", SOURCE_IP});
        // The number of copies is left open here; what counts is that an answer comes and names
        // the same device and location.
        QVERIFY(!unicast.isEmpty());
        for (const QJsonValue& answer : unicast) {
            const QJsonObject headers = answer.toObject().value("headers").toObject();
            QCOMPARE(headers.value("USN").toString(), uuid + "::" + COMPUTER_SOURCE);
            QCOMPARE(headers.value("LOCATION").toString(), location);
        }

        // The description and the service's, as curl reads them.
        const UPnPTest::HttpAnswer description = UPnPTest::curl(location);
        QCOMPARE(description.status, 200);
        QDomDocument document;
        QVERIFY(document.setContent(description.body, true));
        // A missing element gives an empty text, so it fails the comparison instead of crashing.
        QCOMPARE(document.elementsByTagName("friendlyName").item(0).toElement().text(),
                 "Orvane on " + computerName());
        QCOMPARE(document.elementsByTagName("UDN").item(0).toElement().text(), uuid);
        QCOMPARE(document.elementsByTagName("URLBase").item(0).toElement().text(),
                 "http://" + SOURCE_IP + ":50003/computerSource/");
        QCOMPARE(UPnPTest::curl("http://" + SOURCE_IP + ":50003/computerSource/scpd").status, 200);
        QCOMPARE(UPnPTest::curl("http://" + SOURCE_IP + ":50003/computerSource/master/scpd").status,
                 404);

        // gssdp-discover (GUPnP's SSDP client) lists our USNs.
        if (QStandardPaths::findExecutable("gssdp-discover").isEmpty()) {
            // A warning rather than QSKIP, which would leave the function and drop the byebye
            // check below.
            qWarning() << "gssdp-discover missing (gupnp-tools): skipped";
        } else {
            const UPnPTest::ProcessOutput discover = UPnPTest::runAsync(
                "ip", {"netns", "exec", m_net.netns("h2"), "gssdp-discover", "-i", "eth0", "-n",
                       "4", "-t", "ssdp:all"});
            QVERIFY(discover.finished);
            for (const QString& usn : {uuid + "::upnp:rootdevice", uuid,
                                       uuid + "::" + COMPUTER_SOURCE,
                                       uuid + "::urn:orvane-net:service:Source:1"}) {
                // The label is accepted with either width of padding after the colon.
                QVERIFY2(discover.out.contains(("USN:      " + usn + "\n").toUtf8())
                             || discover.out.contains(("USN: " + usn).toUtf8()),
                         qPrintable(usn + "\n" + discover.out));
            }
            QVERIFY(discover.out.contains(location.toUtf8()));
        }

        // The mark is set before the signal, so only messages heard from here on count towards the
        // byebyes: again four messages, three copies each.
        const int before = listener.notifies().size();
        ::kill(pid_t(source.pid()), SIGTERM);
        // After the exit nothing more can be sent, but the listener may still be reading, hence
        // the wait that follows.
        QCOMPARE(source.waitForExit(), 0);
        QVERIFY(listener.waitForCount("ssdp:byebye", 12, before));
    }

    // A master heard only by broadcast is not followed; one that speaks
    // UPnP is, and the source connects to it on the control port. The
    // source's own broadcast announcement goes on all along.
    void followsTheMasterBySSDP()
    {
        Capture capture(m_net, {"br0"}, "udp port 50002");
        QVERIFY(capture.isRunning());
        // Hall serves JSON-RPC on the very port the source would call, so a missing connection
        // means that the source did not try, not that it could not get through.
        StandIn hall(m_net, "h3",
                     {"--master", "--name", "Hall", "--interval", "1000", "--collect-reports", "--rpc-port",
                      QString::number(CONTROL_PORT), "--quiet"});
        SourceProcess source;
        presetSettings(source, upnpSettings());
        QVERIFY2(source.start(), source.errorOutput().constData());
        const QString id = source.readConfig().value("app-general").toMap().value("id").toString();

        // Announced every second by broadcast, for longer than the source
        // would need to follow it by broadcast: nothing.
        QVERIFY(!discoveryItem(hall, SOURCE_IP, [](const QVariantMap& item) {
                     return item.value("broadcast-started").toBool();
                 }).isEmpty());
        QTest::qWait(4000);
        // By now Hall has had 4 s at one announcement a second; the 100 ms only allow for events
        // still on their way.
        QVERIFY(hall.waitFor("rpc-connected", {}, 100).isEmpty());
        // The predicate takes any report about the source, so that a wrong hasMaster shows up in
        // the comparison instead of being waited out.
        QVariantMap item = discoveryItem(hall, SOURCE_IP, [](const QVariantMap&) { return true; });
        QCOMPARE(item.value("hasMaster").toBool(), false);

        StandIn kitchen(m_net, "h2",
                        {"--master", "--upnp", "--upnp-interval", "3000", "--name", "Kitchen",
                         "--rpc-port", QString::number(CONTROL_PORT), "--silent", "--quiet"});
        // The result is kept rather than verified at once, so that the source's own log can be
        // printed before the test fails. Kitchen announces every 3 s, which leaves room for about
        // ten announcements in the 30 s.
        const bool connected = !kitchen
                                    .waitFor(
                                        "rpc-connected",
                                        [](const QJsonObject& e) {
                                            return e.value("peer") == SOURCE_IP;
                                        },
                                        30000)
                                    .isEmpty();
        if (!connected) {
            for (const QByteArray& line : source.errorOutput().split('\n')) {
                // "ode" and "aster" leave out the first letter to match both "Node" and "node",
                // "Master" and "master".
                if (line.contains("SSDP") || line.contains("UPnP") || line.contains("ode")
                    || line.contains("aster"))
                    qWarning() << "source:" << line.left(300);
            }
        }
        QVERIFY(connected);
        QVERIFY(!kitchen
                     .waitFor("rpc",
                              [](const QJsonObject& e) { return e.value("method") == "nodeInfo"; })
                     .isEmpty());
        const QString kitchenId = kitchen.uuid();
        // Hall serves as the observer here: it reads the source's master out of the source's
        // broadcasts. Comparing as QUuid ignores differences in braces and letter case.
        item = discoveryItem(hall, SOURCE_IP, [&](const QVariantMap& i) {
            return i.value("hasMaster").toBool()
                && QUuid(i.value("master").toString()) == QUuid(kitchenId);
        });
        QCOMPARE(item.value("master-name").toString(), QString("Kitchen"));
        QVERIFY(hall.waitFor("rpc-connected", {}, 100).isEmpty());

        ::kill(pid_t(source.pid()), SIGTERM);
        QCOMPARE(source.waitForExit(), 0);
        int announcements = 0;
        for (const QJsonObject& datagram : capture.stopAndDecode()) {
            if (datagram.value("src").toString() != SOURCE_IP)
                continue;
            const QJsonObject message
                = QJsonDocument::fromJson(datagram.value("text").toString().toUtf8()).object();
            // Counts only plain announcements of this source: messages with its uuid and without
            // an action.
            if (message.value("uuid").toString() == id && !message.contains("action")) {
                QCOMPARE(message.value("data").toObject().value("type").toString(),
                         QString("computerSource"));
                ++announcements;
            }
        }
        // Two or more show that the announcement is repeated, not just sent once at the start.
        QVERIFY2(announcements >= 2, qPrintable(QString::number(announcements)));
    }

    // minidlna on the same host: both answer the control point on h2, each
    // with its own LOCATION, and both descriptions are read.
    void besideMinidlna()
    {
        if (!OrvaneTest::havePrograms({"minidlnad", "sox"}))
            QSKIP("minidlna or sox is not installed");
        QTemporaryDir dir;
        const QString media = dir.filePath("media");
        // Makes three tracks, the number that --expect below tells the media server script to look
        // for.
        QCOMPARE(OrvaneTest::runPython("upnp/media_servers.py", {"tracks", media, "3"}, {}, 120000)
                     .exitCode,
                 0);
        QScopedPointer<QProcess> minidlna(m_net.start(
            "h1", "python3",
            {OrvaneTest::testsPath("upnp/media_servers.py"), "minidlna", "--media", media,
             "--work", dir.filePath("work"), "--address", SOURCE_IP, "--expect", "3"}));
        // The script reports on its first line: "READY " followed by minidlna's location. The
        // prefix is six characters long, which is what mid(6) cuts off.
        const QByteArray ready = OrvaneTest::readLine(minidlna.data(), 120000);
        QVERIFY2(ready.startsWith("READY "), ready.constData());
        const QString minidlnaLocation = QString::fromUtf8(ready.mid(6).trimmed());

        SourceProcess source;
        presetSettings(source, upnpSettings());
        QVERIFY2(source.start(), source.errorOutput().constData());
        const QString id = source.readConfig().value("app-general").toMap().value("id").toString();

        // Kept outside the lambda so that locations add up over the searches: one round may bring
        // minidlna's and a later one ours.
        QSet<QString> locations;
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const QJsonValue& answer : searchFrom(m_net, "h2", "ssdp:all"))
                    locations << answer.toObject().value("headers").toObject().value("LOCATION").toString();
                return locations.contains(minidlnaLocation)
                    && locations.contains("http://" + SOURCE_IP + ":50003/computerSource/DD");
            },
            30000));

        // Our own control point on the same host lists the media server
        // and reads our description too (it keeps only media servers as
        // root devices; ours is known by its UUID).
        SSDPListener listener;
        listener.init();
        QVERIFY(listener.isRunning());
        const auto listed = [&listener](const QString& name) {
            for (UPnPDevice* device : listener.rootDevices()) {
                if (device->name() == name)
                    return true;
            }
            return false;
        };
        const QString ourName = "Orvane on " + computerName();
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The condition is polled many times a second; a new search goes out only when
                // none is pending.
                if (listener.pendingSearches().isEmpty())
                    listener.searchAll();
                // Stays null until the device is known, so the pointer is tested before its name
                // is read.
                const UPnPDevice* ours = UPnPDevice::findDeviceForUUID(id);
                return listed("Test minidlna") && ours && ours->name() == ourName;
            },
            60000));
        listener.shutdown();

        ::kill(pid_t(source.pid()), SIGTERM);
        QCOMPARE(source.waitForExit(), 0);
        minidlna->terminate();
        // The script works inside dir, so it is given time to stop before the temporary directory
        // is removed on return.
        minidlna->waitForFinished(20000);
    }

private:
    TestNetwork m_net;
};

ORVANE_TEST_MAIN(TestSourceUPnP)
#include "tst_sourceupnp.moc"
