// The SSDP listener and the ContentDirectory client against minidlna, rygel
// and a short-lived advertiser, each on a host of its own on a test network.
// The listener's host is on two LANs; the servers are on the first.
#include "SSDPListener.h"
#include "TestMain.h"
#include "TestNetwork.h"
#include "UPnPCDContainer.h"
#include "UPnPCDItem.h"
#include "UPnPContentDirectory.h"
#include "UPnPDevice.h"
#include "UPnPService.h"
#include "UPnPURNs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTime>

class TestMediaServers : public QObject
{
    Q_OBJECT

    struct Server
    {
        QString host;
        QString name;
        QString mime;
        QProcess* process = nullptr;
    };

    OrvaneTest::TestNetwork m_network;
    QTemporaryDir m_dir;
    QMap<QString, Server> m_servers;
    QJsonArray m_manifest;
    SSDPListener* m_listener = nullptr;

    UPnPDevice* listed(const QString& name)
    {
        for (UPnPDevice* device : m_listener->rootDevices()) {
            if (device->name() == name)
                return device;
        }
        return nullptr;
    }

    static void serverRows()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("minidlna") << "minidlna";
        QTest::newRow("rygel") << "rygel";
    }

    QString media() const { return m_dir.filePath("media"); }

    void startServer(const QString& kind)
    {
        Server& server = m_servers[kind];
        delete server.process;
        server.process
            = m_network.start(server.host, "python3",
                              {OrvaneTest::testsPath("upnp/media_servers.py"), kind, "--media",
                               media(), "--work", m_dir.filePath(kind), "--address",
                               m_network.address(server.host, 0), "--expect", "250"});
    }

    void stopServer(const QString& kind)
    {
        QProcess* process = m_servers[kind].process;
        if (process && process->state() != QProcess::NotRunning) {
            process->terminate();
            process->waitForFinished(20000);
        }
    }

    // Lets the last search batches go out and their answers come in (a
    // server may wait up to MX, 4 s, to answer), so that a late answer does
    // not bring back a server that has just said bye-bye.
    void settleSearches()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_listener->pendingSearches().isEmpty(), 5000);
        QTest::qWait(4500);
    }

    static UPnPCDContainer* childContainer(UPnPCDContainer* parent, const QString& title)
    {
        for (UPnPCDObject* child : parent->children()) {
            if (child->isContainer() && child->title() == title)
                return qobject_cast<UPnPCDContainer*>(child);
        }
        return nullptr;
    }

    // The ContentDirectory of a listed server, with its root's metadata in.
    void openContentDirectory(const QString& name, QScopedPointer<UPnPContentDirectory>& dir)
    {
        QVERIFY(listed(name));
        UPnPService* service = listed(name)->getService(UPNP_CONTENT_DIRECTORY_URN);
        QVERIFY(service);
        QTRY_VERIFY_WITH_TIMEOUT(service->hasDescription(), 10000);
        dir.reset(new UPnPContentDirectory(service));
        QTRY_VERIFY_WITH_TIMEOUT(dir->rootDir()->hasMetadata(), 10000);
    }

    static void browseAll(UPnPCDContainer* container)
    {
        container->browseChildren();
        QTRY_VERIFY_WITH_TIMEOUT(container->allChildrenRetrieved(), 10000);
    }

    static QByteArray get(const QUrl& url)
    {
        QNetworkAccessManager manager;
        QNetworkReply* reply = manager.get(QNetworkRequest(url));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(10000);
        const QByteArray data = reply->readAll();
        delete reply;
        return data;
    }

    // The 250 generated tracks, read page by page: what the server sends
    // for each must be what the file holds.
    void verifyTracks(UPnPCDContainer* tracks, const Server& server)
    {
        QSignalSpy pages(tracks, &UPnPCDContainer::willAddChildren);
        tracks->browseChildren();
        QTRY_VERIFY_WITH_TIMEOUT(tracks->allChildrenRetrieved(), 30000);
        QTest::qWait(300);
        QCOMPARE(pages.size(), 3);
        QCOMPARE(pages.at(0), (QList<QVariant> {0, 100}));
        QCOMPARE(pages.at(1), (QList<QVariant> {100, 200}));
        QCOMPARE(pages.at(2), (QList<QVariant> {200, 250}));

        QMap<QString, QJsonObject> byTitle;
        for (const QJsonValue& v : qAsConst(m_manifest))
            byTitle.insert(v.toObject().value("title").toString(), v.toObject());
        QSet<QString> seen;
        for (UPnPCDObject* object : tracks->children()) {
            auto* track = qobject_cast<UPnPCDItem*>(object);
            QVERIFY(track);
            const QJsonObject expected = byTitle.value(track->title());
            QVERIFY2(!expected.isEmpty(), qPrintable(track->title()));
            seen.insert(track->title());
            QCOMPARE(track->objectClass(), UPnPCDObject::MusicTrack);
            QCOMPARE(track->metadata("artist").toString(), expected.value("artist").toString());
            QCOMPARE(track->metadata("album").toString(), expected.value("album").toString());
            QCOMPARE(track->metadata("originalTrackNumber").toInt(),
                     expected.value("track").toInt());
            const QTime duration = track->metadata("duration").toTime();
            QCOMPARE(qRound(duration.msecsSinceStartOfDay() / 1000.0),
                     expected.value("seconds").toInt());
            // The filter does not ask for res@size; a server that sends it
            // anyway must send the file's.
            if (track->metadata("size").isValid())
                QCOMPARE(track->metadata("size").toLongLong(),
                         qint64(expected.value("size").toDouble()));
            QCOMPARE(track->metadata("method").toString(), QString("http-get"));
            QCOMPARE(track->metadata("mime").toString(), server.mime);
            QCOMPARE(track->url().host(), m_network.address(server.host, 0));
        }
        QCOMPARE(seen.size(), 250);

        // One resource fetched: the file's own bytes.
        auto* first = qobject_cast<UPnPCDItem*>(tracks->children().first());
        QFile file(media() + "/" + byTitle.value(first->title()).value("file").toString());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray expected = file.readAll();
        QVERIFY(!expected.isEmpty());
        QVERIFY(get(first->url()) == expected);
    }

private slots:
    void initTestCase()
    {
        if (!m_network.isValid())
            QSKIP("not on a test network");
        if (!OrvaneTest::havePrograms({"minidlnad", "rygel", "dbus-run-session", "sox"}))
            QSKIP("minidlna, rygel, dbus-run-session or sox is not installed");
        const auto made = OrvaneTest::runPython("upnp/media_servers.py", {"tracks", media(), "250"},
                                                {}, 180000);
        QCOMPARE(made.exitCode, 0);
        QFile manifest(media() + "/manifest.json");
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        m_manifest = QJsonDocument::fromJson(manifest.readAll()).array();
        QCOMPARE(m_manifest.size(), 250);

        m_servers["minidlna"] = Server {"h2", "Test minidlna", "audio/x-flac"};
        m_servers["rygel"] = Server {"h4", "Test rygel", "audio/flac"};
        for (const QString& kind : m_servers.keys())
            startServer(kind);
        for (const QString& kind : m_servers.keys()) {
            const QByteArray line = OrvaneTest::readLine(m_servers[kind].process, 150000);
            QVERIFY2(line.startsWith("READY "),
                     qPrintable(kind + ": " + line
                                + m_servers[kind].process->readAllStandardError().right(2000)));
        }
        m_listener = new SSDPListener(this);
        m_listener->setInterfacePollInterval(250);
        m_listener->init();
        QVERIFY(m_listener->isRunning());
        QCOMPARE(m_listener->interfaceAddress().toString(), m_network.address("h1", 0));
    }

    void cleanupTestCase()
    {
        delete m_listener;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QString& kind : m_servers.keys()) {
            stopServer(kind);
            delete m_servers[kind].process;
        }
    }

    // Both servers were up before the listener: one M-SEARCH finds them.
    void search()
    {
        m_listener->searchURN(UPNP_MEDIA_SERVER_URN);
        QTRY_VERIFY_WITH_TIMEOUT(listed("Test minidlna") && listed("Test rygel"), 15000);
        for (UPnPDevice* device : m_listener->rootDevices())
            QCOMPARE(device->urn().type(), QString("MediaServer"));
    }

    // minidlna's music browsed page by page, and searched.
    void browseMinidlna()
    {
        QScopedPointer<UPnPContentDirectory> dir;
        openContentDirectory("Test minidlna", dir);
        if (QTest::currentTestFailed())
            return;
        browseAll(dir->rootDir());
        if (QTest::currentTestFailed())
            return;
        auto* music = qobject_cast<UPnPCDContainer*>(dir->findObjectById("1"));
        QVERIFY(music);
        browseAll(music);
        if (QTest::currentTestFailed())
            return;
        auto* all = qobject_cast<UPnPCDContainer*>(dir->findObjectById("1$4"));
        QVERIFY(all);
        QCOMPARE(all->title(), QString("All Music"));
        verifyTracks(all, m_servers["minidlna"]);
        if (QTest::currentTestFailed())
            return;

        QSignalSpy results(dir.data(), &UPnPContentDirectory::searchResults);
        dir->search("dc:title contains \"Track 00\"", 100);
        QVERIFY(results.wait(10000));
        QCOMPARE(results.first().at(1).value<UPnPCDObjectList>().size(), 10);
    }

    // rygel files the tracks under its folder tree: root, "Files &
    // Folders", then the media folder by its name.
    void browseRygel()
    {
        QScopedPointer<UPnPContentDirectory> dir;
        openContentDirectory("Test rygel", dir);
        if (QTest::currentTestFailed())
            return;
        UPnPCDContainer* root = dir->rootDir();
        browseAll(root);
        if (QTest::currentTestFailed())
            return;
        UPnPCDContainer* folders = childContainer(root, "Files & Folders");
        QVERIFY(folders);
        browseAll(folders);
        if (QTest::currentTestFailed())
            return;
        UPnPCDContainer* tracks = childContainer(folders, "media");
        QVERIFY(tracks);
        QCOMPARE(tracks->childCount(), 250);
        verifyTracks(tracks, m_servers["rygel"]);
    }

    // An advertisement with max-age 2 is listed, then dropped on expiry.
    void expiry()
    {
        QProcess* notifier
            = m_network.start("h3", "python3",
                              {OrvaneTest::testsPath("upnp/media_servers.py"), "notifier",
                               "--address", m_network.address("h3", 0), "--max-age", "2"});
        notifier->write("send\n");
        // A Python start in a test network can take seconds on a loaded machine.
        QCOMPARE(OrvaneTest::readLine(notifier, 120000), QByteArray("SENT"));
        QTRY_VERIFY_WITH_TIMEOUT(listed("Short-lived server"), 10000);
        // The first advertisement came before the description; the lifetime
        // starts with the next one.
        notifier->write("send\n");
        QTRY_VERIFY_WITH_TIMEOUT(listed("Short-lived server")->expiryTimer().isActive(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!listed("Short-lived server"), 10000);
        QVERIFY(listed("Test minidlna"));
        notifier->closeWriteChannel();
        notifier->waitForFinished(5000);
        delete notifier;
    }

    // The link of the chosen interface goes down: the listener moves to the
    // other LAN, dropping what it had found, and works there; it comes back
    // when the link does. A pinned interface is kept while others are up.
    void interfaceChange()
    {
        QStringList order;
        QObject context;
        const QList<QPair<void (SSDPListener::*)(), QString>> signalNames {
            {&SSDPListener::servicesChanged, "services"},
            {&SSDPListener::devicesChanged, "devices"},
            {&SSDPListener::rootDevicesChanged, "roots"},
            {&SSDPListener::networkChanged, "network"}};
        for (const auto& entry : signalNames) {
            const QString name = entry.second;
            connect(m_listener, entry.first, &context, [&order, name]() { order << name; });
        }
        const QStringList reinit {"services", "devices", "roots", "network"};
        QSignalSpy networkChanged(m_listener, &SSDPListener::networkChanged);
        QVERIFY(!m_listener->rootDevices().isEmpty());

        QVERIFY(m_network.setLink("h1", 0, false));
        QTRY_COMPARE_WITH_TIMEOUT(m_listener->interfaceAddress().toString(),
                                  m_network.address("h1", 1), 10000);
        QCOMPARE(networkChanged.size(), 1);
        QCOMPARE(order, reinit);
        QVERIFY(m_listener->isRunning());
        QVERIFY(m_listener->rootDevices().isEmpty());
        QVERIFY(!UPnPDevice::findDeviceForUUID("4d696e69-444c-164e-9d41-000000000001"));

        // An advertiser on the second LAN is heard there.
        QProcess* notifier
            = m_network.start("h3", "python3",
                              {OrvaneTest::testsPath("upnp/media_servers.py"), "notifier",
                               "--address", m_network.address("h3", 1), "--max-age", "300"});
        notifier->write("send\n");
        // A Python start in a test network can take seconds on a loaded machine.
        QCOMPARE(OrvaneTest::readLine(notifier, 120000), QByteArray("SENT"));
        QTRY_VERIFY_WITH_TIMEOUT(listed("Short-lived server"), 10000);

        order.clear();
        QVERIFY(m_network.setLink("h1", 0, true));
        QTRY_COMPARE_WITH_TIMEOUT(m_listener->interfaceAddress().toString(),
                                  m_network.address("h1", 0), 15000);
        QCOMPARE(networkChanged.size(), 2);
        QCOMPARE(order, reinit);
        QVERIFY(!listed("Short-lived server"));
        notifier->closeWriteChannel();
        notifier->waitForFinished(5000);
        delete notifier;

        // Pinned to the second LAN although the first is up, then back.
        m_listener->setInterface(QNetworkInterface::interfaceFromName("eth1"));
        QTRY_COMPARE_WITH_TIMEOUT(m_listener->interfaceAddress().toString(),
                                  m_network.address("h1", 1), 5000);
        QCOMPARE(networkChanged.size(), 3);
        m_listener->setInterface(QNetworkInterface::interfaceFromName("eth0"));
        QTRY_COMPARE_WITH_TIMEOUT(m_listener->interfaceAddress().toString(),
                                  m_network.address("h1", 0), 5000);
        QCOMPARE(networkChanged.size(), 4);

        // Searching on the first LAN again finds the servers again.
        m_listener->searchURN(UPNP_MEDIA_SERVER_URN);
        QTRY_VERIFY_WITH_TIMEOUT(listed("Test minidlna") && listed("Test rygel"), 15000);
        settleSearches();
    }

    // A server says bye-bye when it stops.
    void byeBye_data() { serverRows(); }
    void byeBye()
    {
        QFETCH(QString, kind);
        const QString name = m_servers[kind].name;
        QVERIFY(listed(name));
        stopServer(kind);
        QTRY_VERIFY_WITH_TIMEOUT(!listed(name), 15000);
    }

    // Started again, a server is found by its advertisements alone.
    void advertisements_data() { serverRows(); }
    void advertisements()
    {
        QFETCH(QString, kind);
        QVERIFY(m_listener->pendingSearches().isEmpty());
        QVERIFY(!listed(m_servers[kind].name));
        startServer(kind);
        QTRY_VERIFY_WITH_TIMEOUT(listed(m_servers[kind].name), 60000);
    }
};

ORVANE_TEST_MAIN(TestMediaServers)
#include "tst_mediaservers.moc"
