/*
 * Drives the UPnP model over real HTTP and reads the device's own request log to see what was
 * sent. init() starts a new device process for each test, and cleanup() deletes the model's root
 * devices before stopping it. Most tests get a service from loadService(), then invoke actions on
 * it or subscribe it by connecting to one of its state variables. The network manager, the
 * settings and the event callback listener are shared between tests, so a changed setting has to
 * be put back.
 */
#include "TestMain.h"

#include "upnp/UPnPAction.h"
#include "upnp/UPnPDevice.h"
#include "upnp/UPnPEventCallbackListener.h"
#include "upnp/UPnPInvocation.h"
#include "upnp/UPnPService.h"
#include "upnp/UPnPStateVariable.h"
#include "upnp/UPnPURNs.h"
#include "util/Settings.h"

#include <QDomDocument>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>

// The model against an independent UPnP device (tests/upnp/fake_upnp_device.py)
// on 127.0.0.1: description and SCPD fetching, SOAP calls, GENA requests.
class TestUPnPControl : public QObject
{
    Q_OBJECT
private:
    // Owned here and replaced by startDevice(); null while no device runs.
    QProcess* m_device = nullptr;
    // Read from each newly started process, so build URLs after startDevice() and not before.
    quint16 m_port = 0;
    // Also used by the model's devices once initTestCase() has handed it over, so it must outlive
    // them.
    QNetworkAccessManager m_net;

    QUrl url(const QString& path) const
    {
        // The path goes in last on purpose: it may hold percent escapes, and a later arg() could
        // take one of them for a place marker.
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
    }

    // Blocks in a local event loop until the reply finishes, with or without an error. The model
    // and the callback listener keep working meanwhile. The /notify requests depend on this: the
    // device delivers an event to this same process before it answers. A failed connection gives
    // an empty array.
    QByteArray fetch(
        const QUrl& target, const QByteArray& postBody = QByteArray(), bool post = false)
    {
        QNetworkRequest request(target);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "text/xml");
        QNetworkReply* reply = post ? m_net.post(request, postBody) : m_net.get(request);
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // The deletion waits for the event loop, so the reply can still be read on the next line.
        reply->deleteLater();
        return reply->readAll();
    }

    // Returns the log entries with this method in log order, so at(0) is the earliest and last()
    // the latest. The method "SENT-NOTIFY" marks events the device sent itself, with the status it
    // got back.
    QJsonArray requests(const QString& method)
    {
        QJsonArray result;
        const QJsonArray all = QJsonDocument::fromJson(fetch(url("/log"))).array();
        for (const QJsonValue& v : all) {
            if (v.toObject().value("method").toString() == method)
                result.append(v);
        }
        return result;
    }

    void startDevice(const QStringList& arguments)
    {
        // Makes a restart within a test possible: init() has already started a device when a test
        // asks for one with other arguments.
        stopDevice();
        QByteArray line;
        m_device
            = OrvaneTest::startPython(QStringLiteral("upnp/fake_upnp_device.py"), arguments, &line);
        QVERIFY2(line.startsWith("PORT "), line.constData());
        m_port = quint16(line.mid(5).toUInt());
    }

    void stopDevice()
    {
        if (!m_device)
            return;
        m_device->kill();
        m_device->waitForFinished(5000);
        delete m_device;
        // Keeps a second call harmless, such as cleanup() after a start that was never completed.
        m_device = nullptr;
    }

    // Takes the device from its description to a service whose SCPD has been read, or returns null
    // if a step fails. The service belongs to its device, which cleanup() deletes, so callers must
    // not delete it.
    UPnPService* loadService()
    {
        QDomDocument document;
        if (!document.setContent(fetch(url("/desc.xml")), true))
            return nullptr;
        UPnPDevice* device = UPnPDevice::parseDeviceDescription(document, url("/desc.xml"), true);
        if (!device)
            return nullptr;
        UPnPService* service = device->getService(UPNP_CONTENT_DIRECTORY_URN);
        if (!service)
            return nullptr;
        QSignalSpy loaded(service, &UPnPService::loadedDescription);
        // The signal is awaited only if the SCPD is not in yet; for one already loaded the wait
        // would run out.
        if (!service->hasDescription() && !loaded.wait(10000))
            return nullptr;
        return service;
    }

    // A receiver on one of its variables subscribes the service; true once
    // the service holds the subscription's id.
    bool subscribeVia(UPnPService* service, UPnPStateVariable* variable, QObject* receiver)
    {
        // The empty slot is enough, since the connection itself is what counts as interest in the
        // variable. With the receiver as context, destroying it or disconnecting it ends that
        // interest.
        connect(variable, &UPnPStateVariable::changed, receiver, []() {});
        return QTest::qWaitFor([service]() { return !service->subscriptionId().isEmpty(); }, 10000);
    }

private slots:
    void initTestCase()
    {
        Settings::initWithIni(QDir::home().filePath(QStringLiteral("settings.ini")));
        // Has to be set before the first device is parsed, as parsing leads to further fetches for
        // the icon and the SCPD.
        UPnPDevice::setNetworkAccessManager(&m_net);
    }

    void init() { startDevice({}); }

    void cleanup()
    {
        // Root devices left over would still be in the model when the next test starts its own
        // device.
        for (UPnPDevice* root : UPnPDevice::rootDevices())
            delete root;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        stopDevice();
    }

    void cleanupTestCase()
    {
        // The listener stays for a while after its last subscription, so its end is awaited.
        // existingInstance() is used because it can report that there is none.
        QTRY_VERIFY_WITH_TIMEOUT(!UPnPEventCallbackListener::existingInstance(), 10000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void fetchesDescriptionScpdAndIcon()
    {
        QDomDocument document;
        QVERIFY(document.setContent(fetch(url("/desc.xml")), true));
        UPnPDevice* device = UPnPDevice::parseDeviceDescription(document, url("/desc.xml"), true);
        QVERIFY(device);
        // Made before the event loop runs again, so the signal cannot be missed.
        QSignalSpy icon(device, &UPnPDevice::loadedIcon);
        QVERIFY(icon.wait(10000));
        // The bytes are no real picture: iconData() has to pass them on undecoded.
        QCOMPARE(device->iconData(), QByteArray("\x89PNG-fake"));
        QCOMPARE(device->iconFormat(), QByteArray("png"));
        UPnPService* service = device->getService(UPNP_CONTENT_DIRECTORY_URN);
        // The icon and the SCPD are separate fetches, and either may finish first.
        QTRY_VERIFY_WITH_TIMEOUT(service->hasDescription(), 10000);
        QCOMPARE(service->actions().size(), 4);
        QVERIFY(service->stateVariable(QStringLiteral("SystemUpdateID"))->sendEvents());
        // The embedded device is registered from the same description as its root.
        QVERIFY(
            UPnPDevice::findDeviceForUUID(QStringLiteral("66666666-7777-8888-9999-000000000000")));
    }

    // Arguments go in SCPD order; those the map leaves out carry their
    // defaults (or the type's empty value).
    void browseWithMap()
    {
        UPnPService* service = loadService();
        QVERIFY(service);
        // A QVariantMap sorts by key, which gives BrowseFlag, Filter, ObjectID, Unknown, so the
        // order checked below cannot come from the map. "Unknown" matches no argument and is
        // dropped without failing the call.
        UPnPInvocation* call = service->invoke(QStringLiteral("Browse"),
            QVariantMap { { "Filter", "dc:title" }, { "BrowseFlag", "BrowseDirectChildren" },
                { "ObjectID", "0" }, { "Unknown", 1 } });
        QVERIFY(call);
        QSignalSpy done(call, &UPnPInvocation::done);
        QVERIFY(done.wait(10000));
        // Out values arrive as text and are converted to the type of their argument, here an
        // unsigned number.
        QCOMPARE(call->outValue(QStringLiteral("TotalMatches")), QVariant(3u));
        QCOMPARE(call->outValue(QStringLiteral("UpdateID")), QVariant(42u));
        QCOMPARE(call->outValue(QStringLiteral("Result")), QVariant("<DIDL-Lite/>"));
        // ObjectID is an in argument, so it has no out value.
        QVERIFY(!call->outValue(QStringLiteral("ObjectID")).isValid());
        delete call;

        const QJsonObject posted = requests("POST").last().toObject();
        const QJsonObject headers = posted.value("headers").toObject();
        QCOMPARE(headers.value("SOAPACTION").toString(),
            QStringLiteral("urn:schemas-upnp-org:service:ContentDirectory:1#Browse"));
        QCOMPARE(headers.value("Content-Type").toString(),
            QStringLiteral("text/xml; charset=\"utf-8\""));
        QCOMPARE(headers.value("HOST").toString(), QStringLiteral("127.0.0.1:%1").arg(m_port));
        QDomDocument body;
        QVERIFY(body.setContent(posted.value("body").toString(), true));
        // Steps from the SOAP envelope to its body and on to the action element.
        const QDomElement action = body.documentElement().firstChildElement().firstChildElement();
        QCOMPARE(action.localName(), QStringLiteral("Browse"));
        QCOMPARE(action.namespaceURI(), UPNP_CONTENT_DIRECTORY_URN.toString());
        QStringList names;
        QStringList values;
        for (QDomElement e = action.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            names << e.tagName();
            values << e.text();
        }
        QCOMPARE(names,
            QStringList({ "ObjectID", "BrowseFlag", "Filter", "StartingIndex", "RequestedCount",
                "SortCriteria" }));
        // The map sets the first three values. RequestedCount goes out as 7, which can only be its
        // default in the SCPD, and SortCriteria as an empty string.
        QCOMPARE(values, QStringList({ "0", "BrowseDirectChildren", "dc:title", "0", "7", "" }));
    }

    void invocationFailures()
    {
        UPnPService* service = loadService();
        QVERIFY(service);
        // Counted first, so that the calls refused below can be shown to send no POST.
        const int posts = requests("POST").size();

        // Wrong count or an illegal value: nothing is sent.
        QVERIFY(!service->invoke(QStringLiteral("Browse"), QVariantList { "0", "BrowseMetadata" }));
        // Allowed values are compared by case: "browsemetadata" is not "BrowseMetadata".
        QVERIFY(!service->invoke(
            QStringLiteral("Browse"), QVariantMap { { "BrowseFlag", "browsemetadata" } }));
        QCOMPARE(requests("POST").size(), posts);

        // Out arguments in another order: failure, values before the mismatch kept.
        UPnPInvocation* swapped = service->invoke(QStringLiteral("Swapped"), QVariantList());
        QVERIFY(swapped);
        QSignalSpy swappedFailed(swapped, &UPnPInvocation::failure);
        QVERIFY(swappedFailed.wait(10000));
        // The mismatch is at the first out argument, so there is nothing before it to keep.
        QVERIFY(swapped->outValues().isEmpty());
        delete swapped;

        // A UPnP fault: failure, with its code and description read.
        UPnPInvocation* fault = service->invoke(QStringLiteral("Fail"), QVariantList());
        QSignalSpy faultFailed(fault, &UPnPInvocation::failure);
        QSignalSpy faultDone(fault, &UPnPInvocation::done);
        QVERIFY(faultFailed.wait(10000));
        // A fault must end in failure() alone, without done() as well.
        QCOMPARE(faultDone.count(), 0);
        QCOMPARE(fault->faultCode(), 701);
        QCOMPARE(fault->faultDescription(), QStringLiteral("No such object"));
        delete fault;

        // A device that never answers: the call fails once the time-out passes.
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::UPNP_SOAP_TIMEOUT, 300);
        UPnPInvocation* hang = service->invoke(QStringLiteral("Hang"), QVariantList());
        QSignalSpy hangFailed(hang, &UPnPInvocation::failure);
        QVERIFY(hangFailed.wait(20000));
        delete hang;
        // Later tests share the settings and need a normal time-out again.
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::UPNP_SOAP_TIMEOUT, 30000);

        // Deleting a pending call is safe.
        delete service->invoke(QStringLiteral("Browse"), QVariantMap());
    }

    // SUBSCRIBE with CALLBACK, renewal with the SID at half the granted
    // time, UNSUBSCRIBE when the last receiver goes.
    void subscribeRenewUnsubscribe()
    {
        // Replaces the device from init() with one that grants two seconds whatever is asked and
        // sends no first event.
        startDevice({ QStringLiteral("--timeout"), QStringLiteral("Second-2"),
            QStringLiteral("--no-initial-notify") });
        UPnPService* service = loadService();
        QVERIFY(service);
        UPnPStateVariable* variable = service->stateVariable(QStringLiteral("SystemUpdateID"));
        QObject receiver;
        QVERIFY(subscribeVia(service, variable, &receiver));
        // Half of the granted 2 s is 1000 ms. The 1800 s asked for, checked below, plays no part
        // in it.
        QCOMPARE(service->renewalTimer().interval(), 1000);

        QJsonArray subscribes = requests("SUBSCRIBE");
        QCOMPARE(subscribes.size(), 1);
        QJsonObject headers = subscribes.at(0).toObject().value("headers").toObject();
        QCOMPARE(subscribes.at(0).toObject().value("path").toString(), QStringLiteral("/evt"));
        QCOMPARE(headers.value("NT").toString(), QStringLiteral("upnp:event"));
        QCOMPARE(headers.value("TIMEOUT").toString(), QStringLiteral("Second-1800"));
        QCOMPARE(headers.value("HOST").toString(), QStringLiteral("127.0.0.1:%1").arg(m_port));
        // The header holds the URL in angle brackets: mid(1) drops the "<" and chopped(1) the ">".
        const QUrl callback(headers.value("CALLBACK").toString().mid(1).chopped(1));
        QCOMPARE(callback.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(callback.path(), QStringLiteral("/event-callback"));
        // The listener finds the service for an incoming event by this id.
        QCOMPARE(
            UPnPEventCallbackListener::instance()->subscriptions().value(service->subscriptionId()),
            service);

        const QString sid = service->subscriptionId();
        // Each poll runs the event loop while it reads the log, which lets the renewal timer fire.
        // Entry 1 is then the first renewal, and it must name the SID and leave out CALLBACK and
        // NT, which belong to a new subscription.
        QTRY_VERIFY_WITH_TIMEOUT(requests("SUBSCRIBE").size() >= 2, 10000);
        headers = requests("SUBSCRIBE").at(1).toObject().value("headers").toObject();
        QCOMPARE(headers.value("SID").toString(), sid);
        QVERIFY(!headers.contains("CALLBACK"));
        QVERIFY(!headers.contains("NT"));

        variable->disconnect(&receiver);
        // The count and the timer change at once, within disconnect(); the UNSUBSCRIBE request
        // follows later and has to be polled for.
        QCOMPARE(service->subscriptionCount(), 0);
        QVERIFY(!service->renewalTimer().isActive());
        QTRY_COMPARE_WITH_TIMEOUT(requests("UNSUBSCRIBE").size(), 1, 10000);
        headers = requests("UNSUBSCRIBE").at(0).toObject().value("headers").toObject();
        QCOMPARE(headers.value("SID").toString(), sid);
        QVERIFY(UPnPEventCallbackListener::instance()->subscriptions().isEmpty());

        // A renewal that falls due afterwards sends nothing.
        const int before = requests("SUBSCRIBE").size();
        UPnPEventCallbackListener::instance()->renew(service);
        QTest::qWait(200);
        QCOMPARE(requests("SUBSCRIBE").size(), before);
    }

    // A service that goes away while subscribed leaves nothing behind in
    // the listener.
    void deviceGoesWhileSubscribed()
    {
        UPnPService* service = loadService();
        QVERIFY(service);
        UPnPStateVariable* variable = service->stateVariable(QStringLiteral("SystemUpdateID"));
        QObject receiver;
        QVERIFY(subscribeVia(service, variable, &receiver));
        // The service goes with its device, so neither it nor the variable may be used after this
        // line.
        service->parent()->expireAndDeleteNow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(UPnPEventCallbackListener::instance()->subscriptions().isEmpty());
    }

    // Events: the initial one after SUBSCRIBE, later ones with a variable
    // we don't have, and NOTIFYs without a SID or with one we don't hold.
    void notifications()
    {
        UPnPService* service = loadService();
        QVERIFY(service);
        UPnPStateVariable* updateId = service->stateVariable(QStringLiteral("SystemUpdateID"));
        UPnPStateVariable* containers
            = service->stateVariable(QStringLiteral("ContainerUpdateIDs"));
        QSignalSpy evented(service, &UPnPService::evented);
        // This spy is the receiver that makes the service subscribe, which is why subscribeVia()
        // is not called here.
        QSignalSpy changed(updateId, &UPnPStateVariable::changed);
        QVERIFY(evented.wait(10000));
        // The initial event carries both variables: the number is converted to unsigned, the list
        // stays text.
        QCOMPARE(updateId->value(), QVariant(5u));
        QCOMPARE(containers->value(), QVariant("0,5"));
        const QString sid = service->subscriptionId();
        QVERIFY(!sid.isEmpty());
        // The entry holds the status of our answer, so it may appear a little after the event was
        // handled here.
        QTRY_COMPARE_WITH_TIMEOUT(requests("SENT-NOTIFY").size(), 1, 10000);
        QCOMPARE(requests("SENT-NOTIFY").at(0).toObject().value("status").toInt(), 200);

        // The unknown variable comes first, to show that skipping it does not stop the one after
        // it from being set to 6.
        const QByteArray body = "<e:propertyset xmlns:e=\"urn:schemas-upnp-org:event-1-0\">"
                                "<e:property><Unknown>1</Unknown></e:property>"
                                "<e:property><SystemUpdateID>6</SystemUpdateID></e:property>"
                                "</e:propertyset>";
        // The device sends the body on to the callback URL and returns the status it received as
        // its own answer's text.
        QCOMPARE(fetch(url("/notify?sid=" + QUrl::toPercentEncoding(sid)), body, true),
            QByteArray("200"));
        QTRY_COMPARE_WITH_TIMEOUT(updateId->value(), QVariant(6u), 10000);

        const QString callback
            = UPnPEventCallbackListener::instance()->callbackUrl(service->parent()).toString();
        // The value 99 would show at once if either of the next two events got through.
        const QByteArray other = "<e:propertyset xmlns:e=\"urn:schemas-upnp-org:event-1-0\">"
                                 "<e:property><SystemUpdateID>99</SystemUpdateID></e:property>"
                                 "</e:propertyset>";
        QCOMPARE(fetch(url("/notify?nosid=1&sid=" + QUrl::toPercentEncoding(sid)), other, true),
            QByteArray("503"));
        // No subscription goes with this SID, so the callback URL is passed along. The event is
        // answered with 200, yet it changes nothing.
        QCOMPARE(
            fetch(url("/notify?sid=uuid:stranger&callback=" + QUrl::toPercentEncoding(callback)),
                other, true),
            QByteArray("200"));
        QCOMPARE(updateId->value(), QVariant(6u));
        const int changes = changed.count();
        // Leaves time for a late change to show before the count is compared.
        QTest::qWait(100);
        QCOMPARE(changed.count(), changes);
    }

    // After the last unsubscribe the listener stays a second: a new
    // subscription within it keeps its port.
    void listenerOutlivesLastSubscriptionBriefly()
    {
        UPnPService* service = loadService();
        QVERIFY(service);
        UPnPStateVariable* variable = service->stateVariable(QStringLiteral("SystemUpdateID"));
        {
            // The inner block destroys the receiver at its end, which drops the last subscription
            // and starts the listener's remaining second.
            QObject receiver;
            QVERIFY(subscribeVia(service, variable, &receiver));
        }
        // Becomes null when the listener is deleted, which the last check of this test waits for.
        QPointer<UPnPEventCallbackListener> listener
            = UPnPEventCallbackListener::existingInstance();
        QVERIFY(listener);
        const quint16 port = listener->port();
        QVERIFY(port != 0);
        QObject receiver;
        QVERIFY(subscribeVia(service, variable, &receiver));
        // Longer than the second the listener stays, so a deletion still due from the first
        // unsubscribe would have happened by now.
        QTest::qWait(1500);
        QCOMPARE(UPnPEventCallbackListener::existingInstance(), listener.data());
        QCOMPARE(listener->port(), port);
        variable->disconnect(&receiver);
        QTRY_VERIFY_WITH_TIMEOUT(listener.isNull(), 10000);
    }
};

ORVANE_TEST_MAIN(TestUPnPControl)
#include "tst_upnpcontrol.moc"
