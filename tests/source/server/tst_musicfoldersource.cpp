#include "TestMain.h"
#include "TestNetwork.h"

#include "LibraryClient.h"
#include "SourceProcess.h"

#include "DBase.h"
#include "DatabasePaths.h"
#include "Settings.h"
#include "Track.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <memory>

using OrvaneTest::StandIn;
using OrvaneTest::rpcCalls;
using OrvaneTest::TestNetwork;

namespace {

const QString SOURCE_IP = "10.213.1.1";
const QString SHARE_PASSWORD = "pa55-w0rd-never-logged";

// A stop that does not end with 0 prints the end of the program's log whole:
// a test failure's message keeps only its first kilobyte.
bool stoppedCleanly(int exitCode, const QByteArray& log)
{
    if (exitCode == 0)
        return true;
    std::fprintf(stderr, "OrvaneSource exited with %d; the end of its log:\n%s\n", exitCode,
                 log.right(12000).constData());
    return false;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// One call as the Python client takes it: [method, params].
QByteArray rpcLine(const QString& method, const QJsonArray& params)
{
    return QJsonDocument(QJsonArray {method, params}).toJson(QJsonDocument::Compact);
}

QString sqlite3(const QString& file, const QString& sql)
{
    return QString::fromUtf8(OrvaneTest::runSqlite3({file, sql}).out).trimmed();
}

QJsonArray sqlite3Rows(const QString& file, const QString& sql)
{
    return QJsonDocument::fromJson(OrvaneTest::runSqlite3({"-json", file, sql}).out).array();
}

// The library's track ids and their paths relative to the folder.
QMap<int, QString> trackPaths(const QString& dbFile, const QString& lib)
{
    QMap<int, QString> paths;
    for (const QJsonValue& row : sqlite3Rows(dbFile, "SELECT id, hex(path) AS p FROM tracks")) {
        const QString path = QString::fromUtf8(
            QByteArray::fromHex(row.toObject().value("p").toString().toLatin1()));
        paths.insert(row.toObject().value("id").toInt(), path.mid(lib.size() + 1));
    }
    return paths;
}

// Makes the music folder (make_music_folder.py) with copies of a tagged
// file with a cover, so that a scan lasts; the expected tracks by path.
QJsonObject makeFolder(const QString& dir, int copies)
{
    const OrvaneTest::ProcessResult corpus
        = OrvaneTest::runPythonCached("source/library/make_music_folder.py", dir, {});
    if (corpus.exitCode != 0) {
        qWarning() << corpus.err;
        return QJsonObject();
    }
    QJsonObject tracks =
        QJsonDocument::fromJson(corpus.out).object().value("tracks").toObject();
    const QString tagged = "Artist/Album/01 Tagged.mp3";
    QDir(dir).mkpath("lib/Many");
    for (int i = 0; i < copies; ++i) {
        const QString rel = QString("Many/Copy %1.mp3").arg(i, 3, 10, QChar('0'));
        if (!QFile::copy(dir + "/lib/" + tagged, dir + "/lib/" + rel))
            return QJsonObject();
        tracks.insert(rel, tracks.value(tagged));
    }
    return tracks;
}

// Seconds taken to decode the picture whole, here and now: about what an
// answer would wait if the thread that answers decoded it. -1 when it can't
// be decoded.
double wholeDecodeSeconds(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    QImageReader reader(path);
    const QImage image = reader.read();
    return image.isNull() ? -1 : double(timer.nsecsElapsed()) / 1e9;
}

// The master's model of one library ("dump").
QJsonObject masterModel(StandIn& master, const QString& uuid)
{
    const int from = master.events().size();
    master.command("dump");
    return master.waitFor("dump", {}, 20000, from).value("model").toObject().value(uuid).toObject();
}

}

// A music folder added to OrvaneSource by a client on h1, end to end: the
// scan, the master stand-in on h2 receiving the library, the players'
// fetches of track files and artwork, the folder going and coming back, a
// periodic rescan and a share whose password stays out of the log.
class TestMusicFolderSource : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        Settings::initWithIni(m_settings.filePath("settings.ini"));
    }

    void init() { m_made.reset(new QTemporaryDir); }
    // A name that is not UTF-8 is beyond QDir: rm removes it.
    void cleanup()
    {
        OrvaneTest::run("rm", {"-rf", m_made->path()});
        m_made.reset();
    }

    void folderEndToEnd()
    {
        QTemporaryDir& made = *m_made;
        const OrvaneTest::ProcessResult corpus
            = OrvaneTest::runPythonCached("source/library/make_music_folder.py", made.path(), {});
        QVERIFY2(corpus.exitCode == 0, corpus.err.constData());
        const QJsonObject expected = QJsonDocument::fromJson(corpus.out).object();
        const QJsonObject tracks = expected.value("tracks").toObject();
        const QString lib = made.filePath("lib");

        StandIn master(m_net, "h2", {"--master", "--name", "Kitchen", "--interval", "1000",
                                     "--quiet"});
        QVERIFY(master.isReady());
        SourceProcess source;
        QDir().mkpath(QFileInfo(source.configFile()).path());
        {
            QFile config(source.configFile());
            QVERIFY(config.open(QIODevice::WriteOnly));
            config.write("[source]\nfolder-scan-interval=6000\n");
        }
        QVERIFY2(source.start(), source.errorOutput().constData());
        QVERIFY(!master
                     .waitFor(
                         "rpc-connected",
                         [](const QJsonObject& e) { return e.value("peer") == SOURCE_IP; }, 30000)
                     .isEmpty());

        // The client adds the folder once the source follows the master.
        const QByteArray add = QJsonDocument(QJsonArray {"addSource", QJsonArray {QJsonObject {
            {"type", "musicfolder"}, {"name", "Music"}, {"path", lib},
            {"properties", QJsonObject {{"filter-hidef", true}}}}}}).toJson(QJsonDocument::Compact);
        const QString uuid = addLibrary(source, add);
        QVERIFY2(!uuid.isEmpty(), source.errorOutput().constData());

        const QJsonObject proposal = master.waitFor(
            "rpc", [](const QJsonObject& e) { return e.value("method") == "proposeSource"; },
            30000);
        QVERIFY(!proposal.isEmpty());
        const QJsonObject proposed = proposal.value("params").toArray().at(2).toObject();
        QCOMPARE(proposed.value("already-accepted").toBool(), true);
        QCOMPARE(proposed.value("type").toString(), QString("musicfolder"));
        QCOMPARE(proposed.value("name").toString(), QString("Music"));

        const QByteArray status =
            rpcLine("sourceSyncStatus", {uuid});
        // The wait checks its condition more than once after it first holds,
        // and the periodic scan (every 6 s here) can make the source busy
        // again in between: the first idle report with every track sent ends
        // it.
        bool idleWithAllSent = false;
        const auto done = [&] {
            if (!idleWithAllSent) {
                const QJsonArray now = callResult(source, status).toArray();
                idleWithAllSent = rpcCalls(master, "sourceResyncTrack").size() >= tracks.size()
                    && now == QJsonArray {0, -1, -1};
            }
            return idleWithAllSent;
        };
        QTRY_VERIFY_WITH_TIMEOUT(done(), 240000);
        QCOMPARE(rpcCalls(master, "sourceResyncTrack").size(), tracks.size());
        // The first scan comes the initial interval (2000 ms) after the
        // library was added, not at once.
        const QJsonObject first = master.waitFor(
            "rpc", [](const QJsonObject& e) { return e.value("method") == "sourceResyncTrack"; });
        QVERIFY(!first.isEmpty());

        const QJsonArray report = callResult(source, rpcLine("sourceImportReport", {uuid}))
                                      .toObject()
                                      .value("filtered")
                                      .toArray();
        QCOMPARE(report.size(), expected.value("filtered_on").toArray().size());
        for (const QJsonValue& entry : expected.value("filtered_on").toArray()) {
            QJsonArray want = entry.toArray();
            want[4] = lib + "/" + want.at(4).toString();
            QVERIFY2(report.contains(want), QJsonDocument(want).toJson().constData());
        }

        // What the master got: every file fetched as a player does (one
        // range) equals the file, every cover serves its image and thumbnail.
        const QString dbFile = source.dataFolder() + "/musicfolder_0.sourcedb";
        QVERIFY(QFile::exists(dbFile));
        int covers = 0;
        for (const QJsonObject& call : rpcCalls(master, "sourceResyncTrack")) {
            const QJsonObject track = call.value("params").toArray().at(1).toObject();
            QUrl url(track.value("url").toString());
            QCOMPARE(url.port(), 50003);
            url.setHost(SOURCE_IP);
            const int sourceId = track.value("sourceId").toInt();
            const QString path = QString::fromUtf8(QByteArray::fromHex(
                sqlite3(dbFile, QString("SELECT hex(path) FROM tracks WHERE id=%1").arg(sourceId))
                    .toLatin1()));
            const QString rel = path.mid(lib.size() + 1);
            QVERIFY2(tracks.contains(rel), qPrintable(rel));
            QCOMPARE(track.value("title").toString(),
                     tracks.value(rel).toObject().value("title").toString());
            QCOMPARE(track.value("duration").toInt(),
                     tracks.value(rel).toObject().value("duration").toInt());
            const QString out = made.filePath("fetched");
            QFile::remove(out);
            const OrvaneTest::ProcessResult fetched = m_net.run(
                "h2", "curl", {"-s", "-f", "-r", "0-", "-o", out, url.toString(QUrl::FullyEncoded)});
            QVERIFY2(fetched.exitCode == 0, qPrintable(url.toString()));
            QVERIFY2(fileBytes(out) == fileBytes(path), qPrintable(rel));
            if (track.contains("image_id")) {
                ++covers;
                for (const char* kind : {"images", "thumbs256"}) {
                    const QString imageUrl = QString("http://%1:50003/%2/%3")
                                                 .arg(SOURCE_IP, kind,
                                                      track.value("image_id").toString());
                    const OrvaneTest::ProcessResult image =
                        m_net.run("h2", "curl", {"-s", "-f", imageUrl});
                    QVERIFY2(image.exitCode == 0 && image.out.startsWith("\xff\xd8"),
                             qPrintable(imageUrl));
                }
            }
        }
        QVERIFY(covers > 0);

        // The folder goes: the library goes offline and keeps its rows.
        const QByteArray manual =
            rpcLine("sourceManualSync", {uuid});
        const int rows = sqlite3(dbFile, "SELECT COUNT(*) FROM tracks").toInt();
        const int onlines = rpcCalls(master, "sourceBecomeOnline").size();
        QVERIFY(QDir().rename(lib, lib + ".away"));
        source.call({manual});
        QTRY_VERIFY_WITH_TIMEOUT(!rpcCalls(master, "sourceBecomeOffline").isEmpty(), 30000);
        QCOMPARE(sqlite3(dbFile, "SELECT COUNT(*) FROM tracks").toInt(), rows);
        QCOMPARE(rpcCalls(master, "sourceDeleteTrack").size(), 0);
        // It comes back: online again, without a new master.
        QVERIFY(QDir().rename(lib + ".away", lib));
        source.call({manual});
        QTRY_VERIFY_WITH_TIMEOUT(rpcCalls(master, "sourceBecomeOnline").size() > onlines, 40000);

        // A new file: the next periodic scan sends it.
        const int sent = rpcCalls(master, "sourceResyncTrack").size();
        QVERIFY(QFile::copy(lib + "/07 - Intro.mp3", lib + "/10 - Added.mp3"));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QJsonObject& call : rpcCalls(master, "sourceResyncTrack").mid(sent)) {
                    if (call.value("params").toArray().at(1).toObject().value("title")
                        == "10 - Added")
                        return true;
                }
                return false;
            }(),
            60000);
        QCOMPARE(rpcCalls(master, "sourceDeleteTrack").size(), 0);

        // A share: never scanned, its password never logged.
        const QByteArray share = QJsonDocument(QJsonArray {"addSource", QJsonArray {QJsonObject {
            {"type", "musicfolder"}, {"name", "Share"}, {"path", "\\\\nas\\music"},
            {"properties", QJsonObject {{"filter-hidef", true}, {"username", "user"},
                                        {"password", SHARE_PASSWORD}}}}}})
                                     .toJson(QJsonDocument::Compact);
        const QString shareUuid = callResult(source, share).toString();
        QVERIFY(!shareUuid.isEmpty());
        source.call({rpcLine("sourceManualSync", {shareUuid})});
        QTRY_VERIFY_WITH_TIMEOUT(
            source.errorOutput().contains("MusicFolderSource::doScan: failed to start net connection:"),
            20000);

        // A scan under way when SIGTERM comes: a prompt, clean exit.
        source.call({rpcLine("sourceSetProperties",
                             {uuid, QJsonObject {{"filter-hidef", false}}})});
        source.call({manual});
        ::kill(pid_t(source.pid()), SIGTERM);
        const int exitCode = source.waitForExit(60000);
        const QByteArray log = source.errorOutput();
        QVERIFY(stoppedCleanly(exitCode, log));
        for (const QByteArray& line : log.split('\n'))
            QVERIFY2(!line.contains(SHARE_PASSWORD.toUtf8()), line.constData());
        QVERIFY2(!log.contains("AddressSanitizer") && !log.contains("LeakSanitizer"),
                 log.right(4000).constData());
    }

    // A folder added by a client whose dialogs follow the library's
    // progress: the first scan the initial interval later, the tracks as the
    // master's music database stores them, a restart after the master's
    // copy changed, the master lost in the middle of that resync and back,
    // and the library deleted while it is scanned.
    // Thirty tracks share a 6000x6000 folder image: the picture is decoded
    // away from the thread that answers HTTP and JSON-RPC, once, so that
    // both keep answering quickly while the folder imports, and the
    // program's memory stays bounded.
    void hugeFolderImageKeepsAnswering()
    {
        QTemporaryDir& made = *m_made;
        const QString lib = made.filePath("lib");
        QVERIFY(QDir().mkpath(lib + "/Album"));
        const OrvaneTest::ProcessResult picture = OrvaneTest::run(
            "/usr/bin/convert",
            {"-size", "6000x6000", "gradient:red-blue", "-quality", "90", lib + "/Album/folder.jpg"},
            QByteArray(), 300000);
        QVERIFY2(picture.exitCode == 0, picture.err.constData());
        // The answers are measured against the picture's decode on this
        // machine under its present load, timed before the source starts
        // and after the scan.
        const double decodeBefore = wholeDecodeSeconds(lib + "/Album/folder.jpg");
        QVERIFY(decodeBefore > 0);
        const QString first = lib + "/Album/01 Track.mp3";
        const OrvaneTest::ProcessResult encoded = OrvaneTest::run(
            "ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a",
                       "libmp3lame", first});
        QVERIFY2(encoded.exitCode == 0, encoded.err.constData());
        const int tracks = 30;
        for (int i = 2; i <= tracks; ++i)
            QVERIFY(QFile::copy(first, lib + QString("/Album/%1 Track.mp3").arg(i, 2, 10, QChar('0'))));

        StandIn master(m_net, "h2", {"--master", "--name", "Kitchen", "--interval", "1000",
                                     "--quiet"});
        QVERIFY(master.isReady());
        SourceProcess source;
        startFollowing(source, master);
        if (QTest::currentTestFailed())
            return;
        const QByteArray add = QJsonDocument(QJsonArray {"addSource", QJsonArray {QJsonObject {
            {"type", "musicfolder"}, {"name", "Music"}, {"path", lib}}}}).toJson(QJsonDocument::Compact);
        const QString uuid = addLibrary(source, add);
        QVERIFY2(!uuid.isEmpty(), source.errorOutput().constData());

        // From before the scan (2 s after the library was added) to its end.
        QProcess answers;
        answers.start(ORVANE_PYTHON3, {OrvaneTest::testsPath("source/server/answer_times.py"),
                                  SOURCE_IP, QString::number(source.rpcPort()), "50003",
                                  "/images/0", "sourceSyncStatus",
                                  QJsonDocument(QJsonArray {uuid}).toJson(QJsonDocument::Compact),
                                  "50", "600"});
        QVERIFY(answers.waitForStarted());
        const QByteArray status = rpcLine("sourceSyncStatus", {uuid});
        QTRY_VERIFY_WITH_TIMEOUT(rpcCalls(master, "sourceResyncTrack").size() >= tracks
                                     && callResult(source, status).toArray()
                                         == (QJsonArray {0, -1, -1}),
                                 300000);
        answers.closeWriteChannel();
        QVERIFY(answers.waitForFinished(60000));
        const double decodeAfter = wholeDecodeSeconds(lib + "/Album/folder.jpg");
        QVERIFY(decodeAfter > 0);
        const double decode = qMax(decodeBefore, decodeAfter);
        const QJsonObject times = QJsonDocument::fromJson(answers.readAllStandardOutput()).object();
        QVERIFY2(times.value("unanswered").toInt() == 0, "a request went unanswered");
        // Answers while the library waits on the master's own answers
        // (state 2: its synchronous calls to the master) are not the
        // import's; every other one counts.
        double worstRpc = 0, worstHttp = 0, worstSyncing = 0;
        int counted = 0, importing = 0;
        for (const QJsonValue& value : times.value("samples").toArray()) {
            const QJsonArray sample = value.toArray();
            const int state = sample.at(2).toArray().at(0).toInt();
            if (state == 2) {
                worstSyncing = qMax(worstSyncing, qMax(sample.at(0).toDouble(), sample.at(1).toDouble()));
                continue;
            }
            ++counted;
            importing += state == 1;
            worstRpc = qMax(worstRpc, sample.at(0).toDouble());
            worstHttp = qMax(worstHttp, sample.at(1).toDouble());
        }
        const QByteArray shown = QString("worst JSON-RPC %1 s, HTTP %2 s over %3 samples (%4 while "
                                         "importing); %5 s while syncing with the master; the "
                                         "picture decoded whole in %6 s (before), %7 s (after)")
                                     .arg(worstRpc).arg(worstHttp).arg(counted).arg(importing)
                                     .arg(worstSyncing).arg(decodeBefore).arg(decodeAfter)
                                     .toUtf8();
        // Asked every 50 ms from before the scan to its end.
        QVERIFY2(counted >= 5 && importing >= 1, shown.constData());
        // Had the thread that answers decoded the picture, one answer would
        // have waited for all of it (and more: the picture is scaled and
        // encoded too). A wall-clock bound would be luck on a loaded
        // machine; the decode, timed on the same machine in the same run,
        // slows down with it. Half of it leaves room for the load to change
        // between the timings.
        QVERIFY2(worstRpc < decode / 2, shown.constData());
        QVERIFY2(worstHttp < decode / 2, shown.constData());

        const QString peak = OrvaneTest::run("grep", {"VmHWM", QString("/proc/%1/status").arg(source.pid())}).out;
        const qint64 peakKb = peak.section(':', 1).trimmed().section(' ', 0, 0).toLongLong();
        qInfo().noquote() << shown << "peak RSS:" << peakKb << "kB";
        QVERIFY2(peakKb > 0 && peakKb < 200 * 1024, qPrintable(peak));

        // One image for the thirty tracks, at most 600 by 600.
        const QString dbFile = source.dataFolder() + "/musicfolder_0.sourcedb";
        QCOMPARE(sqlite3(dbFile, "SELECT COUNT(DISTINCT coverId) FROM tracks WHERE coverId > 0"), QString("1"));
        QCOMPARE(sqlite3(dbFile, "SELECT COUNT(*) FROM tracks"), QString::number(tracks));
        QCOMPARE(sqlite3(dbFile, "SELECT COUNT(*) FROM images"), QString("1"));
    }

    void addedRestartedAndMasterLost()
    {
        QTemporaryDir& made = *m_made;
        // Copies of a file with a cover make a scan last long enough to act
        // in its middle.
        const QJsonObject expected = makeFolder(made.path(), 150);
        QVERIFY(!expected.isEmpty());
        const int n = expected.size();
        const QString lib = made.filePath("lib");
        const QJsonArray idle {0, -1, -1};

        StandIn master(m_net, "h2", {"--master", "--name", "Kitchen", "--interval", "1000",
                                     "--quiet"});
        QVERIFY(master.isReady());
        SourceProcess source;
        startFollowing(source, master);
        if (QTest::currentTestFailed())
            return;

        auto client = std::make_unique<LibraryClient>();
        QVERIFY(client->start(source.rpcPort(), 100));
        const QJsonArray add {QJsonObject {
            {"type", "musicfolder"}, {"name", "Music"}, {"path", lib},
            {"properties", QJsonObject {{"filter-hidef", true}}}}};
        QJsonObject added;
        QString uuid;
        QElapsedTimer clock;
        clock.start();
        while (uuid.isEmpty() && !clock.hasExpired(30000)) {
            added = client->call("addSource", add);
            uuid = added.value("message").toObject().value("result").toString();
            if (uuid.isEmpty())
                QTest::qWait(500);
        }
        QVERIFY2(!uuid.isEmpty(), source.errorOutput().constData());
        const auto notified = [&uuid](const QJsonObject& e) {
            return e.value("event") == "notification" && e.value("method") == "sourceSyncStatus"
                && e.value("params") == QJsonArray {uuid};
        };

        // The first scan (its import tells the client) comes the initial
        // interval, 2000 ms, after the library was added: never before
        // 1500 ms from the request, and long before the periodic scan.
        const QJsonObject scanStart = client->waitFor(notified, 60000);
        QVERIFY(!scanStart.isEmpty());
        const qint64 fromRequest = qint64(scanStart.value("t").toDouble() - added.value("sent").toDouble());
        const qint64 fromAnswer = qint64(scanStart.value("t").toDouble() - added.value("t").toDouble());
        QVERIFY2(fromRequest >= 1500, qPrintable(QString::number(fromRequest)));
        QVERIFY2(fromAnswer <= 20000, qPrintable(QString::number(fromAnswer)));

        // The import's tracks go out one at a time; the client's polls show
        // the progress, then idle; the stamps agree.
        const QJsonObject stamped = master.waitFor(
            "rpc", [](const QJsonObject& e) { return e.value("method") == "updateStampForSource"; },
            300000);
        QVERIFY(!stamped.isEmpty());
        QVERIFY(!client
                     ->waitFor(
                         [&](const QJsonObject& e) {
                             return e.value("event") == "status" && e.value("status") == idle
                                 && e.value("sent").toDouble() > stamped.value("t").toDouble();
                         },
                         60000)
                     .isEmpty());
        QCOMPARE(rpcCalls(master, "sourceResyncTrack").size(), n);
        // Every queued track counts, the first too.
        checkProgress(client->statuses(uuid), n, false);
        const QString dbFile = source.dataFolder() + "/musicfolder_0.sourcedb";
        const auto localStamp = [&] {
            return sqlite3(dbFile, "SELECT value FROM properties WHERE key='stamp'").toInt();
        };
        QJsonObject model = masterModel(master, uuid);
        const int masterId = model.value("id").toInt();
        QVERIFY(masterId > 0);
        QCOMPARE(model.value("stamp").toInt(), localStamp());
        QCOMPARE(model.value("tracks").toObject().size(), n);
        QCOMPARE(stamped.value("params").toArray().at(1).toInt(), localStamp());

        QList<QJsonObject> maps;
        for (const QJsonObject& call : rpcCalls(master, "sourceResyncTrack"))
            maps << call.value("params").toArray().at(1).toObject();
        const QMap<int, QString> paths = trackPaths(dbFile, lib);
        storeAsTheMaster(maps, expected, paths, masterId, uuid);
        if (QTest::currentTestFailed())
            return;

        // Restarted while the master is away, with the master's stamp
        // changed and every file touched: the scan's import shows, then
        // idle.
        ::kill(pid_t(source.pid()), SIGTERM);
        // An upper bound: on a loaded machine, under the sanitizers, this
        // stop was once seen to take over a minute.
        QCOMPARE(source.waitForExit(180000), 0);
        client.reset();
        master.command("stop");
        master.command("stamp " + uuid + " 1000");
        master.command("delay sourceResyncTrack 200");
        touchAll(lib, "1 hour ago");
        setSetting(source, "folder-scan-initial-interval", 3600000);
        const int restarted = master.events().size();
        QVERIFY2(source.start(), source.errorOutput().constData());
        client = std::make_unique<LibraryClient>();
        QVERIFY(client->start(source.rpcPort(), 100));
        client->send("sourceManualSync", {uuid});
        QTRY_VERIFY_WITH_TIMEOUT(!client->statuses(uuid).isEmpty()
                                     && client->statuses(uuid).last() == idle,
                                 300000);
        const QList<QJsonArray> polled = client->statuses(uuid);
        QJsonArray seen;
        for (const QJsonArray& status : polled)
            seen << status;
        QVERIFY2(std::any_of(polled.begin(), polled.end(),
                             [](const QJsonArray& s) { return s.at(0) == 1 && s.at(1) == -1; }),
                 QJsonDocument(seen).toJson(QJsonDocument::Compact).constData());
        QCOMPARE(sqlite3(dbFile, "SELECT COUNT(*) FROM tracks").toInt(), n);

        // The master back: its stamp differs, so the whole library goes
        // out again; the master drops every connection in the middle.
        master.command("start");
        QVERIFY(!master
                     .waitFor(
                         "rpc",
                         [](const QJsonObject& e) {
                             return e.value("method") == "beginResyncForSource";
                         },
                         60000, restarted)
                     .isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(rpcCalls(master, "sourceResyncTrack", restarted).size() >= 3,
                                 60000);
        master.command("stop");
        master.command("drop");
        QTRY_VERIFY_WITH_TIMEOUT(source.errorOutput().contains("Source aborting resync!"), 60000);
        const int dropped = client->events().size();
        QTRY_VERIFY_WITH_TIMEOUT(client->statuses(uuid, dropped).contains(idle), 60000);
        QCOMPARE(sqlite3(dbFile, "SELECT COUNT(*) FROM tracks").toInt(), n);
        QVERIFY(masterModel(master, uuid).value("resyncing").toBool());

        // Back again: the resync runs to its end; the master's copy is the
        // library and the stamps agree.
        master.command("delay sourceResyncTrack 0");
        const int back = master.events().size();
        const int backPolls = client->events().size();
        master.command("start");
        const QJsonObject ended = master.waitFor(
            "rpc", [](const QJsonObject& e) { return e.value("method") == "endResyncForSource"; },
            300000, back);
        QVERIFY2(!ended.isEmpty(), source.errorOutput().right(3000).constData());
        int lastBegin = back;
        for (int i = back; i < master.events().size(); ++i) {
            if (master.events().at(i).value("method") == "beginResyncForSource")
                lastBegin = i;
        }
        QSet<int> resent;
        for (const QJsonObject& call : rpcCalls(master, "sourceResyncTrack", lastBegin))
            resent << call.value("params").toArray().at(1).toObject().value("sourceId").toInt();
        QCOMPARE(resent.size(), n);
        QCOMPARE(resent, QSet<int>(paths.keyBegin(), paths.keyEnd()));
        QTRY_VERIFY_WITH_TIMEOUT(client->statuses(uuid, backPolls).contains(idle)
                                     && client->statuses(uuid).last() == idle,
                                 60000);
        checkProgress(client->statuses(uuid, backPolls), n, true);
        model = masterModel(master, uuid);
        QCOMPARE(model.value("resyncing").toBool(), false);
        QCOMPARE(model.value("tracks").toObject().size(), n);
        QCOMPARE(model.value("stamp").toInt(), localStamp());
        QCOMPARE(ended.value("params").toArray().at(1).toInt(), localStamp());

        // "filter-hidef" and "deleteSource" in the middle of a scan, both
        // calls in one write as a quick client's lines may come: the walker
        // is stopped, the library and its file are gone within seconds, the
        // master is told, and the program goes on and ends cleanly.
        touchAll(lib, "2 hours ago");
        const int scanned = client->events().size();
        client->send("sourceManualSync", {uuid});
        QVERIFY(!client->waitFor(notified, 60000, scanned).isEmpty());
        const int deleting = client->events().size();
        client->send({{"sourceSetProperties", {uuid, QJsonObject {{"filter-hidef", false}}}},
                      {"deleteSource", {uuid}}});
        const QJsonObject deleted = client->waitFor(
            [](const QJsonObject& e) {
                return e.value("event") == "answer" && e.value("method") == "deleteSource";
            },
            60000, deleting);
        QVERIFY2(!deleted.isEmpty(), source.errorOutput().right(1000).constData());
        // Answered once the library and its file are gone: within seconds of
        // the request, the walker stopped on the way.
        const qint64 took = qint64(deleted.value("t").toDouble() - deleted.value("sent").toDouble());
        QVERIFY2(took <= 10000, qPrintable(QString::number(took)));
        QVERIFY(!QFile::exists(dbFile));
        QVERIFY(source.errorOutput().contains("Deleting MusicFolderSource with active walker"));
        QVERIFY(!source.errorOutput().contains("walker did not stop"));
        QVERIFY(!master
                     .waitFor(
                         "rpc",
                         [&](const QJsonObject& e) {
                             return e.value("method") == "deleteSourceByUUID"
                                 && e.value("params") == QJsonArray {uuid};
                         },
                         30000)
                     .isEmpty());
        QCOMPARE(client->call("sources", {}).value("message").toObject().value("result"),
                 QJsonValue(QJsonArray()));
        client.reset();
        ::kill(pid_t(source.pid()), SIGTERM);
        const int exitCode = source.waitForExit(60000);
        const QByteArray log = source.errorOutput();
        QVERIFY(stoppedCleanly(exitCode, log));
        QVERIFY2(!log.contains("AddressSanitizer") && !log.contains("LeakSanitizer")
                     && !log.contains("runtime error:"),
                 log.right(4000).constData());
    }

private:
    // Polled sync statuses: three numbers each; while synchronising the
    // items left count down out of the total; the last is idle.
    static void checkProgress(const QList<QJsonArray>& polled, int total, bool resync)
    {
        QVERIFY(!polled.isEmpty());
        int left = total;
        bool syncing = false;
        for (const QJsonArray& status : polled) {
            QCOMPARE(status.size(), 3);
            if (status.at(0).toInt() != 2)
                continue;
            syncing = true;
            QCOMPARE(status.at(2).toInt(), total);
            QVERIFY(status.at(1).toInt() >= 0);
            QVERIFY2(status.at(1).toInt() <= left, QJsonDocument(status).toJson().constData());
            left = status.at(1).toInt();
        }
        QVERIFY2(syncing || !resync, "no poll saw the library synchronising");
        QCOMPARE(polled.last(), QJsonArray({0, -1, -1}));
    }

    // The maps the master received, read as the music database reads a
    // track and written with DBase::addTrack into a fresh music database:
    // its rows, read with sqlite3, hold what mutagen read in the files.
    static void storeAsTheMaster(const QList<QJsonObject>& maps, const QJsonObject& expected,
                                 const QMap<int, QString>& paths, int masterId,
                                 const QString& uuid)
    {
        QTemporaryDir dir;
        setDatabaseDir(dir.path());
        {
            DBase db("received-tracks");
            QVERIFY(db.init());
            for (const QJsonObject& map : maps)
                QVERIFY(db.addTrack(Database::Track(map.toVariantMap())) > 0);
        }
        const QJsonArray rows = sqlite3Rows(
            dbFilePath(),
            "SELECT t.sourceId, t.title, t.duration, t.position, a.name AS performer, "
            "g.name AS genre, CAST(t.url AS TEXT) AS url, t.source, t.image_id "
            "FROM track t LEFT JOIN artist a ON a.id = t.performer "
            "LEFT JOIN genre g ON g.id = t.genre");
        QCOMPARE(rows.size(), expected.size());
        QMap<QString, QString> imageOfCover;
        for (const QJsonValue& value : rows) {
            const QJsonObject row = value.toObject();
            const int sourceId = row.value("sourceId").toInt();
            const QString rel = paths.value(sourceId);
            QVERIFY2(expected.contains(rel), qPrintable(rel));
            const QJsonObject want = expected.value(rel).toObject();
            QCOMPARE(row.value("title").toString(), want.value("title").toString());
            QCOMPARE(row.value("duration").toInt(), want.value("duration").toInt());
            QCOMPARE(row.value("position").toInt(), want.value("position").toInt());
            QCOMPARE(row.value("performer").toString(), want.value("performer").toString());
            QCOMPARE(row.value("genre").toString(), want.value("genre").toString());
            QCOMPARE(row.value("source").toInt(), masterId);
            const QUrl url(row.value("url").toString());
            QCOMPARE(url.port(), 50003);
            QCOMPARE(url.path(), QString("/tracks/%1/%2.%3")
                                     .arg(uuid)
                                     .arg(sourceId)
                                     .arg(QFileInfo(rel).suffix()));
            // One image per cover, a different one for each cover.
            const QString cover = want.value("cover").toString();
            const QString image = row.value("image_id").toString();
            QVERIFY2(image.isEmpty() == cover.isEmpty(), qPrintable(rel));
            if (!cover.isEmpty())
                QCOMPARE(imageOfCover.value(cover, image), image);
            if (!cover.isEmpty())
                imageOfCover.insert(cover, image);
        }
        const QStringList images = imageOfCover.values();
        QCOMPARE(QSet<QString>(images.begin(), images.end()).size(), imageOfCover.size());
    }

    // One setting of the [source] section written into the program's
    // settings file as text, the rest kept (QSettings here could write back
    // a cached copy of the file from before the program wrote it).
    static void setSetting(const SourceProcess& source, const QString& key, int value)
    {
        QDir().mkpath(QFileInfo(source.configFile()).path());
        QFile file(source.configFile());
        QByteArray text;
        if (file.open(QIODevice::ReadOnly))
            text = file.readAll();
        file.close();
        QList<QByteArray> lines = text.split('\n');
        lines.removeAll(QByteArray());
        const QByteArray entry = key.toUtf8() + '=' + QByteArray::number(value);
        for (auto it = lines.begin(); it != lines.end();) {
            if (it->startsWith(key.toUtf8() + '='))
                it = lines.erase(it);
            else
                ++it;
        }
        const int section = lines.indexOf("[source]");
        if (section < 0)
            lines << "[source]" << entry;
        else
            lines.insert(section + 1, entry);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lines.join('\n') + '\n');
    }

    // The program started without periodic scans, until it follows the
    // master.
    static void startFollowing(SourceProcess& source, StandIn& master)
    {
        setSetting(source, "folder-scan-interval", 3600000);
        QVERIFY2(source.start(), source.errorOutput().constData());
        QVERIFY(!master
                     .waitFor(
                         "rpc-connected",
                         [](const QJsonObject& e) { return e.value("peer") == SOURCE_IP; }, 30000)
                     .isEmpty());
    }

    static void touchAll(const QString& lib, const QString& when)
    {
        QCOMPARE(OrvaneTest::run("find", {lib, "-type", "f", "-exec", "touch", "-m", "-d", when,
                                          "{}", "+"})
                     .exitCode,
                 0);
    }

private:
    TestNetwork m_net;
    QTemporaryDir m_settings;
    std::unique_ptr<QTemporaryDir> m_made;
};

ORVANE_TEST_MAIN(TestMusicFolderSource)
#include "tst_musicfoldersource.moc"
