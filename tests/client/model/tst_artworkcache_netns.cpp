// The artwork cache end to end: OrvaneSource on h1 with a music folder of
// tagged tracks and a cover, the master stand-in on h2; the cache, bound to
// the master, loads the image of a track map the source sent, and it is the
// cover as ImageMagick reads it.
#include "TestMain.h"
#include "TestNetwork.h"

#include "SourceProcess.h"

#include "ClientImageCache.h"
#include "Node.h"
#include "NodeFactory.h"
#include "RPCNode.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

using OrvaneTest::StandIn;
using OrvaneTest::rpcCalls;
using OrvaneTest::TestNetwork;

namespace {

// ImageMagick's root mean square difference of two pictures, from 0 (the
// same) to 1; 1 when compare fails.
double difference(const QString& a, const QString& b)
{
    const OrvaneTest::ProcessResult result
        = OrvaneTest::run("compare", {"-metric", "RMSE", a, b, "null:"});
    // "1234.5 (0.0188)" on standard error; exit 0 (same) or 1 (different).
    const QByteArray text = result.err.trimmed();
    const int open = text.indexOf('(');
    const int close = text.indexOf(')', open);
    if (result.exitCode > 1 || open < 0 || close < 0) {
        qWarning() << "compare:" << text;
        return 1;
    }
    return text.mid(open + 1, close - open - 1).toDouble();
}

}

class TestArtworkCacheNetns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        Settings::initWithIni(m_settings.filePath("settings.ini"));
        qRegisterMetaType<QUuid>();
    }

    void cleanupTestCase()
    {
        ClientImageCache::instance()->initWithMaster(QSharedPointer<Node>());
    }

    void coverOfASentTrack();

private:
    TestNetwork m_net;
    QTemporaryDir m_settings;
    QTemporaryDir m_made;
};

void TestArtworkCacheNetns::coverOfASentTrack()
{
    // Three tagged FLAC tracks and the folder's cover: four colour blocks,
    // larger than the size asked below so that the cache scales it.
    const QString lib = m_made.filePath("lib/Album");
    QVERIFY(QDir().mkpath(lib));
    const OrvaneTest::ProcessResult tracks
        = OrvaneTest::runPython("upnp/media_servers.py", {"tracks", lib, "3"}, QByteArray(), 120000);
    QVERIFY2(tracks.exitCode == 0, tracks.err.constData());
    QFile::remove(lib + "/manifest.json");
    const QString cover = lib + "/cover.jpg";
    const OrvaneTest::ProcessResult made = OrvaneTest::run(
        "convert", {"-size", "200x200", "xc:#c83c28", "-fill", "#2850c8", "-draw",
                    "rectangle 100,0 199,99", "-fill", "#28c850", "-draw", "rectangle 0,100 99,199",
                    "-quality", "95", cover});
    QVERIFY2(made.exitCode == 0, made.err.constData());

    StandIn master(m_net, "h2", {"--master", "--name", "Kitchen", "--interval", "1000"});
    QVERIFY(master.isReady());
    SourceProcess source;
    QVERIFY2(source.start(), source.errorOutput().constData());
    const QString sourceIp = m_net.address(m_net.localHost(), 0);
    QVERIFY(!master
                 .waitFor("rpc-connected",
                          [&](const QJsonObject& e) { return e.value("peer") == sourceIp; }, 30000)
                 .isEmpty());

    const QByteArray add = QJsonDocument(QJsonArray {"addSource", QJsonArray {QJsonObject {
        {"type", "musicfolder"}, {"name", "Music"}, {"path", m_made.filePath("lib")}}}})
                               .toJson(QJsonDocument::Compact);
    const QString uuid = addLibrary(source, add);
    QVERIFY2(!uuid.isEmpty(), source.errorOutput().constData());
    QTRY_VERIFY_WITH_TIMEOUT(rpcCalls(master, "sourceResyncTrack").size() >= 3, 240000);
    QString imageId;
    for (const QJsonObject& call : rpcCalls(master, "sourceResyncTrack")) {
        const QJsonObject track = call.value("params").toArray().at(1).toObject();
        imageId = track.value("image_id").toString();
        if (!imageId.isEmpty())
            break;
    }
    QVERIFY2(imageId.contains('/'), qPrintable(imageId));

    // The source's node as its announcement on the LAN names it.
    const QJsonObject heard = master.waitFor(
        "heard",
        [&](const QJsonObject& e) {
            return e.value("sender") == sourceIp && e.value("message").toObject().contains("uuid");
        },
        30000);
    QVERIFY(!heard.isEmpty());
    const QVariantMap announcement = heard.value("message").toObject().toVariantMap();
    const QString sourceNode = announcement.value("uuid").toString();
    const int from = master.events().size();
    master.command(QStringLiteral("source-node %1 %2").arg(imageId.section('/', 0, 0), sourceNode));
    QVERIFY(!master.waitFor("done", {}, 10000, from).isEmpty());
    NodeFactory::instance()->receivedNode(announcement);

    // The client's own connection to the master.
    auto* rpc = new RPCNode;
    QSharedPointer<Node> masterNode(rpc);
    QSignalSpy connected(rpc, &Node::connected);
    const QVariantMap masterAnnouncement {
        {"uuid", master.uuid()},
        {"ip", m_net.address("h2", 0)},
        {"port", master.readyEvent().value("rpc-port").toInt()},
        {"version", "0.5.20060"},
        {"data", QVariantMap {{"type", "pellor"}, {"flags", QStringList {"master"}}}}};
    QVERIFY(rpc->initFromBroadcast(masterAnnouncement));
    QVERIFY(connected.wait(20000));

    ClientImageCache* cache = ClientImageCache::instance();
    cache->setResizeMode(Qt::KeepAspectRatio, Qt::SmoothTransformation);
    cache->initWithMaster(masterNode);
    QSignalSpy loaded(cache, &ClientImageCache::imageLoaded);
    QVERIFY(cache->recieveImage(imageId, QSize(160, 160)).isNull());
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 60000);
    QCOMPARE(loaded.at(0).at(0).toString(), imageId);
    const QPixmap pixmap = cache->recieveImage(imageId, QSize(160, 160));
    QCOMPARE(pixmap.size(), QSize(160, 160));
    const QString got = m_made.filePath("loaded.png");
    QVERIFY(pixmap.save(got));
    // The cover at the same size, scaled by ImageMagick.
    const QString want = m_made.filePath("want.png");
    QCOMPARE(OrvaneTest::run("convert", {cover, "-resize", "160x160", want}).exitCode, 0);
    const double rmse = difference(want, got);
    QVERIFY2(rmse < 0.05, qPrintable(QString::number(rmse)));
    // A pixel check of each block beside the metric.
    const QImage image = pixmap.toImage();
    for (const auto& block : {qMakePair(QPoint(40, 40), QColor("#c83c28")),
                              qMakePair(QPoint(120, 40), QColor("#2850c8")),
                              qMakePair(QPoint(40, 120), QColor("#28c850"))}) {
        const QColor pixel = image.pixelColor(block.first);
        QVERIFY2(qAbs(pixel.red() - block.second.red()) < 16
                     && qAbs(pixel.green() - block.second.green()) < 16
                     && qAbs(pixel.blue() - block.second.blue()) < 16,
                 qPrintable(pixel.name()));
    }

    cache->initWithMaster(QSharedPointer<Node>());
    masterNode.reset();
    NodeFactory::instance()->disconnectFromNode(QUuid(sourceNode));
}

ORVANE_GUI_TEST_MAIN(TestArtworkCacheNetns)
#include "tst_artworkcache_netns.moc"
