/*
 * Creates iTunes library databases in a temporary folder and checks them from two sides: through
 * the database's own calls and through the sqlite3 command line tool, which reads the same file on
 * its own. Settings and the library file are prepared once, while the database folder is replaced
 * before each test function and data row. Tracks and playlists are written between
 * beginTrackImport() and endTrackImport(), or taken back by abortTrackImport(). No Qt database
 * connection may be left after a test, so sources are held in locals that are gone by then.
 */
#include "TestMain.h"

#include "Application.h"
#include "ITunesTestSupport.h"
#include "Settings.h"

#include <QBuffer>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace ITunesTest;

namespace {

// Only the tool's output is returned, so a failing command shows up as a mismatch in the compared
// text. Expected texts rely on the tool's default format, with "|" between columns and a line for
// each row.
QString sqlite3(const QString& file, const QString& command)
{
    return QString::fromUtf8(OrvaneTest::run("sqlite3", {file, command}).out).trimmed();
}

// 16 hex digits, the well-formed id against which the refused ones are set.
const QString LIBRARY_ID = "0123456789ABCDEF";

}

// The iTunes library's database: new files from the add-source data, the
// schema, and writing imported tracks and playlists.
class TestITunesSourceDb : public QObject
{
    Q_OBJECT
private:
    // Lives as long as the test object, because the settings file in it is used by every test;
    // m_dir is replaced for each one.
    QTemporaryDir m_settingsDir;
    std::unique_ptr<QTemporaryDir> m_dir;

    QString dbPath(const QString& file) const { return m_dir->filePath(file); }
    // Sorted by name, so that the list can be compared as it is: "-0" comes before "-1".
    QStringList dbFiles() const
    {
        return QDir(m_dir->path()).entryList({"*.sourcedb"}, QDir::Files, QDir::Name);
    }

private slots:
    void initTestCase()
    {
        // The settings file must be chosen before init() runs, since init() writes the database
        // path into the settings.
        Settings::initWithIni(m_settingsDir.filePath("settings.ini"));
        QVERIFY(writeLibrary(QJsonObject()));
        // The tests hand out libraryFile() as the library's path. If the two paths differed, this
        // check would fail and Qt Test would run none of the test functions.
        QCOMPARE(itmlPath(), libraryFile());
    }
    void init()
    {
        // The new folder is made before the old one is removed with its files, so the setting has
        // to be written again each time: the old path no longer exists.
        m_dir = std::make_unique<QTemporaryDir>();
        Settings::setValue(Settings::SECTION_DATABASE + Settings::PATH, m_dir->path());
    }
    // Qt keeps connections in a list for the whole process. A name still in it means that a
    // database outlived its source and could disturb the next test.
    void cleanup() { QVERIFY(QSqlDatabase::connectionNames().isEmpty()); }

    // Each row spoils one value and keeps the other two good, so a refusal can only come from that
    // value.
    void createRefusals_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("persistentId");
        QTest::addColumn<QString>("path");
        const QString lib = libraryFile();
        QTest::newRow("another type") << "musicfolder" << LIBRARY_ID << lib;
        QTest::newRow("no type") << "" << LIBRARY_ID << lib;
        QTest::newRow("empty id") << "itunes" << "" << lib;
        QTest::newRow("climbing id") << "itunes" << "../x" << lib;
        // One digit more than the 32-digit id that createNewLibrary() expects to be taken.
        QTest::newRow("33 digits") << "itunes" << QString(33, 'A') << lib;
        // As long as LIBRARY_ID; only the last character, G, is no hex digit.
        QTest::newRow("not hex") << "itunes" << "0123456789ABCDEG" << lib;
        QTest::newRow("slash") << "itunes" << "01/23" << lib;
        QTest::newRow("missing file") << "itunes" << LIBRARY_ID << lib + ".gone";
        QTest::newRow("no path") << "itunes" << LIBRARY_ID << "";
        QTest::newRow("folder") << "itunes" << LIBRARY_ID << libraryFolder();
        // A marker, not a path. Qt Test builds the rows before init() makes the folder for this
        // row, so the test function puts in the real path.
        QTest::newRow("fifo") << "itunes" << LIBRARY_ID << "FIFO";
        // It exists and can be read, but it is no regular file and reading it never reaches an
        // end.
        QTest::newRow("device") << "itunes" << LIBRARY_ID << "/dev/zero";
    }
    void createRefusals()
    {
        QFETCH(QString, type);
        QFETCH(QString, persistentId);
        QFETCH(QString, path);
        // Opening a FIFO for reading waits for a writer, and there is none. Code that opened the
        // path before looking at its kind would hang here instead of refusing.
        if (path == "FIFO") {
            path = m_dir->filePath("library.fifo");
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        ITunesSource source;
        QVariantMap data {{"persistentId", persistentId}, {"path", path}, {"name", "x"}};
        // For the "no type" row the key is left out altogether rather than set to an empty text.
        if (!type.isEmpty())
            data["type"] = type;
        QVERIFY(!source.db()->createWithData(data));
        // A refusal must leave no database file behind, not even an empty one.
        QVERIFY(dbFiles().isEmpty());
    }

    void createNewLibrary_data()
    {
        // A QVariant rather than a bool, because an invalid one stands for a missing key. A
        // missing key must give the same result as false: automatic sync.
        QTest::addColumn<QVariant>("manualSync");
        QTest::addColumn<bool>("automatic");
        QTest::newRow("absent") << QVariant() << true;
        QTest::newRow("manual") << QVariant(true) << false;
        QTest::newRow("automatic") << QVariant(false) << true;
    }
    void createNewLibrary()
    {
        QFETCH(QVariant, manualSync);
        QFETCH(bool, automatic);
        // 32 digits in mixed case. The file names and the stored property must keep the case as
        // given.
        const QString id = "00112233445566778899aAbBcCdDeEfF";
        QVariantMap data {{"type", "itunes"},
                          {"persistentId", id},
                          {"path", libraryFile()},
                          {"name", "Musik"}};
        if (manualSync.isValid())
            data["manual-sync"] = manualSync;
        ITunesSource first;
        QVERIFY(first.db()->createWithData(data));
        // The same data again, while the first source is still open: it gets the next free number,
        // "-1", and does not touch the first file.
        ITunesSource second;
        QVERIFY(second.db()->createWithData(data));
        const QString file = "itunes_" + id + "-0.sourcedb";
        QCOMPARE(dbFiles(), QStringList({file, "itunes_" + id + "-1.sourcedb"}));
        QCOMPARE(first.db()->fileName(), file);
        QCOMPARE(first.willSyncAutomatically(), automatic);
        QCOMPARE(first.db()->isManualSync(), !automatic);
        QVERIFY(first.matchesQuery({{"type", "itunes"}, {"persistentId", id}}));
        // The type alone is no match; the query has to name the persistent id as well.
        QVERIFY(!first.matchesQuery({{"type", "itunes"}}));
        QVERIFY(!first.matchesQuery({{"type", "musicfolder"}, {"persistentId", id}}));

        // The uuid and the stamp are left out of the comparison; everything else must match
        // exactly. That includes filter-hidef, which the data never gave, and manual-sync, which
        // is written as 0 even when its key was absent.
        QCOMPARE(sqlite3(dbPath(file), "SELECT key, value FROM properties WHERE key NOT IN "
                                       "('uuid', 'stamp') ORDER BY key"),
                 QString("filter-hidef|1\nlibraryPath|%1\nlibraryPersistentId|%2\nmanual-sync|%3\n"
                         "name|Musik\ntype|itunes")
                     .arg(libraryFile(), id, automatic ? "0" : "1"));
        // Only the type and the name go into the proposal. The path, the persistent id and the
        // sync flag stay out of it.
        QCOMPARE(first.db()->proposalData(), QVariantMap({{"type", "itunes"}, {"name", "Musik"}}));
    }

    void schema()
    {
        auto source = createSource();
        QVERIFY(source);
        // The tool prints the statements as SQLite stored them, so even a changed space in a
        // CREATE statement fails here. SQLite adds sqlite_sequence by itself for the AUTOINCREMENT
        // columns.
        QCOMPARE(sqlite3(dbPath(source->db()->fileName()), ".schema"),
                 QString("CREATE TABLE properties (key VARCHAR UNIQUE PRIMARY KEY,value VARCHAR);\n"
                         "CREATE TABLE tracks (id INTEGER PRIMARY KEY AUTOINCREMENT,title "
                         "VARCHAR,duration INTEGER,performer VARCHAR,composer VARCHAR,conductor "
                         "VARCHAR,position INTEGER,persistentId VARCHAR,album VARCHAR,albumArtist "
                         "VARCHAR,path VARCHAR,compilation BOOL,coverId INTEGER,genre VARCHAR, "
                         "bitrate INTEGER);\n"
                         "CREATE TABLE sqlite_sequence(name,seq);\n"
                         "CREATE TABLE playlists (id INTEGER PRIMARY KEY AUTOINCREMENT,name "
                         "VARCHAR,tag VARCHAR);\n"
                         "CREATE TABLE playlist_tracks (playlist INTEGER,track INTEGER,position "
                         "INTEGER);\n"
                         "CREATE INDEX track_pid ON tracks (persistentId);\n"
                         "CREATE TABLE images (id INTEGER PRIMARY KEY AUTOINCREMENT,md5 "
                         "VARCHAR(32), data BLOB, thumb1 BLOB, thumb2 BLOB);\n"
                         "CREATE INDEX image_hash ON images (md5);"));
    }

    void allNamesTaken()
    {
        // Takes the numbers 0 to 999 with empty files, so that no name is left to try.
        for (int n = 0; n <= 999; ++n) {
            QFile taken(dbPath(QString("itunes_%1-%2.sourcedb").arg(LIBRARY_ID).arg(n)));
            QVERIFY(taken.open(QIODevice::WriteOnly));
        }
        ITunesSource source;
        QVERIFY(!source.db()->createWithData({{"type", "itunes"},
                                              {"persistentId", LIBRARY_ID},
                                              {"path", libraryFile()}}));
        // Checked while the source still exists: a refused creation has to close its connection
        // itself and not leave that to the destructor.
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
        // SQLite accepts an empty file as a new database, so opening a taken name would succeed. A
        // size that is still 0 shows that nothing was written into any of them.
        for (const QString& file : dbFiles())
            QCOMPARE(QFileInfo(dbPath(file)).size(), 0);
    }

    void oldFileGainsBitrate()
    {
        const QString file = "itunes_" + LIBRARY_ID + "-0.sourcedb";
        // Builds a file whose tracks table has no bitrate column, with one row in it to show what
        // happens to existing data.
        sqlite3(dbPath(file),
                "CREATE TABLE tracks (id INTEGER PRIMARY KEY AUTOINCREMENT,title VARCHAR,duration "
                "INTEGER,performer VARCHAR,composer VARCHAR,conductor VARCHAR,position "
                "INTEGER,persistentId VARCHAR,album VARCHAR,albumArtist VARCHAR,path "
                "VARCHAR,compilation BOOL,coverId INTEGER,genre VARCHAR);"
                "INSERT INTO tracks (title, persistentId) VALUES ('old', 'AA');");
        {
            // The block ends the source, and with it its connection, before the tool reads the
            // file.
            ITunesSource source;
            QVERIFY(source.db()->init(file));
        }
        QCOMPARE(sqlite3(dbPath(file), "SELECT name FROM pragma_table_info('tracks') "
                                       "WHERE name='bitrate'"),
                 QString("bitrate"));
        // The old row survives and its new column is NULL, not 0.
        QCOMPARE(sqlite3(dbPath(file), "SELECT title, bitrate IS NULL FROM tracks"),
                 QString("old|1"));
    }

    // Values come back from SQLite as 64-bit integers (bools as 0/1), and
    // texts that were never given as NULL: none of it is a change.
    void unchangedTrackWritesNothing()
    {
        auto source = createSource();
        QVERIFY(source);
        ITunesSourceDb* db = source->db();
        const QVariantMap data {{"title", "T"},       {"duration", 215000},   {"position", 0},
                                {"performer", QString()}, {"composer", QString("")},
                                {"conductor", "C"},   {"compilation", false}, {"albumArtist", "A"},
                                {"album", "Al"},      {"path", "/m/t.mp3"},   {"genre", QString()},
                                {"bitrate", 0}};
        QVERIFY(db->beginTrackImport());
        const int id = db->importTrack("AB", data, QByteArray());
        QVERIFY(id > 0);
        db->endTrackImport();
        const QString file = dbPath(db->fileName());
        // A track without a cover gets the coverId -1, not NULL.
        QCOMPARE(sqlite3(file, "SELECT coverId, compilation, typeof(duration) FROM tracks"),
                 QString("-1|0|integer"));

        // From here on the same data is imported again. It must return the same row id, queue
        // nothing, send no signal and leave the stamp alone.
        QSignalSpy changed(db, &SourceDb::changed);
        const int stamp = db->getStamp();
        QVERIFY(db->beginTrackImport());
        QCOMPARE(db->importTrack("AB", data, QByteArray()), id);
        QVariantMap flipped = data;
        flipped["compilation"] = true;
        // Looked at before endTrackImport(), while the import is still open.
        QCOMPARE(queuedChanges(db), (QMap<QString, int>()));
        db->endTrackImport();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(db->getStamp(), stamp);

        QVERIFY(db->beginTrackImport());
        // The counter-check: one flipped bool queues exactly one SyncTrack, so the silence before
        // did not come from a comparison that overlooks the column.
        QCOMPARE(db->importTrack("AB", flipped, QByteArray()), id);
        QCOMPARE(queuedChanges(db), (QMap<QString, int>({{"SyncTrack", 1}})));
        db->endTrackImport();
        QCOMPARE(sqlite3(file, "SELECT compilation FROM tracks"), QString("1"));
    }

    // Only the import's own keys name columns.
    void foreignKeysNameNoColumn()
    {
        auto source = createSource();
        QVERIFY(source);
        ITunesSourceDb* db = source->db();
        QVERIFY(db->beginTrackImport());
        // The first import adds the row and the second changes it. The odd keys are shaped to
        // alter either statement if they were pasted in as column names.
        const int id = db->importTrack(
            "AB", {{"title", "T"}, {"id=0,title", "x"}, {"title) VALUES (1);--", "y"}},
            QByteArray());
        QVERIFY(id > 0);
        // The next import meets it again (one import keeps an id's first entry).
        db->endTrackImport();
        QVERIFY(db->beginTrackImport());
        QCOMPARE(db->importTrack("AB", {{"title", "U"}, {"1=1; DROP TABLE tracks", 1}},
                                 QByteArray()),
                 id);
        db->endTrackImport();
        // The table still exists and holds one row, with the same id and the new title.
        QCOMPARE(sqlite3(dbPath(db->fileName()), "SELECT id, title FROM tracks"),
                 QString("%1|U").arg(id));
    }

    void urls_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("extension");
        QTest::newRow("plain") << "/m/a.mp3" << "mp3";
        QTest::newRow("two dots") << "/m/a.b.flac" << "flac";
        // A dot in a folder name does not count. Without a dot in the file name, the whole name
        // serves as the extension.
        QTest::newRow("dotted folder") << "/m.x/noext" << "noext";
        QTest::newRow("dotted folder, file") << "/Music/A.B/song.m4a" << "m4a";
        QTest::newRow("space") << "/m/x.m p3" << "m%20p3";
        QTest::newRow("query and fragment") << "/m/x.a?b#c" << "a%3Fb%23c";
        // Percent-encoded from UTF-8, in which this letter takes two bytes, C3 and A4.
        QTest::newRow("non-ASCII") << "/m/x.ä" << "%C3%A4";
    }
    void urls()
    {
        QFETCH(QString, path);
        QFETCH(QString, extension);
        auto source = createSource();
        QVERIFY(source);
        ITunesSourceDb* db = source->db();
        QVERIFY(db->beginTrackImport());
        const int id = db->importTrack("AB", {{"title", "T"}, {"path", path}}, QByteArray());
        db->endTrackImport();
        QCOMPARE(db->urlForTrack(id),
                 QString("http://%1:50003/tracks/%2/%3.%4")
                     .arg(Application::id().toString(), db->getUuid().toString(),
                          QString::number(id), extension));
        // The file path comes back as plain UTF-8 bytes, without the encoding the URL needs.
        QCOMPARE(db->filePathForTrack(id), path.toUtf8());
        // Only one track was imported, so the next id is unknown; both calls answer with a null
        // value.
        QVERIFY(db->urlForTrack(id + 1).isNull());
        QVERIFY(db->filePathForTrack(id + 1).isNull());
    }

    void mapsForTheMaster()
    {
        auto source = createSource();
        QVERIFY(source);
        ITunesSourceDb* db = source->db();
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "PNG"));

        QVERIFY(db->beginTrackImport());
        const QVariantMap data {{"title", "T"},        {"duration", 1000},   {"position", 3},
                                {"performer", "P"},    {"composer", "C"},    {"conductor", "D"},
                                {"compilation", true}, {"albumArtist", "AA"}, {"album", "Al"},
                                {"path", "/m/t.mp3"},  {"genre", "G"},       {"bitrate", 320}};
        const int withCover = db->importTrack("A1", data, png);
        const int without = db->importTrack("A2", data, QByteArray());
        // The playlist names the later track first. Its map must keep this order, which sorting by
        // id would turn round.
        db->importPlaylist("P1", {{"name", "List"}, {"tracks", QVariantList {without, withCover}}});
        db->endTrackImport();
        setMasterSourceId(db, 7);

        QVariantMap map = db->buildTrackAsMap(withCover);
        const int coverId = sqlite3(dbPath(db->fileName()),
                                    QString("SELECT coverId FROM tracks WHERE id=%1").arg(withCover))
                                .toInt();
        QVERIFY(coverId > 0);
        // The image id joins the master's id for this source and the cover's row, so cover 1 gives
        // "7/1". take() removes the entry, which leaves the remaining keys to be compared as a
        // whole below.
        QCOMPARE(map.take("image_id").toString(), QString("7/%1").arg(coverId));
        QCOMPARE(map.take("url").toString(), db->urlForTrack(withCover));
        // The map's keys come sorted. The path and the bitrate were imported but must not appear.
        QCOMPARE(map.keys(), QStringList({"album", "albumArtist", "compilation", "composer",
                                          "conductor", "duration", "genre", "performer",
                                          "position", "title"}));
        QCOMPARE(map["compilation"].toInt(), 1);
        QCOMPARE(map["duration"].toInt(), 1000);
        QVERIFY(!db->buildTrackAsMap(without).contains("image_id"));
        QVERIFY(db->buildTrackAsMap(without + 100).isEmpty());

        QSqlQuery query(db->readOnlyDatabase());
        QVERIFY(query.exec("SELECT id FROM playlists"));
        QVERIFY(query.next());
        const int playlist = query.value(0).toInt();
        // Ends the SELECT before the next calls read the database.
        query.finish();
        // The tag is the playlist's persistent id with "itunes_" in front.
        QCOMPARE(db->buildPlaylistAsMap(playlist),
                 QVariantMap({{"name", "List"},
                              {"tag", "itunes_P1"},
                              {"type", "itunes"},
                              {"tracks", QVariantList {qlonglong(without), qlonglong(withCover)}}}));
        QVERIFY(db->buildPlaylistAsMap(playlist + 1).isEmpty());
    }

    void progress()
    {
        auto source = createSource();
        QVERIFY(source);
        ITunesSourceDb* db = source->db();
        QCOMPARE(db->progressState(), 0);
        QVERIFY(db->beginTrackImport());
        // A second import is refused while one is open, and the refusal must not disturb the
        // first.
        QVERIFY(!db->beginTrackImport());
        QCOMPARE(db->progressState(), 1);
        db->importTrack("A1", {{"title", "a"}}, QByteArray());
        db->importTrack("A2", {{"title", "b"}}, QByteArray());
        // The second number counts the tracks imported so far; the first is -1 here.
        QCOMPARE(db->importProgress(), qMakePair(-1, 2));
        db->abortTrackImport();
        QCOMPARE(db->progressState(), 0);
        // Both tracks are gone: aborting rolls back what the import had written.
        QCOMPARE(db->numTracks(), 0);
    }
};

// The moc include below is needed because a class with Q_OBJECT is defined in a .cpp file; without
// it the class's meta-object code would be missing.
ORVANE_TEST_MAIN(TestITunesSourceDb)
#include "tst_itunessourcedb.moc"
