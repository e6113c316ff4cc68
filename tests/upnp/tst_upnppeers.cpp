/*
 * Drives the UPnP model over HTTP against two running media servers. initTestCase() makes a few
 * tracks, starts both servers and notes where each publishes its description; servers() then runs
 * once per server, loading the device, calling two actions and subscribing to events. The link
 * between the steps is the server's name, which keys the processes, the locations and the data
 * rows. cleanupTestCase() removes the devices before it stops the processes.
 */
#include "TestMain.h"
#include "TestNetwork.h"

#include "upnp/UPnPDevice.h"
#include "upnp/UPnPEventCallbackListener.h"
#include "upnp/UPnPInvocation.h"
#include "upnp/UPnPService.h"
#include "upnp/UPnPStateVariable.h"
#include "upnp/UPnPURNs.h"

#include <QDomDocument>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>

// The model against real media servers (minidlna and rygel), each on a host
// of its own on a test network, run by tests/upnp/media_servers.py.
class TestUPnPPeers : public QObject
{
    Q_OBJECT
private:
    OrvaneTest::TestNetwork m_network;
    // Holds the tracks and the servers' work folders, and is deleted with the test object, after
    // cleanupTestCase() has stopped the processes that use it.
    QTemporaryDir m_dir;
    QMap<QString, QProcess*> m_servers;
    // Has an entry only for a server that reported itself ready; a missing one is how servers()
    // learns of a failed start.
    QMap<QString, QUrl> m_locations;
    QNetworkAccessManager* m_net = nullptr;

    // Waits for an asynchronous request in a local event loop. deleteLater() merely posts the
    // deletion, so the reply can still be read on the line after it. Errors are not reported; the
    // caller finds out when the bytes do not parse.
    QByteArray get(const QUrl& url)
    {
        QNetworkReply* reply = m_net->get(QNetworkRequest(url));
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
        return reply->readAll();
    }

private slots:
    void initTestCase()
    {
        // Skipping in initTestCase() skips the tests of the whole class.
        if (!m_network.isValid())
            QSKIP("not on a test network");
        if (!OrvaneTest::havePrograms({"minidlnad", "rygel", "dbus-run-session", "sox"}))
            QSKIP("minidlna, rygel, dbus-run-session or sox is not installed");
        QVERIFY(m_dir.isValid());
        m_net = new QNetworkAccessManager(this);
        // Has to come before a device is parsed with loading switched on, as its descriptions are
        // then fetched over the network.
        UPnPDevice::setNetworkAccessManager(m_net);

        // A small folder of generated, tagged tracks.
        const QString media = m_dir.filePath("media");
        // The 3 here must agree with the --expect value below, which tells each server script how
        // many tracks to look for.
        const auto made = OrvaneTest::runPython("upnp/media_servers.py", {"tracks", media, "3"});
        QCOMPARE(made.exitCode, 0);

        const QMap<QString, QString> hosts {{"minidlna", "h2"}, {"rygel", "h3"}};
        for (const QString& kind : hosts.keys()) {
            // Both servers are started before either is waited for, so their scans overlap.
            m_servers[kind]
                = m_network.start(hosts[kind], "python3",
                                  {OrvaneTest::testsPath("upnp/media_servers.py"), kind, "--media",
                                   media, "--work", m_dir.filePath(kind), "--address",
                                   m_network.address(hosts[kind], 0), "--expect", "3"});
        }
        // Each prints where its description is once it has scanned the tracks.
        for (const QString& kind : hosts.keys()) {
            // The URL follows the six characters of "READY ". Any other answer, or none within 150
            // seconds, leaves the location out instead of failing here, so the other server can
            // still be tested.
            const QByteArray ready = OrvaneTest::readLine(m_servers[kind], 150000);
            if (ready.startsWith("READY "))
                m_locations[kind] = QUrl(QString::fromUtf8(ready.mid(6)));
        }
    }

    void cleanupTestCase()
    {
        for (UPnPDevice* root : UPnPDevice::rootDevices())
            delete root;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The callback listener may need the event loop to finish, hence up to 10 seconds of
        // waiting. The deferred deletes are sent again for objects released meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(!UPnPEventCallbackListener::existingInstance(), 10000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // media_servers.py takes its server (and rygel's bus daemon) down with it.
        for (QProcess* server : qAsConst(m_servers)) {
            if (server->state() != QProcess::NotRunning) {
                server->terminate();
                server->waitForFinished(20000);
            }
            delete server;
        }
    }

    void servers_data()
    {
        // The value doubles as the key into m_locations, and the row's tag is what QEXPECT_FAIL
        // matches.
        QTest::addColumn<QString>("server");
        QTest::newRow("minidlna") << "minidlna";
        QTest::newRow("rygel") << "rygel";
    }

    void servers()
    {
        QFETCH(QString, server);
        const QUrl location = m_locations.value(server);
        if (location.isEmpty()) {
            QFile log(m_dir.filePath(server + "/" + server + ".log"));
            log.open(QIODevice::ReadOnly);
            // The end of the server's own log goes into the message, since the work folder is
            // removed afterwards.
            QFAIL(qPrintable("no answer from " + server + ": "
                             + QString::fromUtf8(log.readAll().right(2000))));
        }

        // Description and SCPDs
        QDomDocument document;
        QVERIFY(document.setContent(get(location), true));
        // With true the device fetches its service descriptions by itself, so the test polls for
        // them below instead of feeding them in.
        UPnPDevice* device = UPnPDevice::parseDeviceDescription(document, location, true);
        QVERIFY(device);
        QCOMPARE(device->urn().type(), QStringLiteral("MediaServer"));
        UPnPService* cd = device->getService(UPNP_CONTENT_DIRECTORY_URN);
        QVERIFY(cd);
        QTRY_VERIFY_WITH_TIMEOUT(cd->hasDescription(), 15000);
        for (UPnPService* service : device->services())
            QTRY_VERIFY_WITH_TIMEOUT(service->hasDescription(), 15000);
        QVERIFY(cd->action(QStringLiteral("Browse")));

        // GetSearchCapabilities and Browse
        UPnPInvocation* caps = cd->invoke(QStringLiteral("GetSearchCapabilities"), QVariantList());
        QVERIFY(caps);
        // The spy is attached after invoke() has returned, so done() must arrive through the event
        // loop and not from within the call.
        QSignalSpy capsDone(caps, &UPnPInvocation::done);
        QVERIFY(capsDone.wait(15000));
        QVERIFY(caps->outValue(QStringLiteral("SearchCaps")).isValid());
        delete caps;

        // Arguments are given by name here. StartingIndex and SortCriteria are left out, so the
        // invocation has to cope with missing ones. Object 0 is the root container.
        UPnPInvocation* browse = cd->invoke(QStringLiteral("Browse"),
                                            QVariantMap {{"ObjectID", "0"},
                                                         {"BrowseFlag", "BrowseDirectChildren"},
                                                         {"Filter", "*"},
                                                         {"RequestedCount", 10u}});
        QVERIFY(browse);
        QSignalSpy browseDone(browse, &UPnPInvocation::done);
        QVERIFY(browseDone.wait(15000));
        QVERIFY(browse->outValue(QStringLiteral("Result")).toString().contains("DIDL-Lite"));
        QVERIFY(browse->outValue(QStringLiteral("NumberReturned")).toUInt() > 0);
        delete browse;

        // Events: subscribing brings the initial event.
        UPnPStateVariable* updateId = cd->stateVariable(QStringLiteral("SystemUpdateID"));
        QVERIFY(updateId);
        // Must exist before the connection below, or a quick initial event would be missed.
        QSignalSpy evented(cd, &UPnPService::evented);
        QObject receiver;
        // Connecting to changed() is what subscribes; the empty lambda is just there to hold the
        // interest.
        connect(updateId, &UPnPStateVariable::changed, &receiver, []() {});
        // minidlna 1.3.0 grants the subscription and connects to the
        // callback, but writes no NOTIFY on it (an independent listener in
        // Python sees the same), so its initial event never comes.
        QEXPECT_FAIL("minidlna", "minidlna connects to the callback but sends no NOTIFY", Continue);
        // The expected failure covers this check alone. The wait also gives minidlna time to
        // answer the subscription, so its ID is checked for both servers.
        QVERIFY(evented.wait(15000));
        QVERIFY(!cd->subscriptionId().isEmpty());
        QVERIFY(updateId->value().isValid());
        updateId->disconnect(&receiver);
        QCOMPARE(cd->subscriptionCount(), 0);
    }
};

ORVANE_TEST_MAIN(TestUPnPPeers)
#include "tst_upnppeers.moc"
