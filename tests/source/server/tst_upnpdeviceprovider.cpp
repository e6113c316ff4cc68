/*
 * Puts a UPnPDeviceProvider behind a real HTTPServer and checks what curl gets back: the device
 * description at "DD" below the base path, the service descriptions at their own paths, and
 * control requests. initTestCase makes the server and the ini-backed settings that the other test
 * functions share. Most tests build a device with ownDevice, adjust its services, then create a
 * provider on the stack, so its registration ends with the test and the next one can use the same
 * base path. The last test goes through Discovery instead, which creates the provider itself and
 * changes its services with the master role.
 */
#include "TestMain.h"
#include "TestNetwork.h"
#include "UPnPTestSupport.h"

#include "Application.h"
#include "Discovery.h"
#include "Settings.h"
#include "UPnPDeviceProvider.h"
#include "UPnPServiceImplementation.h"

#include "upnp/HTTPServer.h"
#include "upnp/UPnPDevice.h"
#include "upnp/UPnPService.h"
#include "upnp/UPnPURNs.h"

#include <QBuffer>
#include <QDomDocument>
#include <QTemporaryDir>

using OrvaneTest::TestNetwork;
using UPnPTest::curl;

namespace {

// Used both as the stored application id and as the uuid of the device. The braces are part of the
// value: the served UDN is expected to be "uuid:" followed by this text unchanged.
const QString OWN_ID = "{5e1f0c3a-7d2b-4c1e-9a6f-0b8d2e4f6a10}";

// A root with one embedded device whose service has a relative SCPD path.
const QByteArray NESTED = R"(<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0">
 <specVersion><major>1</major><minor>0</minor></specVersion>
 <device>
  <deviceType>urn:orvane-net:device:Outer:1</deviceType>
  <friendlyName>outer</friendlyName>
  <deviceList>
   <device>
    <deviceType>urn:orvane-net:device:Inner:2</deviceType>
    <friendlyName>inner</friendlyName>
    <UDN>uuid:6a0e4b8c-1d2f-4e3a-8b5c-7d9e0f1a2b3c</UDN>
    <serviceList>
     <service>
      <serviceType>urn:orvane-net:service:Deep:1</serviceType>
      <serviceId>urn:orvane-net:serviceId:Deep:1</serviceId>
      <SCPDURL>inner/deep.xml</SCPDURL>
      <controlURL>/abs/control</controlURL>
      <eventSubURL>inner/event</eventSubURL>
     </service>
    </serviceList>
   </device>
  </deviceList>
 </device>
</root>
)";

// Namespace processing is switched on, as namespaceURI() would otherwise be null. A body that is
// not XML gives an empty document, which makes the caller's comparisons fail rather than this
// function.
QDomDocument parse(const QByteArray& body)
{
    QDomDocument document;
    document.setContent(body, true);
    return document;
}

// Takes the first match in document order, so with nested devices the outer one wins. A missing
// element gives an empty string, since the null node passes through toElement() and text().
QString firstText(const QDomDocument& document, const QString& name)
{
    return document.elementsByTagName(name).item(0).toElement().text();
}

// Returns false as well when xmllint cannot be started or takes longer than 30 seconds, so a
// machine without the program fails the test instead of passing it.
bool passesXmllint(const QByteArray& body)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("doc.xml"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(body);
    // Closing flushes the buffered bytes. xmllint opens the file by path from another process and
    // could otherwise read a short or empty document.
    file.close();
    QProcess lint;
    lint.start("xmllint", {"--noout", file.fileName()});
    // The exit code means something only after the process has finished, hence the order. Standard
    // error is checked too, because a parser warning can leave the exit code at 0.
    return lint.waitForFinished(30000) && lint.exitCode() == 0 && lint.readAllStandardError().isEmpty();
}

}

// The device tree served over HTTP, read with curl on each interface
// address of a host on two networks.
class TestUPnPDeviceProvider : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A skip here keeps the test functions from running, but cleanupTestCase is still called,
        // with m_server null.
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        // Comes before the first setValue, so that the values land in the temporary folder and not
        // in the user's own configuration.
        Settings::initWithIni(m_dir.filePath("Source.conf"));
        Settings::setValue<QString>(Settings::SECTION_GENERAL + Settings::APPLICATION_ID, OWN_ID);
        // Port 0 lets the system choose a free port, so every URL below is built from
        // m_server->port(). Listening on any IPv4 address makes the server reachable on both
        // networks.
        m_server = new HTTPServer(QHostAddress::AnyIPv4, 0);
        m_server->start();
        QVERIFY(m_server->port() != 0);
        // Resources linked in from a static library are not registered by themselves; without this
        // call their ":" paths would not open.
        Q_INIT_RESOURCE(upnp);
    }

    void cleanupTestCase()
    {
        delete m_server;
    }

    // A missing final slash is added and an existing one is not doubled; the empty path becomes
    // the root.
    void basePath_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("base");
        QTest::newRow("empty") << "" << "/";
        QTest::newRow("no slash") << "/computerSource" << "/computerSource/";
        QTest::newRow("slash") << "/computerSource/" << "/computerSource/";
        QTest::newRow("nested") << "/a/b" << "/a/b/";
    }

    void basePath()
    {
        QFETCH(QString, given);
        QFETCH(QString, base);
        QScopedPointer<UPnPDevice> device(ownDevice());
        UPnPDeviceProvider provider(device.data(), given, m_server);
        QCOMPARE(provider.basePath(), base);
        QCOMPARE(provider.ssdpLocationForHost(QHostAddress("10.213.1.1")),
                 QUrl(QString("http://10.213.1.1:%1%2DD").arg(m_server->port()).arg(base)));
    }

    // Each address gets its own URLBase; a second fetch is the same bytes;
    // query strings neither change the answer nor add to the cache.
    void descriptionPerInterface()
    {
        QScopedPointer<UPnPDevice> device(ownDevice());
        // The scoped pointer frees the service once it has been taken out of the device. That
        // leaves the Source service alone, which the count of one serviceType below relies on.
        QScopedPointer<UPnPService> master(device->getService(UPNP_MASTER_SERVICE_URN));
        device->removeService(master.data());
        device->setName("Orvane on test");
        UPnPDeviceProvider provider(device.data(), "/computerSource", m_server);
        QMap<QString, QByteArray> bodies;
        for (int lan : {0, 1}) {
            const QString address = m_net.address(m_net.localHost(), lan);
            const QString base = QString("http://%1:%2/computerSource/").arg(address).arg(m_server->port());
            const UPnPTest::HttpAnswer first = curl(base + "DD");
            QCOMPARE(first.status, 200);
            QCOMPARE(first.contentType, QByteArray("text/xml; charset=\"utf-8\""));
            QVERIFY(passesXmllint(first.body));
            const QDomDocument document = parse(first.body);
            QCOMPARE(document.documentElement().tagName(), QString("root"));
            QCOMPARE(document.documentElement().namespaceURI(),
                     QString("urn:schemas-upnp-org:device-1-0"));
            QCOMPARE(firstText(document, "URLBase"), base);
            QCOMPARE(firstText(document, "UDN"), "uuid:" + OWN_ID);
            QCOMPARE(firstText(document, "friendlyName"), QString("Orvane on test"));
            QCOMPARE(firstText(document, "deviceType"),
                     QString("urn:orvane-net:device:ComputerSource:1"));
            QCOMPARE(firstText(document, "modelName"), QString("Tavi"));
            QCOMPARE(first.body.count("<serviceType>"), 1);
            QCOMPARE(firstText(document, "serviceType"), QString("urn:orvane-net:service:Source:1"));
            QCOMPARE(curl(base + "DD").body, first.body);
            bodies.insert(address, first.body);
        }
        // Two fetches on each of two addresses are four requests but two entries: the cache grows
        // by address, not by request.
        QCOMPARE(provider.cacheSize(), 2);
        QCOMPARE(bodies.size(), 2);
        // The bodies differ at least in URLBase. The size check above comes first because first()
        // and last() need a filled map.
        QVERIFY(bodies.first() != bodies.last());

        // 1000 query strings in one curl run (one connection, kept alive).
        const QString address = m_net.address(m_net.localHost(), 0);
        QStringList arguments {"-s", "-o", "/dev/null", "-w", "%{http_code}\n"};
        for (int i = 0; i < 1000; ++i)
            arguments << QString("http://%1:%2/computerSource/DD?n=%3").arg(address).arg(m_server->port()).arg(i);
        const UPnPTest::ProcessOutput run = UPnPTest::runAsync("curl", arguments, 120000);
        QVERIFY(run.finished);
        // curl writes the -w text after each transfer, so 1000 good answers give 1000 matches.
        QCOMPARE(run.out.count("200\n"), 1000);
        QCOMPARE(provider.cacheSize(), 2);
        // The "%25" survives the two arg() calls, as each replaces the lowest-numbered marker
        // left, first %1 and then %2. The server thus gets an escaped percent sign, and the query
        // decodes to "x=%s".
        const UPnPTest::HttpAnswer withQuery = curl(
            QString("http://%1:%2/computerSource/DD?x=%25s").arg(address).arg(m_server->port()));
        QCOMPARE(withQuery.body, bodies.value(address));
    }

    // SCPDs by their resolved paths; a service out of the device is not
    // found; a change of the services makes the description anew.
    void serviceDescriptionsAndChanges()
    {
        QScopedPointer<UPnPDevice> device(ownDevice());
        UPnPService* master = device->getService(UPNP_MASTER_SERVICE_URN);
        QVERIFY(master);
        device->removeService(master);
        // Holds the removed service until it is added again, so that a failing check, which
        // returns from the function at once, does not leak it.
        QScopedPointer<UPnPService> masterHolder(master);
        UPnPDeviceProvider provider(device.data(), "/computerSource/", m_server);
        const QString base = QString("http://%1:%2/computerSource/")
                                 .arg(m_net.address(m_net.localHost(), 0))
                                 .arg(m_server->port());

        const UPnPTest::HttpAnswer scpd = curl(base + "scpd");
        QCOMPARE(scpd.status, 200);
        QCOMPARE(parse(scpd.body).documentElement().tagName(), QString("scpd"));
        QVERIFY(passesXmllint(scpd.body));
        // The expected warning is announced before the request that causes it. QTest fails the
        // function if the message does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no provider for:"));
        QCOMPARE(curl(base + "master/scpd").status, 404);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no provider for:"));
        // The same path answers a GET; the method is part of the match, so a POST finds no
        // provider.
        QCOMPARE(curl(base + "DD", "POST").status, 404);
        // The icon path of a device without an icon: an empty answer.
        const UPnPTest::HttpAnswer icon = curl(base);
        QCOMPARE(icon.status, 200);
        QVERIFY(icon.body.isEmpty());

        // This fetch also fills the cache, so that the drop to 0 after addService can be seen.
        QCOMPARE(curl(base + "DD").body.count("<serviceType>"), 1);
        QVERIFY(provider.cacheSize() > 0);
        // take() gives up the holder's ownership as the device receives the service; keeping both
        // would delete it twice. The emptied cache forces the next "DD" request to list the added
        // service.
        device->addService(masterHolder.take());
        QCOMPARE(provider.cacheSize(), 0);
        const QByteArray both = curl(base + "DD").body;
        QCOMPARE(both.count("<serviceType>"), 2);
        QVERIFY(both.contains("<SCPDURL>master/scpd</SCPDURL>"));
        QCOMPARE(curl(base + "master/scpd").status, 200);
    }

    void publishing()
    {
        QScopedPointer<UPnPDevice> device(ownDevice());
        // Has the same service types under another uuid, so its service is refused for its device
        // tree and not for its type.
        QScopedPointer<UPnPDevice> other(ownDevice("{0f0e0d0c-0b0a-4908-8706-050403020100}"));
        UPnPDeviceProvider provider(device.data(), "/computerSource/", m_server);
        UPnPServiceImplementation source(device->getService(UPNP_SOURCE_SERVICE_URN));
        UPnPServiceImplementation foreign(other->getService(UPNP_SOURCE_SERVICE_URN));
        const QString control = QString("http://%1:%2/computerSource/control")
                                    .arg(m_net.address(m_net.localHost(), 0))
                                    .arg(m_server->port());

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no provider for:"));
        QCOMPARE(curl(control, "POST").status, 404);
        provider.publishService(&source);
        QTest::ignoreMessage(QtWarningMsg, "duplicate publish of service implementation");
        provider.publishService(&source);
        QTest::ignoreMessage(QtWarningMsg,
                             "UPnPDeviceProvider::publishService: service does not belong to the "
                             "same device tree!");
        provider.publishService(&foreign);
        QCOMPARE(provider.publishedServices(), QList<UPnPServiceImplementation*>{&source});
        QCOMPARE(provider.serviceImplementation(UPNP_SOURCE_SERVICE_URN), &source);
        QVERIFY(!provider.serviceImplementation(UPNP_MASTER_SERVICE_URN));
        // Reached now: a control request without a body is a fault, not a 404.
        QVERIFY(curl(control, "POST").status != 404);

        // The implementations are declared after the provider and so destroyed before it; source
        // is withdrawn while both still exist.
        provider.unpublishService(&source);
        QTest::ignoreMessage(QtWarningMsg, "unpublishService: service not found");
        provider.unpublishService(&source);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no provider for:"));
        QCOMPARE(curl(control, "POST").status, 404);
    }

    void embeddedServiceDescription()
    {
        QBuffer buffer;
        buffer.setData(NESTED);
        // Opened after setData, which has no effect on an open buffer.
        buffer.open(QIODevice::ReadOnly);
        // The root in NESTED has no UDN and takes the uuid passed here, while the inner device
        // keeps the one written in the text, as the last check shows.
        QScopedPointer<UPnPDevice> device(
            UPnPDevice::initFromDescription(&buffer, "{7b1c2d3e-4f50-4617-8829-3a4b5c6d7e8f}"));
        QVERIFY(device);
        // value(0) gives null for an empty list, where an index would assert, so the QVERIFY after
        // it can report the failure.
        UPnPDevice* inner = device->embeddedDevices().value(0);
        QVERIFY(inner);
        UPnPService* deep = inner->services().value(0);
        QVERIFY(deep);
        QDomDocument scpd;
        scpd.setContent(QByteArray("<scpd xmlns=\"urn:schemas-upnp-org:service-1-0\"><actionList/>"
                                   "<serviceStateTable/></scpd>"),
                        true);
        // The service gets its description directly, as nothing here fetches it. The provider then
        // serves it at the relative SCPDURL joined to the base: "/outer/" and "inner/deep.xml"
        // give "/outer/inner/deep.xml".
        deep->parseServiceDescription(scpd);
        UPnPDeviceProvider provider(device.data(), "/outer", m_server);
        const QString base = QString("http://%1:%2/outer/")
                                 .arg(m_net.address(m_net.localHost(), 1))
                                 .arg(m_server->port());
        const UPnPTest::HttpAnswer answer = curl(base + "inner/deep.xml");
        QCOMPARE(answer.status, 200);
        QCOMPARE(parse(answer.body).documentElement().tagName(), QString("scpd"));
        const QByteArray description = curl(base + "DD").body;
        QVERIFY(description.contains("<deviceList>"));
        QVERIFY(description.contains("uuid:6a0e4b8c-1d2f-4e3a-8b5c-7d9e0f1a2b3c"));
    }

    // The discovery in UPnP mode serves the Master service only while the
    // node is master (the desktop source never is: forced here).
    void masterServiceFollowsTheRole()
    {
        Settings::setValue<bool>(Settings::SECTION_NETWORK + Settings::USE_UPNP, true);
        Discovery discovery;
        discovery.setAdvertisementType("computerSource");
        discovery.setAdvertisementName("Orvane on test");
        discovery.setFlags({"source"});
        discovery.setHTTPServer(m_server);
        QVERIFY(discovery.init());
        QVERIFY(discovery.deviceProvider());
        const QString base = QString("http://%1:%2/computerSource/")
                                 .arg(m_net.address(m_net.localHost(), 0))
                                 .arg(m_server->port());
        QCOMPARE(curl(base + "scpd").status, 200);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no provider for:"));
        QCOMPARE(curl(base + "master/scpd").status, 404);
        QCOMPARE(firstText(parse(curl(base + "DD").body), "friendlyName"), QString("Orvane on test"));

        discovery.setCanBeMaster(true);
        discovery.becomeMaster();
        QVERIFY(discovery.weAreMaster());
        const UPnPTest::HttpAnswer masterScpd = curl(base + "master/scpd");
        QCOMPARE(masterScpd.status, 200);
        QVERIFY(passesXmllint(masterScpd.body));
        QCOMPARE(curl(base + "DD").body.count("<serviceType>"), 2);

        // Giving up the role must undo both effects of becomeMaster: the path answers 404 again
        // and the description drops from two services to one.
        discovery.stopBeingMaster();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no provider for:"));
        QCOMPARE(curl(base + "master/scpd").status, 404);
        QCOMPARE(curl(base + "DD").body.count("<serviceType>"), 1);
        discovery.shutdown();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no provider for:"));
        // The shared server still runs and sends this 404 itself; what has gone is the provider
        // that answered "DD".
        QCOMPARE(curl(base + "DD").status, 404);
        Settings::setValue<bool>(Settings::SECTION_NETWORK + Settings::USE_UPNP, false);
    }

private:
    // The caller owns the returned device, which is null if the description resource cannot be
    // opened. Every service gets the Source description, the Master service included, so the tests
    // can check where a description is served but not that its actions fit the service.
    UPnPDevice* ownDevice(const QString& uuid = OWN_ID)
    {
        QFile description(":deviceDescription");
        if (!description.open(QIODevice::ReadOnly))
            return nullptr;
        UPnPDevice* device = UPnPDevice::initFromDescription(&description, uuid);
        for (UPnPService* service : device->services()) {
            // Opened anew for each service, since reading leaves a file at its end.
            QFile scpd(":sourceSCPD");
            scpd.open(QIODevice::ReadOnly);
            QDomDocument document;
            document.setContent(&scpd, true);
            service->parseServiceDescription(document);
        }
        return device;
    }

    TestNetwork m_net;
    QTemporaryDir m_dir;
    // Stays null when initTestCase skips, which makes the delete in cleanupTestCase harmless.
    HTTPServer* m_server = nullptr;
};

ORVANE_TEST_MAIN(TestUPnPDeviceProvider)
#include "tst_upnpdeviceprovider.moc"
