/*
 * Hands hand-written SSDP messages straight to the listener's two datagram handlers and checks
 * what follows: a description fetch, a listed device, a changed lifetime, a removal or nothing. A
 * Python HTTP server, started once in initTestCase(), serves the description and a log of the
 * requests it got. Tests read that log through descriptionGets() to tell how often the description
 * was really fetched. Each test makes its own listener, but devices are also looked up by UUID
 * through a static call.
 */
#include "SSDPListener.h"
#include "TestMain.h"
#include "UPnPDevice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>

namespace {

// Both UUIDs must match the description that the Python server hands out, since the tests look up
// the parsed devices by them.
const QString ROOT_UUID = QStringLiteral("11111111-2222-3333-4444-555555555555");
const QString EMBEDDED_UUID = QStringLiteral("66666666-7777-8888-9999-000000000000");
// Passed as the sender of each datagram. It has to equal the host in m_location, because a
// LOCATION on another host is refused.
const QHostAddress LOCAL(QStringLiteral("127.0.0.1"));

// A null cacheControl leaves the header out, while an empty one would still write it. NT is used
// twice, so an nt of "uuid:X" for device X gives the USN "uuid:X::uuid:X".
QByteArray notify(const QString& nts, const QString& nt, const QString& uuid,
    const QString& location, const QString& cacheControl)
{
    QString text = QStringLiteral("NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n");
    if (!cacheControl.isNull())
        text += QStringLiteral("CACHE-CONTROL: %1\r\n").arg(cacheControl);
    text += QStringLiteral("LOCATION: %1\r\nNT: %2\r\nNTS: %3\r\nUSN: uuid:%4::%2\r\n\r\n")
                .arg(location, nt, nts, uuid);
    return text.toLatin1();
}

}

class TestSSDPListener : public QObject
{
    Q_OBJECT

    QProcess* m_server = nullptr;
    QString m_location;

    // Gives the total number of description requests in the server's log. The server is shared by
    // all tests here, so callers compare two readings and never rely on the total itself. The wait
    // runs an event loop, so timers and replies of a live listener are handled during the call.
    int descriptionGets()
    {
        QNetworkAccessManager manager;
        QNetworkReply* reply
            = manager.get(QNetworkRequest(QUrl(m_location).resolved(QUrl(QStringLiteral("/log")))));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        finished.wait(5000);
        int count = 0;
        for (const QJsonValue& entry : QJsonDocument::fromJson(reply->readAll()).array()) {
            if (entry.toObject().value("path").toString() == "/desc.xml")
                ++count;
        }
        delete reply;
        return count;
    }

private slots:
    void initTestCase()
    {
        QByteArray line;
        m_server = OrvaneTest::startPython("upnp/fake_upnp_device.py", {}, &line);
        QVERIFY(line.startsWith("PORT "));
        m_location
            = QStringLiteral("http://127.0.0.1:%1/desc.xml").arg(line.mid(5).trimmed().toInt());
    }

    void cleanupTestCase()
    {
        m_server->kill();
        // Deleting a QProcess that still runs makes Qt warn and kill it, so its end is awaited
        // first.
        m_server->waitForFinished();
        delete m_server;
    }

    // Targets queued before a batch goes out share it, each three times.
    void searchBatches()
    {
        SSDPListener listener;
        listener.searchAll();
        listener.searchUUID("abc");
        const QStringList both { "ssdp:all", "uuid:abc" };
        // The event loop has not run since the calls, so no batch has left yet. The three equal
        // entries are the three sendings still due.
        QCOMPARE(listener.pendingSearches(), (QList<QStringList> { both, both, both }));
        listener.searchService("ContentDirectory", 1);
        // The new target joins the batches already waiting instead of adding three more.
        QCOMPARE(listener.pendingSearches().size(), 3);
        QCOMPARE(listener.pendingSearches().at(2).last(),
            QString("urn:schemas-upnp-org:service:ContentDirectory:1"));
    }

    // Advertisements lead to one description fetch; later ones refresh the
    // lifetime; bye-byes for the root delete it, others change nothing.
    void advertisementsAndByeBye()
    {
        SSDPListener listener;
        QSignalSpy found(&listener, &SSDPListener::foundRootDevice);
        QSignalSpy changed(&listener, &SSDPListener::rootDevicesChanged);
        const int before = descriptionGets();
        const QByteArray alive
            = notify("ssdp:alive", "upnp:rootdevice", ROOT_UUID, m_location, "max-age=1800");
        listener.handleMulticastDatagram(alive, LOCAL);
        // The repeat arrives while the first fetch is still under way and must not start a second
        // one.
        listener.handleMulticastDatagram(alive, LOCAL);
        QVERIFY(found.wait(5000));
        QCOMPARE(descriptionGets() - before, 1);
        UPnPDevice* root = UPnPDevice::findDeviceForUUID(ROOT_UUID);
        QVERIFY(root);
        QCOMPARE(listener.rootDevices(), QList<UPnPDevice*> { root });
        QVERIFY(UPnPDevice::findDeviceForUUID(EMBEDDED_UUID));
        // The first advertisement only led to the fetch; its max-age=1800 has not started the
        // timer.
        QVERIFY(!root->expiryTimer().isActive());

        struct Case
        {
            QString value;
            int seconds;
        };
        // Spaces around "=" are accepted, a missing number counts as 0, and large values are
        // capped. The timer takes an int of milliseconds: 3000000 s would be 3000000000 ms, above
        // 2147483647. The loop never returns to the event loop, so the 0 ms timer cannot fire and
        // remove the device before the next case restarts it. The case of 60 comes last because
        // the check after the loop expects 60000.
        for (const Case& c : { Case { "max-age = 1800", 1800 }, Case { "max-age=", 0 },
                 Case { "max-age=99999999999999", SSDPListener::MaxAgeSeconds },
                 Case { "max-age=3000000", SSDPListener::MaxAgeSeconds },
                 Case { "max-age=60", 60 } }) {
            listener.handleMulticastDatagram(
                notify("ssdp:update", "upnp:rootdevice", ROOT_UUID, m_location, c.value), LOCAL);
            QVERIFY2(root->expiryTimer().isActive(), qPrintable(c.value));
            QCOMPARE(root->expiryTimer().interval(), c.seconds * 1000);
        }
        // The directive is matched by case, so this header is reported and the running lifetime
        // stays as it was.
        QTest::ignoreMessage(QtWarningMsg, "unrecognized cache-control header: \"MAX-AGE=5\"");
        listener.handleMulticastDatagram(
            notify("ssdp:alive", "upnp:rootdevice", ROOT_UUID, m_location, "MAX-AGE=5"), LOCAL);
        QCOMPARE(root->expiryTimer().interval(), 60000);
        QCOMPARE(descriptionGets() - before, 1);

        const int changes = changed.size();
        // The NT names the device's UUID and not upnp:rootdevice, so the root stays although the
        // USN is its own.
        listener.handleMulticastDatagram(
            notify("ssdp:byebye", "uuid:" + ROOT_UUID, ROOT_UUID, QString(), QString()), LOCAL);
        QCOMPARE(changed.size(), changes);
        QCOMPARE(UPnPDevice::findDeviceForUUID(ROOT_UUID), root);
        listener.handleMulticastDatagram(
            notify("ssdp:byebye", "upnp:rootdevice", ROOT_UUID, QString(), QString()), LOCAL);
        QCOMPARE(changed.size(), changes + 1);
        QVERIFY(listener.rootDevices().isEmpty());
        QVERIFY(!UPnPDevice::findDeviceForUUID(ROOT_UUID));
        QVERIFY(!UPnPDevice::findDeviceForUUID(EMBEDDED_UUID));
        // Carries out deletions queued with deleteLater() while the listener still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // An ignored UUID finds no device, yet its description is still read.
    void ignoredUUID()
    {
        SSDPListener listener;
        listener.setIgnoredUUID(ROOT_UUID);
        QSignalSpy found(&listener, &SSDPListener::foundRootDevice);
        // An answer to a search names its target in ST, where a NOTIFY uses NT, and goes through
        // the other handler.
        listener.handleSearchDatagram(
            QStringLiteral(
                "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=100\r\nST: upnp:rootdevice\r\n"
                "USN: uuid:%1::upnp:rootdevice\r\nLOCATION: %2\r\n\r\n")
                .arg(ROOT_UUID, m_location)
                .toLatin1(),
            LOCAL);
        // The signal has to come before first() is called, as an empty list has no first element.
        QVERIFY(found.wait(5000));
        QVERIFY(!listener.rootDevices().first()->expiryTimer().isActive());
    }

    void rejectedLocations_data()
    {
        QTest::addColumn<QString>("location");
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("qrc") << "qrc:/desc.xml";
        QTest::newRow("https") << "https://127.0.0.1:1/desc.xml";
        QTest::newRow("other host") << "http://10.213.99.1:8200/desc.xml";
        QTest::newRow("name") << "http://localhost:8200/desc.xml";
    }

    // LOCATION is read only over http from the host that sent the message.
    void rejectedLocations()
    {
        QFETCH(QString, location);
        SSDPListener listener;
        const int before = descriptionGets();
        QSignalSpy found(&listener, &SSDPListener::foundRootDevice);
        listener.handleMulticastDatagram(
            notify("ssdp:alive", "upnp:rootdevice", "77777777-0000-0000-0000-000000000000",
                location, "max-age=10"),
            LOCAL);
        // Nothing marks a refusal, so the test allows 300 ms for a signal that must not come.
        QVERIFY(!found.wait(300));
        QCOMPARE(descriptionGets(), before);
    }

    void badStatusAndOthers()
    {
        SSDPListener listener;
        QTest::ignoreMessage(QtWarningMsg, "got bad HTTP status: \"Not Found\"");
        listener.handleSearchDatagram("HTTP/1.1 404 Not Found\r\n\r\n", LOCAL);
        QTest::ignoreMessage(QtDebugMsg, "got something other than NOTIFY or M-SEARCH");
        // Qt's debug output quotes the datagram and escapes its line ends, hence the doubled
        // backslashes. Both expected messages must be announced before the call.
        QTest::ignoreMessage(QtDebugMsg, "\"GET / HTTP/1.1\\r\\n\\r\\n\"");
        listener.handleMulticastDatagram("GET / HTTP/1.1\r\n\r\n\0NOTIFY", LOCAL);
        QVERIFY(listener.rootDevices().isEmpty());
    }
};

ORVANE_TEST_MAIN(TestSSDPListener)
#include "tst_ssdplistener.moc"
