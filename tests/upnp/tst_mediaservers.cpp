// The SSDP listener and the ContentDirectory client against minidlna and a
// short-lived advertiser, each on a host of its own on a test network.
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
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTime>

class TestMediaServers : public QObject
{
    Q_OBJECT

    OrvaneTest::TestNetwork m_network;
    QTemporaryDir m_dir;
    QProcess* m_minidlna = nullptr;
    QJsonArray m_manifest;
    SSDPListener* m_listener = nullptr;

    static QByteArray readLine(QProcess* process, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!process->canReadLine() && clock.elapsed() < timeoutMs)
            process->waitForReadyRead(200);
        return process->readLine().trimmed();
    }

    UPnPDevice* listed(const QString& name)
    {
        for (UPnPDevice* device : m_listener->rootDevices()) {
            if (device->name() == name)
                return device;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        if (!m_network.isValid())
            QSKIP("not on a test network");
        if (QStandardPaths::findExecutable("minidlnad", { "/usr/sbin", "/usr/bin" }).isEmpty()
            || QStandardPaths::findExecutable("sox").isEmpty())
            QSKIP("minidlna or sox is not installed");
        const QString media = m_dir.filePath("media");
        const auto made = OrvaneTest::runPython(
            "upnp/media_servers.py", { "tracks", media, "250" }, {}, 180000);
        QCOMPARE(made.exitCode, 0);
        QFile manifest(media + "/manifest.json");
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        m_manifest = QJsonDocument::fromJson(manifest.readAll()).array();
        QCOMPARE(m_manifest.size(), 250);
        m_minidlna = m_network.start("h2", "python3",
            { OrvaneTest::testsPath("upnp/media_servers.py"), "minidlna", "--media", media,
                "--work", m_dir.filePath("minidlna"), "--address", m_network.address("h2", 0),
                "--expect", "250" });
        QVERIFY(readLine(m_minidlna, 90000).startsWith("READY "));
        m_listener = new SSDPListener(this);
        m_listener->init();
        QVERIFY(m_listener->isRunning());
        QCOMPARE(m_listener->interfaceAddress().toString(), m_network.address("h1", 0));
    }

    void cleanupTestCase()
    {
        delete m_listener;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (m_minidlna) {
            m_minidlna->terminate();
            m_minidlna->waitForFinished(15000);
            delete m_minidlna;
        }
    }

    // Found by an M-SEARCH, then its music browsed page by page.
    void searchAndBrowseMinidlna()
    {
        m_listener->searchURN(UPNP_MEDIA_SERVER_URN);
        QTRY_VERIFY_WITH_TIMEOUT(listed("Test minidlna"), 15000);
        UPnPService* service = listed("Test minidlna")->getService(UPNP_CONTENT_DIRECTORY_URN);
        QVERIFY(service);
        QTRY_VERIFY_WITH_TIMEOUT(service->hasDescription(), 10000);

        UPnPContentDirectory dir(service);
        UPnPCDContainer* root = dir.rootDir();
        QTRY_VERIFY_WITH_TIMEOUT(root->hasMetadata(), 10000);
        root->browseChildren();
        QTRY_VERIFY_WITH_TIMEOUT(root->allChildrenRetrieved(), 10000);
        auto* music = qobject_cast<UPnPCDContainer*>(dir.findObjectById("1"));
        QVERIFY(music);
        music->browseChildren();
        QTRY_VERIFY_WITH_TIMEOUT(music->allChildrenRetrieved(), 10000);
        auto* all = qobject_cast<UPnPCDContainer*>(dir.findObjectById("1$4"));
        QVERIFY(all);
        QCOMPARE(all->title(), QString("All Music"));
        QSignalSpy pages(all, &UPnPCDContainer::willAddChildren);
        all->browseChildren();
        QTRY_VERIFY_WITH_TIMEOUT(all->allChildrenRetrieved(), 30000);
        QTest::qWait(300);
        QCOMPARE(pages.size(), 3);
        QCOMPARE(pages.at(0), (QList<QVariant> { 0, 100 }));
        QCOMPARE(pages.at(1), (QList<QVariant> { 100, 200 }));
        QCOMPARE(pages.at(2), (QList<QVariant> { 200, 250 }));

        QMap<QString, QJsonObject> byTitle;
        for (const QJsonValue& v : m_manifest)
            byTitle.insert(v.toObject().value("title").toString(), v.toObject());
        QSet<QString> seen;
        for (UPnPCDObject* object : all->children()) {
            auto* track = qobject_cast<UPnPCDItem*>(object);
            QVERIFY(track);
            const QJsonObject expected = byTitle.value(track->title());
            QVERIFY2(!expected.isEmpty(), qPrintable(track->title()));
            seen.insert(track->title());
            QCOMPARE(track->objectClass(), UPnPCDObject::MusicTrack);
            QCOMPARE(track->metadata("artist").toString(), expected.value("artist").toString());
            QCOMPARE(track->metadata("album").toString(), expected.value("album").toString());
            QCOMPARE(
                track->metadata("originalTrackNumber").toInt(), expected.value("track").toInt());
            const QTime duration = track->metadata("duration").toTime();
            QCOMPARE(qRound(duration.msecsSinceStartOfDay() / 1000.0),
                expected.value("seconds").toInt());
            // The filter does not ask for res@size; a server that sends it
            // anyway must send the file's.
            if (track->metadata("size").isValid())
                QCOMPARE(track->metadata("size").toLongLong(),
                    qint64(expected.value("size").toDouble()));
            QCOMPARE(track->metadata("method").toString(), QString("http-get"));
            QCOMPARE(track->metadata("mime").toString(), QString("audio/x-flac"));
            QCOMPARE(track->url().host(), m_network.address("h2", 0));
            QVERIFY(track->url().path().endsWith(".flac"));
        }
        QCOMPARE(seen.size(), 250);

        QSignalSpy results(&dir, &UPnPContentDirectory::searchResults);
        dir.search("dc:title contains \"Track 00\"", 100);
        QVERIFY(results.wait(10000));
        QCOMPARE(results.first().at(1).value<UPnPCDObjectList>().size(), 10);
    }

    // An advertisement with max-age 2 is listed, then dropped on expiry.
    void expiry()
    {
        QProcess* notifier = m_network.start("h3", "python3",
            { OrvaneTest::testsPath("upnp/media_servers.py"), "notifier", "--address",
                m_network.address("h3", 0), "--max-age", "2" });
        notifier->write("send\n");
        QCOMPARE(readLine(notifier, 5000), QByteArray("SENT"));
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

    // minidlna says bye-bye when it stops.
    void byeBye()
    {
        QVERIFY(listed("Test minidlna"));
        m_minidlna->terminate();
        QTRY_VERIFY_WITH_TIMEOUT(!listed("Test minidlna"), 15000);
    }
};

ORVANE_TEST_MAIN(TestMediaServers)
#include "tst_mediaservers.moc"
