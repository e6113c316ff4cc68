/*
 * Checks the UPnP device model in one process, with no server to talk to. The helpers build device
 * descriptions as text and turn them into DOM documents, which the tests hand to UPnPDevice; they
 * then look at the devices, services, actions and state variables that come out. Parsing is asked
 * not to load service descriptions, so tests that need actions or variables feed scpdText to the
 * service by hand, and must do so before looking them up. Devices live in a registry shared by the
 * whole process, which is why cleanup() empties it after each test and data row.
 */
#include "TestMain.h"

#include "upnp/UPnPAction.h"
#include "upnp/UPnPDevice.h"
#include "upnp/UPnPEventCallbackListener.h"
#include "upnp/UPnPListStateVariable.h"
#include "upnp/UPnPRangedStateVariable.h"
#include "upnp/UPnPService.h"
#include "upnp/UPnPStateVariable.h"
#include "upnp/UPnPURNs.h"

#include <QBuffer>
#include <QDomDocument>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Builds a root description with one ContentDirectory service. The three service URLs take
// different forms on purpose: a relative path, a path from the host's root and a complete URL, so
// that resolving is checked for each. The extra text lands directly under root, ahead of the
// device, which is where a URLBase belongs.
QString description(const QString& udn, const QString& embedded, const QString& extra = QString())
{
    // All three values go into one arg() call, which replaces the markers in a single pass.
    // Chained calls would search the already inserted XML again, so a percent sign followed by a
    // digit in it could be taken for a marker.
    return QStringLiteral(
        "<root xmlns=\"urn:schemas-upnp-org:device-1-0\">%3"
        "<device><deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType>"
        "<friendlyName>Box</friendlyName><modelName>M</modelName>"
        "<UDN>%1</UDN>"
        "<serviceList><service>"
        "<serviceType>urn:schemas-upnp-org:service:ContentDirectory:1</serviceType>"
        "<serviceId>urn:upnp-org:serviceId:ContentDirectory</serviceId>"
        "<SCPDURL>cd/scpd.xml</SCPDURL><controlURL>/cd/control</controlURL>"
        "<eventSubURL>http://10.1.2.3:9/ev</eventSubURL></service></serviceList>"
        "<deviceList>%2</deviceList></device></root>")
        .arg(udn, embedded, extra);
}

// An inner device has no services and no URLs of its own. A search for ContentDirectory below it
// therefore finds nothing, and the addresses it resolves can come only from its root.
QString embeddedDevice(const QString& udn)
{
    return QStringLiteral("<device><deviceType>urn:schemas-upnp-org:device:Inner:1</deviceType>"
                          "<friendlyName>Inner</friendlyName><UDN>%1</UDN></device>")
        .arg(udn);
}

// Parses with namespace processing on. Text that is not well-formed gives a null document, so the
// code under test also gets to see one with no root element.
QDomDocument document(const QString& text)
{
    QDomDocument doc;
    if (!doc.setContent(text, true))
        return QDomDocument();
    return doc;
}

// One service description that holds the awkward cases together. The action list comes before the
// variables it refers to, names carry blanks that must be trimmed, one direction is in capitals,
// and one argument refers to a variable that is not declared. Count gives its eventing flag as an
// element, and BrowseFlag has both a range and a list. The numeric variables from Percent to Level
// exist for validate(), whose rows depend on their exact limits and steps.
const char* scpdText = R"(<scpd xmlns="urn:schemas-upnp-org:service-1-0">
 <actionList>
  <action><name> Browse </name><argumentList>
   <argument><name>ObjectID</name><direction>in</direction><relatedStateVariable>ObjectID</relatedStateVariable></argument>
   <argument><name>BrowseFlag</name><direction>OUT</direction><relatedStateVariable>BrowseFlag</relatedStateVariable></argument>
   <argument><name>Lost</name><direction>in</direction><relatedStateVariable>Nowhere</relatedStateVariable></argument>
   <argument><name>Count</name><direction>out</direction><retval/><relatedStateVariable> Count </relatedStateVariable></argument>
  </argumentList></action>
 </actionList>
 <serviceStateTable>
  <stateVariable><name>ObjectID</name><dataType>string</dataType></stateVariable>
  <stateVariable><name>BrowseFlag</name><dataType>string</dataType>
   <allowedValueRange><minimum>0</minimum></allowedValueRange>
   <allowedValueList><allowedValue>BrowseMetadata</allowedValue><allowedValue>BrowseDirectChildren</allowedValue></allowedValueList></stateVariable>
  <stateVariable><sendEventsAttribute>yes</sendEventsAttribute><name>Count</name><dataType>ui4</dataType><defaultValue>5</defaultValue></stateVariable>
  <stateVariable><name>Plain</name><dataType>i4</dataType></stateVariable>
  <stateVariable><name>Percent</name><dataType>i4</dataType><allowedValueRange><minimum>0</minimum><maximum>100</maximum><step>5</step></allowedValueRange></stateVariable>
  <stateVariable><name>FromOne</name><dataType>i4</dataType><allowedValueRange><minimum>1</minimum><step>5</step></allowedValueRange></stateVariable>
  <stateVariable><name>ZeroStep</name><dataType>ui4</dataType><allowedValueRange><maximum>10</maximum><step>0</step></allowedValueRange></stateVariable>
  <stateVariable><name>BadStep</name><dataType>i4</dataType><allowedValueRange><step>x</step></allowedValueRange></stateVariable>
  <stateVariable><name>Level</name><dataType>r8</dataType><allowedValueRange><minimum>0</minimum><maximum>1</maximum><step>0.3</step></allowedValueRange></stateVariable>
 </serviceStateTable>
</scpd>)";

}

// Private slots are what QtTest runs: a slot with a matching _data slot runs once for each row,
// and cleanup() runs after each of those runs.
class TestUPnPModel : public QObject
{
    Q_OBJECT
private slots:
    // Without this a later test would inherit devices: the check for an empty registry or for a
    // single root would fail, and a repeated UDN would refresh an old device instead of making a
    // new one.
    void cleanup()
    {
        for (UPnPDevice* root : UPnPDevice::rootDevices())
            delete root;
        // Objects released with deleteLater() would otherwise wait for an event loop. Sending the
        // deferred deletes here makes them go before the next test begins.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void rejectsBadDescriptions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("not root") << "<rooot><device/></rooot>";
        QTest::newRow("no device") << "<root xmlns=\"urn:schemas-upnp-org:device-1-0\"/>";
        // document() turns this row into a null document, while initFromDescription() receives the
        // broken bytes themselves.
        QTest::newRow("not xml") << "<root><device>";
    }

    // Both ways in must refuse the text, the one that takes a parsed document and the one that
    // reads a device and is given a UUID. A refused description must leave no half-built device in
    // the registry.
    void rejectsBadDescriptions()
    {
        QFETCH(QString, text);
        QVERIFY(!UPnPDevice::parseDeviceDescription(document(text), QUrl("http://h/"), false));
        QBuffer buffer;
        buffer.setData(text.toUtf8());
        QVERIFY(!UPnPDevice::initFromDescription(&buffer, QStringLiteral("abc")));
        QVERIFY(UPnPDevice::rootDevices().isEmpty());
    }

    // Follows one device through its life: first parse, a second description with the same UDN, a
    // change of location, and the loss of an embedded device. The pointers taken in the first part
    // are compared again later, so the steps depend on their order.
    void parsesAndRefreshes()
    {
        const QString udn = QStringLiteral("uuid:aaaa");
        const QString text
            = description(udn, embeddedDevice("uuid:e1") + embeddedDevice("uuid:e2"));
        UPnPDevice* device = UPnPDevice::parseDeviceDescription(
            document(text), QUrl("http://10.0.0.5:8200/d/desc.xml"), false);
        QVERIFY(device);
        // The "uuid:" prefix of the UDN is stripped, and lookups use the bare form too.
        QCOMPARE(device->uuid(), QStringLiteral("aaaa"));
        QCOMPARE(device->name(), QStringLiteral("Box"));
        QCOMPARE(device->urn(), UPNP_MEDIA_SERVER_URN);
        QVERIFY(device->hasDescription());
        QCOMPARE(device->embeddedDevices().size(), 2);
        // The lookup covers embedded devices as well as roots.
        UPnPDevice* inner = UPnPDevice::findDeviceForUUID(QStringLiteral("e2"));
        QVERIFY(inner);
        QCOMPARE(inner->parent(), device);
        QCOMPARE(inner->root(), device);
        UPnPService* service = device->getService(UPNP_CONTENT_DIRECTORY_URN);
        QVERIFY(service);
        QCOMPARE(service->name(), QStringLiteral("urn:upnp-org:serviceId:ContentDirectory"));

        // URLs: relative against the location's scheme, host and port;
        // absolute ones unchanged; embedded devices through their root.
        QCOMPARE(service->controlUrl(), QUrl("http://10.0.0.5:8200/cd/control"));
        QCOMPARE(device->resolveUrl(service->scpdURL()), QUrl("http://10.0.0.5:8200/cd/scpd.xml"));
        QCOMPARE(service->eventUrl(), QUrl("http://10.1.2.3:9/ev"));
        QCOMPARE(inner->resolveUrl(QUrl("x")), QUrl("http://10.0.0.5:8200/x"));

        // A second description with the same UDN reuses the device and its
        // services, and replaces the embedded devices rather than adding a
        // second set: e2 stays (same object), e1 goes, e3 is new.
        QPointer<UPnPDevice> e1 = UPnPDevice::findDeviceForUUID(QStringLiteral("e1"));
        const QString again
            = description(udn, embeddedDevice("uuid:e2") + embeddedDevice("uuid:e3"),
                "<URLBase>http://10.9.9.9:1/base/</URLBase>");
        // The spy has to be in place before the second parse, because that call is what announces
        // the removal of e1.
        QSignalSpy willGo(e1.data(), &UPnPDevice::willBeDeleted);
        QCOMPARE(UPnPDevice::parseDeviceDescription(
                     document(again), QUrl("http://10.0.0.5:8200/d/desc.xml"), false),
            device);
        QCOMPARE(device->getService(UPNP_CONTENT_DIRECTORY_URN), service);
        QCOMPARE(device->embeddedDevices().size(), 2);
        // The list follows the order of the new description, so e2 moves from second place to
        // first although the object is the same.
        QCOMPARE(device->embeddedDevices().at(0), inner);
        QCOMPARE(device->embeddedDevices().at(1)->uuid(), QStringLiteral("e3"));
        QCOMPARE(willGo.count(), 1);
        // The UUID must stop being found as soon as the device is dropped, before the deferred
        // deletes are sent. The guarded pointer is checked after them.
        QVERIFY(!UPnPDevice::findDeviceForUUID(QStringLiteral("e1")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(e1.isNull());
        // URLBase wins over the location until the location changes.
        QCOMPARE(service->controlUrl(), QUrl("http://10.9.9.9:1/cd/control"));
        // Only the scheme, host and port of the new location show in the result. The path of the
        // earlier URLBase, /base/, never did, since the control URL starts with a slash.
        device->setLocation(QUrl("http://10.0.0.6:1234/desc.xml"));
        QCOMPARE(service->controlUrl(), QUrl("http://10.0.0.6:1234/cd/control"));
        QCOMPARE(UPnPDevice::rootDevices().size(), 1);

        // A bye-bye of the embedded device takes only its subtree.
        QPointer<UPnPDevice> innerGuard = inner;
        inner->receivedByeBye();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(innerGuard.isNull());
        // Of e2 and e3 just e3 is left, and the parent must not be marked as going away with its
        // child.
        QCOMPARE(device->embeddedDevices().size(), 1);
        QVERIFY(!device->isDeleting());
    }

    // A service is reported as a match only once its own description has been read, whereas a
    // device matches by its type alone. The first search runs before scpdText is parsed and finds
    // nothing; the same search afterwards finds one.
    void findMatchingSkipsUnloaded()
    {
        UPnPDevice* device = UPnPDevice::parseDeviceDescription(
            document(description("uuid:m", embeddedDevice("uuid:m2"))), QUrl("http://h:1/"), false);
        QList<UPnPService*> services;
        device->findMatchingServices(UPNP_CONTENT_DIRECTORY_URN, services);
        QVERIFY(services.isEmpty());
        // getService() still returns the service in its unloaded state, which is how its
        // description can be supplied at all.
        device->getService(UPNP_CONTENT_DIRECTORY_URN)->parseServiceDescription(document(scpdText));
        device->findMatchingServices(UPNP_CONTENT_DIRECTORY_URN, services);
        QCOMPARE(services.size(), 1);
        QList<UPnPDevice*> devices;
        device->findMatching(UPnPURN::device(QStringLiteral("Inner"), 1), devices);
        QCOMPARE(devices.size(), 1);
        // The object has to outlive this call, since it is used below. Until it is really deleted
        // it must no longer match a search, even one for its own type.
        device->expireAndDeleteNow();
        devices.clear();
        device->findMatching(UPNP_MEDIA_SERVER_URN, devices);
        QVERIFY(devices.isEmpty());
        // The spy starts after the first expiry, so it counts only what the second call emits.
        // Expiring twice must not announce the expiry twice.
        QSignalSpy expired(device, &UPnPDevice::expired);
        device->expireAndDeleteNow();
        QCOMPARE(expired.count(), 0);
    }

    // What we write is read back the same by us and accepted by xmllint.
    void buildRoundTrip()
    {
        // The UDN is left empty, so the identity has to come from the UUID passed to
        // initFromDescription().
        QBuffer buffer;
        buffer.setData(description(QString(), embeddedDevice("uuid:kid")).toUtf8());
        UPnPDevice* device = UPnPDevice::initFromDescription(&buffer, QStringLiteral("given-uuid"));
        QVERIFY(device);
        QCOMPARE(device->uuid(), QStringLiteral("given-uuid"));
        QCOMPARE(UPnPDevice::findDeviceForUUID("given-uuid"), device);
        // The blank in the base URL must come out encoded as %20. The service URLs are written in
        // the form they were read, not resolved, and UPC appears as an empty element though the
        // source text has none.
        const QByteArray written
            = device->buildDeviceDescription(QUrl("http://10.0.0.1:50003/a b/")).toByteArray();
        QVERIFY(written.contains("<UDN>uuid:given-uuid</UDN>"));
        QVERIFY(written.contains("<URLBase>http://10.0.0.1:50003/a%20b/</URLBase>"));
        QVERIFY(written.contains("<SCPDURL>cd/scpd.xml</SCPDURL>"));
        QVERIFY(written.contains("<UPC></UPC>"));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("desc.xml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(written);
        // Closing flushes the buffered bytes, so that the separate xmllint process sees the whole
        // file.
        file.close();
        const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
        if (xmllint.isEmpty())
            QSKIP("xmllint is not installed (package libxml2-utils)");
        // With --noout a clean run prints nothing, so the exit code is the result and the error
        // text is kept for the failure message.
        const auto result = OrvaneTest::run(xmllint, { QStringLiteral("--noout"), path });
        QVERIFY2(result.exitCode == 0, result.err.constData());

        // The first device must be gone before its own output is parsed. With the same UUID still
        // registered, parsing would refresh that device, and the checks below could pass on values
        // it already had.
        delete device;
        UPnPDevice* again = UPnPDevice::parseDeviceDescription(
            document(QString::fromUtf8(written)), QUrl("http://x:1/"), false);
        QVERIFY(again);
        QCOMPARE(again->uuid(), QStringLiteral("given-uuid"));
        // The base comes from the written URLBase and not from the location given to the parser.
        QCOMPARE(again->urlBase(), QUrl("http://10.0.0.1:50003/a%20b/"));
        QCOMPARE(again->name(), QStringLiteral("Box"));
        QCOMPARE(again->embeddedDevices().size(), 1);
        QCOMPARE(again->embeddedDevices().at(0)->uuid(), QStringLiteral("kid"));
        QCOMPARE(again->services().size(), 1);
        QCOMPARE(again->services().at(0)->controlURL(), QUrl("/cd/control"));
        // Writing a device that was itself read from our output must give the same bytes, so
        // nothing is lost, added or reordered on the way round.
        QCOMPARE(again->buildDeviceDescription(QUrl("http://10.0.0.1:50003/a b/")).toByteArray(),
            written);
    }

    void scpd()
    {
        UPnPDevice* device = UPnPDevice::parseDeviceDescription(
            document(description("uuid:s", QString())), QUrl("http://127.0.0.1:1/"), false);
        UPnPService* service = device->getService(UPNP_CONTENT_DIRECTORY_URN);
        QVERIFY(!service->hasDescription());
        // A document with another root element is refused without spoiling the service: it stays
        // unloaded and accepts the right description next.
        service->parseServiceDescription(document("<notscpd/>"));
        QVERIFY(!service->hasDescription());
        service->parseServiceDescription(document(scpdText));
        QVERIFY(service->hasDescription());

        // Actions read after the variables even when listed first.
        UPnPAction* browse = service->action(QStringLiteral("Browse"));
        QVERIFY(browse);
        QCOMPARE(browse->inArgs().size(), 2); // "Lost" is dropped, "OUT" is in
        // Arguments keep their order from the description, ObjectID at 0 and BrowseFlag at 1. A
        // caller passing a list of values relies on this.
        QCOMPARE(browse->inArgs().at(1).name, QStringLiteral("BrowseFlag"));
        QCOMPARE(browse->outArgs().size(), 1);
        // The index counts output arguments only. Count is the fourth argument in the text but the
        // first output, hence 0.
        QCOMPARE(browse->retvalIndex(), 0);
        QVERIFY(!service->action(QStringLiteral("Nope")));
        // An unknown action gives a null invocation, so callers have to check before they connect
        // to it.
        QVERIFY(!service->invoke(QStringLiteral("Nope"), QVariantList()));

        UPnPStateVariable* flag = service->stateVariable(QStringLiteral("BrowseFlag"));
        // BrowseFlag declares a range with just a minimum as well as a list of values; the list
        // decides which class is made.
        QVERIFY(qobject_cast<UPnPListStateVariable*>(flag));
        UPnPStateVariable* count = service->stateVariable(QStringLiteral("Count"));
        QVERIFY(count->sendEvents());
        // Values are stored in the declared type and not as text: the "5" of a ui4 becomes an
        // unsigned 5. A variable without a default starts at zero of its type, as Plain shows.
        QCOMPARE(count->defaultValue(), QVariant(5u));
        QCOMPARE(service->stateVariable(QStringLiteral("Plain"))->value(), QVariant(int(0)));
        QVERIFY(qobject_cast<UPnPRangedStateVariable*>(service->stateVariable("Percent")));

        // Setting the same value twice signals twice, so changed() means that a value arrived, not
        // that it differs. The text "9" is converted to unsigned on the way in.
        QSignalSpy changed(count, &UPnPStateVariable::changed);
        count->setValue(QStringLiteral("9"));
        count->setValue(QStringLiteral("9"));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(count->value(), QVariant(9u));
    }

    void validate_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("valid");
        QTest::newRow("range 0") << "Percent" << QVariant(0) << true;
        QTest::newRow("range 5") << "Percent" << QVariant(5) << true;
        QTest::newRow("range 100") << "Percent" << QVariant(100) << true;
        // A multiple of the step, yet below the minimum. The next two rows fail for the other
        // reasons: 101 is above the maximum, and 7 is in range but not a multiple of 5.
        QTest::newRow("range -5") << "Percent" << QVariant(-5) << false;
        QTest::newRow("range 101") << "Percent" << QVariant(101) << false;
        QTest::newRow("range 7") << "Percent" << QVariant(7) << false;
        // Steps are counted from zero and not from the minimum of 1: 5 is a multiple of 5 and
        // passes, 6 leaves a remainder of 1 and fails.
        QTest::newRow("from one 5") << "FromOne" << QVariant(5) << true;
        QTest::newRow("from one 6") << "FromOne" << QVariant(6) << false;
        // A step of zero means no step at all, which also keeps it from being used as a divisor.
        // The maximum of 10 still applies, so 11 fails.
        QTest::newRow("zero step 7") << "ZeroStep" << QVariant(7u) << true;
        QTest::newRow("zero step 11") << "ZeroStep" << QVariant(11u) << false;
        // A step that is not a number is ignored too. BadStep has no limits either, so 13 passes.
        QTest::newRow("bad step") << "BadStep" << QVariant(13) << true;
        // The step is not applied to floating-point variables: 0.5 and 1.0 are not multiples of
        // 0.3 but pass, while the limits still reject 1.5.
        QTest::newRow("double 0.5") << "Level" << QVariant(0.5) << true;
        QTest::newRow("double 1") << "Level" << QVariant(1.0) << true;
        QTest::newRow("double 1.5") << "Level" << QVariant(1.5) << false;
        QTest::newRow("list ok") << "BrowseFlag" << QVariant("BrowseMetadata") << true;
        QTest::newRow("list case") << "BrowseFlag" << QVariant("browsemetadata") << false;
        // For integers the kind of value counts and not its text: a string passes even when it
        // holds letters. A map cannot become a number or a string, so it fails for plain, ranged
        // and listed variables alike.
        QTest::newRow("letters for plain int") << "Plain" << QVariant("abc") << true;
        QTest::newRow("letters for ranged int") << "Percent" << QVariant("abc") << true;
        QTest::newRow("map for plain") << "Plain" << QVariant(QVariantMap { { "a", 1 } }) << false;
        QTest::newRow("map for ranged")
            << "Percent" << QVariant(QVariantMap { { "a", 1 } }) << false;
        QTest::newRow("map for list")
            << "BrowseFlag" << QVariant(QVariantMap { { "a", 1 } }) << false;
    }

    // The device is built anew for each row because cleanup() removes it in between. The variable
    // named by a row must exist in scpdText, as the result of the lookup is used directly.
    void validate()
    {
        UPnPDevice* device = UPnPDevice::parseDeviceDescription(
            document(description("uuid:v", QString())), QUrl("http://h:1/"), false);
        UPnPService* service = device->getService(UPNP_CONTENT_DIRECTORY_URN);
        service->parseServiceDescription(document(scpdText));
        QFETCH(QString, variable);
        QFETCH(QVariant, value);
        QTEST(service->stateVariable(variable)->validateValue(value), "valid");
    }

    // Interest is counted per connection; an unpaired unsubscribe never
    // drives the count below zero.
    void subscriptionCounting()
    {
        UPnPDevice* device = UPnPDevice::parseDeviceDescription(
            document(description("uuid:c", QString())), QUrl("http://127.0.0.1:1/"), false);
        UPnPService* service = device->getService(UPNP_CONTENT_DIRECTORY_URN);
        service->parseServiceDescription(document(scpdText));
        UPnPStateVariable* count = service->stateVariable(QStringLiteral("Count"));
        UPnPStateVariable* plain = service->stateVariable(QStringLiteral("Plain"));

        // The second receiver is on the heap so that it can be deleted halfway through, while the
        // first stays until the end.
        QObject first;
        auto* second = new QObject;
        connect(count, &UPnPStateVariable::changed, &first, []() {});
        connect(plain, &UPnPStateVariable::changed, second, []() {});
        connect(count, &QObject::destroyed, &first, []() {}); // not counted
        // Two variables of one service share a single count, and a connection to a signal other
        // than changed() adds nothing to it.
        QCOMPARE(service->subscriptionCount(), 2);
        delete second; // a receiver that goes away ends its interest
        QCOMPARE(service->subscriptionCount(), 1);
        QVERIFY(UPnPEventCallbackListener::existingInstance());
        // This drops both connections between count and first, but the destroyed() one was never
        // counted, so the count goes from 1 to 0 and not below.
        count->disconnect(&first);
        QCOMPARE(service->subscriptionCount(), 0);
        QVERIFY(service->subscriptionId().isEmpty());
        QVERIFY(!service->renewalTimer().isActive());
        // One unsubscribe too many. If it took the count to -1, the subscribe after it would reach
        // 0 instead of the expected 1, and real interest would go unnoticed.
        service->unsubscribe();
        QCOMPARE(service->subscriptionCount(), 0);
        service->subscribe();
        QCOMPARE(service->subscriptionCount(), 1);
        service->unsubscribe();
    }

    void timeoutValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("seconds");
        QTest::newRow("1800") << "Second-1800" << 1800;
        QTest::newRow("infinite") << "Second-infinite"
                                  << int(UPnPEventCallbackListener::InfiniteSeconds);
        QTest::newRow("lower case") << "second-60" << 60;
        // Text without a usable number of seconds gives 0, the same value that renewalInterval()
        // passes as a grant of no time. A negative number is treated the same way.
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("garbage") << "Second-x" << 0;
        QTest::newRow("negative") << "Second--5" << 0;
        // 99999999999 does not fit in a 32-bit int, whose limit is 2147483647. It is capped to the
        // infinite value rather than wrapped round or read as 0.
        QTest::newRow("huge") << "Second-99999999999"
                              << int(UPnPEventCallbackListener::InfiniteSeconds);
    }

    void timeoutValues()
    {
        QFETCH(QString, value);
        QTEST(UPnPEventCallbackListener::parseTimeout(value), "seconds");
    }

    // Renewal comes at half the granted time, never at its end, and a grant
    // of no time renews at half of what we asked for.
    void renewalInterval()
    {
        UPnPDevice* device = UPnPDevice::parseDeviceDescription(
            document(description("uuid:r", QString())), QUrl("http://127.0.0.1:1/"), false);
        UPnPService* service = device->getService(UPNP_CONTENT_DIRECTORY_URN);
        // Calling subscribed() directly stands in for a device's answer. Half of 1800 seconds is
        // 900 seconds, or 900000 ms.
        service->subscribed(QStringLiteral("uuid:sid"), 1800);
        QCOMPARE(service->renewalTimer().interval(), 900000);
        service->subscribed(QStringLiteral("uuid:sid"), 0);
        QCOMPARE(service->renewalTimer().interval(), 900000);
        service->subscribed(QStringLiteral("uuid:sid"), UPnPEventCallbackListener::InfiniteSeconds);
        // Seconds times 500 is half the time in milliseconds. A QTimer interval is an int, so
        // InfiniteSeconds has to be small enough for this product to fit.
        QCOMPARE(
            service->renewalTimer().interval(), UPnPEventCallbackListener::InfiniteSeconds * 500);
        QVERIFY(service->renewalTimer().isActive());
    }
};

ORVANE_TEST_MAIN(TestUPnPModel)
#include "tst_upnpmodel.moc"
