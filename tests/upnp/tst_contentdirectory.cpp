/*
 * Tests the content directory client in two ways. Some tests build objects straight from small
 * DIDL-Lite texts, with a directory that has no service; the others browse and search a Python
 * media server started once for the whole run. That server keeps a log of the requests it got,
 * which the paging tests read back to see exactly which pages were asked for. The loaded device is
 * shared by the tests, and the last test takes it down, so the order of the test functions
 * matters.
 */
#include "MediaServerLoader.h"
#include "TestMain.h"
#include "UPnPCDContainer.h"
#include "UPnPCDItem.h"
#include "UPnPContentDirectory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTime>

namespace {

// Wraps the body in a DIDL-Lite root that declares the three namespaces and returns the first
// element inside it.
QDomElement element(const QString& body)
{
    // Static, so that the tree around the returned element outlives the call. Each call replaces
    // the document, so an element should be used up before the next one is made.
    static QDomDocument document;
    document = UPnPCDObject::parseDIDL(
        QStringLiteral("<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
                       "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                       "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">%1</DIDL-Lite>")
            .arg(body));
    return document.documentElement().firstChildElement();
}

// An item with the fixed id "i" and a full set of fields. Because of that id, two of them in one
// directory count as the same object.
QString item(const QString& cls, const QString& res)
{
    // The two-argument arg() fills both places in one pass, so a percent sign in the class or
    // resource text is not taken for a placeholder.
    return QStringLiteral("<item id=\"i\"><dc:title>T</dc:title><upnp:class>%1</upnp:class>"
                          "<upnp:artist>Ar</upnp:artist><upnp:album>Al</upnp:album>"
                          "<upnp:genre>G</upnp:genre><upnp:albumArtURI>http://a/</upnp:albumArtURI>"
                          "<upnp:originalTrackNumber>4</upnp:originalTrackNumber>%2</item>")
        .arg(cls, res);
}

}

class TestContentDirectory : public QObject
{
    Q_OBJECT

    QProcess* m_server = nullptr;
    // Read from the server's first output line; the server listens on a port this test does not
    // choose.
    int m_port = 0;
    // Loaded once and shared. It becomes null when serviceGone() has scheduled the device for
    // deletion, so that cleanupTestCase() does not delete it a second time.
    UPnPDevice* m_device = nullptr;

    // Fetches the server's request log over HTTP. A body that is not a JSON array comes back as an
    // empty array, which then shows as a mismatch in the comparing test.
    QJsonArray serverLog()
    {
        QNetworkAccessManager manager;
        QNetworkReply* reply = manager.get(
            QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/log").arg(m_port))));
        // The reply can only finish once the event loop runs, inside wait(), so a spy made after
        // get() does not miss the signal.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        finished.wait(5000);
        const QJsonArray log = QJsonDocument::fromJson(reply->readAll()).array();
        delete reply;
        return log;
    }

    // The StartingIndex of each child request for one object, in the order logged. Metadata
    // requests and other objects are filtered out, which lets several tests share one log.
    QList<int> startingIndexes(const QString& id)
    {
        QList<int> out;
        for (const QJsonValue& entry : serverLog()) {
            const QJsonObject args = entry.toObject().value("args").toObject();
            // An entry without arguments gives an empty object here, matches no id and is skipped.
            if (args.value("ObjectID").toString() == id
                && args.value("BrowseFlag").toString() == "BrowseDirectChildren")
                out << args.value("StartingIndex").toString().toInt();
        }
        return out;
    }

    // The container of that id under the root, with its children all read.
    UPnPCDContainer* browsed(UPnPContentDirectory& dir, const QString& id)
    {
        UPnPCDContainer* root = dir.rootDir();
        QSignalSpy meta(root, &UPnPCDObject::metadataChanged);
        // Waits only if the metadata is still to come; otherwise the signal might not be sent
        // again and the full five seconds would pass.
        if (!root->hasMetadata())
            meta.wait(5000);
        // The lookup by id finds only objects the directory already holds, so the root's children
        // have to be read before it.
        root->browseChildren();
        (void)QTest::qWaitFor([&]() { return root->allChildrenRetrieved(); }, 5000);
        auto* con = qobject_cast<UPnPCDContainer*>(dir.findObjectById(id));
        if (!con)
            return nullptr;
        // The wait is for browsing to stop, not for all children to be there: a failed page ends
        // browsing with children missing, and failedPageRetried() needs control back at that
        // point.
        con->browseChildren();
        (void)QTest::qWaitFor([&]() { return !con->isBrowsing(); }, 10000);
        return con;
    }

private slots:
    void initTestCase()
    {
        QByteArray line;
        m_server = OrvaneTest::startPython("upnp/fake_media_server.py", {}, &line);
        QVERIFY(line.startsWith("PORT "));
        // Skips the five characters of "PORT " and the line end.
        m_port = line.mid(5).trimmed().toInt();
        m_device = OrvaneTest::loadMediaServer(
            QUrl(QStringLiteral("http://127.0.0.1:%1/desc.xml").arg(m_port)));
        QVERIFY(m_device);
        // The browsing tests send their requests through this service, so a missing description is
        // reported here and not as a series of timeouts.
        QVERIFY(m_device->getService(UPNP_CONTENT_DIRECTORY_URN)->hasDescription());
    }

    void cleanupTestCase()
    {
        // Null after serviceGone() has run, in which case this does nothing.
        delete m_device;
        if (m_server) {
            m_server->kill();
            m_server->waitForFinished();
            delete m_server;
        }
    }

    void objectClasses_data()
    {
        QTest::addColumn<QString>("text");
        // The enum values are written as plain numbers, so renumbering the enum fails here.
        QTest::addColumn<int>("code");
        QTest::newRow("folder") << "object.container.storageFolder" << 1;
        QTest::newRow("container") << "object.container" << 1;
        QTest::newRow("track") << "object.item.audioItem.musicTrack" << 5;
        QTest::newRow("album") << "object.container.album.musicAlbum" << 4;
        QTest::newRow("playlist") << "object.container.playlistContainer" << 10;
        QTest::newRow("broadcast") << "object.item.audioItem.audioBroadcast" << 9;
        // The match is on the whole text: a longer name does not fall back to the class it
        // extends, and letter case counts.
        QTest::newRow("subclass") << "object.item.audioItem.musicTrack.live" << 0;
        QTest::newRow("case") << "Object.Container" << 0;
    }

    void objectClasses()
    {
        QFETCH(QString, text);
        QTEST(int(UPnPCDObject::objectClassFromString(text)), "code");
    }

    void itemResource_data()
    {
        QTest::addColumn<QString>("res");
        QTest::addColumn<QTime>("duration");
        // -1 means that no size may be stored at all, as opposed to 0.
        QTest::addColumn<qlonglong>("size");
        QTest::addColumn<QVariantMap>("info");
        // The fourth part of protocolInfo is split at semicolons, and each option becomes a
        // metadata key of its own.
        QTest::newRow("full")
            << "<res duration=\"0:03:25.500\" size=\"1234\" "
               "protocolInfo=\"http-get:*:audio/mpeg:DLNA.ORG_PN=MP3;DLNA.ORG_OP=01\">"
               "http://h/a.mp3</res>"
            << QTime(0, 3, 25, 500) << 1234LL
            << QVariantMap { { "method", "http-get" }, { "network", "*" }, { "mime", "audio/mpeg" },
                   { "DLNA.ORG_PN", "MP3" }, { "DLNA.ORG_OP", "01" } };
        // A star in the place of the options adds no key.
        QTest::newRow("whole seconds, star options")
            << "<res duration=\"0:03:25\" protocolInfo=\"http-get:*:audio/mpeg:*\">u</res>"
            << QTime(0, 3, 25) << -1LL
            << QVariantMap { { "method", "http-get" }, { "network", "*" },
                   { "mime", "audio/mpeg" } };
        // "3:25" lacks the hour field and gives an invalid time. A protocolInfo of one part leaves
        // network and mime empty. 3000000000 is above 2147483647, so a signed 32-bit size would
        // not hold it.
        QTest::newRow("short duration, short info, 3 GB")
            << "<res duration=\"3:25\" size=\"3000000000\" protocolInfo=\"rtsp\">u</res>" << QTime()
            << 3000000000LL
            << QVariantMap { { "method", "rtsp" }, { "network", "" }, { "mime", "" } };
        QTest::newRow("two-digit hour")
            << "<res duration=\"12:34:56.789\" protocolInfo=\"http-get:*:audio/mpeg:*\">u</res>"
            << QTime(12, 34, 56, 789) << -1LL
            << QVariantMap { { "method", "http-get" }, { "network", "*" },
                   { "mime", "audio/mpeg" } };
        // It has the right form, but a QTime hour ends at 23, so the result is an invalid time.
        QTest::newRow("hour out of range")
            << "<res duration=\"24:00:00.000\" protocolInfo=\"http-get:*:audio/mpeg:*\">u</res>"
            << QTime() << -1LL
            << QVariantMap { { "method", "http-get" }, { "network", "*" },
                   { "mime", "audio/mpeg" } };
        // A size that is present but unreadable is stored as 0, not left out. Among the options,
        // "x" has no equals sign and the one between the two semicolons is empty, so both are
        // dropped; "k=v=w" is cut at the first equals sign only.
        QTest::newRow("weird options, bad size")
            << "<res size=\"12x\" protocolInfo=\"a:b:c:x;;k=v=w\">u</res>" << QTime() << 0LL
            << QVariantMap { { "method", "a" }, { "network", "b" }, { "mime", "c" },
                   { "k", "v=w" } };
    }

    void itemResource()
    {
        QFETCH(QString, res);
        QFETCH(QTime, duration);
        QFETCH(qlonglong, size);
        QFETCH(QVariantMap, info);
        // Objects can be built without a service, so these rows need no server.
        UPnPContentDirectory dir(nullptr);
        UPnPCDObject* object = UPnPCDObject::createObjectForElement(
            nullptr, &dir, element(item("object.item.audioItem.musicTrack", res)));
        auto* track = qobject_cast<UPnPCDItem*>(object);
        QVERIFY(track);
        QCOMPARE(track->metadata("duration").toTime(), duration);
        // Tells a missing size from one of 0, which toLongLong() alone would not do.
        QCOMPARE(track->metadata("size").isValid(), size >= 0);
        if (size >= 0)
            QCOMPARE(track->metadata("size").toLongLong(), size);
        // This loop finds missing or wrong protocolInfo values; the one after it finds keys that
        // should not be there, such as "x" from the row with weird options.
        for (auto it = info.cbegin(); it != info.cend(); ++it)
            QCOMPARE(track->metadata(it.key()).toString(), it.value().toString());
        const QStringList fixed { "artist", "album", "genre", "albumArtURI", "originalTrackNumber",
            "res", "duration", "size" };
        for (const QString& key : track->allMetadata().keys())
            QVERIFY2(fixed.contains(key) || info.contains(key), qPrintable(key));
        QCOMPARE(track->url(), QUrl(track->metadata("res").toString()));
    }

    void objectMetadata()
    {
        UPnPContentDirectory dir(nullptr);
        auto* album = UPnPCDObject::createObjectForElement(nullptr, &dir,
            element("<container id=\"al\" childCount=\"7\"><dc:title>Al</dc:title>"
                    "<upnp:class>object.container.album.musicAlbum</upnp:class>"
                    "<upnp:artist>One</upnp:artist><upnp:artist>Two</upnp:artist>"
                    "<upnp:originalTrackNumber>3</upnp:originalTrackNumber>"
                    "<desc>caf\u00e9</desc></container>"));
        QVERIFY(album->isContainer());
        // Of repeated elements the first one counts.
        QCOMPARE(album->metadata("artist").toString(), QString("One"));
        // The track number is in the element, yet an album does not keep it.
        QVERIFY(!album->metadata("originalTrackNumber").isValid());
        // The description comes back with é as the single byte E9, not as the two bytes of UTF-8.
        QCOMPARE(album->desc(), QByteArray("caf\xe9"));
        QCOMPARE(static_cast<UPnPCDContainer*>(album)->childCount(), 7);

        // The clone has no parent node, so the object is built from the element alone.
        auto* plain = UPnPCDObject::createObjectForElement(
            nullptr, &dir, element(item("object.item.audioItem", "")).cloneNode().toElement());
        QVERIFY(plain->isItem());
        // item() filled in artist, album, genre and more, but this class keeps none of them.
        QVERIFY(plain->allMetadata().isEmpty());

        // Unknown classes still decide container or item by their prefix.
        auto* odd = UPnPCDObject::createObjectForElement(nullptr, &dir,
            element(
                "<container id=\"odd\"><upnp:class>object.container.x</upnp:class></container>"));
        QVERIFY(odd->isContainer());
        QCOMPARE(odd->objectClass(), UPnPCDObject::Unknown);
        // -1 tells an absent childCount from a count of 0.
        QCOMPARE(static_cast<UPnPCDContainer*>(odd)->childCount(), -1);

        // A known id is not read again.
        QCOMPARE(
            UPnPCDObject::createObjectForElement(nullptr, &dir, element(item("x", ""))), plain);
        QCOMPARE(dir.findObjectById("al"), album);
        // Deleting an object also takes it out of the directory's lookup, so no stale pointer can
        // be found by its id.
        delete album;
        QVERIFY(!dir.findObjectById("al"));
    }

    // 250 children come in three pages of 100 from the number held, and no
    // fourth request follows.
    void pagesOfHundred()
    {
        UPnPContentDirectory dir(m_device->getService(UPNP_CONTENT_DIRECTORY_URN));
        QSignalSpy added(&dir, &UPnPContentDirectory::containerAdded);
        UPnPCDContainer* root = dir.rootDir();
        // The root exists at once under a provisional title; its own title, "Root", arrives with
        // the metadata.
        QCOMPARE(root->title(), QString("Paging Server"));
        QSignalSpy meta(root, &UPnPCDObject::metadataChanged);
        QVERIFY(meta.wait(5000));
        QCOMPARE(root->title(), QString("Root"));
        root->browseChildren();
        QTRY_VERIFY_WITH_TIMEOUT(root->allChildrenRetrieved(), 5000);
        auto* big = qobject_cast<UPnPCDContainer*>(dir.findObjectById("big"));
        QVERIFY(big);
        QCOMPARE(big->container(), root);
        // The signal carries the first new index and the one past the last, so the third page of
        // 50 is reported as 200, 250.
        QSignalSpy pages(big, &UPnPCDContainer::willAddChildren);
        big->browseChildren();
        QTRY_VERIFY_WITH_TIMEOUT(big->allChildrenRetrieved(), 10000);
        QCOMPARE(big->children().size(), 250);
        QCOMPARE(pages.size(), 3);
        QCOMPARE(pages.at(0), (QList<QVariant> { 0, 100 }));
        QCOMPARE(pages.at(1), (QList<QVariant> { 100, 200 }));
        QCOMPARE(pages.at(2), (QList<QVariant> { 200, 250 }));
        // Gives an unwanted fourth request time to reach the server's log before it is read.
        QTest::qWait(200);
        QCOMPARE(startingIndexes("big"), (QList<int> { 0, 100, 200 }));
        auto* first = qobject_cast<UPnPCDItem*>(big->children().first());
        // The size has to survive the whole way from the server as a 64-bit number.
        QCOMPARE(first->metadata("size").toLongLong(), 3000000000LL);
        QCOMPARE(first->title(), QString("Track 0"));
        QCOMPARE(big->indexOfChild(big->children().at(42)), 42);
        // A child deleted leaves the list, and those after it move up.
        UPnPCDObject* later = big->children().at(42);
        delete big->children().at(10);
        QCOMPARE(big->children().size(), 249);
        // The child was at 42; removing the one at 10 moves it to 41.
        QCOMPARE(big->indexOfChild(later), 41);
        // The root is the parent of this container, not a child, and an object that is no child
        // has index -1.
        QCOMPARE(big->indexOfChild(root), -1);
        QVERIFY(!dir.searchCaps().isEmpty());
        QCOMPARE(dir.mediaServerUUID(), m_device->uuid());
    }

    // A server that ignores StartingIndex, and one that lists an id twice:
    // paging ends when a page brings nothing new, each object held once.
    void pagingEnds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("held");
        QTest::addColumn<QList<int>>("requests");
        // The second request, at 100, brings the same hundred objects again. Nothing is added, so
        // paging stops with 100 held.
        QTest::newRow("stuck") << "stuck" << 100 << QList<int> { 0, 100 };
        // The next request starts at 2, the number of objects held, and not at the number of
        // entries listed.
        QTest::newRow("dups") << "dups" << 2 << QList<int> { 0, 2 };
    }

    void pagingEnds()
    {
        QFETCH(QString, id);
        UPnPContentDirectory dir(m_device->getService(UPNP_CONTENT_DIRECTORY_URN));
        UPnPCDContainer* con = browsed(dir, id);
        QVERIFY(con);
        QTEST(int(con->children().size()), "held");
        QVERIFY(con->allChildrenRetrieved());
        // Asking a finished container again must not start a request: isBrowsing() is still false
        // right after the call, and the log below shows no extra entry.
        con->browseChildren();
        QVERIFY(!con->isBrowsing());
        QTest::qWait(200);
        QTEST(startingIndexes(id), "requests");
    }

    // A failed page leaves nothing pending, so the page can be asked again.
    void failedPageRetried()
    {
        UPnPContentDirectory dir(m_device->getService(UPNP_CONTENT_DIRECTORY_URN));
        UPnPCDContainer* con = browsed(dir, "flaky");
        QVERIFY(con);
        // The first request failed, so the container is empty and idle here; the second call has
        // to send the request anew.
        QCOMPARE(con->children().size(), 0);
        con->browseChildren();
        QTRY_VERIFY_WITH_TIMEOUT(con->allChildrenRetrieved(), 5000);
        QCOMPARE(con->children().size(), 5);
    }

    void searchAndObjects()
    {
        UPnPContentDirectory dir(m_device->getService(UPNP_CONTENT_DIRECTORY_URN));
        QSignalSpy results(&dir, &UPnPContentDirectory::searchResults);
        dir.search("dc:title contains \"Track\"", 50);
        QVERIFY(results.wait(5000));
        // The signal repeats the search text, which lets a receiver match an answer to its search.
        QCOMPARE(results.first().at(0).toString(), QString("dc:title contains \"Track\""));
        const auto list = results.first().at(1).value<UPnPCDObjectList>();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0)->id(), QString("s/1"));
        QCOMPARE(list.at(1)->id(), QString("s/2"));
        QVERIFY(!dir.findObjectById("s/c"));

        QSignalSpy objects(&dir, &UPnPContentDirectory::objectAdded);
        // The object is not held yet, so the call returns null and starts a request. After
        // objectAdded the same call returns the object.
        QVERIFY(!dir.browseObject("single"));
        QVERIFY(objects.wait(5000));
        QCOMPARE(objects.first().at(0).toString(), QString("single"));
        QVERIFY(dir.browseObject("single"));

        // An answer about another object leaves this one unread.
        UPnPCDContainer* root = dir.rootDir();
        // The server's answer for this id is about another object, so the container must not take
        // its metadata from it.
        auto* stray = new UPnPCDContainer(root, "mismatch");
        stray->browseMetadata();
        // No signal is expected, so there is nothing to wait for but time.
        QTest::qWait(300);
        QVERIFY(!stray->hasMetadata());
    }

    // Once the device goes, requests are refused and the root stays.
    void serviceGone()
    {
        UPnPDevice* device = OrvaneTest::loadMediaServer(
            QUrl(QStringLiteral("http://127.0.0.1:%1/desc.xml").arg(m_port)));
        // The registry hands back the device already loaded.
        QCOMPARE(device, m_device);
        UPnPContentDirectory dir(device->getService(UPNP_CONTENT_DIRECTORY_URN));
        UPnPCDContainer* root = dir.rootDir();
        // From here on the directory has no service although the device still exists, so the calls
        // below have to cope with a null service.
        device->beginDelete();
        QVERIFY(!dir.service());
        QCOMPARE(dir.rootDir(), root);
        QVERIFY(dir.mediaServerUUID().isNull());
        // Must be set before the call that logs; the test also fails if the warning does not come,
        // which proves that the request was refused.
        QTest::ignoreMessage(QtWarningMsg, "service is gone");
        dir.search("x", 1);
        QTest::ignoreMessage(QtWarningMsg, "browseChildren: service is gone");
        root->browseChildren();
        // The device is about to delete itself; with the pointer cleared, cleanupTestCase() leaves
        // it alone.
        m_device = nullptr;
        device->deleteLater();
    }
};

ORVANE_TEST_MAIN(TestContentDirectory)
#include "tst_contentdirectory.moc"
