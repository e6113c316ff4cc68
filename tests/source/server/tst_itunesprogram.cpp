#include "TestMain.h"
#include "TestNetwork.h"

#include "Platform.h"
#include "SourceProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cstdio>
#include <functional>
#include <sys/stat.h>

using OrvaneTest::StandIn;
using OrvaneTest::TestNetwork;

namespace {

// The source's address as the master sees it: the peer of its connection, the sender of its
// reports and the host to fetch its tracks from.
const QString SOURCE_IP = "10.213.1.1";
// Goes both into the generated file and into the addSource and findSource calls, so the two sides
// agree on the library.
const QString LIBRARY_ID = "00112233AABBCCDD";
// Text the program writes to its log. The test counts its occurrences, so it has to match the
// program's wording.
const QString MISSING = "library is (currently) missing:";

QString pid(int n)
{
    // Sixteen upper-case hexadecimal digits, padded with zeros: pid(1) is "000000000000D001" and
    // pid(90) is "000000000000D05A".
    return QString("%1").arg(0xD000 + n, 16, 16, QChar('0')).toUpper();
}

// The iTunes library of a source's home, written by the import tests'
// generator (python3's plistlib).
class Library
{
public:
    // Only works out the folder; nothing is on disk until write() or writeBig() runs.
    explicit Library(const QString& home)
        : folder(home + "/Music/iTunes")
    {
    }

    QString file() const { return folder + "/iTunes Library.xml"; }
    // Serves both as the track's location in the library and as the file that a download is
    // compared with.
    QString media(int n) const { return folder + QString("/iTunes Media/Music/A/%1.mp3").arg(n); }

    // Tracks 0..count-1 (0 and 1 compilations), three playlists of ours
    // beside the master, a smart and a hidden one. Written beside the file
    // and renamed over it, so no scan sees half a file.
    bool write(const QString& firstTitle, const QString& firstPlaylist, int count = 5)
    {
        // `files` lists what the generator is to create on disk, `tracks` what the library
        // mentions. A track whose path is in the second list only is a missing one.
        QJsonArray files, tracks;
        for (int n = 0; n < count; ++n) {
            files << media(n);
            // The title of track 0 is the only one a caller can change, so a second write() with
            // another title edits exactly one track.
            QJsonObject track {{"Name", n == 0 ? firstTitle : QString("Track %1").arg(n)},
                               {"Persistent ID", pid(n)},
                               {"Track Type", "File"},
                               {"Kind", "MPEG audio file"},
                               {"Artist", "Artist"},
                               {"Album", "Album"},
                               {"Location", QJsonObject {{"path", media(n)}}}};
            if (n < 2)
                track["Compilation"] = true;
            tracks << track;
        }
        // A missing file and a high-definition one.
        tracks << QJsonObject {{"Name", "Gone"},
                               {"Persistent ID", pid(90)},
                               {"Track Type", "File"},
                               {"Kind", "MPEG audio file"},
                               {"Location", QJsonObject {{"path", folder + "/elsewhere/gone.mp3"}}}};
        // This file does exist, but the track is lossless at 96000 Hz; the report is expected to
        // list it as filtered, under "alac".
        files << folder + "/iTunes Media/Music/A/hd.m4a";
        tracks << QJsonObject {
            {"Name", "HD"},
            {"Persistent ID", pid(91)},
            {"Track Type", "File"},
            {"Kind", "Apple Lossless audio file"},
            {"Sample Rate", 96000},
            {"Location", QJsonObject {{"path", folder + "/iTunes Media/Music/A/hd.m4a"}}}};
        // Playlists refer to tracks by number, counted from 100: items({3, 1, 2}) gives 103, 101,
        // 102.
        auto items = [](const QList<int>& numbers) {
            QJsonArray list;
            for (int n : numbers)
                list << 100 + n;
            return list;
        };
        QJsonArray all;
        for (int n = 0; n < count; ++n)
            all << 100 + n;
        // Only F1 and F2 are to reach the master. The others each have one mark that keeps them
        // out: Master, Smart Criteria or Visible false. F1 is out of numerical order on purpose,
        // so that a sorted result would fail.
        const QJsonArray playlists {
            QJsonObject {{"Name", "Library"}, {"Master", true}, {"Visible", false},
                         {"Playlist Persistent ID", "00000000000000F0"}, {"Playlist Items", all}},
            QJsonObject {{"Name", firstPlaylist},
                         {"Playlist Persistent ID", "00000000000000F1"},
                         {"Playlist Items", items({3, 1, 2})}},
            QJsonObject {{"Name", "Second"},
                         {"Playlist Persistent ID", "00000000000000F2"},
                         {"Playlist Items", items({0, 4})}},
            QJsonObject {{"Name", "Smart"},
                         {"Playlist Persistent ID", "00000000000000F3"},
                         {"Smart Criteria", "criteria"},
                         {"Playlist Items", items({1})}},
            QJsonObject {{"Name", "Hidden"},
                         {"Playlist Persistent ID", "00000000000000F4"},
                         {"Visible", false},
                         {"Playlist Items", items({2})}}};
        // In the same folder as the target and thus on the same file system, which rename() needs
        // to swap the file in one step.
        const QString next = folder + "/next.xml";
        const QJsonObject layout {{"xml", next}, {"libraryId", LIBRARY_ID}, {"files", files},
                                  {"tracks", tracks}, {"playlists", playlists}};
        const auto result = OrvaneTest::runPython("source/library/itunes_library.py", {"write"},
                                                  QJsonDocument(layout).toJson(), 120000);
        if (result.exitCode != 0) {
            qWarning() << result.err;
            return false;
        }
        // The C function replaces an existing target, while QFile::rename() refuses to; the second
        // write() of a test depends on that.
        return ::rename(QFile::encodeName(next).constData(), QFile::encodeName(file()).constData())
            == 0;
    }

    // Has the generator write straight to the final name, so it is for use before the program
    // starts. Such a library takes time to write, hence the limit of 300 s.
    bool writeBig(int tracks)
    {
        const auto result = OrvaneTest::runPython(
            "source/library/itunes_library.py",
            {"big", file(), QString::number(tracks), "50", "2", LIBRARY_ID}, QByteArray(), 300000);
        return result.exitCode == 0;
    }

    QString folder;
};

void presetSettings(const SourceProcess& source, const QByteArray& text)
{
    // A failed QVERIFY in here marks the test as failed but returns from this helper only. The
    // file is closed, and so written out, when the function ends.
    QDir().mkpath(QFileInfo(source.configFile()).path());
    QFile config(source.configFile());
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(text);
}

QVariant result(const QList<QVariantMap>& answers, int i = 0)
{
    // A call that got no answer gives an empty map and so an invalid QVariant, which callers read
    // as an empty string or list.
    return answers.value(i).value("result");
}

QByteArray call(const QString& method, const QJsonArray& params)
{
    // One call is an array of method and parameters on a single line, such as ["sources",[]].
    return QJsonDocument(QJsonArray {method, params}).toJson(QJsonDocument::Compact);
}

QStringList sourceDbFiles(const SourceProcess& source)
{
    // The databases kept for added libraries: none may appear after a refused addSource, one after
    // a good one, and none after deleteSource.
    return QDir(source.dataFolder()).entryList({"*.sourcedb"}, QDir::Files);
}

}

// OrvaneSource on h1 with an iTunes library, the player stand-in on h2 as
// master with its library-sync side: the library added over JSON-RPC
// reaches the master and follows the file.
class TestITunesProgram : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Skipping in initTestCase() skips all the tests of the class.
        if (!m_net.isValid())
            QSKIP("runs on the test network only (tests/network/testnet.py run)");
    }

    void libraryOnTheMaster()
    {
        // The collected reports are what waitForLibraryItem() reads; the other test does without
        // them.
        StandIn master(m_net, "h2",
                       {"--master", "--name", "Kitchen", "--interval", "1000", "--collect-reports",
                        "--quiet"});
        SourceProcess source;
        // Rescanning every 2000 ms lets the edit and the removal below be noticed within seconds.
        presetSettings(source, "[source]\nfolder-scan-interval=2000\n");
        Library library(source.home());
        QVERIFY(library.write("First", "One"));
        QVERIFY2(source.start(), source.errorOutput().constData());
        QVERIFY(waitForMaster(master));

        const QString uuid = addLibrary(source, "My iTunes", library.file());
        // A uuid in braces means the library was added; a refusal would be an empty string.
        QVERIFY2(uuid.startsWith('{'), source.errorOutput().right(3000).constData());
        // Looks the library up by type and persistent id, which must lead back to the uuid just
        // given.
        const QList<QVariantMap> found = source.call(
            {call("findSource", QJsonArray {QJsonObject {{"type", "itunes"},
                                                         {"persistentId", LIBRARY_ID}}})});
        QCOMPARE(result(found).toString(), uuid);

        const QJsonObject proposal = master.waitFor(
            "rpc", [](const QJsonObject& e) { return e.value("method") == "proposeSource"; },
            30000);
        QVERIFY(!proposal.isEmpty());
        const QJsonArray proposed = proposal.value("params").toArray();
        QCOMPARE(proposed.at(1).toString(), uuid);
        QCOMPARE(proposed.at(2).toObject().value("type").toString(), QString("itunes"));
        QCOMPARE(proposed.at(2).toObject().value("name").toString(), QString("My iTunes"));

        // The tracks and playlists on the master.
        QJsonObject model;
        // Seven tracks and five playlists were written. Five tracks remain without the missing and
        // the filtered one, and two playlists without the master, smart and hidden ones.
        QVERIFY(waitForModel(master, uuid, [](const QJsonObject& m) {
            return m.value("tracks").toObject().size() == 5
                && m.value("playlists").toObject().size() == 2;
        }, &model));
        // The program assigns the track ids, so the test learns them here by title and uses them
        // below to spell out the playlists.
        QMap<QString, int> idOf; // title -> source track id
        for (const QJsonValue& value : model.value("tracks").toObject()) {
            const QJsonObject track = value.toObject();
            idOf[track.value("title").toString()] = track.value("sourceId").toInt();
            const bool compilation = track.value("title") == "First" || track.value("title") == "Track 1";
            // A track without the field reads as false, so the master need not be told about
            // ordinary tracks.
            QCOMPARE(track.value("compilation").toVariant().toBool(), compilation);
            // The url's host is the source's id: fetched from its address.
            QUrl url(track.value("url").toString());
            QCOMPARE(url.port(), 50003);
            url.setHost(SOURCE_IP);
            const QString fetched = source.home() + "/fetched";
            // Without this, a failed download could leave the previous track's file to be
            // compared.
            QFile::remove(fetched);
            // With -f curl turns an HTTP error status into a failing exit code instead of saving
            // the error page.
            const auto curl = OrvaneTest::run("curl", {"-sf", "-o", fetched, url.toString()});
            QVERIFY2(curl.exitCode == 0, qPrintable(url.toString()));
            // "Track 3" without its first six characters is "3", which leads to media(3); the
            // renamed track is number 0.
            const int n = track.value("title") == "First"
                ? 0
                : track.value("title").toString().mid(6).toInt();
            QCOMPARE(OrvaneTest::run("cmp", {fetched, library.media(n)}).exitCode, 0);
        }
        const QJsonObject playlists = model.value("playlists").toObject();
        // QJsonObject returns its keys sorted, so the list can be compared as it stands. A tag is
        // "itunes_" and the playlist's persistent id.
        QCOMPARE(playlists.keys(),
                 (QStringList {"itunes_00000000000000F1", "itunes_00000000000000F2"}));
        auto ids = [&](const QStringList& titles) {
            QJsonArray list;
            for (const QString& t : titles)
                list << idOf.value(t);
            return list;
        };
        // The whole object is compared, so an extra field fails too. The tracks must keep the
        // library's order 3, 1, 2.
        QCOMPARE(playlists.value("itunes_00000000000000F1").toObject(),
                 (QJsonObject {{"name", "One"},
                               {"tag", "itunes_00000000000000F1"},
                               {"type", "itunes"},
                               {"tracks", ids({"Track 3", "Track 1", "Track 2"})}}));
        QCOMPARE(playlists.value("itunes_00000000000000F2").toObject().value("tracks").toArray(),
                 ids({"First", "Track 4"}));

        // The report: one filtered, one missing.
        QVariantMap report = result(source.call({call("sourceImportReport", {uuid})})).toMap();
        QCOMPARE(report.value("uuid").toString(), uuid);
        // The count leaves out the missing and the filtered track, which are reported separately.
        QCOMPARE(report.value("tracks").toInt(), 5);
        QCOMPARE(report.value("missing").toInt(), 1);
        const QVariantList filtered = report.value("filtered").toList();
        QCOMPARE(filtered.size(), 1);
        QCOMPARE(filtered.first().toList().value(0).toString(), QString("alac"));

        // An edit: only the changed track and the renamed playlist go out.
        const int from = master.events().size();
        // The persistent ids stay the same, so the program has to see two changed items and not
        // deletions followed by additions.
        QVERIFY(library.write("First, edited", "One renamed"));
        QVERIFY(waitForModel(master, uuid, [](const QJsonObject& m) {
            return m.value("playlists").toObject().value("itunes_00000000000000F1").toObject()
                       .value("name") == "One renamed";
        }));
        // Track and playlist travel in separate calls, so both are waited for before the calls are
        // counted.
        QTRY_VERIFY_WITH_TIMEOUT(
            trackTitles(master, uuid).contains("First, edited"), 20000);
        QStringList sent;
        for (const QJsonObject& e : master.events().mid(from)) {
            if (e.value("event") != "rpc")
                continue;
            const QString method = e.value("method").toString();
            // Calls of other kinds may have no object in this place; they give an empty one, and
            // the branches below pass over them.
            const QJsonObject item = e.value("params").toArray().at(1).toObject();
            if (method == "sourceResyncTrack")
                sent << "track " + item.value("title").toString();
            else if (method == "sourceResyncPlaylist")
                sent << "playlist " + item.value("name").toString();
            else if (method == "sourceDeleteTrack" || method == "sourceDeletePlaylist")
                sent << method;
        }
        // Deletions are collected too, so a track or playlist that was removed and sent anew would
        // show up here.
        QCOMPARE(sent, (QStringList {"track First, edited", "playlist One renamed"}));

        // Removed: unavailable, one line in the log over several scans.
        QVERIFY(QFile::remove(library.file()));
        QVERIFY(waitForLibraryItem(master, uuid, [](const QVariantMap& item) {
            return !item.value("available").toBool();
        }));
        // Besides the report, the master must have been told by a call of its own. The search
        // begins at the edit, which came before the file was removed.
        const QJsonObject offline = master.waitFor(
            "rpc",
            [&](const QJsonObject& e) {
                return e.value("method") == "sourceBecomeOffline"
                    && e.value("params").toArray().at(0) == uuid;
            },
            30000, from);
        QVERIFY(!offline.isEmpty());
        // The item that satisfied the wait above, kept by waitForLibraryItem() so that its other
        // fields can be checked.
        const QVariantMap item = lastLibraryItem;
        QCOMPARE(item.value("type").toString(), QString("iTunes"));
        QCOMPARE(item.value("itunes-persistentId").toString(), LIBRARY_ID);
        QCOMPARE(item.value("path").toString(), library.file());
        // Three more rescans.
        QTest::qWait(6500);
        // At one scan every 2000 ms, 6500 ms hold three more; the line may be logged when the file
        // disappears but not again at each scan.
        QCOMPARE(source.errorOutput().count(MISSING.toUtf8()), 1);

        source.call({call("shutdown", {})});
        QCOMPARE(source.waitForExit(), 0);
    }

    // Deleting the library during a large import ends the import; the
    // program goes on and ends cleanly (ASan and LeakSanitizer watch it).
    // Unsafe add-source data writes nothing.
    void deleteDuringImportAndRefusals()
    {
        StandIn master(m_net, "h2", {"--master", "--interval", "1000", "--quiet"});
        SourceProcess source;
        Library library(source.home());
        // Large enough for the import to be still running when the library is deleted.
        QVERIFY(library.writeBig(20000));
        QVERIFY2(source.start(), source.errorOutput().constData());
        // Has to come before the refusals: without a master addSource also answers with an empty
        // string, which would look like one.
        QVERIFY(waitForMaster(master));

        const QString fifo = source.home() + "/fifo.xml";
        // Opening a pipe that has no writer blocks the reader, so the program must turn it down
        // without trying to read a library from it.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The first id holds a path step that would lead out of the data folder if it became part
        // of a file name. The second path exists but is not a regular file.
        const QList<QVariantMap> refused = source.call(
            {call("addSource", QJsonArray {QJsonObject {{"type", "itunes"},
                                                        {"name", "Bad"},
                                                        {"path", library.file()},
                                                        {"persistentId", "../x"}}}),
             call("addSource", QJsonArray {QJsonObject {{"type", "itunes"},
                                                        {"name", "Fifo"},
                                                        {"path", fifo},
                                                        {"persistentId", LIBRARY_ID}}})});
        QCOMPARE(refused.size(), 2);
        QCOMPARE(refused.at(0).value("result"), QVariant(QString("")));
        QCOMPARE(refused.at(1).value("result"), QVariant(QString("")));
        QVERIFY(sourceDbFiles(source).isEmpty());
        // The places where a file named after "../x" could have ended up.
        QVERIFY(!QFile::exists(source.home() + "/x") && !QFile::exists(source.dataFolder() + "/../x"));

        const QString uuid = addLibrary(source, "Big", library.file());
        QVERIFY2(uuid.startsWith('{'), source.errorOutput().right(3000).constData());
        QCOMPARE(sourceDbFiles(source).size(), 1);
        // Importing: the sync status says so, unless the master's copy is
        // being brought in step; the first import begins 1000 ms after the
        // library is added and takes far longer than the rest.
        QElapsedTimer clock;
        clock.start();
        bool importing = false;
        // Ends when the status reports the import or, failing that, 4 s after the library was
        // added. The import is due to begin at 1 s, so it is under way by then in either case.
        while (!importing && !clock.hasExpired(60000)) {
            const QVariantList status
                = result(source.call({call("sourceSyncStatus", {uuid})})).toList();
            importing = (status.value(0).toInt() == 1 && status.value(2).toInt() > 0)
                || clock.hasExpired(4000);
        }
        // Both calls go out together, so the empty list of sources shows that the deletion has
        // already taken effect when the second is answered.
        const QList<QVariantMap> deleted
            = source.call({call("deleteSource", {uuid}), call("sources", {})});
        QCOMPARE(deleted.size(), 2);
        QCOMPARE(result(deleted, 1).toList(), QVariantList());
        QVERIFY(sourceDbFiles(source).isEmpty());
        // Ending the import must not end the program.
        QVERIFY(source.process()->state() == QProcess::Running);
        // It was deleted while its import ran.
        QTRY_VERIFY2_WITH_TIMEOUT(source.errorOutput().contains("ITMLImport destroyed while running"),
                                  source.errorOutput().right(3000).constData(), 20000);

        source.call({call("shutdown", {})});
        QCOMPARE(source.waitForExit(60000), 0);
        // A leak found at exit is reported on the error output, so the text is searched after the
        // program has ended.
        QVERIFY2(!source.errorOutput().contains("LeakSanitizer"), source.errorOutput().right(3000));
    }

private:
    // Adds the library once the source's manager has its master (until
    // then "addSource" answers an empty string).
    QString addLibrary(SourceProcess& source, const QString& name, const QString& path)
    {
        // Tries every 500 ms for up to 60 s and returns at the first uuid, so the library is not
        // added twice. A null string means that time ran out.
        QElapsedTimer clock;
        clock.start();
        while (!clock.hasExpired(60000)) {
            const QList<QVariantMap> answers = source.call({call(
                "addSource", QJsonArray {QJsonObject {{"type", "itunes"},
                                                      {"name", name},
                                                      {"path", path},
                                                      {"persistentId", LIBRARY_ID}}})});
            const QString uuid = result(answers).toString();
            if (!uuid.isEmpty())
                return uuid;
            QTest::qWait(500);
        }
        return QString();
    }

    bool waitForMaster(StandIn& master)
    {
        // Waits in two steps, for the connection and then for the nodeInfo call. waitFor() gives
        // an empty object on timeout, so emptiness means failure in both.
        if (master.waitFor("rpc-connected",
                           [](const QJsonObject& e) { return e.value("peer") == SOURCE_IP; }, 30000)
                .isEmpty())
            return false;
        // The manager has its master once the node has been asked about it.
        return !master
                    .waitFor("rpc", [](const QJsonObject& e) { return e.value("method") == "nodeInfo"; },
                             30000)
                    .isEmpty();
    }

    bool waitForModel(StandIn& master, const QString& uuid,
                      const std::function<bool(const QJsonObject&)>& accept,
                      QJsonObject* model = nullptr, int timeoutMs = 60000)
    {
        QElapsedTimer clock;
        clock.start();
        QJsonObject last;
        while (!clock.hasExpired(timeoutMs)) {
            // Taken before the command is sent, so that a dump answering an earlier round is not
            // mistaken for this one.
            const int from = master.events().size();
            master.command("dump");
            const QJsonObject dumped = master.waitFor("dump", {}, 5000, from);
            last = dumped.value("model").toObject().value(uuid).toObject();
            // An empty model is never accepted, whatever `accept` says; trackTitles() relies on
            // that, as its own condition is always true. `model` is written on success only.
            if (!last.isEmpty() && accept(last)) {
                if (model)
                    *model = last;
                return true;
            }
            QTest::qWait(300);
        }
        qWarning() << "last model:" << last;
        return false;
    }

    QStringList trackTitles(StandIn& master, const QString& uuid)
    {
        QJsonObject model;
        // Takes the first model that is not empty. If none comes within 5 s the list is empty, and
        // the caller's QTRY loop asks again.
        waitForModel(master, uuid, [](const QJsonObject&) { return true; }, &model, 5000);
        QStringList titles;
        for (const QJsonValue& t : model.value("tracks").toObject())
            titles << t.toObject().value("title").toString();
        return titles;
    }

    // The library's item of the source's status report, as the master's
    // collector receives it (the source answers one requester once per 5 s).
    bool waitForLibraryItem(StandIn& master, const QString& uuid,
                            const std::function<bool(const QVariantMap&)>& accept,
                            int timeoutMs = 60000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!clock.hasExpired(timeoutMs)) {
            const int from = master.events().size();
            master.command("status");
            // 6000 ms outlast the 5 s during which the source may leave a repeated request
            // unanswered.
            const QJsonObject event = master.waitFor(
                "report",
                [](const QJsonObject& e) { return e.value("sender").toString() == SOURCE_IP; },
                6000, from);
            for (const QJsonValue& item :
                 event.value("report").toObject().value("items").toArray()) {
                const QVariantMap map = item.toObject().toVariantMap();
                // A report covers more than this library, so both the label and the uuid must
                // match.
                if (map.value("label") == "Library" && map.value("uuid") == uuid)
                    lastLibraryItem = map;
            }
            if (!lastLibraryItem.isEmpty() && accept(lastLibraryItem))
                return true;
        }
        qWarning() << "last Library item:" << lastLibraryItem;
        return false;
    }

    TestNetwork m_net;
    // Last matching item seen by waitForLibraryItem(). It is kept in the class so that the test
    // can read further fields after the wait.
    QVariantMap lastLibraryItem;
};

ORVANE_TEST_MAIN(TestITunesProgram)
#include "tst_itunesprogram.moc"
