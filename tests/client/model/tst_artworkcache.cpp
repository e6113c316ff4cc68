#include "TestMain.h"

#include "ImageServer.h"
#include "StandInNode.h"

#include "ArtworkStore.h"
#include "ClientImageCache.h"
#include "ClientImageCachePrivate.h"
#include "ClientSource.h"
#include "NetworkUtils.h"
#include "NodeFactory.h"
#include "RPCNode.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "services/ServiceSettings.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>

// The artwork cache against a master stand-in and a source node on
// 127.0.0.1 whose "http-port" is a Python image server.
class TestArtworkCache : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void libraryImageAtSize();
    void sizesAskedWhileLoadingShareOneGet();
    void sizeAskedAgainWhileLoadingIsKeptOnce();
    void thumbnailAndClear();
    void nodeAnnouncedLate();
    void pellorNodeKeepsItsQueue();
    void failedGetIsFetchedAgain();
    void sourceDeletedPurgesOnlyItsKeys();
    void masterLossDropsEverything();
    void resourceIds();
    void redirects_data();
    void redirects();
    void deezerRewrite();
    void limitsCutADownload_data();
    void limitsCutADownload();
    void hugeImageIsUndecodable();
    void leastRecentlyUsedGoesFirst();
    void repliesInFlightAreAbortedWithTheState();
    void sourceIds_data();
    void sourceIds();

private:
    QString serverUrl(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.port()).arg(path);
    }
    // Counts log entries equal to the whole path, query included, so /images/12/3 would not count
    // /images/12/34.
    int gets(const QString& path);
    bool setSourceNode(int source, const QString& uuid)
    {
        return m_masterStandIn->commandDone(QStringLiteral("source-node %1 %2").arg(source).arg(uuid));
    }
    // Asks until the id is announced; returns the pixmap then held.
    QPixmap load(const QString& id, const QSize& size, int timeoutMs = 15000);
    static QSharedPointer<Node> connectTo(std::unique_ptr<LocalPellor>& standIn);
    // The returned node talks to the process held in standIn, so the caller keeps standIn alive
    // for as long as the node is in use.
    QSharedPointer<Node> announceSource(std::unique_ptr<LocalPellor>& standIn,
                                        const QStringList& flags);
    // Null once the master is lost or unset, so tests dereference it only while a master is bound.
    ClientImageCache::CachePrivate* state() const { return ClientImageCache::instance()->state(); }

    // Holds the settings file, so the limits the tests write stay in a directory that goes with
    // the test object.
    QTemporaryDir m_dir;
    ImageServer m_server;
    std::unique_ptr<LocalPellor> m_masterStandIn;
    QSharedPointer<Node> m_master;
    std::unique_ptr<LocalPellor> m_sourceStandIn;
    QSharedPointer<Node> m_source;
};

void TestArtworkCache::initTestCase()
{
    // Has to come before init(), which writes settings ahead of the first test.
    Settings::initWithIni(m_dir.filePath("settings.ini"));
    qRegisterMetaType<QUuid>();
    QByteArray line;
    QVERIFY2(m_server.start(&line) != 0, line.constData());
    m_master = connectTo(m_masterStandIn);
    QVERIFY(m_master);
    m_source = announceSource(m_sourceStandIn, {"source"});
    QVERIFY(m_source);
    // Sources 12 to 19 all lead to the one source node; tests spread their ids over them to keep
    // their GET counts apart. Sources 40 and 41 are left out because the tests that use them
    // assign nodes of their own.
    for (int source : {12, 13, 14, 15, 16, 17, 18, 19})
        QVERIFY(setSourceNode(source, m_sourceStandIn->uuid()));
}

void TestArtworkCache::cleanupTestCase()
{
    ClientImageCache::instance()->initWithMaster(QSharedPointer<Node>());
    m_master.reset();
    m_source.reset();
    // The factory's nodes (and their connection threads) go before the
    // process ends.
    if (m_sourceStandIn)
        NodeFactory::instance()->disconnectFromNode(QUuid(m_sourceStandIn->uuid()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_masterStandIn.reset();
    m_sourceStandIn.reset();
    m_server.stop();
}

void TestArtworkCache::init()
{
    // Limits are put back before each test because limitsCutADownload and
    // leastRecentlyUsedGoesFirst lower them: 16 MiB for one download, 30 seconds, 128 MiB for the
    // cache. They are written before initWithMaster() so that the new state starts out with them.
    Settings::setValue<int>(Settings::SECTION_GENERAL + Settings::IMAGE_REQUEST_MAX_BYTES, 16777216);
    Settings::setValue<int>(Settings::SECTION_GENERAL + Settings::IMAGE_REQUEST_TIMEOUT, 30000);
    Settings::setValue<int>(Settings::SECTION_GENERAL + Settings::ARTWORK_CACHE_MAX_BYTES, 134217728);
    ClientImageCache::instance()->setResizeMode(Qt::KeepAspectRatio, Qt::SmoothTransformation);
    ClientImageCache::instance()->initWithMaster(m_master);
}

// Some tests also call this halfway to drop the state early, and QtTest then runs it once more, so
// unbinding the master twice in a row has to work.
void TestArtworkCache::cleanup()
{
    ClientImageCache::instance()->initWithMaster(QSharedPointer<Node>());
}

int TestArtworkCache::gets(const QString& path)
{
    // Lets pending events run first, so that whatever the event loop still has to deliver is
    // handled before the count.
    QCoreApplication::processEvents();
    return m_server.requests().count("GET " + path);
}

// Returns at once when the pixmap is already held. Otherwise it waits for the id's announcement
// and asks a second time. A null result means either a timeout or an image that was announced but
// could not be loaded; callers cannot tell the two apart.
QPixmap TestArtworkCache::load(const QString& id, const QSize& size, int timeoutMs)
{
    ClientImageCache* cache = ClientImageCache::instance();
    // The spy exists before the request, so an announcement cannot slip by between asking and
    // waiting.
    QSignalSpy loaded(cache, &ClientImageCache::imageLoaded);
    const QPixmap now = cache->recieveImage(id, size);
    if (!now.isNull())
        return now;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        for (const QList<QVariant>& args : qAsConst(loaded)) {
            // Compares by ending because a resource is announced without its leading ":/":
            // ":/icons/x" comes back as "icons/x".
            if (id.endsWith(args.at(0).toString()))
                return cache->recieveImage(id, size);
        }
        // Short waits keep the timeout in force even when signals for other ids wake the loop.
        loaded.wait(200);
    }
    return QPixmap();
}

QSharedPointer<Node> TestArtworkCache::connectTo(std::unique_ptr<LocalPellor>& standIn)
{
    // This node is connected directly and does not pass through NodeFactory, unlike the source
    // nodes, which the cache has to find there by their uuid.
    return connectToStandIn(standIn, {"--master"}, {"master"});
}

QSharedPointer<Node> TestArtworkCache::announceSource(std::unique_ptr<LocalPellor>& standIn,
                                                      const QStringList& flags)
{
    standIn.reset(new LocalPellor);
    if (!standIn->isReady())
        return {};
    QVariantMap announcement = standIn->announcement(flags);
    QVariantMap data = announcement.value("data").toMap();
    data.insert("http-port", m_server.port());
    announcement.insert("data", data);
    QSignalSpy found(NodeFactory::instance(), &NodeFactory::foundNode);
    NodeFactory::instance()->receivedNode(announcement);
    const QUuid id(standIn->uuid());
    QElapsedTimer clock;
    clock.start();
    // foundNode may fire for a different node, so the loop trusts only getNode() for this uuid,
    // and gives up after 20 seconds with a null node.
    while (!NodeFactory::instance()->getNode(id) && clock.elapsed() < 20000)
        found.wait(200);
    return NodeFactory::instance()->getNode(id);
}

// 12/34 at 160x160: the node is asked for, one GET, the scaled image under
// its sized key, 12/34 announced; a small image is not enlarged.
void TestArtworkCache::libraryImageAtSize()
{
    ClientImageCache* cache = ClientImageCache::instance();
    // Remembers how many events there were, so that waitFor() cannot be satisfied by a
    // nodeForSourceId call made earlier.
    const int from = m_masterStandIn->events().size();
    QSignalSpy loaded(cache, &ClientImageCache::imageLoaded);
    QVERIFY(cache->recieveImage("12/34", QSize(160, 160)).isNull());
    const QJsonObject call = m_masterStandIn->waitFor(
        "rpc", [](const QJsonObject& e) { return e.value("method") == "nodeForSourceId"; }, 10000,
        from);
    QCOMPARE(call.value("params").toArray(), QJsonArray {12});
    QVERIFY(loaded.wait(15000));
    QCOMPARE(loaded.at(0).at(0).toString(), QString("12/34"));
    QCOMPARE(gets("/images/12/34"), 1);
    // Only the scaled pixmap is kept, under "width-height/id"; the full picture is discarded after
    // scaling.
    QVERIFY(state()->pixmaps.contains("160-160/12/34"));
    QVERIFY(!state()->pixmaps.contains("images/12/34"));
    const QPixmap pixmap = cache->recieveImage("12/34", QSize(160, 160));
    // The width limits the scale: 200 * 160 / 300 = 106.67, cut to 106.
    QCOMPARE(pixmap.size(), QSize(160, 106)); // 300x200, aspect kept
    QCOMPARE(QColor(pixmap.toImage().pixel(80, 50)), QColor(200, 40, 60));
    // Still one GET, so the second request was answered from the store.
    QCOMPARE(gets("/images/12/34"), 1);

    // The key carries the size that was asked for, not the size that came out: a 100x100 picture
    // is held under 160-160.
    QCOMPARE(load("12/100x100", QSize(160, 160)).size(), QSize(100, 100));
    QVERIFY(state()->pixmaps.contains("160-160/12/100x100"));
}

// The second size is asked for while the first GET is still under way, so it has to join that GET.
// The id is announced once for both sizes.
void TestArtworkCache::sizesAskedWhileLoadingShareOneGet()
{
    ClientImageCache* cache = ClientImageCache::instance();
    QSignalSpy loaded(cache, &ClientImageCache::imageLoaded);
    QVERIFY(cache->recieveImage("13/400x400", QSize(64, 64)).isNull());
    QVERIFY(cache->recieveImage("13/400x400", QSize(160, 160)).isNull());
    QVERIFY(loaded.wait(15000));
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(gets("/images/13/400x400"), 1);
    QCOMPARE(cache->recieveImage("13/400x400", QSize(64, 64)).size(), QSize(64, 64));
    QCOMPARE(cache->recieveImage("13/400x400", QSize(160, 160)).size(), QSize(160, 160));
    QVERIFY(!state()->pixmaps.contains("images/13/400x400"));
    // The full size was never stored: asking for it fetches again.
    QCOMPARE(load("13/400x400", QSize(0, 0)).size(), QSize(400, 400));
    QCOMPARE(gets("/images/13/400x400"), 2);
}

// A list asks for its covers on every paint until they come: each size is
// noted once, not once per paint, and scaled once when the picture comes.
void TestArtworkCache::sizeAskedAgainWhileLoadingIsKeptOnce()
{
    ClientImageCache* cache = ClientImageCache::instance();
    QSignalSpy loaded(cache, &ClientImageCache::imageLoaded);
    for (int paint = 0; paint < 3; ++paint) {
        QVERIFY(cache->recieveImage("16/400x400", QSize(29, 29)).isNull());
        QVERIFY(cache->recieveImage("16/400x400", QSize(64, 64)).isNull());
    }
    // Six calls leave two sizes noted under the path of the full picture. They are sorted by width
    // so that the check does not depend on the order values() returns them in.
    QList<QSize> sizes = state()->requestedSizes.values("images/16/400x400");
    std::sort(sizes.begin(), sizes.end(), [](const QSize& a, const QSize& b) { return a.width() < b.width(); });
    QCOMPARE(sizes, (QList<QSize> {QSize(29, 29), QSize(64, 64)}));
    QVERIFY(loaded.wait(15000));
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(gets("/images/16/400x400"), 1);
    // The noted sizes go once the picture has been scaled, so a later request starts with an empty
    // list.
    QVERIFY(!state()->requestedSizes.contains("images/16/400x400"));
    QCOMPARE(cache->recieveImage("16/400x400", QSize(29, 29)).size(), QSize(29, 29));
    QCOMPARE(cache->recieveImage("16/400x400", QSize(64, 64)).size(), QSize(64, 64));
}

void TestArtworkCache::thumbnailAndClear()
{
    ClientImageCache* cache = ClientImageCache::instance();
    QSignalSpy loaded(cache, &ClientImageCache::imageLoaded);
    QVERIFY(cache->thumbnail("12/64x64").isNull());
    QVERIFY(loaded.wait(15000));
    QCOMPARE(loaded.at(0).at(0).toString(), QString("12/64x64"));
    // Thumbnails come from a different path on the node, and that path is also their key, so they
    // never collide with full or scaled pictures of the same id.
    QCOMPARE(gets("/thumbs64/12/64x64"), 1);
    QCOMPARE(cache->thumbnail("12/64x64").size(), QSize(64, 64));
    QVERIFY(state()->pixmaps.contains("thumbs64/12/64x64"));

    QVERIFY(!load("12/77", QSize(160, 160)).isNull());
    QVERIFY(!load("12/77", QSize(50, 50)).isNull());
    // Clears one size and leaves the others. The two GETs so far are one per size, as a held
    // 160x160 pixmap is not reused for 50x50; the cleared size then costs a third.
    cache->clearFromCache("12/77", QSize(160, 160));
    QVERIFY(!state()->pixmaps.contains("160-160/12/77"));
    QVERIFY(state()->pixmaps.contains("50-50/12/77"));
    QCOMPARE(gets("/images/12/77"), 2);
    QVERIFY(!load("12/77", QSize(160, 160)).isNull());
    QCOMPARE(gets("/images/12/77"), 3);
}

// The master names a node the factory does not know yet: the fetcher
// waits for it to be found.
void TestArtworkCache::nodeAnnouncedLate()
{
    std::unique_ptr<LocalPellor> lateStandIn(new LocalPellor);
    QVERIFY(lateStandIn->isReady());
    QVERIFY(setSourceNode(40, lateStandIn->uuid()));
    ClientImageCache* cache = ClientImageCache::instance();
    QSignalSpy loaded(cache, &ClientImageCache::imageLoaded);
    // QtTest fails the test if this warning does not appear, so it also proves that the node was
    // unknown when the cache looked for it.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("ClientSource::connectToSource: couldn't find"));
    QVERIFY(cache->recieveImage("40/1", QSize(0, 0)).isNull());
    // Waits until the master's answer has given the fetcher a uuid. Only then does a GET count of
    // zero show that the request is held back for want of the node, and not merely for want of an
    // answer.
    QTRY_VERIFY_WITH_TIMEOUT(state()->fetchers.value(40)
                                 && !state()->fetchers.value(40)->nodeUuid().isNull(),
                             10000);
    QCOMPARE(gets("/images/40/1"), 0);

    QVariantMap announcement = lateStandIn->announcement();
    QVariantMap data = announcement.value("data").toMap();
    data.insert("http-port", m_server.port());
    announcement.insert("data", data);
    NodeFactory::instance()->receivedNode(announcement);
    QVERIFY(loaded.wait(20000));
    QCOMPARE(loaded.at(0).at(0).toString(), QString("40/1"));
    QCOMPARE(gets("/images/40/1"), 1);
    cleanup();
    NodeFactory::instance()->disconnectFromNode(QUuid(lateStandIn->uuid()));
}

// A node announced with the flag "pellor" instead of "source" is found and attached to the
// fetcher, yet no image is requested from it.
void TestArtworkCache::pellorNodeKeepsItsQueue()
{
    std::unique_ptr<LocalPellor> player;
    QSharedPointer<Node> node = announceSource(player, {"pellor"});
    QVERIFY(node);
    QVERIFY(setSourceNode(41, player->uuid()));
    ClientImageCache* cache = ClientImageCache::instance();
    QVERIFY(cache->recieveImage("41/1", QSize(0, 0)).isNull());
    // The first request is queued before the node is known and the second, below, after it, so
    // both ways into the queue are covered.
    QTRY_VERIFY_WITH_TIMEOUT(state()->fetchers.value(41) && state()->fetchers.value(41)->node(),
                             10000);
    QVERIFY(cache->recieveImage("41/2", QSize(0, 0)).isNull());
    // A probe on another source shows the requests have had their time.
    QVERIFY(!load("14/3", QSize(0, 0)).isNull());
    QCOMPARE(gets("/images/41/1"), 0);
    QCOMPARE(gets("/images/41/2"), 0);
    cleanup();
    // Drops this test's own reference first, so that it does not keep the node alive after the
    // factory has let go of it.
    node.reset();
    NodeFactory::instance()->disconnectFromNode(QUuid(player->uuid()));
}

// A failed GET from a source node is neither stored nor announced, so the next request tries
// again. Failed internet images behave differently: redirects() finds them stored as null pixmaps
// and announced.
void TestArtworkCache::failedGetIsFetchedAgain()
{
    ClientImageCache* cache = ClientImageCache::instance();
    QSignalSpy loaded(cache, &ClientImageCache::imageLoaded);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("error loading image from:.*/images/15/missing"));
        QVERIFY(cache->recieveImage("15/missing", QSize(0, 0)).isNull());
        QTRY_COMPARE_WITH_TIMEOUT(gets("/images/15/missing"), attempt, 15000);
        // The failed request has to leave the fetcher before the next round; while it is pending,
        // another request for the same picture would join it and the count would stay at 1.
        QTRY_VERIFY_WITH_TIMEOUT(!state()->fetchers.value(15)->isPending("images/15/missing"), 15000);
    }
    QCOMPARE(loaded.count(), 0);
    QVERIFY(!state()->pixmaps.contains("images/15/missing"));
}

void TestArtworkCache::sourceDeletedPurgesOnlyItsKeys()
{
    ClientImageCache* cache = ClientImageCache::instance();
    QVERIFY(!load("12/34", QSize(0, 0)).isNull());
    QVERIFY(!load("12/34", QSize(160, 160)).isNull());
    QSignalSpy loaded(cache, &ClientImageCache::imageLoaded);
    cache->thumbnail("12/34");
    QVERIFY(loaded.wait(15000));
    QVERIFY(!load("13/34", QSize(160, 160)).isNull());
    const QString internet = serverUrl("/png?w=5&h=5");
    QVERIFY(!load(internet, QSize(0, 0)).isNull());
    QVERIFY(state()->fetchers.contains(12));
    // Taken before the deletion and checked for each kind of key, since a key that was never there
    // would make its removal look proven.
    const QStringList before = state()->pixmaps.keys();
    for (const char* key : {"images/12/34", "160-160/12/34", "thumbs64/12/34", "160-160/13/34"})
        QVERIFY2(before.contains(QLatin1String(key)), key);

    // A source without a fetcher: nothing happens.
    QVERIFY(m_masterStandIn->commandDone("notify sourceDeleted [77]"));
    // Sent after the notice for source 77 on the same connection, so once fetcher 12 is gone the
    // earlier notice has been received as well.
    QVERIFY(m_masterStandIn->commandDone("notify sourceDeleted [12]"));
    QTRY_VERIFY_WITH_TIMEOUT(!state()->fetchers.contains(12), 10000);
    QStringList after = state()->pixmaps.keys();
    after.sort();
    // Full, scaled and thumbnail keys of source 12 go. The same picture number under source 13 and
    // the internet image, whose key is its URL, stay.
    QStringList expected = before;
    expected.removeAll("images/12/34");
    expected.removeAll("160-160/12/34");
    expected.removeAll("thumbs64/12/34");
    expected.sort();
    QCOMPARE(after, expected);
    QVERIFY(after.contains(internet));
    QVERIFY(state()->fetchers.contains(13));
}

// Uses a master of its own, because dropping the shared one would leave the tests that follow
// without a connection.
void TestArtworkCache::masterLossDropsEverything()
{
    std::unique_ptr<LocalPellor> standIn;
    QSharedPointer<Node> master = connectTo(standIn);
    QVERIFY(master);
    QVERIFY(standIn->commandDone(QStringLiteral("source-node 16 %1").arg(m_sourceStandIn->uuid())));
    ClientImageCache* cache = ClientImageCache::instance();
    cache->initWithMaster(master);
    QVERIFY(!load("16/34", QSize(0, 0)).isNull());
    QVERIFY(!load(serverUrl("/png?w=6&h=6"), QSize(0, 0)).isNull());
    QSignalSpy gone(master.data(), &Node::disconnected);
    standIn->command("drop");
    QVERIFY(gone.wait(10000));
    QVERIFY(!cache->state());
    // The four calls below have to be harmless without a state: null pixmaps, and no request sent.
    const int before = m_server.requests().size();
    QVERIFY(cache->recieveImage("16/34", QSize(0, 0)).isNull());
    QVERIFY(cache->image(serverUrl("/png?w=6&h=6")).isNull());
    QVERIFY(cache->thumbnail("16/34").isNull());
    cache->clearFromCache("16/34", QSize(0, 0));
    // A probe from outside the cache is the next request the server sees.
    QNetworkReply* probe = getCachedNetAccess()->get(QNetworkRequest(QUrl(serverUrl("/png?w=1&h=1"))));
    QSignalSpy done(probe, &QNetworkReply::finished);
    QVERIFY(done.wait(10000));
    probe->deleteLater();
    // Exactly one more request, and it is the probe, so none of the calls above reached the
    // server.
    QTRY_COMPARE(m_server.requests().size(), before + 1);
    QCOMPARE(m_server.requests().last(), QString("GET /png?w=1&h=1"));
}

void TestArtworkCache::resourceIds()
{
    ClientImageCache* cache = ClientImageCache::instance();
    const QString id = ":/icons/default-artwork-wpn";
    // Without a master there is no state, yet resources still load and scale; they are just not
    // stored or announced. The 146x146 picture is not enlarged to 500x500 either.
    cleanup();
    QSignalSpy loaded(cache, &ClientImageCache::imageLoaded);
    QCOMPARE(cache->recieveImage(id, QSize(50, 50)).size(), QSize(50, 50));
    QCOMPARE(cache->recieveImage(id, QSize(0, 0)).size(), QSize(146, 146));
    QCOMPARE(cache->recieveImage(":/icons/linein-artwork", QSize(500, 500)).size(), QSize(146, 146));
    QCOMPARE(loaded.count(), 0);

    cache->initWithMaster(m_master);
    QCOMPARE(cache->recieveImage(id, QSize(50, 50)).size(), QSize(50, 50));
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(loaded.at(0).at(0).toString(), QString("icons/default-artwork-wpn"));
    QVERIFY(state()->pixmaps.contains("50-50/icons/default-artwork-wpn"));
    // image() of a resource loads it and stores nothing.
    QCOMPARE(cache->image(id).size(), QSize(146, 146));
    QCOMPARE(state()->pixmaps.size(), 1);
    // A missing resource is stored as a null pixmap and announced.
    QVERIFY(cache->recieveImage(":/icons/none", QSize(20, 20)).isNull());
    QVERIFY(state()->pixmaps.contains("20-20/icons/none"));
    QCOMPARE(loaded.count(), 2);
}

// Redirects, relative ones resolved, are followed five times at most and
// only to http and https.
void TestArtworkCache::redirects_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("loads");
    // Encoded so that the target's own "?" and "&" stay inside the "to" parameter instead of
    // ending it.
    const QString target = QString(QUrl::toPercentEncoding(serverUrl("/png?w=7&h=3")));
    // n is the number of further redirects after the first: n=4 makes five in all and still loads,
    // n=5 makes six and fails.
    QTest::newRow("one") << "/redirect?n=0&to=" + target << true;
    QTest::newRow("five") << "/redirect?n=4&to=" + target << true;
    QTest::newRow("six") << "/redirect?n=5&to=" + target << false;
    QTest::newRow("file") << "/redirect?n=0&to=file:///etc/passwd" << false;
    QTest::newRow("ftp") << "/redirect?n=1&to=ftp://127.0.0.1/x.png" << false;
}

void TestArtworkCache::redirects()
{
    QFETCH(QString, path);
    QFETCH(bool, loads);
    ClientImageCache* cache = ClientImageCache::instance();
    const QString id = serverUrl(path);
    QSignalSpy loaded(cache, &ClientImageCache::imageLoaded);
    if (!loads)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("error loading image from:"));
    QVERIFY(cache->image(id).isNull());
    QVERIFY(loaded.wait(15000));
    QCOMPARE(loaded.at(0).at(0).toString(), id);
    // A failed internet image is stored too, as a null pixmap of size 0x0 under its URL.
    QVERIFY(state()->pixmaps.contains(id));
    QCOMPARE(cache->image(id).size(), loads ? QSize(7, 3) : QSize(0, 0));
    QCOMPARE(gets("/png?w=7&h=3"), loads ? 1 : 0);
    // The rows that load share one target path, so the log is emptied for the next row's count to
    // start at zero.
    m_server.requests().clear();
}

// A redirect to Deezer's image server asks it for the largest size wanted,
// as a PNG; both sizes come from that one answer.
void TestArtworkCache::deezerRewrite()
{
    // Makes the local server pass for the Deezer image host, so that the redirect target is
    // recognised and rewritten without leaving this machine.
    const QString host = QStringLiteral("127.0.0.1:%1").arg(m_server.port());
    Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::DEEZER_IMAGE_HOST, host);
    ClientImageCache* cache = ClientImageCache::instance();
    const QString id = serverUrl(
        "/redirect?n=0&to="
        + QUrl::toPercentEncoding("http://" + host + "/images/cover/abc/120x120-000000-80-0-0.jpg"));
    QSignalSpy loaded(cache, &ClientImageCache::imageLoaded);
    QVERIFY(cache->recieveImage(id, QSize(250, 250)).isNull());
    QVERIFY(cache->recieveImage(id, QSize(500, 400)).isNull());
    QVERIFY(loaded.wait(15000));
    QCOMPARE(gets("/images/cover/abc/500x400-000000-0-0-0.png"), 1);
    QCOMPARE(gets("/images/cover/abc/120x120-000000-80-0-0.jpg"), 0);
    QCOMPARE(cache->recieveImage(id, QSize(500, 400)).size(), QSize(500, 400));
    // The 500x400 answer is halved to fit 250x250, which gives 250x200.
    QCOMPARE(cache->recieveImage(id, QSize(250, 250)).size(), QSize(250, 200));
    // init() does not reset this setting, so the test restores the default itself.
    Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::DEEZER_IMAGE_HOST,
                                Settings::DEEZER_IMAGE_HOST.defaultValue().toString());
}

// A stalled or oversized download is cut by the image download limits and
// the source's queue goes on.
void TestArtworkCache::limitsCutADownload_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("value");
    QTest::newRow("stall") << "17/stall" << "image-request-timeout" << 1500;
    QTest::newRow("bytes") << "17/1000x1000" << "image-request-max-bytes" << 2000;
    QTest::newRow("internet bytes") << serverUrl("/big?n=3000000") << "image-request-max-bytes"
                                    << 100000;
}

void TestArtworkCache::limitsCutADownload()
{
    QFETCH(QString, first);
    QFETCH(QString, setting);
    QFETCH(int, value);
    // Written after init() has already bound the master, so the limit has to apply to downloads of
    // an existing state.
    Settings::setValue<int>(Settings::SECTION_GENERAL + Settings::Key(setting, 0), value);
    ClientImageCache* cache = ClientImageCache::instance();
    QSignalSpy loaded(cache, &ClientImageCache::imageLoaded);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("error loading image from:.*(no image after|larger than)"));
    QVERIFY(cache->recieveImage(first, QSize(0, 0)).isNull());
    QVERIFY(cache->recieveImage("17/20x20", QSize(0, 0)).isNull()); // queued behind it
    QTRY_VERIFY_WITH_TIMEOUT(!cache->recieveImage("17/20x20", QSize(0, 0)).isNull(), 20000);
    // The two kinds of id end differently when cut off: an internet image is held as a null pixmap
    // under its URL, a source's picture leaves no entry at all.
    if (first.startsWith("http")) {
        QTRY_VERIFY_WITH_TIMEOUT(state()->pixmaps.contains(first), 20000);
        QVERIFY(cache->image(first).isNull());
    } else {
        QVERIFY(!state()->pixmaps.contains("images/" + first));
    }
}

// Here the download succeeds but the data cannot be decoded. Unlike a failed GET from a source,
// this is stored as a null pixmap under the sized key and announced.
void TestArtworkCache::hugeImageIsUndecodable()
{
    ClientImageCache* cache = ClientImageCache::instance();
    QSignalSpy loaded(cache, &ClientImageCache::imageLoaded);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("failed to load image data from:.*/images/18/huge"));
    QVERIFY(cache->recieveImage("18/huge", QSize(160, 160)).isNull());
    QVERIFY(loaded.wait(15000));
    QCOMPARE(loaded.at(0).at(0).toString(), QString("18/huge"));
    QVERIFY(state()->pixmaps.contains("160-160/18/huge"));
    QVERIFY(cache->recieveImage("18/huge", QSize(160, 160)).isNull());
}

void TestArtworkCache::leastRecentlyUsedGoesFirst()
{
    // Room for two 300x200 pixmaps of 32 bits.
    Settings::setValue<int>(Settings::SECTION_GENERAL + Settings::ARTWORK_CACHE_MAX_BYTES, 500000);
    // The state is rebuilt so that it starts with the new limit. One pixmap takes 300 * 200 * 4 =
    // 240000 bytes: two make 480000 and fit, a third would make 720000 and pushes one out.
    cleanup();
    ClientImageCache* cache = ClientImageCache::instance();
    cache->initWithMaster(m_master);
    QVERIFY(!load("19/a", QSize(0, 0)).isNull());
    QVERIFY(!load("19/b", QSize(0, 0)).isNull());
    QVERIFY(!cache->image("19/a").isNull()); // a is now the more recent
    QVERIFY(!load("19/c", QSize(0, 0)).isNull());
    QVERIFY(state()->pixmaps.contains("images/19/a"));
    // b was loaded after a, but a has been read since, so b is the least recently used when c
    // arrives.
    QVERIFY(!state()->pixmaps.contains("images/19/b"));
    QVERIFY(state()->pixmaps.contains("images/19/c"));
    QVERIFY(state()->pixmaps.heldBytes() <= 500000);
    QCOMPARE(gets("/images/19/b"), 1);
    QVERIFY(!load("19/b", QSize(0, 0)).isNull());
    QCOMPARE(gets("/images/19/b"), 2);

    // A pixmap above the whole limit is kept until the next one comes.
    ArtworkStore store(100);
    // At 32 bits this takes 1600 bytes against a limit of 100, while the 2x2 pixmap takes 16.
    // Inserting the small one evicts the big one, and only its bytes remain counted.
    QPixmap big(20, 20);
    store.insert("big", big);
    QVERIFY(store.contains("big"));
    store.insert("small", QPixmap(2, 2));
    QVERIFY(!store.contains("big"));
    QCOMPARE(store.heldBytes(), ArtworkStore::bytesOf(QPixmap(2, 2)));
}

void TestArtworkCache::repliesInFlightAreAbortedWithTheState()
{
    ClientImageCache* cache = ClientImageCache::instance();
    QNetworkAccessManager* network = getCachedNetAccess();
    // The network manager is shared, and its replies are its children. Leftovers from earlier
    // tests have to be gone before the count of 2 below means anything.
    QTRY_COMPARE(network->findChildren<QNetworkReply*>().size(), 0);
    QSignalSpy loaded(cache, &ClientImageCache::imageLoaded);
    QVERIFY(cache->recieveImage("12/stall", QSize(0, 0)).isNull());
    QVERIFY(cache->image(serverUrl("/slow")).isNull());
    // Waits until the server has seen both requests, one through the source node and one straight
    // to a URL, so that both are truly in flight when the state is dropped.
    QTRY_COMPARE_WITH_TIMEOUT(gets("/images/12/stall") + gets("/slow"), 2, 15000);
    QCOMPARE(network->findChildren<QNetworkReply*>().size(), 2);
    cache->initWithMaster(QSharedPointer<Node>());
    QTRY_COMPARE(network->findChildren<QNetworkReply*>().size(), 0);
    // An aborted reply must not be announced as if it had finished.
    QCOMPARE(loaded.count(), 0);
}

void TestArtworkCache::sourceIds_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("source");
    QTest::newRow("image") << "images/12/34" << 12;
    QTest::newRow("thumbnail") << "thumbs64/12/34" << 12;
    QTest::newRow("key") << "160-160/12/34" << 12;
    // Empty parts are skipped, so the source is the second non-empty part. If that part is not a
    // number the result is 0; with fewer than two parts it is -1.
    QTest::newRow("doubled slashes") << "images//12//34" << 12;
    QTest::newRow("no number") << "images/x/34" << 0;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("one part") << "images" << -1;
    QTest::newRow("slash") << "/" << -1;
}

void TestArtworkCache::sourceIds()
{
    QFETCH(QString, path);
    QFETCH(int, source);
    QCOMPARE(extractSourceId(path), source);
}

// The moc include below is needed because the Q_OBJECT class is declared in this source file and
// not in a header.
ORVANE_GUI_TEST_MAIN(TestArtworkCache)
#include "tst_artworkcache.moc"
