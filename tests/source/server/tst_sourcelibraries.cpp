#include "TestMain.h"
#include "TestNetwork.h"

#include "SourceProcess.h"

#include "LibraryText.h"
#include "Settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>

using OrvaneTest::StandIn;
using OrvaneTest::rpcCalls;
using OrvaneTest::TestNetwork;

namespace {

const QString LIBRARIES_SOURCE_IP = "10.213.1.1";

QByteArray librariesRpcLine(const QString& method, const QJsonArray& params)
{
    return QJsonDocument(QJsonArray {method, params}).toJson(QJsonDocument::Compact);
}

QByteArray addFolderCall(const QString& path)
{
    return librariesRpcLine("addSource",
                            {QJsonObject {{"type", "musicfolder"}, {"name", "Music"}, {"path", path},
                                          {"properties", QJsonObject {{"filter-hidef", true}}}}});
}

QString sqliteValue(const QString& file, const QString& sql)
{
    return QString::fromUtf8(OrvaneTest::runSqlite3({file, sql}).out).trimmed();
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList sourceList(const SourceProcess& source)
{
    QStringList list;
    for (const QJsonValue& v : callResult(source, librariesRpcLine("sources", {})).toArray())
        list << v.toString();
    return list;
}

// A music folder "lib" of that many tagged tracks (in ten albums),
// made inside made; empty, with the maker's errors in error, when it failed.
QString makeSyncFolder(const QTemporaryDir& made, int tracks, QByteArray& error)
{
    const OrvaneTest::ProcessResult folder = OrvaneTest::runPython(
        "source/server/make_sync_folder.py", {made.path(), QString::number(tracks)}, QByteArray(),
        600000);
    error = folder.err;
    return folder.exitCode == 0 ? made.filePath("lib") : QString();
}
}

// OrvaneSource on h1 with music folders added by a client, the master
// stand-in on h2, track files fetched with curl from h2 as a player does:
// a track file swapped for a link and put back, edited in place, a file link inside the
// folder, one folder added under other spellings, a stop between an add and
// its proposal, and a library file that another process holds locked at
// the start.
class TestSourceLibraries : public QObject
{
    Q_OBJECT
private:
    TestNetwork m_net;
    QTemporaryDir m_settings;

    // The program with the master found and rescans only when asked.
    bool startSource(SourceProcess& source, StandIn& master)
    {
        QDir().mkpath(QFileInfo(source.configFile()).path());
        QFile config(source.configFile());
        if (!QFile::exists(source.configFile())) {
            if (!config.open(QIODevice::WriteOnly))
                return false;
            config.write("[source]\nfolder-scan-interval=3600000\n");
            config.close();
        }
        const int from = master.events().size();
        if (!source.start()) {
            qWarning().noquote() << source.errorOutput();
            return false;
        }
        return !master
                    .waitFor(
                        "rpc-connected",
                        [](const QJsonObject& e) { return e.value("peer") == LIBRARIES_SOURCE_IP; },
                        30000, from)
                    .isEmpty();
    }

    // The status code of a GET from h2, the body in `out`.
    int fetch(const QString& url, const QString& out)
    {
        QFile::remove(out);
        const OrvaneTest::ProcessResult result = m_net.run(
            "h2", "curl", {"-s", "-g", "--max-time", "30", "-o", out, "-w", "%{http_code}", url});
        return result.out.trimmed().toInt();
    }

private slots:
    void initTestCase()
    {
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
        Settings::initWithIni(m_settings.filePath("settings.ini"));
    }

    // A track is served only from the file its scan read: swapped for a
    // link to another file of the folder (one the scan refused, or another
    // track) it answers 404, and put back it serves its bytes at once, with
    // no rescan. A file link inside the folder is no second track; the same
    // folder added under other spellings is the same library.
    void tracksServedFromTheirOwnFiles()
    {
        QTemporaryDir made;
        QByteArray error;
        const QString lib = makeSyncFolder(made, 3, error);
        QVERIFY2(!lib.isEmpty(), error.constData());
        const QString track = lib + "/Album 0/Track 0000.mp3";
        const QString other = lib + "/Album 2/Track 0002.mp3";
        const QString notes = lib + "/Album 0/notes.mp3";
        {
            QFile text(notes);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("NOTES, NO AUDIO: never served");
        }
        QVERIFY(QDir().mkpath(lib + "/Odd"));
        QVERIFY(QFile::link(lib + "/Album 1/Track 0001.mp3", lib + "/Odd/inside-link.mp3"));
        QVERIFY(QFile::link(lib, made.filePath("link-to-lib")));

        StandIn master(m_net, "h2", {"--master", "--name", "Kitchen", "--interval", "1000",
                                     "--quiet"});
        QVERIFY(master.isReady());
        SourceProcess source;
        QVERIFY(startSource(source, master));
        const QString uuid = addLibrary(source, addFolderCall(lib));
        QVERIFY2(!uuid.isEmpty(), source.errorOutput().constData());

        // The scan's tracks reach the master: three, the link none.
        const QString dbFile = source.dataFolder() + "/musicfolder_0.sourcedb";
        const QByteArray status = librariesRpcLine("sourceSyncStatus", {uuid});
        bool idle = false;
        const auto scanned = [&] {
            if (!idle)
                idle = rpcCalls(master, "sourceResyncTrack").size() >= 3
                    && callResult(source, status).toArray() == QJsonArray {0, -1, -1};
            return idle;
        };
        QTRY_VERIFY_WITH_TIMEOUT(scanned(), 240000);

        const QString id = sqliteValue(
            dbFile, "SELECT id FROM tracks WHERE CAST(path AS TEXT) LIKE '%Track 0000.mp3'");
        QVERIFY(!id.isEmpty());
        const QString url = QString("http://%1:50003/tracks/%2/%3.mp3")
                                .arg(LIBRARIES_SOURCE_IP, QString::fromLatin1(QUrl::toPercentEncoding(uuid)), id);
        const QString out = made.filePath("fetched");
        const QByteArray original = bytesOf(track);
        QCOMPARE(fetch(url, out), 200);
        QCOMPARE(bytesOf(out), original);

        // Swapped for a link to a file the scan refused, then to another
        // track: neither is this track's file.
        QVERIFY(QFile::rename(track, track + ".away"));
        for (const QString& target : {notes, other}) {
            QVERIFY(QFile::link(target, track));
            QCOMPARE(fetch(url, out), 404);
            QCOMPARE(fetch(url, out), 404);
            QVERIFY(QFile::remove(track));
        }
        // Put back: its bytes at once.
        QVERIFY(QFile::rename(track + ".away", track));
        QCOMPARE(fetch(url, out), 200);
        QCOMPARE(bytesOf(out), original);

        // The link inside the folder made no track.
        QCOMPARE(rpcCalls(master, "sourceResyncTrack").size(), 3);
        QCOMPARE(sqliteValue(dbFile, "SELECT COUNT(*) FROM tracks"), QString("3"));
        QCOMPARE(sqliteValue(dbFile, "SELECT COUNT(*) FROM tracks WHERE CAST(path AS TEXT) "
                                     "LIKE '%inside-link%'"),
                 QString("0"));

        // The same folder under other spellings is the library already there.
        for (const QString& spelling : {lib + "/", lib + "/./", made.filePath("link-to-lib")})
            QCOMPARE(callResult(source, addFolderCall(spelling)).toString(), uuid);
        QCOMPARE(sourceList(source), QStringList {uuid});
        QCOMPARE(QDir(source.dataFolder()).entryList({"*.sourcedb"}, QDir::Files).size(), 1);

        ::kill(pid_t(source.pid()), SIGTERM);
        QCOMPARE(source.waitForExit(60000), 0);
    }

    // A track's file edited in place is served at once, whatever file is
    // there now: touched, retagged through a copy renamed over it, restored
    // from a backup with its old time. Each edit has the library rescanned
    // within seconds, once however often the track is asked for, and the
    // master hears the tags the file has now. A link swapped in is still
    // refused, and logged once however often asked.
    void editedTrackFilesServed()
    {
        QTemporaryDir made;
        QByteArray error;
        const QString lib = makeSyncFolder(made, 2, error);
        QVERIFY2(!lib.isEmpty(), error.constData());
        const QString track = lib + "/Album 0/Track 0000.mp3";
        const QString backup = made.filePath("backup.mp3");
        QCOMPARE(OrvaneTest::run("cp", {"-p", track, backup}).exitCode, 0);

        StandIn master(m_net, "h2", {"--master", "--name", "Kitchen", "--interval", "1000",
                                     "--quiet"});
        QVERIFY(master.isReady());
        SourceProcess source;
        QVERIFY(startSource(source, master));
        const QString uuid = addLibrary(source, addFolderCall(lib));
        QVERIFY2(!uuid.isEmpty(), source.errorOutput().constData());
        const QByteArray status = librariesRpcLine("sourceSyncStatus", {uuid});
        const auto idle = [&] {
            return callResult(source, status).toArray() == QJsonArray {0, -1, -1};
        };
        QTRY_VERIFY_WITH_TIMEOUT(rpcCalls(master, "sourceResyncTrack").size() >= 2 && idle(),
                                 240000);

        const QString dbFile = source.dataFolder() + "/musicfolder_0.sourcedb";
        const QString id = sqliteValue(
            dbFile, "SELECT id FROM tracks WHERE CAST(path AS TEXT) LIKE '%Track 0000.mp3'");
        QVERIFY(!id.isEmpty());
        const auto storedFile = [&] {
            return sqliteValue(dbFile, "SELECT fileInode || ' ' || fileSize || ' ' || fileModified "
                                       "FROM tracks WHERE id=" + id);
        };
        const QString url = QString("http://%1:50003/tracks/%2/%3.mp3")
                                .arg(LIBRARIES_SOURCE_IP,
                                     QString::fromLatin1(QUrl::toPercentEncoding(uuid)), id);
        const QString out = made.filePath("fetched");
        QCOMPARE(fetch(url, out), 200);
        QCOMPARE(bytesOf(out), bytesOf(track));

        const QByteArray rescanning = "a track's file changed, rescanning";
        struct Edit
        {
            const char* name;
            OrvaneTest::ProcessResult (*run)(const QString& made, const QString& track,
                                             const QString& backup);
            QString title; // what the master hears; empty: the tags are unchanged
        };
        const QList<Edit> edits {
            {"touch",
             [](const QString&, const QString& file, const QString&) {
                 return OrvaneTest::run("touch", {file});
             },
             QString()},
            {"copy renamed over",
             [](const QString& dir, const QString& file, const QString&) {
                 return OrvaneTest::runPython("source/server/make_sync_folder.py",
                                              {dir, "--retag", file, "Retagged 0"}, QByteArray(),
                                              60000);
             },
             QString("Retagged 0")},
            {"restore",
             [](const QString&, const QString& file, const QString& saved) {
                 return OrvaneTest::run("cp", {"-p", saved, file});
             },
             QString("Song 0")},
        };
        int rescans = 0;
        for (const Edit& edit : edits) {
            const QString before = storedFile();
            const int from = master.events().size();
            const OrvaneTest::ProcessResult done = edit.run(made.path(), track, backup);
            QVERIFY2(done.exitCode == 0, done.err.constData());
            QElapsedTimer clock;
            clock.start();
            QCOMPARE(fetch(url, out), 200);
            const qint64 served = clock.elapsed();
            QCOMPARE(bytesOf(out), bytesOf(track));
            // Asked again before the rescan: still one rescan.
            QCOMPARE(fetch(url, out), 200);
            QTRY_VERIFY_WITH_TIMEOUT(source.errorOutput().count(rescanning) > rescans, 60000);
            const qint64 rescanStarted = clock.elapsed();
            ++rescans;
            QTRY_VERIFY_WITH_TIMEOUT(storedFile() != before, 60000);
            if (!edit.title.isEmpty()) {
                const QJsonObject heard = master.waitFor(
                    "rpc",
                    [&](const QJsonObject& e) {
                        return e.value("method") == "sourceResyncTrack"
                            && e.value("params").toArray().at(1).toObject().value("title")
                            == edit.title;
                    },
                    60000, from);
                QVERIFY2(!heard.isEmpty(), edit.name);
            }
            QTRY_VERIFY_WITH_TIMEOUT(idle(), 60000);
            QCOMPARE(fetch(url, out), 200);
            QCOMPARE(bytesOf(out), bytesOf(track));
            qInfo("%s: served %lld ms after the edit, rescan started after %lld ms", edit.name,
                  served, rescanStarted);
        }
        QCOMPARE(bytesOf(track), bytesOf(backup));

        // A link to another track swapped in: refused, told once.
        const QString refused = "not served: a link on its path";
        const int toldBefore = source.errorOutput().count(refused.toUtf8());
        QVERIFY(QFile::rename(track, track + ".away"));
        QVERIFY(QFile::link(lib + "/Album 1/Track 0001.mp3", track));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(fetch(url, out), 404);
        // Standard error read up to a later request's refusal holds what
        // the earlier requests logged.
        int probes = 0;
        const auto logRead = [&] {
            const QString probe = QString("/tracks/%1/%2.mp3").arg(uuid).arg(999990 + probes++);
            return fetch(QString("http://%1:50003%2").arg(LIBRARIES_SOURCE_IP, probe), out) == 404
                && QTest::qWaitFor([&] { return source.errorOutput().contains(probe.toUtf8()); },
                                   60000);
        };
        QVERIFY(logRead());
        QCOMPARE(source.errorOutput().count(refused.toUtf8()), toldBefore + 1);
        // Put back: served at once, and no rescan: it is the file scanned.
        QVERIFY(QFile::remove(track));
        QVERIFY(QFile::rename(track + ".away", track));
        QCOMPARE(fetch(url, out), 200);
        QCOMPARE(bytesOf(out), bytesOf(backup));
        QVERIFY(logRead());
        QCOMPARE(source.errorOutput().count("file changed since its scan, served"), rescans);
        QCOMPARE(source.errorOutput().count(rescanning), rescans);

        ::kill(pid_t(source.pid()), SIGTERM);
        QCOMPARE(source.waitForExit(60000), 0);
    }

    // A stop between an add's commit and its first proposal leaves the
    // library accepted: the proposal after the restart says so.
    void acceptedAfterStopBeforeProposal()
    {
        QTemporaryDir made;
        const QString lib = made.filePath("lib");
        QVERIFY(QDir().mkpath(lib));
        StandIn master(m_net, "h2", {"--master", "--name", "Kitchen", "--interval", "1000",
                                     "--quiet"});
        QVERIFY(master.isReady());
        SourceProcess source;
        QVERIFY(startSource(source, master));
        // The master answers the library's first call too late: the
        // library is stored, and not yet proposed, when the program stops.
        master.command("delay sourceBecomeOnline 600000");
        const QString uuid = addLibrary(source, addFolderCall(lib));
        QVERIFY2(!uuid.isEmpty(), source.errorOutput().constData());
        ::kill(pid_t(source.pid()), SIGKILL);
        source.waitForExit(30000);
        QVERIFY(rpcCalls(master, "proposeSource").isEmpty());

        master.command("delay sourceBecomeOnline 0");
        const int from = master.events().size();
        QVERIFY(startSource(source, master));
        QCOMPARE(sourceList(source), QStringList {uuid});
        const QJsonObject proposal = master.waitFor(
            "rpc", [](const QJsonObject& e) { return e.value("method") == "proposeSource"; },
            60000, from);
        QVERIFY2(!proposal.isEmpty(), source.errorOutput().right(3000).constData());
        const QJsonArray params = proposal.value("params").toArray();
        QCOMPARE(params.at(1).toString(), uuid);
        QCOMPARE(params.at(2).toObject().value("already-accepted"), QJsonValue(true));
        // Answered, the mark is no longer kept.
        const QString dbFile = source.dataFolder() + "/musicfolder_0.sourcedb";
        QTRY_COMPARE_WITH_TIMEOUT(
            sqliteValue(dbFile, "SELECT COUNT(*) FROM properties WHERE key='already-accepted'"),
            QString("0"), 60000);
        ::kill(pid_t(source.pid()), SIGTERM);
        QCOMPARE(source.waitForExit(60000), 0);
    }

    // Started again, a library of an earlier run goes online with the
    // master as soon as the master is found, before its folder's first scan
    // (which comes an hour later here).
    void onlineBeforeFirstScan()
    {
        QTemporaryDir made;
        QByteArray error;
        const QString lib = makeSyncFolder(made, 1, error);
        QVERIFY2(!lib.isEmpty(), error.constData());
        StandIn master(m_net, "h2", {"--master", "--name", "Kitchen", "--interval", "1000",
                                     "--quiet"});
        QVERIFY(master.isReady());
        SourceProcess source;
        QVERIFY(startSource(source, master));
        const QString uuid = addLibrary(source, addFolderCall(lib));
        QVERIFY(!uuid.isEmpty());
        const auto online = [&](int from) {
            return master.waitFor(
                "rpc", [](const QJsonObject& e) { return e.value("method") == "stampForSource"; },
                60000, from);
        };
        QVERIFY2(!online(0).isEmpty(), source.errorOutput().right(3000).constData());
        const QString dbFile = source.dataFolder() + "/musicfolder_0.sourcedb";
        QTRY_VERIFY_WITH_TIMEOUT(sqliteValue(dbFile, "SELECT COUNT(*) FROM tracks") != "0", 60000);
        ::kill(pid_t(source.pid()), SIGTERM);
        QCOMPARE(source.waitForExit(60000), 0);
        {
            QFile config(source.configFile());
            QVERIFY(config.open(QIODevice::Append));
            config.write("\n[source]\nfolder-scan-interval=3600000\n"
                         "folder-scan-initial-interval=3600000\n");
        }

        const int from = master.events().size();
        QVERIFY(startSource(source, master));
        QVERIFY2(!online(from).isEmpty(), source.errorOutput().right(3000).constData());
        ::kill(pid_t(source.pid()), SIGTERM);
        QCOMPARE(source.waitForExit(60000), 0);
    }

    // A library file that another process (sqlite3's library here) holds
    // locked at the start holds up neither the other library nor the
    // JSON-RPC server; it is opened once the lock is released.
    void lockedLibraryFileAtStart()
    {
        QTemporaryDir made;
        QVERIFY(QDir().mkpath(made.filePath("one")));
        QVERIFY(QDir().mkpath(made.filePath("two")));
        StandIn master(m_net, "h2", {"--master", "--name", "Kitchen", "--interval", "1000",
                                     "--quiet"});
        QVERIFY(master.isReady());
        SourceProcess source;
        QVERIFY(startSource(source, master));
        const QString first = addLibrary(source, addFolderCall(made.filePath("one")));
        const QString second = addLibrary(source, addFolderCall(made.filePath("two")));
        QVERIFY(!first.isEmpty() && !second.isEmpty() && first != second);
        ::kill(pid_t(source.pid()), SIGTERM);
        QCOMPARE(source.waitForExit(60000), 0);

        const QString locked = source.dataFolder() + "/musicfolder_0.sourcedb";
        QCOMPARE(sqliteValue(locked, "SELECT value FROM properties WHERE key='uuid'"), first);
        QProcess locker;
        locker.start(QStringLiteral(ORVANE_PYTHON3),
                     {"-c",
                      "import sqlite3, sys\n"
                      "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                      "c.execute('BEGIN EXCLUSIVE')\n"
                      "print('locked', flush=True)\n"
                      "sys.stdin.read()\n"
                      "c.execute('ROLLBACK')\n",
                      locked});
        QVERIFY(locker.waitForStarted());
        QCOMPARE(OrvaneTest::readLine(&locker, 60000).trimmed(), QByteArray("locked"));

        // The server answers while the file is still locked, with the
        // library that could be opened.
        QVERIFY(startSource(source, master));
        QCOMPARE(sourceList(source), QStringList {second});

        locker.closeWriteChannel();
        QVERIFY(locker.waitForFinished(30000));
        QStringList both {first, second};
        both.sort();
        QTRY_COMPARE_WITH_TIMEOUT(sourceList(source), both, 60000);
        QVERIFY(source.errorOutput().contains("library file is locked"));
        ::kill(pid_t(source.pid()), SIGTERM);
        QCOMPARE(source.waitForExit(60000), 0);
    }
    // A file whose title is 50 MB long (its artist, album and genre 5000
    // characters) is imported with its texts cut, never inside a
    // character, and the master is given the cut texts. Ids the library
    // doesn't have are refused and told once each, without an empty line
    // or a database warning per request. No line of the log comes near
    // 2,000 characters.
    void hugeTagsCutAndUnknownIdsToldOnce()
    {
        QTemporaryDir made;
        const QString lib = made.filePath("lib");
        QVERIFY(QDir().mkpath(lib));
        const int pairAt = LibraryText::MAX_LENGTH - 1;
        const OrvaneTest::ProcessResult tagged = OrvaneTest::runPython(
            "source/server/make_sync_folder.py",
            {made.path(), "--huge", lib + "/huge.mp3", "50000000", QString::number(pairAt)},
            QByteArray(), 300000);
        QVERIFY2(tagged.exitCode == 0, tagged.err.constData());

        StandIn master(m_net, "h2",
                       {"--master", "--name", "Kitchen", "--interval", "1000", "--quiet"});
        QVERIFY(master.isReady());
        SourceProcess source;
        QVERIFY(startSource(source, master));
        const QString uuid = addLibrary(source, addFolderCall(lib));
        QVERIFY2(!uuid.isEmpty(), source.errorOutput().constData());
        const QJsonObject sent = master.waitFor(
            "rpc", [](const QJsonObject& e) { return e.value("method") == "sourceResyncTrack"; },
            240000);
        QVERIFY2(!sent.isEmpty(), source.errorOutput().right(3000).constData());
        const QJsonObject track = sent.value("params").toArray().at(1).toObject();
        QCOMPARE(track.value("title").toString(), QString(pairAt, 't'));
        QCOMPARE(track.value("performer").toString(), QString(pairAt, 'p'));
        QCOMPARE(track.value("album").toString(), QString(pairAt, 'a'));
        QCOMPARE(track.value("genre").toString(), QString(pairAt, 'g'));
        const QString dbFile = source.dataFolder() + "/musicfolder_0.sourcedb";
        QCOMPARE(sqliteValue(dbFile,
                             "SELECT length(title) || ' ' || length(performer) || ' ' "
                             "|| length(album) || ' ' || length(genre) FROM tracks"),
                 QString("%1 %1 %1 %1").arg(pairAt));

        // Ids the library doesn't have, each asked for three times (curl
        // expands the range; the uuid's braces are percent-encoded).
        const QString ids
            = QString("http://%1:50003/tracks/%2/[900001-900020].mp3")
                  .arg(LIBRARIES_SOURCE_IP, QString::fromLatin1(QUrl::toPercentEncoding(uuid)));
        for (int round = 0; round < 3; ++round) {
            const OrvaneTest::ProcessResult fetched = m_net.run(
                "h2", "curl",
                {"-s", "--max-time", "120", "-o", "/dev/null", "-w", "%{http_code}\n", ids},
                180000);
            QCOMPARE(fetched.out.count("404"), 20);
        }
        // Told by the time a later refusal is.
        const QByteArray last = QString("/tracks/%1/900099.mp3").arg(uuid).toUtf8();
        QCOMPARE(fetch(QString("http://%1:50003%2").arg(LIBRARIES_SOURCE_IP, last.constData()),
                       made.filePath("out")),
                 404);
        QTRY_VERIFY_WITH_TIMEOUT(source.errorOutput().contains(last), 60000);
        const QByteArray log = source.errorOutput();
        QCOMPARE(log.count("couldn't find file for:"), 21);
        QCOMPARE(log.count("not served: no such track"), 21);
        QVERIFY(!log.contains("returned no rows"));
        QVERIFY(!log.contains("Warning: \"\"\n"));

        int longest = 0;
        for (const QByteArray& line : log.split('\n'))
            longest = qMax(longest, int(line.size()));
        qInfo("longest log line: %d characters", longest);
        QVERIFY(longest <= 2000);
        ::kill(pid_t(source.pid()), SIGTERM);
        QCOMPARE(source.waitForExit(60000), 0);
    }
};

ORVANE_TEST_MAIN(TestSourceLibraries)
#include "tst_sourcelibraries.moc"
