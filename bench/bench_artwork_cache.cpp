// The client's artwork cache loading a library's covers, against the plain
// Qt way of doing the same, in the same run:
//  - cold: 1,000 distinct 600x600 JPEGs of 4 sources, served by nginx on
//    127.0.0.1, asked for at 160x160 at once (as a cover grid asks) with
//    empty caches, until the last one is announced; beside it, one
//    QNetworkAccessManager GETting the same URLs 4 at a time (the cache's 4
//    sources fetch one image each at a time), QImage decoding and the same
//    smooth scale. Best of three, taken in turns (RATIO artwork_cold_loads).
//  - hit: asking for the covers the cache holds, beside a QHash lookup of
//    the same keys (RATIO artwork_cache_hit, for reference).
// Peak RSS, the bytes of the pixmaps held and the size of the disk cache are
// printed beside their limits, set below what the 1,000 covers need.
// Needs nginx and python3 (the master and the source node are the player
// stand-in). Offscreen; build it in a release build.

#include "BenchMemory.h"
#include "BenchStandIn.h"

#include "ArtworkStore.h"
#include "ClientImageCache.h"
#include "ClientImageCachePrivate.h"
#include "NetworkUtils.h"
#include "NodeFactory.h"
#include "RPCNode.h"
#include "Settings.h"
#include "SettingsKeys.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const int SOURCES = 4;
const int COVERS_PER_SOURCE = 250;
const QSize COVER_SIZE(600, 600);
const QSize THUMB_SIZE(160, 160);
// Equal to SOURCES, so that the plain side has as many downloads open as the cache.
const int IN_FLIGHT = 4;
const int ROUNDS = 3;
// What the loads in flight may add to the resident memory beyond the held
// pixmaps: four downloads and their decoded pictures, network buffers,
// allocator slack.
const qint64 RSS_ALLOWANCE = 32 * 1024 * 1024;
// For one load, not the whole run. When it runs out, the loaded count stays short and main gives
// up.
const int TIMEOUT_MS = 300000;

// The sum of the file lengths below path, hidden files included, not the disk blocks they take; 0
// for an empty folder.
qint64 folderBytes(const QString& path)
{
    qint64 total = 0;
    QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// Runs from "1/1" to "4/250". The same text is the id given to the cache and the path below
// images/, so the two must change together.
QString coverId(int source, int number)
{
    return QStringLiteral("%1/%2").arg(source).arg(number);
}

// A cover of its own for each id: a gradient, discs and blocks drawn from a
// generator seeded by the id, so no two files are alike.
QImage drawCover(quint32 seed)
{
    // All draws below come from this one generator, so adding or removing one changes everything
    // drawn after it, and with it the file sizes the disk limit is worked out from.
    QRandomGenerator random(seed);
    QImage image(COVER_SIZE, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, COVER_SIZE.width(), COVER_SIZE.height());
    gradient.setColorAt(0, QColor::fromRgb(random.generate()));
    gradient.setColorAt(1, QColor::fromRgb(random.generate()));
    painter.fillRect(image.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 60; ++i) {
        QColor colour = QColor::fromRgb(random.generate());
        colour.setAlpha(int(random.bounded(60, 220)));
        painter.setBrush(colour);
        const int radius = int(random.bounded(10, 160));
        painter.drawEllipse(QPoint(int(random.bounded(600)), int(random.bounded(600))), radius,
                            radius);
    }
    // Blocks of 2 to 11 pixels a side give sharp detail, which JPEG compresses far less well than
    // the gradient.
    for (int i = 0; i < 400; ++i) {
        painter.fillRect(int(random.bounded(600)), int(random.bounded(600)),
                         int(random.bounded(2, 12)), int(random.bounded(2, 12)),
                         QColor::fromRgb(random.generate()));
    }
    return image;
}

// Writes the covers as <root>/images/<source>/<number>, on a few threads.
bool writeCovers(const QString& root)
{
    for (int source = 1; source <= SOURCES; ++source) {
        // The folders have to exist before the threads start, since saving an image does not
        // create them.
        if (!QDir().mkpath(QStringLiteral("%1/images/%2").arg(root).arg(source)))
            return false;
    }
    const int total = SOURCES * COVERS_PER_SOURCE;
    // Between 1 and 8 threads; hardware_concurrency may return 0 when the count is unknown, which
    // becomes 1.
    const int workers = int(std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
    std::vector<std::thread> threads;
    // One counter for each thread, so none needs a lock; they are added to by their own thread and
    // read after the joins.
    std::vector<int> failures(size_t(workers), 0);
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            // Each thread takes every workers-th cover: of 8, thread 3 draws 3, 11, 19 and so on.
            // Index 250 becomes source 2, number 1, and its seed is 251.
            for (int i = w; i < total; i += workers) {
                const int source = 1 + i / COVERS_PER_SOURCE;
                const int number = 1 + i % COVERS_PER_SOURCE;
                const QString path = QStringLiteral("%1/images/%2").arg(root, coverId(source, number));
                if (!drawCover(quint32(i + 1)).save(path, "JPEG", 90))
                    ++failures[size_t(w)];
            }
        });
    }
    // The threads use this function's locals by reference, so all must end before the counters are
    // read and the function returns.
    for (std::thread& thread : threads)
        thread.join();
    return std::all_of(failures.begin(), failures.end(), [](int f) { return f == 0; });
}

// Listening on port 0 lets the system choose a free port. The probe closes on return, which leaves
// the port for nginx to bind; 0 means that none was found.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// nginx serving the root folder on 127.0.0.1, in the foreground.
class Nginx
{
public:
    // Returns with ok() true only once nginx accepts connections; an early return leaves m_ready
    // false.
    Nginx(const QString& folder, const QString& root)
        : m_port(freePort())
    {
        QFile conf(folder + "/nginx.conf");
        if (m_port == 0 || !conf.open(QIODevice::WriteOnly))
            return;
        // "daemon off" keeps nginx the very process QProcess started, so that the destructor can
        // stop it. Its pid, log and temporary paths lie in the given folder, away from the
        // system's own. The first arg call fills %1 and %2 together, the next two fill %3 with the
        // port and %4 with the root. The keepalive limit is far above the 6,000 or so requests of
        // a run, so it closes no connection midway.
        conf.write(QStringLiteral("daemon off;\n%1worker_processes auto;\npid %2/nginx.pid;\n"
                                  "error_log %2/error.log;\nevents { worker_connections 1024; }\n"
                                  "http {\n  access_log off;\n  sendfile on;\n"
                                  "  default_type image/jpeg;\n  keepalive_requests 1000000;\n"
                                  "  client_body_temp_path %2/body;\n  proxy_temp_path %2/proxy;\n"
                                  "  fastcgi_temp_path %2/fastcgi;\n  uwsgi_temp_path %2/uwsgi;\n"
                                  "  scgi_temp_path %2/scgi;\n"
                                  "  server {\n    listen 127.0.0.1:%3;\n    root %4;\n  }\n}\n")
                       .arg(geteuid() == 0 ? "user root;\n" : "", folder)
                       .arg(m_port)
                       .arg(root)
                       .toUtf8());
        // Closed before the start, so that nginx finds the whole text on disk.
        conf.close();
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start("nginx", {"-c", conf.fileName(), "-p", folder + "/"});
        // The wait also ends when the process has stopped, to save the full 20 seconds after a
        // failed start; the state check after it turns that case into not ready.
        m_ready = Bench::waitUntil(
            [this] {
                if (m_process.state() == QProcess::NotRunning)
                    return true;
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, m_port);
                return probe.waitForConnected(200);
            },
            20000)
            && m_process.state() == QProcess::Running;
    }
    // Asks nginx to stop, kills it after 10 seconds, and waits again so that the process is gone
    // before its QProcess is destroyed.
    ~Nginx()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }

    bool ok() const { return m_ready; }
    quint16 port() const { return m_port; }

private:
    quint16 m_port;
    QProcess m_process;
    bool m_ready = false;
};

// What one cold load measured. loaded counts the covers announced or the replies finished, failed
// ones too; shown counts those that gave a picture, so it can be lower. The sizes are in bytes, or
// -1 when they cannot be read.
struct ColdRun
{
    double seconds = 0;
    int loaded = 0;
    int shown = 0;
    qint64 rssBefore = 0;
    qint64 peakRss = 0;
};

// The cache from empty: every cover asked for at once, each asked again when
// announced, as the cover grid does.
ColdRun cacheColdLoad(QSharedPointer<Node> master, const QStringList& ids)
{
    ClientImageCache* cache = ClientImageCache::instance();
    auto* disk = qobject_cast<QNetworkDiskCache*>(getCachedNetAccess()->cache());
    // The disk cache is cleared and pending events are run while no master is set; the real master
    // comes back only after that, so each round begins from the same state.
    cache->initWithMaster(QSharedPointer<Node>());
    if (disk)
        disk->clear();
    QCoreApplication::processEvents();
    cache->initWithMaster(master);

    ColdRun run;
    QSet<QString> announced;
    const QMetaObject::Connection connection
        = QObject::connect(cache, &ClientImageCache::imageLoaded, [&](const QString& id) {
              // A cover announced more than once counts once. The id is noted before the cover is
              // asked for again, so an announcement made during that call is ignored too.
              if (announced.contains(id))
                  return;
              announced.insert(id);
              if (!cache->recieveImage(id, THUMB_SIZE).isNull())
                  ++run.shown;
          });
    // The reset comes first because it also hands freed memory back, which lowers the resident
    // size read next. Both are done before the clock starts, so neither is timed.
    resetPeakRss();
    run.rssBefore = statusBytes("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    // The return values are dropped: the caches start empty, and the pictures are picked up in the
    // imageLoaded handler.
    for (const QString& id : ids)
        cache->recieveImage(id, THUMB_SIZE);
    Bench::waitUntil([&] { return announced.size() == ids.size(); }, TIMEOUT_MS);
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.peakRss = statusBytes("VmHWM:");
    run.loaded = announced.size();
    // The cache is a singleton that outlives this call, while the handler refers to locals here;
    // left connected, it would run in the next round on variables that are gone.
    QObject::disconnect(connection);
    return run;
}

// The same covers with nothing but Qt: GET, decode, smooth scale, kept by URL.
ColdRun plainColdLoad(QNetworkAccessManager& network, const QList<QUrl>& urls)
{
    ColdRun run;
    // Keeps all the thumbnails until the function returns, with no limit like the cache's, so this
    // side's peak memory is shown for information only.
    QHash<QUrl, QImage> held;
    int next = 0;
    int finished = 0;
    // Starts one download, whose end starts the next, so each call from the loop below begins a
    // chain and IN_FLIGHT chains share the list through next. It is a std::function because the
    // finished handler has to call it again.
    std::function<void()> startNext = [&] {
        if (next >= urls.size())
            return;
        QNetworkReply* reply = network.get(QNetworkRequest(urls.at(next++)));
        QObject::connect(reply, &QNetworkReply::finished, [&, reply] {
            const QImage image = QImage::fromData(reply->readAll());
            if (!image.isNull()) {
                held.insert(reply->url(),
                            image.scaled(THUMB_SIZE, Qt::KeepAspectRatio, Qt::SmoothTransformation));
                ++run.shown;
            }
            // The reply is still emitting its signal here, so it is deleted later from the event
            // loop.
            reply->deleteLater();
            // Counted whether or not the picture decoded, so that a failed GET neither breaks its
            // chain nor keeps the wait below from ending.
            ++finished;
            startNext();
        });
    };
    resetPeakRss();
    run.rssBefore = statusBytes("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < IN_FLIGHT; ++i)
        startNext();
    Bench::waitUntil([&] { return finished == urls.size(); }, TIMEOUT_MS);
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.peakRss = statusBytes("VmHWM:");
    run.loaded = finished;
    return run;
}

// Nanoseconds per lookup, over enough passes to last about 300 ms.
template <typename Lookup>
double nsPerLookup(int count, Lookup lookup)
{
    // Nothing held means nothing to time, and the division below would be by zero.
    if (count == 0)
        return 0;
    // The passes double until one timing exceeds 300 ms, and only that last timing is used. With
    // 333 keys at 100 ns each, 8,192 passes take about 273 ms and are not enough; 16,384 take
    // about 546 ms, which gives 100 ns again. The limit on passes ends the loop for lookups too
    // quick to get there.
    int passes = 1;
    for (;;) {
        QElapsedTimer clock;
        clock.start();
        for (int p = 0; p < passes; ++p) {
            for (int i = 0; i < count; ++i)
                lookup(i);
        }
        const qint64 ns = clock.nsecsElapsed();
        if (ns > 300000000 || passes > (1 << 20))
            return double(ns) / (double(passes) * count);
        passes *= 2;
    }
}

}

int main(int argc, char** argv)
{
    // The settings and caches go to a temporary home, removed at the end, so the user's own are
    // neither read nor changed. The variables are set before the application object exists, since
    // Qt reads the platform name when it is constructed.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
    qputenv("HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Line buffering shows the progress at once even when the output goes to a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QGuiApplication app(argc, argv);
    app.setApplicationName("bench_artwork_cache");

    QTemporaryDir work;
    // nginx's workers read the covers as another user.
    QFile::setPermissions(work.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                           | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                           | QFileDevice::ExeOther | QFileDevice::ReadGroup
                                           | QFileDevice::ExeGroup);
    const QString root = work.filePath("www");
    std::printf("writing %d covers of %dx%d...\n", SOURCES * COVERS_PER_SOURCE,
                COVER_SIZE.width(), COVER_SIZE.height());
    if (!writeCovers(root)) {
        std::fprintf(stderr, "cannot write the covers\n");
        return 1;
    }
    // Taken while the folder holds nothing but covers; the disk limit is a third of it.
    const qint64 coverBytes = folderBytes(root);
    QStringList ids;
    QList<QUrl> urls;
    Nginx nginx(work.path(), root);
    if (!nginx.ok()) {
        std::fprintf(stderr, "nginx did not start (apt-get install nginx-light)\n");
        return 1;
    }
    // The sources alternate: 1/1, 2/1, 3/1, 4/1, then 1/2. Both lists are filled in step, so the
    // two sides ask for the same covers in the same order.
    for (int number = 1; number <= COVERS_PER_SOURCE; ++number) {
        for (int source = 1; source <= SOURCES; ++source) {
            ids << coverId(source, number);
            urls << QUrl(QStringLiteral("http://127.0.0.1:%1/images/%2")
                             .arg(nginx.port())
                             .arg(ids.last()));
        }
    }

    // Limits below what the covers need: a third of the pixmaps, a third of
    // the files.
    const qint64 pixmapBytes = qint64(ids.size()) * THUMB_SIZE.width() * THUMB_SIZE.height() * 4;
    // 1,000 covers of 160x160 at 4 bytes a pixel are 102,400,000 bytes, so the limit is
    // 34,133,333, room for 333 of them. The cache therefore has to drop pixmaps during the load.
    const qint64 pixmapCap = pixmapBytes / 3;
    const qint64 diskCap = coverBytes / 3;
    // The limits are stored before the image cache and the cached network manager are first asked
    // for below.
    Settings::initWithIni(home.filePath("settings.ini"));
    Settings::setValue<qint64>(Settings::SECTION_GENERAL + Settings::ARTWORK_CACHE_MAX_BYTES,
                               pixmapCap);
    Settings::setValue<qint64>(Settings::SECTION_GENERAL + Settings::DISK_CACHE, diskCap);
    // The same scaling as plainColdLoad uses, so that both sides do equal work for each cover.
    ClientImageCache::instance()->setResizeMode(Qt::KeepAspectRatio, Qt::SmoothTransformation);
    auto* disk = qobject_cast<QNetworkDiskCache*>(getCachedNetAccess()->cache());
    // The disk figures below are read through this pointer, so the bench cannot go on without it.
    if (!disk) {
        std::fprintf(stderr, "the client's network manager has no disk cache\n");
        return 1;
    }

    Bench::StandIn masterStandIn({"--master"});
    Bench::StandIn sourceStandIn({});
    if (!masterStandIn.ok() || !sourceStandIn.ok()) {
        std::fprintf(stderr, "the stand-ins did not start\n");
        return 1;
    }
    QSharedPointer<RPCNode> master = QSharedPointer<RPCNode>::create();
    bool connected = false;
    // Connected before the node is started, so that a signal sent during the call is not missed.
    QObject::connect(master.data(), &Node::connected, [&] { connected = true; });
    if (!master->initFromBroadcast(masterStandIn.announcement({"master"}))
        || !Bench::waitUntil([&] { return connected; }, 20000)) {
        std::fprintf(stderr, "no connection to the master stand-in\n");
        return 1;
    }
    const QUuid sourceUuid(sourceStandIn.uuid());
    NodeFactory::instance()->receivedNode(
        sourceStandIn.announcement({"source"}, {{"http-port", nginx.port()}}));
    if (!Bench::waitUntil([&] { return !NodeFactory::instance()->getNode(sourceUuid).isNull(); },
                          20000)) {
        std::fprintf(stderr, "the source node did not connect\n");
        return 1;
    }
    // All four source ids are assigned to the one source node. Each command waits for its
    // acknowledgement before the next is sent.
    for (int source = 1; source <= SOURCES; ++source)
        masterStandIn.run(QStringLiteral("source-node %1 %2").arg(source).arg(sourceStandIn.uuid()));
    // The files come from memory for both sides.
    for (const QString& id : qAsConst(ids)) {
        QFile file(root + "/images/" + id);
        if (file.open(QIODevice::ReadOnly))
            file.readAll();
    }

    std::printf("%d covers, %.1f MiB of JPEG, %d in flight, best of %d taken in turns\n",
                ids.size(), mib(coverBytes), IN_FLIGHT, ROUNDS);
    // Has no cache set, so each round fetches every cover again; being shared by the rounds, it
    // can reuse its open connections.
    QNetworkAccessManager plainNetwork;
    ColdRun ours;
    ColdRun plain;
    qint64 diskAfter = 0;
    qint64 heldAfter = 0;
    // Each round runs both sides one after the other, so that a slow spell of the machine is less
    // likely to fall on one side alone.
    for (int round = 0; round < ROUNDS; ++round) {
        const ColdRun p = plainColdLoad(plainNetwork, urls);
        const ColdRun o = cacheColdLoad(master, ids);
        // A load that timed out has no meaningful time, so one incomplete round ends the bench.
        if (o.loaded != ids.size() || p.loaded != urls.size()) {
            std::fprintf(stderr, "round %d: the cache announced %d, Qt loaded %d of %d\n", round + 1,
                         o.loaded, p.loaded, ids.size());
            return 1;
        }
        std::printf("round %d: cache %.3f s (%d shown), Qt %.3f s (%d decoded)\n", round + 1,
                    o.seconds, o.shown, p.seconds, p.shown);
        // The whole record of the fastest round is kept, so the memory figures printed later
        // belong to that round and are not the highest of the three.
        if (round == 0 || o.seconds < ours.seconds)
            ours = o;
        if (round == 0 || p.seconds < plain.seconds)
            plain = p;
        // Unlike the times, these keep the largest value of all rounds, read before the next round
        // clears the cache.
        diskAfter = std::max(diskAfter, folderBytes(disk->cacheDirectory()));
        heldAfter = std::max(heldAfter, ClientImageCache::instance()->state()->pixmaps.heldBytes());
    }

    // Hits: the covers the cache holds now, asked for by id and size.
    ClientImageCache* cache = ClientImageCache::instance();
    const QStringList keys = cache->state()->pixmaps.keys();
    QStringList heldIds;
    QHash<QString, QPixmap> table;
    for (const QString& key : keys) {
        // Drops the part of the key before its first slash and keeps the rest, so a key ending in
        // "/2/17" gives the id "2/17".
        heldIds << key.section('/', 1);
        // QPixmap is implicitly shared, so the table refers to the same pictures and does not copy
        // them.
        table.insert(key, cache->state()->pixmaps.touch(key));
    }
    // Counted across both sides and all passes, so one missing cover can add many. Testing each
    // result also gives the timed lookups a visible use.
    int misses = 0;
    const double oursHit = nsPerLookup(heldIds.size(), [&](int i) {
        if (cache->recieveImage(heldIds.at(i), THUMB_SIZE).isNull())
            ++misses;
    });
    const double plainHit = nsPerLookup(keys.size(), [&](int i) {
        if (table.value(keys.at(i)).isNull())
            ++misses;
    });

    std::printf("\n%-52s %12s %12s\n", "", "cache", "Qt");
    std::printf("%-52s %12.3f %12.3f\n", "cold load of 1,000 covers at 160x160 (s)", ours.seconds,
                plain.seconds);
    std::printf("%-52s %12.0f %12.0f\n", "covers per second", ours.loaded / ours.seconds,
                plain.loaded / plain.seconds);
    std::printf("%-52s %12.1f %12.1f\n", "hit, ns per lookup (QHash of the same keys)", oursHit,
                plainHit);
    std::printf("%-52s %12d\n", "  covers held and looked up", heldIds.size());
    std::printf("%-52s %12d\n", "  lookups that missed", misses);
    // Built on the resident size before the fastest round: from 100 MiB, the limit is 100 + 32.6 +
    // 32, about 164.6 MiB.
    const qint64 rssCap = ours.rssBefore + pixmapCap + RSS_ALLOWANCE;
    std::printf("\n%-52s %12s %12s\n", "", "figure", "cap");
    std::printf("%-52s %12.1f %12.1f\n", "peak RSS over the cold load (MiB)", mib(ours.peakRss),
                mib(rssCap));
    std::printf("  (RSS before %.1f MiB; cap = that + held-pixmap cap + %.0f MiB for the loads in "
                "flight; Qt's load peaked at %.1f MiB from %.1f MiB, keeping every thumbnail)\n",
                mib(ours.rssBefore), mib(RSS_ALLOWANCE), mib(plain.peakRss), mib(plain.rssBefore));
    std::printf("%-52s %12.1f %12.1f\n", "held pixmaps (MiB)", mib(heldAfter),
                mib(pixmapCap));
    std::printf("  (all 1,000 covers at 160x160: %.1f MiB)\n", mib(pixmapBytes));
    std::printf("%-52s %12.1f %12.1f\n", "disk cache folder (MiB)", mib(diskAfter), mib(diskCap));
    std::printf("  (the 1,000 covers: %.1f MiB)\n", mib(coverBytes));
    // All three limits must hold for a "yes". The answer is only printed; the exit status stays 0
    // either way.
    const bool within = ours.peakRss <= rssCap && heldAfter <= pixmapCap && diskAfter <= diskCap;
    std::printf("within the caps: %s\n\n", within ? "yes" : "NO");
    // Qt's time over the cache's, so above 1 the cache is faster: 2.0 s against 1.6 s gives 1.250.
    // The hit ratio reads the same way, and is 0 when no covers were held.
    std::printf("RATIO artwork_cold_loads %.3f\n", plain.seconds / ours.seconds);
    std::printf("RATIO artwork_cache_hit %.3f\n", oursHit > 0 ? plainHit / oursHit : 0.0);

    cache->initWithMaster(QSharedPointer<Node>());
    NodeFactory::instance()->disconnectFromNode(sourceUuid);
    QCoreApplication::processEvents();
    return 0;
}
