#include "TestMain.h"

#include "../../messaging/LocalPellor.h"

#include "ClientDb.h"
#include "ClientImageCache.h"
#include "DLNATrackId.h"
#include "DatabasePaths.h"
#include "DatabasePrivate.h"
#include "JSON.h"
#include "Node.h"
#include "NodeFactory.h"
#include "PlaybackInfo.h"
#include "Room.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "TableInfo.h"
#include "services/DeezerController.h"
#include "services/ServiceSettings.h"
#include "services/We7Controller.h"

#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// The rows the descriptions read, written into a small library by python3's
// sqlite3 beside the replica code.
const char* const ROWS = R"py(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("INSERT INTO artist (id, name, performer) VALUES (900, 'Ada Artist', 1)")
db.execute("INSERT INTO album (id, title, performer, source, sourceMask) VALUES (900, 'Blue Album', 900, 1, 2)")
db.execute("UPDATE track SET title = 'Forty Two', duration = 215300, image_id = '3/99', album = 900, performer = 900 WHERE id = 42")
db.execute("INSERT INTO streamed (id, type, uuid, title, json) VALUES (42, 'RadioTimeTransient', 's1234', 'Radio', '{}')")
db.execute("INSERT INTO streamed (id, type, uuid, title, json) VALUES (43, 'DeezerRadio', 'd77', 'Mix', '{}')")
db.commit()
)py";

// Text that is not a JSON object gives an empty map, which as a report means that nothing is
// playing.
QVariantMap json(const QString& text)
{
    return JSON::JSONToVariant(text).toMap();
}

}

// Playback descriptions made from "playbackInfo" reports, against a replica
// written by python3's sqlite3 and a player stand-in on 127.0.0.1.
class TestPlaybackInfo : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs the slots in the order of this list, and a slot ending in _data supplies the
    // rows for the one it is named after.
    void initTestCase();
    void cleanupTestCase();
    void reports_data();
    void reports();
    void changedTrackRefreshes();
    void lineInput();
    void lineInputWithoutNode();
    void changedOnItsOwnArtworkOnly();
    void artworkPictures();
    void dlnaIds_data();
    void dlnaIds();
    void roomDescribesWhatItPlays();

private:
    // Declared before the database, so that the folder is removed only after the database object
    // is gone.
    QTemporaryDir m_dir;
    std::unique_ptr<ClientDb> m_db;
    std::unique_ptr<LocalPellor> m_player;
};

void TestPlaybackInfo::initTestCase()
{
    // Has to come before the setValue() calls below, which are meant for this temporary file.
    Settings::initWithIni(m_dir.filePath("settings.ini"));
    // The service clients ask nothing outside this machine.
    for (const Settings::Key& host : {Settings::TUNEIN_HOST, Settings::TUNEIN_SECURE_HOST,
                                      Settings::DEEZER_HOST, Settings::WE7_HOST,
                                      Settings::WE7_SECURE_HOST})
        Settings::setValue<QString>(Settings::SECTION_SERVICES + host, "127.0.0.1:1");
    const QString folder = m_dir.filePath("db");
    QVERIFY(QDir().mkpath(folder));
    // Set before dbFilePath() is first called, since both scripts write to the path it returns.
    setDatabaseDir(folder);
    // Sixty tracks make sure that ids 41 and 42 exist; the UPDATE in ROWS would silently change
    // nothing if 42 were missing. No streamed rows are made, which leaves ids 42 and 43 of that
    // table free for ROWS.
    OrvaneTest::ProcessResult made = OrvaneTest::runPython(
        "fixtures/make_library.py", {dbFilePath(), "--tracks", "60", "--albums", "5", "--artists",
                                     "5", "--genres", "2", "--sources", "2", "--users", "1",
                                     "--streamed", "0", "--playlists", "0"},
        QByteArray(), 120000);
    QVERIFY2(made.exitCode == 0, made.err.constData());
    // With "-c" the script text takes the place of argv[0], so the path arrives as sys.argv[1].
    // The rows are committed before ClientDb opens the file.
    made = OrvaneTest::run("python3", {"-c", ROWS, dbFilePath()});
    QVERIFY2(made.exitCode == 0, made.err.constData());
    m_db = std::make_unique<ClientDb>();
    QVERIFY(m_db->init());

    m_player.reset(new LocalPellor({"--name", "Kitchen"}));
    QVERIFY(m_player->isReady());
    QSignalSpy found(NodeFactory::instance(), &NodeFactory::foundNode);
    // The announcement is handed over directly, so the test does not depend on discovery over the
    // network. The node becomes available some time later, hence the wait.
    NodeFactory::instance()->receivedNode(m_player->announcement());
    QTRY_VERIFY_WITH_TIMEOUT(NodeFactory::instance()->getNode(QUuid(m_player->uuid())), 20000);
}

void TestPlaybackInfo::cleanupTestCase()
{
    m_db.reset();
    // The player is null if initTestCase() gave up before making it. Its uuid is needed for the
    // disconnect, so it is released last.
    if (m_player)
        NodeFactory::instance()->disconnectFromNode(QUuid(m_player->uuid()));
    m_player.reset();
}

// Each report: the class and texts of its description, once the service's
// answer (info) has come where there is one, and whether the next report
// still describes it.
void TestPlaybackInfo::reports_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QStringList>("texts"); // title, subtitle, supertitle
    QTest::addColumn<double>("duration");
    QTest::addColumn<QString>("artworkId");
    QTest::addColumn<QString>("flags"); // shuffle, repeat, buffering, elapsed
    QTest::addColumn<QString>("next");
    QTest::addColumn<bool>("current");

    // A duration of -1 stands for an unknown one. A missing track and an empty one both mean
    // nothing, so the description stays current.
    QTest::newRow("empty") << "{}" << "" << "" << "NoTrackInfo"
                           << QStringList {"Nothing playing", "", "Orvane"} << -1.0 << ""
                           << "----" << "{\"track\":\"\"}" << true;
    QTest::newRow("nothing, then a track") << "{}" << "" << "" << "NoTrackInfo"
                                           << QStringList {"Nothing playing", "", "Orvane"}
                                           << -1.0 << "" << "----" << "{\"track\":\"42\"}" << false;
    // The database holds 215300 ms and the description gives 215.3 s. "42" and "internal:42" name
    // the same track.
    QTest::newRow("library track") << "{\"track\":\"42\",\"is-streamed\":false}" << "" << ""
                                   << "LocalTrackInfo"
                                   << QStringList {"Forty Two", "Blue Album", "Ada Artist"}
                                   << 215.3 << "3/99" << "sr-e" << "{\"track\":\"internal:42\"}"
                                   << true;
    // "is-input" outweighs the track: the same id no longer fits once the report is about an
    // input.
    QTest::newRow("library track, then input")
        << "{\"track\":\"42\"}" << "" << "" << "LocalTrackInfo"
        << QStringList {"Forty Two", "Blue Album", "Ada Artist"} << 215.3 << "3/99" << "sr-e"
        << "{\"track\":\"42\",\"is-input\":true}" << false;
    // With "is-streamed" the number 42 is an id in the streamed table and not the library track.
    // That row has the uuid s1234, so a later report of TuneIn:s1234 is the same station.
    QTest::newRow("legacy TuneIn stream")
        << "{\"track\":\"42\",\"is-streamed\":true}" << "" << "" << "TuneInPlaybackInfo"
        << QStringList {"TuneIn Radio", "", ""} << -1.0 << "" << "--be"
        << "{\"track\":\"TuneIn:s1234\"}" << true;
    // Row 43 exists but its type is not supported in this old form, so the result is the same as
    // for nothing playing. The same report resolves to nothing again and therefore still fits.
    QTest::newRow("legacy stream of another type")
        << "{\"track\":\"43\",\"is-streamed\":true}" << "" << "unsupported legcay stream data:"
        << "NoTrackInfo" << QStringList {"Nothing playing", "", "Orvane"} << -1.0 << "" << "----"
        << "{\"track\":\"43\",\"is-streamed\":true}" << true;
    // Falls back to nothing playing as well, but here the same report does not count as current.
    QTest::newRow("unknown protocol")
        << "{\"track\":\"spotify:1\"}" << "" << "unrecognized track protocol:" << "NoTrackInfo"
        << QStringList {"Nothing playing", "", "Orvane"} << -1.0 << "" << "----"
        << "{\"track\":\"spotify:1\"}" << false;
    // The elapsed time differs between the two reports and plays no part in the comparison.
    QTest::newRow("TuneIn") << "{\"track\":\"TuneIn:s99\"}" << "" << "" << "TuneInPlaybackInfo"
                            << QStringList {"TuneIn Radio", "", ""} << -1.0 << "" << "--be"
                            << "{\"track\":\"TuneIn:s99\",\"elapsed\":3}" << true;
    // This duration is already in seconds, unlike that of a library track. The order of the texts
    // differs too: here the artist is the subtitle and the album the supertitle, while a library
    // track has them the other way round.
    QTest::newRow("we7") << "{\"track\":\"we7:123\"}"
                         << "{\"trackTitle\":\"Song\",\"artistName\":\"Band\",\"albumTitle\":"
                            "\"Record\",\"duration\":187,\"images\":{\"64\":\"http://i/64.jpg\"}}"
                         << "" << "We7PlaybackInfo" << QStringList {"Song", "Band", "Record"}
                         << 187.0 << "http://i/64.jpg" << "-rbe" << "{\"track\":\"we7:124\"}"
                         << false;
    // An answer without "duration" leaves it at -1. The cover address serves as artwork id, and
    // the numeric album id 31 comes out as the text "31".
    QTest::newRow("deezer without duration")
        << "{\"track\":\"deezer:555\"}"
        << "{\"title\":\"Tune\",\"artist\":{\"name\":\"Singer\"},\"album\":{\"title\":\"LP\","
           "\"id\":31,\"cover\":\"http://api/album/31/image\"}}"
        << "" << "DeezerPlaybackInfo" << QStringList {"Tune", "Singer", "LP"} << -1.0
        << "http://api/album/31/image" << "srbe" << "{\"track\":\"deezer:555\"}" << true;
    // The class follows from the protocol alone; the texts stay empty because the server that
    // could supply them is not known.
    QTest::newRow("DLNA, server unknown")
        << "{\"track\":\"DLNA:uuid:abc;obj1;http://h/x.mp3\"}" << "" << "unknown UPnP device:"
        << "DLNAPlaybackInfo" << QStringList {"", "", ""} << -1.0 << "" << "srbe"
        << "{\"track\":\"DLNA:uuid:abc;obj1;http://h/x.mp3\"}" << true;
}

void TestPlaybackInfo::reports()
{
    QFETCH(QString, report);
    QFETCH(QString, info);
    QFETCH(QString, warning);
    QFETCH(QString, className);
    QFETCH(QStringList, texts);
    QFETCH(double, duration);
    QFETCH(QString, artworkId);
    QFETCH(QString, flags);
    QFETCH(QString, next);
    QFETCH(bool, current);

    // Registered before the description is made, since that is when the warning comes. Only the
    // start of the text is compared; what follows it is left open.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^" + QRegularExpression::escape(warning)));
    std::unique_ptr<PlaybackInfo> description(PlaybackInfo::createPlaybackInfo(json(report)));
    QVERIFY(description);
    QCOMPARE(description->metaObject()->className(), qPrintable(className));
    if (!info.isEmpty()) {
        QSignalSpy changed(description.get(), &PlaybackInfo::changed);
        const TrackId id = description->trackId();
        // An answer for another track is ignored, the track's own kept.
        if (id.protocol() == "we7") {
            // The answer for "999" has the same content, so only the id can tell the two apart.
            emit We7Controller::instance()->trackInformation("999", json(info));
            emit We7Controller::instance()->trackInformation(id.id(), json(info));
        } else {
            emit DeezerController::instance()->trackInformation("999", json(info));
            emit DeezerController::instance()->trackInformation(id.id(), json(info));
        }
        // Two answers were sent and one change is allowed; a count of 2 would mean that the
        // foreign answer was taken as well.
        QCOMPARE(changed.count(), 1);
    }
    QCOMPARE(description->title(), texts.at(0));
    QCOMPARE(description->subtitle(), texts.at(1));
    QCOMPARE(description->supertitle(), texts.at(2));
    QCOMPARE(description->property("title").toString(), texts.at(0));
    QCOMPARE(description->durationSec(), duration);
    QCOMPARE(description->artworkId(), artworkId);
    // Of the rows above, only the Deezer one carries an album id.
    QCOMPARE(description->albumId(), className == "DeezerPlaybackInfo" ? QString("31") : QString());
    // One letter for each ability in fixed order, a dash where it is missing: "sr-e" is shuffle,
    // repeat, no buffering display and elapsed time.
    const QString shown = QString(description->canShuffle() ? "s" : "-")
        + (description->canRepeat() ? "r" : "-") + (description->showBuffering() ? "b" : "-")
        + (description->showElapsedTime() ? "e" : "-");
    QCOMPARE(shown, flags);
    // isCurrent() looks the old stream id up again and warns a second time. The other warnings
    // come only once, and expecting them again would fail the test.
    if (warning.startsWith("unsupported"))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^" + QRegularExpression::escape(warning)));
    QCOMPARE(description->isCurrent(json(next)), current);
}

void TestPlaybackInfo::changedTrackRefreshes()
{
    std::unique_ptr<PlaybackInfo> description(PlaybackInfo::createForTrack(TrackId(42)));
    // A second track that is not changed, to show that a description reacts to its own row only.
    std::unique_ptr<PlaybackInfo> other(PlaybackInfo::createForTrack(TrackId(41)));
    QSignalSpy changed(description.get(), &PlaybackInfo::changed);
    QSignalSpy otherChanged(other.get(), &PlaybackInfo::changed);
    DBase::DatabasePrivate* db = m_db->databasePrivate();
    const int table = db->idForTable("track");
    QList<QVariant> values = db->selectFromTable(table, 42);
    QStringList columns = db->tableInfo(table)->columns();
    // When the id is the rowid, the values do not contain it, but the column list starts with it.
    // Without this step each index would be one too high, and the title would be written into the
    // column after it.
    if (db->tableInfo(table)->idIsRowid())
        columns.removeFirst();
    values[columns.indexOf("title")] = "Forty Three";
    values[columns.indexOf("duration")] = 60000;
    QVERIFY(m_db->updateTableRow(table, 42, values));
    // The update is announced through the event loop and possibly more than once, so one or more
    // signals will do.
    QTRY_VERIFY(changed.count() >= 1);
    QCOMPARE(description->title(), QString("Forty Three"));
    QCOMPARE(description->durationSec(), 60.0);
    QCOMPARE(otherChanged.count(), 0);
    // roomDescribesWhatItPlays() runs later and expects "Forty Two" again.
    values[columns.indexOf("title")] = "Forty Two";
    values[columns.indexOf("duration")] = 215300;
    QVERIFY(m_db->updateTableRow(table, 42, values));
}

void TestPlaybackInfo::lineInput()
{
    // Two inputs share the id 2, and the first of them has to win: "Turntable", not "Second".
    // Input 7 stands before both, so taking simply the first of the list would show up as "Aux".
    QVERIFY(m_player->commandDone(
        "inputs [{\"id\":\"7\",\"type\":0,\"name\":\"Aux\"},{\"id\":\"2\",\"type\":1,\"name\":"
        "\"Turntable\"},{\"id\":\"2\",\"type\":0,\"name\":\"Second\"}]"));
    const QVariantMap report {{"is-input", true}, {"input-node", m_player->uuid()}, {"input", "2"}};
    std::unique_ptr<PlaybackInfo> description(PlaybackInfo::createPlaybackInfo(report));
    QCOMPARE(description->metaObject()->className(), "LineInInfo");
    QSignalSpy changed(description.get(), &PlaybackInfo::changed);
    // Before the list arrives.
    QCOMPARE(description->title(), QString("Rear Line Input"));
    const QSharedPointer<Node> node = NodeFactory::instance()->getNode(QUuid(m_player->uuid()));
    QCOMPARE(description->subtitle(), node->name());
    // An input is described by its node and its number and has no track id.
    QVERIFY(!description->trackId().isValid());
    // The answer may come while this thread waits for anything else: wait for
    // the input's name itself, then check that the change was announced.
    QTRY_COMPARE_WITH_TIMEOUT(description->supertitle(), QString("Turntable"), 10000);
    QVERIFY(changed.count() > 0);
    // Type 1 is the front input. Until the list was there, the title was that of a rear one, so
    // the title changed with the answer too.
    QCOMPARE(description->title(), QString("Front Line Input"));

    QVERIFY(description->isCurrent(report));
    // The input number may come as text or as a number; "2" and 2 are the same input.
    QVariantMap numeric = report;
    numeric.insert("input", 2);
    QVERIFY(description->isCurrent(numeric));
    // The node is the same, so the input id alone makes the difference.
    QVariantMap other = report;
    other.insert("input", "7");
    QVERIFY(!description->isCurrent(other));
    QVERIFY(!description->isCurrent(QVariantMap {{"track", "42"}}));
    QVERIFY(!description->isCurrent(QVariantMap()));

    // The node says its inputs changed: the list is read again.
    changed.clear();
    // Changing the list at the player is not enough; the description reads it again when the
    // notification arrives.
    QVERIFY(m_player->commandDone("inputs [{\"id\":\"2\",\"type\":5,\"name\":\"Odd\"}]"));
    QVERIFY(m_player->commandDone("notify inputSourcesChanged [\"" + m_player->uuid() + "\"]"));
    QTRY_COMPARE_WITH_TIMEOUT(description->supertitle(), QString("Odd"), 10000);
    QVERIFY(changed.count() > 0);
    // The warning is raised by title() itself, so it is expected only now. The type name is left
    // open with \w+, since it depends on how the number was parsed.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^unrecognized input type: QVariant\\(\\w+, 5\\)"));
    QCOMPARE(description->title(), QString("<Unknown>"));
}

void TestPlaybackInfo::lineInputWithoutNode()
{
    // The warning comes while the description is made. The pattern 0*1- accepts the leading zeros
    // of 00000001.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("LineInInfo couldn't resolve a node  \"\\{0*1-.*\\}\""));
    const QString unknown = "{00000001-0000-0000-0000-000000000000}";
    std::unique_ptr<PlaybackInfo> description(PlaybackInfo::createPlaybackInfo(
        QVariantMap {{"is-input", true}, {"input-node", unknown}, {"input", "1"}}));
    QCOMPARE(description->title(), QString("Rear Line Input"));
    QCOMPARE(description->subtitle(), QString(""));
}

void TestPlaybackInfo::changedOnItsOwnArtworkOnly()
{
    std::unique_ptr<PlaybackInfo> description(PlaybackInfo::createForTrack(TrackId(42)));
    QCOMPARE(description->artworkId(), QString("3/99"));
    // Image ids are compared as a whole: "3/98" is another picture, and "images/3/99" merely ends
    // like the right one.
    QSignalSpy changed(description.get(), &PlaybackInfo::changed);
    emit ClientImageCache::instance()->imageLoaded("3/98");
    emit ClientImageCache::instance()->imageLoaded("images/3/99");
    QCOMPARE(changed.count(), 0);
    emit ClientImageCache::instance()->imageLoaded("3/99");
    QCOMPARE(changed.count(), 1);
}

void TestPlaybackInfo::artworkPictures()
{
    // The cache is one shared instance, so it has no master in the tests that follow either.
    ClientImageCache::instance()->initWithMaster(QSharedPointer<Node>());
    std::unique_ptr<PlaybackInfo> nothing(PlaybackInfo::createPlaybackInfo(QVariantMap()));
    QCOMPARE(nothing->artwork().size(), QSize(73, 73));
    // Unlike a library picture, that of an input is there without a master. Its sides are twice as
    // long as those of the picture for nothing playing, 146 against 73.
    std::unique_ptr<PlaybackInfo> input(PlaybackInfo::createPlaybackInfo(QVariantMap {
        {"is-input", true}, {"input-node", m_player->uuid()}, {"input", "2"}}));
    QCOMPARE(input->artwork().size(), QSize(146, 146));
    // Without a master a library picture is not there.
    std::unique_ptr<PlaybackInfo> track(PlaybackInfo::createForTrack(TrackId(42)));
    QVERIFY(track->artwork().isNull());
    QCOMPARE(ClientImageCache::instance()->aspectMode(), Qt::KeepAspectRatio);
    QCOMPARE(ClientImageCache::instance()->transformMode(), Qt::SmoothTransformation);
}

void TestPlaybackInfo::dlnaIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("parts");
    // A malformed id gives three empty parts, so a caller never gets half of one.
    const QStringList none {"", "", ""};
    // Only the semicolon separates; colons, dollar signs and slashes stay within their part.
    QTest::newRow("three parts") << "uuid:1;0$1$2;http://h:8200/MediaItems/3.mp3"
                                 << QStringList {"uuid:1", "0$1$2", "http://h:8200/MediaItems/3.mp3"};
    // The semicolon in the address makes a fourth part, and with four the id as a whole is
    // refused.
    QTest::newRow("url with ;") << "uuid:1;o;http://h/a;b" << none;
    // The empty middle part does not count, which leaves two where three are needed.
    QTest::newRow("empty object id") << "uuid:1;;http://h/a" << none;
    // Nothing follows the last semicolon, so there are still three parts and the id is valid.
    QTest::newRow("trailing ;") << "uuid:1;o;http://h/a;" << QStringList {"uuid:1", "o", "http://h/a"};
    QTest::newRow("empty") << "" << none;
    QTest::newRow("one part") << "uuid:1" << none;
}

void TestPlaybackInfo::dlnaIds()
{
    QFETCH(QString, id);
    QFETCH(QStringList, parts);
    // An empty first part marks the rows that are refused, and each of these has to give the
    // warning with the id in it.
    if (parts.at(0).isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable("malformed DLNA track ID: \"" + id + "\""));
    QCOMPARE(doSplit(id), parts);
    QCOMPARE(dnlaBuildTrackId(nullptr), QString());
    // QCOMPARE treats a null string and an empty one as equal, so null is checked separately.
    QVERIFY(dnlaBuildTrackId(nullptr).isNull());
}

// A room left with its own descriptions shows the library track its player
// reports, and keeps it while the report still names it.
void TestPlaybackInfo::roomDescribesWhatItPlays()
{
    Room room;
    // The object that receives the reports is reached as a direct child of the room, and its slot
    // is called by name because its class is not known here.
    QObject* d = room.findChild<QObject*>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(d);
    // The direct connection makes the call finish before report() returns, so the room can be
    // checked at once without an event loop.
    auto report = [d](const char* text) {
        QMetaObject::invokeMethod(d, "gotPlaybackInfo", Qt::DirectConnection,
                                  Q_ARG(QVariant, QVariant(json(text))));
    };
    QVERIFY(room.currentPlayback());
    QCOMPARE(room.currentPlayback()->metaObject()->className(), "NoTrackInfo");
    // Made after the room has its first description, so that only changes caused by the reports
    // are counted.
    QSignalSpy willChange(&room, &Room::trackWillChange);
    report("{\"track\":\"42\",\"state\":3}");
    PlaybackInfo* track = room.currentPlayback();
    QCOMPARE(track->metaObject()->className(), "LocalTrackInfo");
    QCOMPARE(track->title(), QString("Forty Two"));
    QCOMPARE(room.currentTrack(), TrackId(42));
    // Another spelling of the same track and another state: the room keeps the very same object
    // and announces no second change.
    report("{\"track\":\"internal:42\",\"state\":2}");
    QCOMPARE(room.currentPlayback(), track);
    QCOMPARE(willChange.count(), 1);
}

ORVANE_GUI_TEST_MAIN(TestPlaybackInfo)
#include "tst_playbackinfo.moc"
