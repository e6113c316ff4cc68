#include "TestMain.h"
#include "TestNetwork.h"

#include "SourceProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>

using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;

namespace {

const QString SOURCE_IP = "10.213.1.1";
const QString SHARE_PASSWORD = "pa55-w0rd-never-logged";

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QJsonValue callResult(const SourceProcess& source, const QByteArray& call)
{
    const QList<QVariantMap> answers = source.call({call});
    if (answers.size() != 1)
        return QJsonValue();
    return QJsonValue::fromVariant(answers.first().value("result"));
}

// One call as the Python client takes it: [method, params].
QByteArray rpcLine(const QString& method, const QJsonArray& params)
{
    return QJsonDocument(QJsonArray {method, params}).toJson(QJsonDocument::Compact);
}

QList<QJsonObject> rpcCalls(StandIn& master, const QString& method)
{
    QList<QJsonObject> calls;
    for (const QJsonObject& e : master.events()) {
        if (e.value("event") == "rpc" && e.value("method") == method)
            calls << e;
    }
    return calls;
}

QString sqlite3(const QString& file, const QString& sql)
{
    return QString::fromUtf8(OrvaneTest::run("sqlite3", {file, sql}).out).trimmed();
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
    }

    // A name that is not UTF-8 is beyond QDir: rm removes it.
    void cleanup() { OrvaneTest::run("rm", {"-rf", m_made.path()}); }

    void folderEndToEnd()
    {
        QTemporaryDir& made = m_made;
        const OrvaneTest::ProcessResult corpus = OrvaneTest::runPython(
            "source/library/make_music_folder.py", {made.path()}, QByteArray(), 600000);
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
        QString uuid;
        QElapsedTimer clock;
        clock.start();
        while (uuid.isEmpty() && !clock.hasExpired(30000)) {
            uuid = callResult(source, add).toString();
            if (uuid.isEmpty())
                QTest::qWait(500);
        }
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
        QList<int> states;
        const auto done = [&] {
            const QJsonArray now = callResult(source, status).toArray();
            if (!now.isEmpty())
                states << now.at(0).toInt();
            return rpcCalls(master, "sourceResyncTrack").size() >= tracks.size()
                && now == QJsonArray {0, -1, -1};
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
        QCOMPARE(source.waitForExit(60000), 0);
        const QByteArray log = source.errorOutput();
        for (const QByteArray& line : log.split('\n'))
            QVERIFY2(!line.contains(SHARE_PASSWORD.toUtf8()), line.constData());
        QVERIFY2(!log.contains("AddressSanitizer") && !log.contains("LeakSanitizer"),
                 log.right(4000).constData());
    }

private:
    TestNetwork m_net;
    QTemporaryDir m_made;
};

ORVANE_TEST_MAIN(TestMusicFolderSource)
#include "tst_musicfoldersource.moc"
