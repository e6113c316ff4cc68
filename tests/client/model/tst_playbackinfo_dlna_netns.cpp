// The DLNA playback description against minidlna on h2 of a test network:
// tagged tracks and a cover.jpg; the listener and the description in this
// program on h1, a master stand-in on this host's loopback for the artwork
// cache.
#include "TestMain.h"
#include "TestNetwork.h"

#include "DlnaTestServer.h"
#include "StandInNode.h"

#include "ClientImageCache.h"
#include "DLNAPlaybackInfo.h"
#include "DLNATrackId.h"
#include "PlaybackInfo.h"
#include "SSDPListener.h"
#include "Settings.h"
#include "TrackId.h"
#include "UPnPCDContainer.h"
#include "UPnPCDItem.h"
#include "UPnPContentDirectory.h"
#include "UPnPDevice.h"
#include "UPnPService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

// Qt Test runs the slots in the order declared here, and the later ones build on the earlier:
// browsedTrack() fills m_trackId and m_expected, madeBeforeTheServerIsFound() describes the same
// track again, and malformedIds() needs the server that function left known.
class TestPlaybackInfoDlna : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void browsedTrack();
    void madeBeforeTheServerIsFound();
    void malformedIds_data();
    void malformedIds();

private:
    // Looked up anew on each call, so the answer follows m_listener when newListener() replaces
    // it.
    UPnPDevice* server() const { return DlnaTestServer::device(m_listener); }
    // A new listener, the one the descriptions find (the application's
    // child "ssdp"), not yet listening.
    void newListener()
    {
        // The old listener goes before the new one is made, so the application never has two
        // children of that name to choose between. On the first call there is nothing to delete.
        delete m_listener;
        m_listener = DlnaTestServer::newListener();
        m_listener->setInterfacePollInterval(250);
    }
    void findServer()
    {
        QVERIFY(DlnaTestServer::listen(m_listener));
        QVERIFY(DlnaTestServer::find(m_listener));
    }
    void checkDescription(PlaybackInfo* info);

    OrvaneTest::TestNetwork m_network;
    QTemporaryDir m_dir;
    // Built from m_network and m_dir, so it must stay declared after both of them.
    DlnaTestServer m_dlna {m_network, m_dir.path()};
    QJsonArray m_manifest;
    // Owned by hand: newListener() replaces it and cleanupTestCase() deletes it.
    SSDPListener* m_listener = nullptr;
    std::unique_ptr<LocalPellor> m_masterStandIn;
    QSharedPointer<Node> m_master;
    QString m_trackId;
    QJsonObject m_expected;
};

void TestPlaybackInfoDlna::initTestCase()
{
    // "convert" is asked for because the cover below is made with it. A skip in initTestCase()
    // skips the test functions too.
    const QString unavailable = m_dlna.unavailable({"convert"});
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(unavailable));
    Settings::initWithIni(m_dir.filePath("settings.ini"));
    const QString media = m_dlna.media();
    // The tracks come first, as the manifest read below describes them with one entry each.
    QVERIFY(m_dlna.makeTracks(3));
    QFile manifest(media + "/manifest.json");
    QVERIFY(manifest.open(QIODevice::ReadOnly));
    m_manifest = QJsonDocument::fromJson(manifest.readAll()).array();
    QCOMPARE(m_manifest.size(), 3);
    // The folder's cover: minidlna gives it as every track's albumArtURI.
    QCOMPARE(OrvaneTest::run("convert", {"-size", "120x120", "xc:#2850c8", "-quality", "95",
                                         media + "/cover.jpg"})
                 .exitCode,
             0);
    // Started once the tracks and the cover are in the folder, so that both are there for it to
    // index.
    QVERIFY(m_dlna.start(3));

    m_master = connectToStandIn(m_masterStandIn, {"--master"}, {"master"});
    QVERIFY(m_master);
    ClientImageCache::instance()->initWithMaster(m_master);
    newListener();
}

void TestPlaybackInfoDlna::cleanupTestCase()
{
    // The cache lets go of the master before m_master is reset.
    ClientImageCache::instance()->initWithMaster(QSharedPointer<Node>());
    m_master.reset();
    delete m_listener;
    m_listener = nullptr;
    // Carries out the pending deleteLater() calls now, while the server still runs, since no event
    // loop of a test follows to do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_dlna.stop();
}

// The tags, the length and the artwork of the browsed track, once found.
void TestPlaybackInfoDlna::checkDescription(PlaybackInfo* info)
{
    // The title is the one value waited for. The others are compared at once after it, so a
    // description must have them in place by the time its title shows.
    QTRY_COMPARE_WITH_TIMEOUT(info->title(), m_expected.value("title").toString(), 20000);
    QCOMPARE(info->supertitle(), m_expected.value("artist").toString());
    QCOMPARE(info->subtitle(), m_expected.value("album").toString());
    QCOMPARE(info->durationSec(), m_expected.value("seconds").toDouble());
    QVERIFY(info->canShuffle() && info->canRepeat() && info->showBuffering());
    const QUrl art(info->artworkId());
    QCOMPARE(art.host(), m_dlna.address());

    // The albumArtURI through the cache's internet path: changed() when
    // it is in, then the cover at 73x73 at most.
    ClientImageCache::instance()->clearFromCache(info->artworkId(), QSize(73, 73));
    // Made before artwork() is first called, so that no change that follows the request is missed.
    QSignalSpy changed(info, &PlaybackInfo::changed);
    // Holds only because the cover was just cleared: this function runs twice in the program for
    // the same folder's cover, and the second run could otherwise find it cached.
    QVERIFY(info->artwork().isNull());
    QTRY_VERIFY_WITH_TIMEOUT(!info->artwork().isNull(), 20000);
    QVERIFY(!changed.isEmpty());
    const QImage image = info->artwork().toImage();
    QVERIFY(image.width() <= 73 && image.height() <= 73);
    const QColor pixel = image.pixelColor(image.width() / 2, image.height() / 2);
    // JPEG does not keep the colour exactly, so each channel may be off by up to 15: red 0x28 is
    // 40 and passes from 25 to 55.
    QVERIFY2(qAbs(pixel.red() - 0x28) < 16 && qAbs(pixel.green() - 0x50) < 16
                 && qAbs(pixel.blue() - 0xc8) < 16,
             qPrintable(pixel.name()));
}

void TestPlaybackInfoDlna::browsedTrack()
{
    findServer();
    UPnPService* service = DlnaTestServer::contentDirectory(server());
    QVERIFY(service);
    UPnPContentDirectory directory(service);
    QTRY_VERIFY_WITH_TIMEOUT(directory.rootDir()->hasMetadata(), 10000);
    // minidlna's "All Music".
    directory.browseObject("1$4");
    // The answer to browseObject() comes later, so the object is polled for by its id and then
    // fetched again for the cast.
    QTRY_VERIFY_WITH_TIMEOUT(directory.findObjectById("1$4"), 10000);
    auto* all = qobject_cast<UPnPCDContainer*>(directory.findObjectById("1$4"));
    QVERIFY(all);
    all->browseChildren();
    // The children are counted only when all are in, as a list read earlier could be partial.
    QTRY_VERIFY_WITH_TIMEOUT(all->allChildrenRetrieved(), 20000);
    QCOMPARE(all->children().size(), 3);
    auto* item = qobject_cast<UPnPCDItem*>(all->children().first());
    QVERIFY(item);

    m_trackId = dnlaBuildTrackId(item);
    const TrackId id(m_trackId, false);
    QCOMPARE(id.protocol(), QString("DLNA"));
    QCOMPARE(dlnaExtractDeviceUUID(id.id()), server()->uuid());
    QCOMPARE(dlnaExtractObjectID(id.id()), item->id());
    QCOMPARE(dlnaExtractResource(id.id()), item->metadata("res").toString());
    // The server chooses which track is listed first, so the manifest entry is found by title and
    // not by position.
    for (const QJsonValue& track : qAsConst(m_manifest)) {
        if (track.toObject().value("title") == item->title())
            m_expected = track.toObject();
    }
    QVERIFY2(!m_expected.isEmpty(), qPrintable(item->title()));

    std::unique_ptr<PlaybackInfo> info(
        PlaybackInfo::createPlaybackInfo(QVariantMap {{"track", m_trackId}}));
    QVERIFY(qobject_cast<DLNAPlaybackInfo*>(info.get()));
    checkDescription(info.get());
    QVERIFY(info->isCurrent(QVariantMap {{"track", m_trackId}}));
}

// A description made while no listener knows the server fills in once the
// server is found.
void TestPlaybackInfoDlna::madeBeforeTheServerIsFound()
{
    // Fails when this function is run without browsedTrack().
    QVERIFY(!m_trackId.isEmpty());
    const QString uuid = dlnaExtractDeviceUUID(TrackId(m_trackId, false).id());
    newListener();
    QVERIFY(!UPnPDevice::findDeviceForUUID(uuid));
    // Must be set before the description is made, and the test fails if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg, qPrintable("unknown UPnP device: \"" + uuid + "\""));
    std::unique_ptr<PlaybackInfo> info(PlaybackInfo::createForTrack(TrackId(m_trackId, false)));
    QVERIFY(qobject_cast<DLNAPlaybackInfo*>(info.get()));
    QCOMPARE(info->title(), QString(""));
    QCOMPARE(info->durationSec(), -1.0);
    QSignalSpy changed(info.get(), &PlaybackInfo::changed);
    findServer();
    // wait() counts only signals sent while it runs; the second condition accepts a change that
    // came during findServer().
    QVERIFY(changed.wait(20000) || !changed.isEmpty());
    checkDescription(info.get());
}

void TestPlaybackInfoDlna::malformedIds_data()
{
    QTest::addColumn<QString>("id");
    // Four parts where an id has three.
    QTest::newRow("url with ;") << "DLNA:uuid;1$4$1;http://h/x.flac;more";
    QTest::newRow("empty object id") << "DLNA:uuid;;http://h/x.flac";
}

// A malformed id names no device, also with the server known.
void TestPlaybackInfoDlna::malformedIds()
{
    QFETCH(QString, id);
    // Found by the function before, so the missing device below is due to the id and not to an
    // empty listener.
    QVERIFY(server());
    const TrackId trackId(id, false);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("malformed DLNA track ID:"));
    // The uuid in the warning is empty: nothing is taken from a malformed id, not even its first
    // part.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unknown UPnP device: \"\""));
    std::unique_ptr<PlaybackInfo> info(PlaybackInfo::createForTrack(trackId));
    QVERIFY(qobject_cast<DLNAPlaybackInfo*>(info.get()));
    QCOMPARE(info->title(), QString(""));
    QCOMPARE(info->durationSec(), -1.0);
}

ORVANE_GUI_TEST_MAIN(TestPlaybackInfoDlna)
#include "tst_playbackinfo_dlna_netns.moc"
