#include "TestMain.h"

#include "../library/ManagerTestSupport.h"
#include "ArtworkProvider.h"
#include "HTTPServer.h"
#include "LocalFileProvider.h"
#include "Settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Warnings seen while a test runs, for the ones a provider must log.
QStringList& seenWarnings()
{
    static QStringList list;
    return list;
}
QtMessageHandler previousHandler = nullptr;
void recordingHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg)
        seenWarnings() << text;
    if (previousHandler)
        previousHandler(type, context, text);
}

struct Fetch
{
    int exitCode = -1;
    int status = 0;
    QByteArray headers;
    QByteArray body;
    qint64 ms = 0;
};

}

// The track file and artwork providers behind an HTTP server on
// 127.0.0.1, over libraries of the test kind, fetched by curl and by
// python3's http.client; the rows and images written by sqlite3.
class TestTrackFiles : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_settingsDir;
    QTemporaryDir m_dir;
    QString m_music; // the library's folder
    QString m_uuid; // the library whose location is that folder
    QString m_looseUuid; // a library without a folder
    QByteArray m_track; // track 17's bytes
    std::unique_ptr<LocalPellor> m_pellor;
    QSharedPointer<Node> m_master;
    std::unique_ptr<SourceManager> m_manager;
    std::unique_ptr<HTTPServer> m_server;
    std::unique_ptr<ArtworkProvider> m_artwork;
    std::unique_ptr<LocalFileProvider> m_files;
    int m_masterId = 0;

    QString dbPath(const QString& file) const
    {
        return QDir(Settings::getValue<QString>(Settings::SECTION_DATABASE + Settings::PATH))
            .filePath(file);
    }
    QString base() const { return QString("http://127.0.0.1:%1").arg(m_server->port()); }
    // The URL the library hands to the master, with this server's address
    // in place of the application id.
    QString trackUrl(const QString& uuid, const QString& rest) const
    {
        return base() + "/tracks/" + uuid + "/" + rest;
    }

    // Runs a program while the event loop serves its requests.
    OrvaneTest::ProcessResult runAsync(const QString& program, const QStringList& arguments,
                                       int timeoutMs = 60000)
    {
        QProcess process;
        process.start(program, arguments);
        OrvaneTest::ProcessResult result;
        if (!process.waitForStarted(10000))
            return result;
        QElapsedTimer clock;
        clock.start();
        while (process.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs)
            QTest::qWait(5);
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        result.exitCode = process.exitCode();
        result.crashed = process.exitStatus() != QProcess::NormalExit;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }
    Fetch curl(const QString& url, const QStringList& extra = {})
    {
        const QString headers = m_dir.filePath("headers");
        const QString body = m_dir.filePath("body");
        QFile::remove(headers);
        QFile::remove(body);
        QElapsedTimer clock;
        clock.start();
        const auto result = runAsync("curl", QStringList {"-s", "-g", "--max-time", "30", "-D",
                                                          headers, "-o", body}
                                                 + extra + QStringList {url});
        Fetch fetch;
        fetch.ms = clock.elapsed();
        fetch.exitCode = result.exitCode;
        fetch.headers = ManagerTest::fileBytes(headers);
        fetch.body = QFile::exists(body) ? ManagerTest::fileBytes(body) : QByteArray();
        const QList<QByteArray> words = fetch.headers.split(' ');
        fetch.status = words.size() > 1 ? words.at(1).toInt() : 0;
        return fetch;
    }
    static QByteArray header(const Fetch& fetch, const QByteArray& name)
    {
        for (const QByteArray& line : fetch.headers.split('\n')) {
            const int colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return QByteArray();
    }
    bool sqlite(const QString& file, const QString& sql)
    {
        return OrvaneTest::run("sqlite3", {dbPath(file), sql}).exitCode == 0;
    }
    static bool writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

private slots:
    void initTestCase()
    {
        if (!OrvaneTest::havePrograms({"curl", "sqlite3", "convert", "identify"}))
            QSKIP("needs curl, sqlite3 and ImageMagick");
        previousHandler = qInstallMessageHandler(recordingHandler);
        Settings::initWithIni(m_settingsDir.filePath("settings.ini"));
        Settings::setValue(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 2000);
        Settings::setValue(Settings::SECTION_NETWORK + Settings::HEARTBEAT_TIME, 60000);
        QVERIFY(QDir(m_dir.path()).mkpath("db"));
        QVERIFY(QDir(m_dir.path()).mkpath("music/sub"));
        QVERIFY(QDir(m_dir.path()).mkpath("outside"));
        Settings::setValue(Settings::SECTION_DATABASE + Settings::PATH, m_dir.filePath("db"));
        qRegisterMetaType<JSONRPC::Error>();
        ManagerTest::registerTestType();

        m_music = m_dir.filePath("music");
        m_track.resize(300000);
        for (int i = 0; i < m_track.size(); ++i)
            m_track[i] = char(QRandomGenerator::global()->bounded(256));
        QVERIFY(writeFile(m_music + "/track.mp3", m_track));
        QVERIFY(writeFile(m_music + "/gone.mp3", "soon gone"));
        QVERIFY(writeFile(m_dir.filePath("outside/secret.mp3"), "outside the library"));
        QVERIFY(QFile::link(m_dir.filePath("outside/secret.mp3"), m_music + "/sub/link.mp3"));
        QVERIFY(QFile::link(m_music + "/track.mp3", m_music + "/sub/inside.mp3"));
        QCOMPARE(::mkfifo(QFile::encodeName(m_music + "/fifo.mp3").constData(), 0600), 0);

        m_uuid = ManagerTest::writeLibrary("lib.sourcedb", "Lib", {}, m_music);
        m_looseUuid = ManagerTest::writeLibrary("loose.sourcedb", "Loose");
        const QString offline = ManagerTest::writeLibrary("offline.sourcedb", "Offline");
        QVERIFY(!m_uuid.isEmpty() && !m_looseUuid.isEmpty() && !offline.isEmpty());
        const QList<QPair<int, QString>> rows {
            {17, m_music + "/track.mp3"},
            {18, m_music + "/gone.mp3"},
            {19, m_music + "/fifo.mp3"},
            {20, m_music + "/sub"},
            {21, m_dir.filePath("outside/secret.mp3")},
            {22, m_music + "/../outside/secret.mp3"},
            {23, m_music + "/sub/link.mp3"},
            {24, m_music + "/sub/inside.mp3"},
            {25, "sub/../track.mp3"},
        };
        for (const auto& row : rows)
            QVERIFY(sqlite("lib.sourcedb", QString("INSERT INTO tracks (id, title, url) VALUES "
                                                   "(%1, 't%1', '%2')")
                                               .arg(row.first)
                                               .arg(row.second)));
        QVERIFY(sqlite("loose.sourcedb",
                       QString("INSERT INTO tracks (id, title, url) VALUES (5, 'x', '%1')")
                           .arg(m_dir.filePath("outside/secret.mp3"))));
        // Files that are no audio file, or not the file the row names.
        QVERIFY(writeFile(m_dir.filePath("outside/secret.txt"), "SECRET-NOT-AUDIO"));
        QVERIFY(writeFile(m_music + "/notes.txt", "SECRET-NOT-AUDIO"));
        QVERIFY(QFile::link(m_dir.filePath("outside/secret.txt"), m_dir.filePath("outside/l.mp3")));
        QVERIFY(QFile::link(m_dir.filePath("outside/secret.mp3"), m_dir.filePath("outside/a.mp3")));
        QVERIFY(QFile::link(m_music + "/notes.txt", m_music + "/sub/notes.mp3"));
        const QList<QPair<int, QString>> looseRows {{6, m_dir.filePath("outside/secret.txt")},
                                                    {7, m_dir.filePath("outside/l.mp3")},
                                                    {8, m_dir.filePath("outside/a.mp3")},
                                                    {9, m_dir.filePath("outside")}};
        for (const auto& row : looseRows)
            QVERIFY(sqlite("loose.sourcedb", QString("INSERT INTO tracks (id, title, url) VALUES "
                                                     "(%1, 't%1', '%2')")
                                                 .arg(row.first)
                                                 .arg(row.second)));
        QVERIFY(sqlite("lib.sourcedb", QString("INSERT INTO tracks (id, title, url) VALUES "
                                               "(26, 't26', '%1'), (27, 't27', '%2')")
                                           .arg(m_music + "/notes.txt", m_music + "/sub/notes.mp3")));

        // Covers: a 600x300 picture, bytes that are no picture.
        const QString cover = m_dir.filePath("cover.png");
        QCOMPARE(OrvaneTest::run("convert", {"-size", "600x300", "gradient:red-blue", cover})
                     .exitCode,
                 0);
        QVERIFY(writeFile(m_dir.filePath("junk.bin"), "no picture at all"));
        for (const QString& file : {QString("lib.sourcedb"), QString("offline.sourcedb")}) {
            QVERIFY(sqlite(file, QString("INSERT INTO images (id, md5, data) VALUES "
                                         "(17, 'a', readfile('%1'))")
                                     .arg(cover)));
            QVERIFY(sqlite(file, QString("INSERT INTO images (id, md5, data) VALUES "
                                         "(18, 'b', readfile('%1'))")
                                     .arg(m_dir.filePath("junk.bin"))));
        }

        m_pellor = std::make_unique<LocalPellor>(QStringList {"--master"});
        QVERIFY(m_pellor->isReady());
        m_master = ManagerTest::masterNode(*m_pellor);
        m_manager = std::make_unique<SourceManager>();
        m_manager->init();
        m_manager->setMaster(m_master);
        QCOMPARE(m_manager->sources().size(), 3);
        ManagedTestSource* lib = ManagedTestSource::byName("Lib");
        QVERIFY(lib);
        QTRY_VERIFY_WITH_TIMEOUT(lib->masterSourceId() > 0, 20000);
        m_masterId = lib->masterSourceId();
        QCOMPARE(ManagedTestSource::byName("Offline")->masterSourceId(), -1);

        m_server = std::make_unique<HTTPServer>(QHostAddress::LocalHost, 0);
        m_artwork = std::make_unique<ArtworkProvider>(m_manager.get());
        m_files = std::make_unique<LocalFileProvider>(m_manager.get());
        m_server->registerProvider(m_artwork.get());
        m_server->registerProvider(m_files.get());
        m_server->start();
        QVERIFY(m_server->isListening());
    }
    void cleanupTestCase()
    {
        m_server.reset();
        m_files.reset();
        m_artwork.reset();
        if (m_manager)
            m_manager->shutdown();
        m_manager.reset();
        m_master.reset();
        m_pellor.reset();
        qInstallMessageHandler(previousHandler);
    }
    void init() { seenWarnings().clear(); }

    void wholeAndRanges_data()
    {
        QTest::addColumn<QString>("rest");
        QTest::addColumn<QString>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("length");
        const int size = 300000;
        QTest::newRow("whole") << QString("17.mp3") << QString("") << 200 << 0 << size;
        QTest::newRow("no extension") << QString("17") << QString("") << 200 << 0 << size;
        QTest::newRow("other extension") << QString("17.flac") << QString("") << 200 << 0 << size;
        QTest::newRow("extra segment") << QString("17.mp3/more/and.more") << QString("") << 200 << 0 << size;
        QTest::newRow("open end") << QString("17.mp3") << QString("1000-") << 206 << 1000 << size - 1000;
        QTest::newRow("last 500") << QString("17.mp3") << QString("-500") << 206 << size - 500 << 500;
        QTest::newRow("first byte") << QString("17.mp3") << QString("0-0") << 206 << 0 << 1;
        QTest::newRow("middle") << QString("17.mp3") << QString("4096-8191") << 206 << 4096 << 4096;
        QTest::newRow("two ranges") << QString("17.mp3") << QString("0-1,5-9") << 200 << 0 << size;
        QTest::newRow("link inside") << QString("24.mp3") << QString("") << 200 << 0 << size;
        QTest::newRow("relative inside") << QString("25.mp3") << QString("") << 200 << 0 << size;
    }
    void wholeAndRanges()
    {
        QFETCH(QString, rest);
        QFETCH(QString, range);
        QFETCH(int, status);
        QFETCH(int, first);
        QFETCH(int, length);
        const Fetch fetch
            = curl(trackUrl(m_uuid, rest), range.isEmpty() ? QStringList() : QStringList {"-r", range});
        QCOMPARE(fetch.exitCode, 0);
        QCOMPARE(fetch.status, status);
        QCOMPARE(fetch.body.size(), length);
        // Compared by cmp, not by the code under test.
        const QString expected = m_dir.filePath("expected");
        QVERIFY(writeFile(expected, m_track.mid(first, length)));
        QCOMPARE(OrvaneTest::run("cmp", {expected, m_dir.filePath("body")}).exitCode, 0);
        QCOMPARE(header(fetch, "content-length").toInt(), length);
        QCOMPARE(header(fetch, "accept-ranges"), QByteArray("bytes"));
        if (status == 206)
            QCOMPARE(header(fetch, "content-range"),
                     QString("bytes %1-%2/%3").arg(first).arg(first + length - 1).arg(m_track.size())
                         .toLatin1());
        QVERIFY(header(fetch, "content-type").isEmpty());
    }

    void keepAliveRanges()
    {
        const QStringList ranges {"bytes=0-99", "bytes=1000-", "-", "bytes=-500", "bytes=7-7"};
        const auto result = runAsync("python3",
                                     QStringList {OrvaneTest::testsPath("source/server/range_client.py"),
                                                  "127.0.0.1", QString::number(m_server->port()),
                                                  "/tracks/" + m_uuid + "/17.mp3"}
                                         + ranges);
        QCOMPARE(result.exitCode, 0);
        const QList<QByteArray> lines = result.out.trimmed().split('\n');
        QCOMPARE(lines.size(), ranges.size());
        const QList<QPair<int, int>> parts {{0, 100}, {1000, 300000 - 1000}, {0, 300000},
                                            {300000 - 500, 500}, {7, 1}};
        int port = -1;
        for (int i = 0; i < lines.size(); ++i) {
            const QJsonObject answer = QJsonDocument::fromJson(lines.at(i)).object();
            QCOMPARE(answer.value("status").toInt(), ranges.at(i) == "-" ? 200 : 206);
            QCOMPARE(answer.value("sha256").toString().toLatin1(),
                     QCryptographicHash::hash(m_track.mid(parts.at(i).first, parts.at(i).second),
                                              QCryptographicHash::Sha256)
                         .toHex());
            if (port >= 0)
                QCOMPARE(answer.value("port").toInt(), port); // one connection throughout
            port = answer.value("port").toInt();
        }
    }

    // Ranges over one connection: the first while this (the main) thread
    // serves events, the others while it is blocked, so that only the
    // connection's own thread can answer them (connections are accepted in
    // the main thread, hence the first).
    QList<QJsonObject> rangesWhileBlocked(const QString& path, const QStringList& ranges)
    {
        QProcess client;
        client.start(QStringLiteral(ORVANE_PYTHON3),
                     QStringList {OrvaneTest::testsPath("source/server/range_client.py"),
                                  "127.0.0.1", QString::number(m_server->port()), path,
                                  ranges.value(0), "wait"}
                         + ranges.mid(1));
        QElapsedTimer clock;
        clock.start();
        while (!client.canReadLine() && client.state() != QProcess::NotRunning
               && clock.elapsed() < 20000)
            QTest::qWait(5);
        client.write("go\n");
        client.closeWriteChannel();
        const bool finished = client.waitForFinished(20000);
        if (!finished)
            client.kill();
        client.waitForFinished();
        QList<QJsonObject> answers;
        for (const QByteArray& line : client.readAllStandardOutput().trimmed().split('\n'))
            answers << QJsonDocument::fromJson(line).object();
        if (!finished || client.exitCode() != 0)
            answers.clear();
        return answers;
    }
    static QByteArray sha256(const QByteArray& bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    }

    // A track served once is served again by the connection's thread, while
    // the main thread is busy, the same bytes and headers as before.
    void servedWhileMainThreadBlocked()
    {
        const QString path = "/tracks/" + m_uuid + "/17.mp3";
        const Fetch first = curl(base() + path, {"-r", "100-199"});
        QCOMPARE(first.status, 206);
        const QList<QJsonObject> answers = rangesWhileBlocked(
            path, {"bytes=100-199", "bytes=-500", "bytes=299990-", "-"});
        QCOMPARE(answers.size(), 4);
        const QList<QPair<int, int>> parts {{100, 100}, {300000 - 500, 500}, {299990, 10},
                                            {0, 300000}};
        for (int i = 0; i < answers.size(); ++i) {
            QCOMPARE(answers.at(i).value("status").toInt(), i == 3 ? 200 : 206);
            QCOMPARE(answers.at(i).value("sha256").toString().toLatin1(),
                     sha256(m_track.mid(parts.at(i).first, parts.at(i).second)));
        }
        QCOMPARE(answers.at(0).value("content-range").toString(),
                 QString("bytes 100-199/300000"));
        QVERIFY(m_files->fileCache().size() > 0);
    }

    // What the connection threads know of a track holds only while the file
    // is the one checked, where it was checked, and the library unchanged;
    // otherwise the request goes through the main thread's checks again.
    void knownFileChanged()
    {
        QVERIFY(QDir(m_music).mkpath("album"));
        const QString file = m_music + "/album/swap.mp3";
        QVERIFY(writeFile(file, "first bytes"));
        QVERIFY(sqlite("lib.sourcedb", QString("INSERT OR REPLACE INTO tracks (id, title, url) "
                                               "VALUES (40, 'swap', '%1')")
                                           .arg(file)));
        const QString path = "/tracks/" + m_uuid + "/40.mp3";
        QCOMPARE(curl(base() + path).body, QByteArray("first bytes"));
        QCOMPARE(rangesWhileBlocked(path, {"-"}).value(0).value("sha256").toString().toLatin1(),
                 sha256("first bytes"));

        // Another file put in its place: the new one, checked again.
        QVERIFY(writeFile(file + ".new", "second bytes"));
        QCOMPARE(::rename(QFile::encodeName(file + ".new").constData(),
                          QFile::encodeName(file).constData()),
                 0);
        QCOMPARE(curl(base() + path).body, QByteArray("second bytes"));
        QCOMPARE(rangesWhileBlocked(path, {"-"}).value(0).value("sha256").toString().toLatin1(),
                 sha256("second bytes"));

        // The folder moved out of the library, a link left in its place: the
        // very same file, but no longer in the library.
        const QString moved = m_dir.filePath("outside/album");
        QCOMPARE(::rename(QFile::encodeName(m_music + "/album").constData(),
                          QFile::encodeName(moved).constData()),
                 0);
        QVERIFY(QFile::link(moved, m_music + "/album"));
        Fetch fetch = curl(base() + path);
        QCOMPARE(fetch.status, 404);
        QVERIFY(fetch.body.isEmpty());
        QVERIFY(QFile::remove(m_music + "/album"));

        // The row changed by the library itself: the file it names now.
        QVERIFY(QDir(m_music).mkpath("album"));
        QVERIFY(writeFile(file, "third bytes"));
        QCOMPARE(curl(base() + path).body, QByteArray("third bytes"));
        ManagedTestSource* lib = ManagedTestSource::byName("Lib");
        QVERIFY(lib);
        QVERIFY(lib->db()->runQuery(
            QString("UPDATE tracks SET url='%1' WHERE id=40").arg(m_music + "/track.mp3")));
        fetch = curl(base() + path);
        QCOMPARE(fetch.status, 200);
        QCOMPARE(fetch.body, m_track);
        QVERIFY(QFile::remove(file));
    }

    // A file cut short while it streams: the connection closes, no wait.
    void truncatedWhileStreaming()
    {
        const QString big = m_music + "/big.mp3";
        QVERIFY(writeFile(big, QByteArray(48 * 1024 * 1024, 'x')));
        QVERIFY(sqlite("lib.sourcedb", QString("INSERT OR REPLACE INTO tracks (id, title, url) "
                                               "VALUES (30, 'big', '%1')")
                                           .arg(big)));
        QProcess process;
        const QString body = m_dir.filePath("big-body");
        process.start("curl", {"-s", "-g", "--limit-rate", "2M", "--max-time", "120", "-o", body,
                               trackUrl(m_uuid, "30.mp3")});
        QVERIFY(process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(body).size() > 0, 20000);
        QVERIFY(QFile::resize(big, 1024 * 1024));
        QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 90000);
        QCOMPARE(process.exitCode(), 18); // curl: partial file
        QVERIFY(QFileInfo(body).size() < 48 * 1024 * 1024);
        QVERIFY(QFile::remove(big));
    }

    void notFound_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("warning");
        const QString u = "/tracks/" + m_uuid;
        QTest::newRow("one segment") << QString("/tracks") << QString("malformed track URL, too short");
        QTest::newRow("two segments") << u << QString("malformed track URL, too short");
        QTest::newRow("tracksX") << "/tracksX/" + m_uuid + "/17.mp3" << QString("malformed track URL:");
        QTest::newRow("empty uuid") << QString("/tracks//17.mp3")
                                    << QString("SourceManager::localPathForTrack: failed to find source:");
        QTest::newRow("unknown uuid") << QString("/tracks/{00000000-0000-0000-0000-000000000001}/17.mp3")
                                      << QString("SourceManager::localPathForTrack: failed to find source:");
        QTest::newRow("id x") << u + "/x.mp3" << QString("couldn't find file for:");
        QTest::newRow("no such row") << u + "/999.mp3" << QString("couldn't find file for:");
        QTest::newRow("deleted file") << u + "/18.mp3" << QString("SourceDb::notifyFailedToOpenTrack: 18");
        QTest::newRow("fifo") << u + "/19.mp3" << QString("couldn't find file for:");
        QTest::newRow("folder") << u + "/20.mp3" << QString("couldn't find file for:");
        QTest::newRow("row outside") << u + "/21.mp3" << QString("couldn't find file for:");
        QTest::newRow("dot dot") << u + "/22.mp3" << QString("couldn't find file for:");
        QTest::newRow("link out") << u + "/23.mp3" << QString("couldn't find file for:");
        QTest::newRow("loose library, folder") << "/tracks/" + m_looseUuid + "/5/x" << QString("");
    }
    void notFound()
    {
        QFETCH(QString, path);
        QFETCH(QString, warning);
        QFile::remove(m_music + "/gone.mp3");
        if (QString(QTest::currentDataTag()) == "loose library, folder") {
            // A library without a folder serves the file its row names.
            const Fetch fetch = curl(base() + path);
            QCOMPARE(fetch.status, 200);
            QCOMPARE(fetch.body, QByteArray("outside the library"));
            return;
        }
        const Fetch fetch = curl(base() + path);
        QCOMPARE(fetch.exitCode, 0);
        QCOMPARE(fetch.status, 404);
        QVERIFY(fetch.body.isEmpty());
        QVERIFY(fetch.ms < 20000); // a FIFO is answered at once, not when a writer comes
        bool logged = false;
        for (const QString& line : seenWarnings())
            logged |= line.contains(warning);
        QVERIFY2(logged, qPrintable(seenWarnings().join('\n')));
    }

    // A peer asking for many ids of libraries that are not here, round
    // after round: one line for each library, whatever the ids.
    void unknownLibraryToldOnce()
    {
        const QStringList uuids {"00000000-0000-0000-0000-0000000000a1",
                                 "00000000-0000-0000-0000-0000000000a2"};
        for (int round = 0; round < 2; ++round) {
            for (const QString& uuid : uuids) {
                // Braces written escaped: curl expands the ids' range.
                const auto done = runAsync("curl", {"-s", "-o", "/dev/null", "--max-time", "60",
                                                    base() + "/tracks/%7B" + uuid + "%7D/[1-150].mp3"});
                QCOMPARE(done.exitCode, 0);
            }
        }
        for (const QString& uuid : uuids) {
            int lines = 0;
            for (const QString& line : seenWarnings())
                lines += line.contains(uuid) ? 1 : 0;
            QVERIFY2(lines == 1, qPrintable(seenWarnings().mid(0, 20).join('\n')));
        }
        QVERIFY2(seenWarnings().size() == 2, qPrintable(seenWarnings().mid(0, 20).join('\n')));
    }

    // Only a regular audio file leaves the machine: of a library without a
    // folder only the very file its row names, of a folder library only
    // what really lies below the folder.
    void onlyAudioFilesServed_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        const QString loose = "/tracks/" + m_looseUuid + "/";
        const QString folder = "/tracks/" + m_uuid + "/";
        QTest::newRow("loose, audio file") << loose + "5.mp3" << 200;
        QTest::newRow("loose, not audio") << loose + "6.txt" << 404;
        QTest::newRow("loose, audio link to not audio") << loose + "7.mp3" << 404;
        QTest::newRow("loose, link to an audio file") << loose + "8.mp3" << 404;
        QTest::newRow("loose, folder") << loose + "9" << 404;
        QTest::newRow("folder, not audio") << folder + "26.txt" << 404;
        QTest::newRow("folder, audio link to not audio") << folder + "27.mp3" << 404;
    }
    void onlyAudioFilesServed()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        const Fetch fetch = curl(base() + path);
        QCOMPARE(fetch.exitCode, 0);
        QCOMPARE(fetch.status, status);
        QVERIFY(!fetch.body.contains("SECRET-NOT-AUDIO"));
        for (const QString& line : seenWarnings())
            QVERIFY2(!line.contains("SECRET-NOT-AUDIO"), qPrintable(line));
    }

    // A NUL in the request line, raw or encoded in the path: 400, and the
    // connection closes.
    void nulInRequestLine_data()
    {
        QTest::addColumn<QByteArray>("target");
        const QByteArray track = "/tracks/" + m_uuid.toLatin1() + "/17.mp3";
        QTest::newRow("raw, after the path") << track + QByteArray("\0anything", 9);
        QTest::newRow("raw, in the path") << QByteArray("/tracks/\0", 9) + m_uuid.toLatin1() + "/17.mp3";
        QTest::newRow("encoded") << track + "%00.txt";
    }
    void nulInRequestLine()
    {
        QFETCH(QByteArray, target);
        const char* script = R"(
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=20)
s.sendall(b"GET " + bytes.fromhex(sys.argv[2]) + b" HTTP/1.1\r\nHost: x\r\n\r\n")
data = b""
while True:
    chunk = s.recv(65536)
    if not chunk:
        break
    data += chunk
print(data.split(b"\r\n")[0].decode(), len(data))
)";
        const auto result = runAsync("python3", {"-c", script, QString::number(m_server->port()),
                                                 QString::fromLatin1(target.toHex())});
        QCOMPARE(result.exitCode, 0); // the server closed the connection
        const QList<QByteArray> words = result.out.trimmed().split(' ');
        QVERIFY2(words.size() > 2, result.out.constData());
        QCOMPARE(words.at(1), QByteArray("400"));
        QVERIFY(words.last().toInt() < 1000); // no track bytes
    }

    // The request target in absolute form is taken by its path; a target
    // that is neither a path nor a URL is refused.
    void requestTargets()
    {
        const QString path = "/tracks/" + m_uuid + "/17.mp3";
        Fetch fetch = curl(base() + path, {"--request-target", "http://{app}:50003" + path});
        QCOMPARE(fetch.status, 200);
        QCOMPARE(fetch.body, m_track);
        fetch = curl(base() + path, {"--request-target", "tracks/" + m_uuid + "/17.mp3"});
        QCOMPARE(fetch.status, 400);
        fetch = curl(base() + path, {"--request-target", "HTTP://host" });
        QCOMPARE(fetch.status, 404);
    }

    void artwork_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("rest");
        QTest::addColumn<QString>("identified"); // empty: the stored bytes
        QTest::newRow("images") << QString("images") << QString("17") << QString("");
        QTest::newRow("images .jpg") << QString("images") << QString("17.jpg") << QString("");
        QTest::newRow("images .a.b") << QString("images") << QString("17.a.b/extra") << QString("");
        QTest::newRow("thumbs128") << QString("thumbs128") << QString("17.jpg") << QString("JPEG 128x64");
        QTest::newRow("thumbs") << QString("thumbs") << QString("17") << QString("JPEG 64x32");
        QTest::newRow("thumbs0") << QString("thumbs0") << QString("17") << QString("JPEG 64x32");
        QTest::newRow("thumbs-5") << QString("thumbs-5") << QString("17.jpg") << QString("JPEG 64x32");
        QTest::newRow("thumbsx") << QString("thumbsx") << QString("17.jpg") << QString("JPEG 64x32");
        QTest::newRow("thumbs99999") << QString("thumbs99999") << QString("17") << QString("JPEG 1024x512");
    }
    void artwork()
    {
        QFETCH(QString, first);
        QFETCH(QString, rest);
        QFETCH(QString, identified);
        const Fetch fetch
            = curl(base() + "/" + first + "/" + QString::number(m_masterId) + "/" + rest);
        QCOMPARE(fetch.status, 200);
        if (identified.isEmpty()) {
            QCOMPARE(OrvaneTest::run("cmp", {m_dir.filePath("cover.png"), m_dir.filePath("body")})
                         .exitCode,
                     0);
            return;
        }
        const auto identify
            = OrvaneTest::run("identify", {"-format", "%m %wx%h", m_dir.filePath("body")});
        QCOMPARE(QString::fromUtf8(identify.out).trimmed(), identified);
        QCOMPARE(header(fetch, "content-length").toInt(), fetch.body.size());
    }

    void artworkNotFound_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("warning");
        const QString id = QString::number(m_masterId);
        QTest::newRow("too short") << "/images/" + id << QString("malformed image URL, too short");
        QTest::newRow("id x") << QString("/images/x/17.jpg") << QString("couldn't find data for image:");
        QTest::newRow("id 0") << QString("/images/0/17") << QString("couldn't find data for image:");
        QTest::newRow("id -1") << QString("/images/-1/17") << QString("couldn't find data for image:");
        QTest::newRow("thumb id -1") << QString("/thumbs64/-1/17") << QString("couldn't find data for image:");
        QTest::newRow("no such image") << "/images/" + id + "/99" << QString("couldn't find data for image:");
        QTest::newRow("undecodable") << "/thumbs64/" + id + "/18" << QString("couldn't find data for image:");
        QTest::newRow("imagesX") << "/imagesX/" + id + "/17" << QString("no provider for:");
        QTest::newRow("no master") << "/images/" + id + "/17"
                                   << QString("SourceManager::findSourceByMasterId: not connected!");
    }
    void artworkNotFound()
    {
        QFETCH(QString, path);
        QFETCH(QString, warning);
        const bool noMaster = QString(QTest::currentDataTag()) == "no master";
        if (noMaster)
            m_manager->setMaster({});
        const Fetch fetch = curl(base() + path);
        if (noMaster)
            m_manager->setMaster(m_master);
        QCOMPARE(fetch.status, 404);
        QVERIFY(fetch.body.isEmpty());
        bool logged = false;
        for (const QString& line : seenWarnings())
            logged |= line.contains(warning);
        QVERIFY2(logged, qPrintable(seenWarnings().join('\n')));
    }
};

ORVANE_TEST_MAIN(TestTrackFiles)
#include "tst_trackfiles.moc"
