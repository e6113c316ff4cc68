/*
 * Checks how a DBase stores tracks, albums, artists and genres, and how it resolves names to row
 * ids. Tracks go in either as a Database::Track through addTrack() or as a column map through
 * addTrackFromMap(), and several tests compare the two routes. Results are read from the database
 * file by python(), apart from the engine's own connection, so cached values can't hide what was
 * stored. Artist names also pass through a cache in DatabasePrivate, which the tests expire by
 * hand to choose whether the cache or the file answers. Every test function and data row starts
 * with an empty database in its own directory.
 */
#include "Album.h"
#include "DBase.h"
#include "DatabasePaths.h"
#include "DatabasePrivate.h"
#include "DbTestSupport.h"
#include "Settings.h"
#include "TestMain.h"
#include "Track.h"

#include <QJsonArray>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <memory>

using DbTest::WarningLog;

namespace {

const QString CONNECTION = QStringLiteral("tracks-test");
// Name of the second connection that dataVersion() opens on demand; cleanup() removes it again.
const QString OBSERVER = QStringLiteral("tracks-observer");

// The title and duration are the starting values that the rows of updateTrack_data() build on.
// Source and sourceId together must be unique among the tracks of a test.
Database::Track track(int source, int sourceId, const QString& title = QStringLiteral("Song"))
{
    Database::Track t;
    t.title = title;
    t.duration = 215300;
    t.source = source;
    t.sourceId = sourceId;
    return t;
}

// Performer 0 stands for no performer and is stored as 0, not as NULL.
Database::Album album(const QString& title, int source, int performer = 0)
{
    Database::Album a;
    a.title = title;
    a.source = source;
    a.performer = performer;
    return a;
}

// Stands for SQL NULL in the expected rows, which must differ from 0 and from an empty text.
const QJsonValue NUL = QJsonValue(QJsonValue::Null);

}

class TestDbTracks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Settings::initWithIni(QDir::home().filePath("settings.ini")); }
    void init();
    void cleanup();

    void addTrackRow();
    void linkColumns_data();
    void linkColumns();
    void masks_data();
    void masks();
    void duplicateSourceId();
    void artistNames_data();
    void artistNames();
    void twoRolesOneArtist();
    void genreNames_data();
    void genreNames();
    void updateTrack_data();
    void updateTrack();
    void hostileKeys_data();
    void hostileKeys();
    void givenMaskGivesWay();
    void untitledTrackKept_data();
    void untitledTrackKept();
    void albums();
    void albumLookup_data();
    void albumLookup();
    void artistCacheExpiry();
    void artistCacheGoesWithTheFile();
    void fileFreeAfterWrites();

private:
    QJsonArray python(const QString& sql) { return DbTest::sqlRows(dbFilePath(), sql); }
    // Gives -1 when there is no row or the value is no number, so a query that failed is not taken
    // for a count of 0.
    int pythonCount(const QString& sql) { return python(sql).at(0).toArray().at(0).toInt(-1); }
    // A second connection's view of how often the file was written.
    qint64 dataVersion();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DBase> m_db;
};

void TestDbTracks::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // Must come before init(), which opens the database in the directory set at that time.
    setDatabaseDir(m_dir->path());
    m_db.reset(new DBase(CONNECTION));
    QVERIFY(m_db->init());
}

void TestDbTracks::cleanup()
{
    // The engine's connection has to be closed and unregistered before the directory with its file
    // is removed.
    m_db.reset();
    QVERIFY(!QSqlDatabase::contains(CONNECTION));
    // Present only if the test called dataVersion(). It must go too, since the next test has
    // another file and would otherwise go on watching the old one.
    if (QSqlDatabase::contains(OBSERVER)) {
        // The handle is a temporary that ends with this statement, so no copy is in use when the
        // connection is removed.
        QSqlDatabase::database(OBSERVER).close();
        QSqlDatabase::removeDatabase(OBSERVER);
    }
    m_dir.reset();
}

// SQLite changes data_version when a different connection has committed to the file. The numbers
// can be compared only within one connection, so the observer stays open between calls. Returns -1
// when the file can't be opened or read.
qint64 TestDbTracks::dataVersion()
{
    if (!QSqlDatabase::contains(OBSERVER)) {
        QSqlDatabase observer = QSqlDatabase::addDatabase("QSQLITE", OBSERVER);
        observer.setDatabaseName(dbFilePath());
        if (!observer.open())
            return -1;
    }
    QSqlQuery q(QSqlDatabase::database(OBSERVER));
    if (!q.exec("PRAGMA data_version") || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

void TestDbTracks::addTrackRow()
{
    Database::Track t = track(2, 77, "Blue");
    // The length is given because the bytes contain a zero: taken as a C string, the url would end
    // after 9 of its 11 bytes. The typeof and hex columns below show that all of it is stored as a
    // blob.
    t.url = QByteArray("http://h/\0x", 11);
    t.info = "live";
    t.imageId = "img1";
    t.position = 4;
    t.streamed = 9;
    t.performer.setNames("Ann");
    t.composer.setNames("Carl");
    t.conductor.setNames("Dora");
    t.genre = "Jazz";
    const int id = m_db->addTrack(t);
    QVERIFY(id >= 1);
    QCOMPARE(m_db->trackForSourceId(2, 77), id);
    QCOMPARE(m_db->trackForSourceId(2, 78), -1);

    // The ids are looked up by name, so the test does not depend on the order in which the three
    // roles are resolved.
    const QJsonArray artists = python("SELECT name, id FROM artist ORDER BY name");
    QCOMPARE(artists.size(), 3);
    const int ann = artists.at(0).toArray().at(1).toInt();
    const int carl = artists.at(1).toArray().at(1).toInt();
    const int dora = artists.at(2).toArray().at(1).toInt();
    const int jazz = python("SELECT id FROM genre WHERE name='Jazz'").at(0).toArray().at(0).toInt();
    // The mask 4 is the bit of source 2 (1 << 2). The album stays NULL because the track was given
    // none.
    QCOMPARE(python(QStringLiteral("SELECT title, duration, typeof(url), hex(url), info, image_id, streamed, "
                                   "source, sourceMask, sourceId, album, performer, composer, conductor, "
                                   "position, genre FROM track WHERE id=%1")
                        .arg(id)),
             QJsonArray({QJsonArray{"Blue", 215300, "blob", QString(t.url.toHex().toUpper()), "live", "img1", 9, 2,
                                    4, 77, NUL, ann, carl, dora, 4, jazz}}));
}

void TestDbTracks::linkColumns_data()
{
    // A name given for each artist column, and how the columns read: "null",
    // "-1", "empty" (the text as given) or "id" (an artist row's).
    QTest::addColumn<bool>("fromMap");
    QTest::addColumn<QString>("name");
    // The two routes differ for names without content: a Track stores NULL for both, while a map
    // keeps an empty text as it is and turns blanks into -1.
    QTest::addColumn<QString>("stored");

    QTest::newRow("track, empty") << false << "" << "null";
    QTest::newRow("track, blanks") << false << "   " << "null";
    QTest::newRow("track, a name") << false << "Name" << "id";
    QTest::newRow("map, absent") << true << QString() << "null";
    QTest::newRow("map, empty") << true << "" << "empty";
    QTest::newRow("map, blanks") << true << " \t " << "-1";
    QTest::newRow("map, a name") << true << "Name" << "id";
}

void TestDbTracks::linkColumns()
{
    QFETCH(bool, fromMap);
    QFETCH(QString, name);
    QFETCH(QString, stored);

    int id;
    if (fromMap) {
        QVariantMap map{{"title", "T"}, {"duration", 1}, {"streamed", -1}, {"source", 1}, {"sourceId", 5}};
        // Tests for null, not for empty: a null name leaves the keys out of the map, while an
        // empty one is passed on.
        if (!name.isNull()) {
            for (const char* key : {"performer", "composer", "conductor"})
                map.insert(key, name);
        }
        id = m_db->databasePrivate()->addTrackFromMap(map);
    } else {
        Database::Track t = track(1, 5);
        t.performer.setNames(name);
        t.composer.setNames(name);
        t.conductor.setNames(name);
        id = m_db->addTrack(t);
    }
    QVERIFY(id >= 1);

    const QJsonArray row =
        python(QStringLiteral("SELECT performer, composer, conductor, genre FROM track WHERE id=%1").arg(id))
            .at(0)
            .toArray();
    // All three artist columns must treat the name alike. For "empty", the fallback text makes a
    // NULL or a number fail instead of reading as an empty string.
    for (int column = 0; column < 3; ++column) {
        const QJsonValue value = row.at(column);
        if (stored == "null")
            QVERIFY2(value.isNull(), qPrintable(QString::number(column)));
        else if (stored == "-1")
            QCOMPARE(value.toInt(), -1);
        else if (stored == "empty")
            QCOMPARE(value.toString(QStringLiteral("not a text")), name);
        else
            QVERIFY2(value.toInt() >= 1, qPrintable(QString::number(column)));
    }
    QVERIFY(row.at(3).isNull());
    // One name in three roles makes a single artist row, and a name without content makes none.
    QCOMPARE(pythonCount("SELECT count(*) FROM artist"), stored == "id" ? 1 : 0);
}

void TestDbTracks::masks_data()
{
    QTest::addColumn<int>("source");
    // The mask is 1 << source for sources 1 to 62 and 0 outside that range, so source 5 gives 32.
    // Rows 30 and 31 straddle the point where a 32-bit int would run out, and 63 would be the sign
    // bit.
    QTest::addColumn<qint64>("mask");
    QTest::newRow("1") << 1 << qint64(2);
    QTest::newRow("5") << 5 << qint64(32);
    QTest::newRow("30") << 30 << (qint64(1) << 30);
    QTest::newRow("31") << 31 << (qint64(1) << 31);
    QTest::newRow("62") << 62 << (qint64(1) << 62);
    QTest::newRow("0 has no bit") << 0 << qint64(0);
    QTest::newRow("63 has no bit") << 63 << qint64(0);
}

void TestDbTracks::masks()
{
    QFETCH(int, source);
    QFETCH(qint64, mask);
    // The same source goes in by all three routes: track record, track map and album. The two
    // tracks need different source ids to get past the unique index.
    const int fromTrack = m_db->addTrack(track(source, 1));
    const int fromMap = m_db->databasePrivate()->addTrackFromMap(
        {{"title", "T"}, {"duration", 1}, {"streamed", -1}, {"source", source}, {"sourceId", 2}});
    const int albumId = m_db->addAlbum(album("A", source));
    QVERIFY(fromTrack >= 1 && fromMap >= 1 && albumId >= 1);
    // Compared as text so that large masks don't have to survive a trip through a JSON number.
    const QString expected = QString::number(mask);
    QCOMPARE(python("SELECT CAST(sourceMask AS TEXT) FROM track ORDER BY id"),
             QJsonArray({QJsonArray{expected}, QJsonArray{expected}}));
    QCOMPARE(python("SELECT CAST(sourceMask AS TEXT) FROM album"), QJsonArray({QJsonArray{expected}}));
}

void TestDbTracks::duplicateSourceId()
{
    Database::Track first = track(3, 10, "First");
    first.performer.setNames("Ann");
    const int id = m_db->addTrack(first);
    QVERIFY(id >= 1);
    // The whole row is kept for comparison, so a change to any column by the second addTrack()
    // would show.
    const QJsonArray before = python("SELECT * FROM track");

    Database::Track second = track(3, 10, "Second");
    second.performer.setNames("Bob");
    second.genre = "Pop";
    WarningLog log;
    // The caller gets the id of the track already stored under source 3 and id 10; the new title,
    // artist and genre are dropped.
    QCOMPARE(m_db->addTrack(second), id);
    QVERIFY(log.contains("addTrack: attempted to duplicate source id!"));
    QCOMPARE(python("SELECT * FROM track"), before);
    // Nothing of the duplicate was resolved either.
    QCOMPARE(python("SELECT name FROM artist"), QJsonArray({QJsonArray{"Ann"}}));
    QCOMPARE(pythonCount("SELECT count(*) FROM genre"), 0);

    // The unique index keeps a map-made duplicate out as well.
    QCOMPARE(m_db->databasePrivate()->addTrackFromMap(
                 {{"title", "T"}, {"duration", 1}, {"streamed", -1}, {"source", 3}, {"sourceId", 10}}),
             -1);
    QCOMPARE(pythonCount("SELECT count(*) FROM track"), 1);
}

void TestDbTracks::artistNames_data()
{
    // Two names resolved one after the other: whether they are one artist,
    // and the names of the artist rows afterwards.
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("same");
    // Listed in SQLite's byte order, which the query below uses: capitals sort before small
    // letters and a blank before either, hence "ABBA" before "Abba".
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("surrounding blanks") << "Abba" << "  Abba \t" << true << QStringList{"Abba"};
    QTest::newRow("blanks first") << " Abba " << "Abba" << true << QStringList{"Abba"};
    QTest::newRow("letter case") << "Abba" << "ABBA" << false << QStringList{"ABBA", "Abba"};
    QTest::newRow("inner blanks kept") << "Ab ba" << "Ab  ba" << false << QStringList{"Ab  ba", "Ab ba"};
    QTest::newRow("quote and percent") << "O'Neil 100%" << "O'Neil 100%" << true << QStringList{"O'Neil 100%"};
}

void TestDbTracks::artistNames()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, same);
    QFETCH(QStringList, rows);

    const int a = m_db->artistForName(first, Performer);
    QVERIFY(a >= 1);
    // Also when the second lookup has to read the file.
    m_db->onExpireCaches();
    // Two passes are needed: the first just clears an entry's used mark, and the second drops
    // entries not used since.
    m_db->onExpireCaches();
    const int b = m_db->artistForName(second, Composer);
    QVERIFY(b >= 1);
    QCOMPARE(a == b, same);
    QJsonArray expected;
    for (const QString& name : rows)
        expected.append(QJsonArray{name});
    QCOMPARE(python("SELECT name FROM artist ORDER BY name"), expected);

    // A name of nothing but whitespace is no artist: it gives -1 and adds no row, which the count
    // below confirms.
    for (const QString& blank : {QString(), QString(""), QString("   "), QString("\t\n")})
        QCOMPARE(m_db->artistForName(blank, Performer), -1);
    QCOMPARE(pythonCount("SELECT count(*) FROM artist"), rows.size());
}

void TestDbTracks::twoRolesOneArtist()
{
    const int id = m_db->artistForName("Mo", Performer);
    QCOMPARE(m_db->artistForName("Mo", Composer), id);
    // A role the artist was never resolved for stays NULL rather than 0.
    QCOMPARE(python("SELECT id, performer, composer, conductor FROM artist"),
             QJsonArray({QJsonArray{id, 1, 1, NUL}}));

    // The mark is written on every resolution: a row changed by another
    // writer gets it back though the cache knows the role.
    QCOMPARE(python("UPDATE artist SET performer=0"), QJsonArray());
    // The lookup is answered with the same id and also repairs the performer mark that was just
    // set to 0.
    QCOMPARE(m_db->artistForName("Mo", Performer), id);
    QCOMPARE(python("SELECT performer, composer FROM artist"), QJsonArray({QJsonArray{1, 1}}));

    // A row read from the file keeps its marks and gains the new one.
    m_db->onExpireCaches();
    m_db->onExpireCaches();
    // With the cache empty, the next lookup has to build its entry from the stored row.
    QVERIFY(m_db->databasePrivate()->artistCache.isEmpty());
    QCOMPARE(m_db->artistForName("Mo", Conductor), id);
    QCOMPARE(python("SELECT performer, composer, conductor FROM artist"), QJsonArray({QJsonArray{1, 1, 1}}));
    // Two of the marks come from the file and the conductor mark from this lookup. The used mark
    // lets the entry outlast the next expiry pass.
    const DBase::DatabasePrivate::CachedArtist cached = m_db->databasePrivate()->artistCache.value("Mo");
    QVERIFY(cached.performer && cached.composer && cached.conductor && cached.used);
}

void TestDbTracks::genreNames_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("same");

    QTest::newRow("letter case") << "Rock" << "rOCK" << true;
    // Artist names are trimmed before they are compared, genre names are not.
    QTest::newRow("not trimmed") << "Rock" << " Rock" << false;
    // Names match whole and literally: "_" and "%" are characters like any.
    QTest::newRow("underscore is literal") << "R&B" << "R_B" << false;
    QTest::newRow("percent is literal") << "Drum and Bass" << "Drum%" << false;
    QTest::newRow("no wildcard in the stored name") << "R_B" << "R&B" << false;
    QTest::newRow("same underscore") << "R_B" << "r_b" << true;
    QTest::newRow("prefix is another genre") << "Rock" << "Rock and Roll" << false;
    // SQLite's built-in case folding covers ASCII letters only, so the two spellings make two
    // genres.
    QTest::newRow("non-ASCII letter case differs") << "\u00c9lectro" << "\u00e9lectro" << false;
    QTest::newRow("quote") << "Rock'n'Roll" << "rock'n'roll" << true;
}

void TestDbTracks::genreNames()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, same);
    const int a = m_db->addGenre(first);
    QVERIFY(a >= 1);
    const int b = m_db->addGenre(second);
    QVERIFY(b >= 1);
    QCOMPARE(a == b, same);
    QCOMPARE(pythonCount("SELECT count(*) FROM genre"), same ? 1 : 2);
    // The spelling that came first is kept; a later match in another letter case does not rename
    // the genre.
    QCOMPARE(python(QStringLiteral("SELECT name FROM genre WHERE id=%1").arg(a)), QJsonArray({QJsonArray{first}}));
    // An empty name gives -1 and must not create a genre, so the count stays as it was.
    QCOMPARE(m_db->addGenre(""), -1);
    QCOMPARE(m_db->addGenre(QString()), -1);
    QCOMPARE(pythonCount("SELECT count(*) FROM genre"), same ? 1 : 2);
}

void TestDbTracks::updateTrack_data()
{
    // The new values, whether updateTrack reports a write, and the row
    // afterwards (title, duration, album, position, performer's name).
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QJsonArray>("row");

    // The row as updateTrack() creates it, with no album. Cases that write nothing must leave
    // exactly this.
    const QJsonArray unchanged{"Song", 215300, NUL, 3, "Ann"};
    QTest::newRow("equal values") << QVariantMap{{"title", "Song"}, {"duration", 215300}, {"position", 3}} << false
                                  << unchanged;
    // Values are compared by what they say, not by their type: a qlonglong, a double or a text
    // equal to the stored number is no change.
    QTest::newRow("qlonglong equals int") << QVariantMap{{"duration", qlonglong(215300)}} << false << unchanged;
    QTest::newRow("double equals int") << QVariantMap{{"position", 3.0}} << false << unchanged;
    QTest::newRow("text equals number") << QVariantMap{{"position", "3"}} << false << unchanged;
    // The name is resolved to an artist id first and trimmed on the way, so it comes out as the id
    // already stored.
    QTest::newRow("same performer") << QVariantMap{{"performer", " Ann "}} << false << unchanged;
    QTest::newRow("stored NULL differs from 0") << QVariantMap{{"album", 0}} << true
                                                << QJsonArray{"Song", 215300, 0, 3, "Ann"};
    QTest::newRow("stored NULL equals a null") << QVariantMap{{"album", QVariant()}} << false << unchanged;
    // A single differing value is enough for a write to be reported.
    QTest::newRow("one of two changed") << QVariantMap{{"title", "New"}, {"duration", 215300}} << true
                                        << QJsonArray{"New", 215300, NUL, 3, "Ann"};
    QTest::newRow("int differs") << QVariantMap{{"duration", 1}} << true << QJsonArray{"Song", 1, NUL, 3, "Ann"};
    QTest::newRow("new performer") << QVariantMap{{"performer", "Bob"}} << true
                                   << QJsonArray{"Song", 215300, NUL, 3, "Bob"};
    QTest::newRow("empty map") << QVariantMap{} << false << unchanged;
}

void TestDbTracks::updateTrack()
{
    QFETCH(QVariantMap, values);
    QFETCH(bool, written);
    QFETCH(QJsonArray, row);

    Database::Track t = track(1, 1);
    t.position = 3;
    t.performer.setNames("Ann");
    const int id = m_db->addTrack(t);
    QVERIFY(id >= 1);
    // Taken after addTrack() so that its own write is not counted against the update.
    const qint64 before = dataVersion();
    QVERIFY(before >= 0);
    const bool touchesArtists = values.contains("performer");

    QCOMPARE(m_db->updateTrack(id, values), written);
    // The LEFT JOIN turns the performer id back into a name and would still return the track if it
    // had no performer.
    QCOMPARE(python(QStringLiteral("SELECT t.title, t.duration, t.album, t.position, a.name FROM track t "
                                   "LEFT JOIN artist a ON a.id=t.performer WHERE t.id=%1")
                        .arg(id)),
             QJsonArray({row}));
    // Without a change nothing reaches the file (resolving an artist marks
    // its role, which is a write of its own).
    if (!written && !touchesArtists)
        QCOMPARE(dataVersion(), before);

    // An id without a row reports no write, and the update must not create the track.
    QVERIFY(!m_db->updateTrack(id + 100, {{"title", "Other"}}));
    QCOMPARE(pythonCount("SELECT count(*) FROM track"), 1);
}

// A key of the map becomes a column name in the SQL text, where it can't be bound as a value. So
// it has to be one of the known value columns, spelled exactly.
void TestDbTracks::hostileKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("statement") << "x; DROP TABLE track";
    QTest::newRow("assignment and comment") << "title=1 --";
    // Both id and rowid are real columns, but they identify the row and may not be set through a
    // map.
    QTest::newRow("id") << "id";
    QTest::newRow("rowid") << "rowid";
    // SQLite would accept this spelling, but the check on keys is case-sensitive.
    QTest::newRow("other case") << "TITLE";
    QTest::newRow("empty") << "";
    QTest::newRow("unknown") << "foo";
    QTest::newRow("quote") << "title'";
    QTest::newRow("double quote") << "\"title\"";
    QTest::newRow("subquery") << "(SELECT 1)";
}

void TestDbTracks::hostileKeys()
{
    QFETCH(QString, key);
    const int id = m_db->addTrack(track(1, 1));
    QVERIFY(id >= 1);
    const QJsonArray before = python("SELECT rowid, * FROM track");

    // Apart from the key under test the map would be accepted: source id 2 is still free. The new
    // artist and genre would leave rows behind if names were resolved before the keys are checked.
    QVariantMap values{{"title", "T"},          {"duration", 1},         {"streamed", -1},
                       {"source", 1},           {"sourceId", 2},         {"performer", "New Artist"},
                       {"genre", "New Genre"},  {key, 1}};
    WarningLog log;
    QCOMPARE(m_db->databasePrivate()->addTrackFromMap(values), -1);
    QVERIFY(!m_db->updateTrack(id, values));
    // One line for each of the two calls.
    QCOMPARE(log.lines().size(), 2);
    QVERIFY(log.contains("not a value column of the track table"));
    // Refused before anything ran: no query failed, nothing was resolved.
    QVERIFY(!log.contains("query failed"));
    QCOMPARE(pythonCount("SELECT count(*) FROM artist"), 0);
    QCOMPARE(pythonCount("SELECT count(*) FROM genre"), 0);
    QCOMPARE(python("SELECT rowid, * FROM track"), before);
    QCOMPARE(pythonCount("SELECT count(*) FROM sqlite_master WHERE name='track'"), 1);
}

void TestDbTracks::givenMaskGivesWay()
{
    const int id = m_db->databasePrivate()->addTrackFromMap(
        {{"title", "T"}, {"duration", 1}, {"streamed", -1}, {"source", 3}, {"sourceId", 2}, {"sourceMask", 999}});
    QVERIFY(id >= 1);
    // The given 999 is replaced by the mask worked out from the source: 1 << 3 = 8.
    QCOMPARE(python("SELECT source, sourceId, sourceMask FROM track"), QJsonArray({QJsonArray{3, 2, 8}}));
    // A changed source does not recompute the mask; a mask given alone is
    // a column like any other.
    QVERIFY(m_db->updateTrack(id, {{"source", 4}}));
    QCOMPARE(python("SELECT source, sourceMask FROM track"), QJsonArray({QJsonArray{4, 8}}));
    // 16 is the bit of source 4, so after this the mask agrees with the source again.
    QVERIFY(m_db->updateTrack(id, {{"sourceMask", 16}}));
    QCOMPARE(python("SELECT source, sourceMask FROM track"), QJsonArray({QJsonArray{4, 16}}));
}

void TestDbTracks::untitledTrackKept_data()
{
    // Names the route by which the missing title arrives; untitledTrackKept() branches on it.
    QTest::addColumn<QString>("how");
    QTest::newRow("record with a null title") << "record";
    QTest::newRow("map with a null title") << "null";
    QTest::newRow("map without a title") << "absent";
    QTest::newRow("update to a null title") << "update";
}

// A track without a title (an iTunes entry without a name) is stored with
// an empty one instead of failing the column's NOT NULL and being lost.
void TestDbTracks::untitledTrackKept()
{
    QFETCH(QString, how);
    const QVariantMap base{{"duration", 1}, {"streamed", -1}, {"source", 1}, {"sourceId", 5}};
    int id = -1;
    WarningLog log;
    if (how == "record") {
        id = m_db->addTrack(track(1, 5, QString()));
    } else if (how == "null") {
        QVariantMap values = base;
        values.insert("title", QVariant());
        id = m_db->databasePrivate()->addTrackFromMap(values);
    } else if (how == "absent") {
        id = m_db->databasePrivate()->addTrackFromMap(base);
    } else {
        id = m_db->addTrack(track(1, 5, "Named"));
        // The track starts with a title, so an empty one afterwards must come from the update and
        // not from the insert.
        QVERIFY(m_db->updateTrack(id, {{"title", QVariant()}, {"duration", 2}}));
    }
    QVERIFY(id >= 1);
    QVERIFY2(!log.contains("query failed"), qPrintable(log.lines().join('\n')));
    // quote() prints an empty text as two quote marks and a missing value as NULL, which plain
    // output would not tell apart.
    QCOMPARE(DbTest::sqlite3(dbFilePath(), QStringLiteral("SELECT quote(title), sourceId FROM track WHERE id=%1;")
                                               .arg(id)),
             QByteArray("''|5\n"));
}

void TestDbTracks::albums()
{
    // Stays in place for the whole test, so the last check covers every album call made here.
    WarningLog log;
    QCOMPARE(m_db->addAlbum(album("", 1)), -1);
    QVERIFY(log.contains("addAlbum: empty album title"));
    QCOMPARE(pythonCount("SELECT count(*) FROM album"), 0);

    Database::Album dated = album("Blue", 2, 5);
    dated.info = "remastered";
    dated.composer = 6;
    dated.conductor = 7;
    dated.compilation = true;
    dated.year = QDate(1995, 5, 20);
    // Adding the same album twice makes two rows. addAlbum() does not look for an existing one;
    // albumByArtist() is there for that.
    const int first = m_db->addAlbum(dated);
    const int second = m_db->addAlbum(dated);
    const int undated = m_db->addAlbum(album("Red", 2));
    QVERIFY(first >= 1 && second > first && undated > second);
    // The date is stored as text in Qt's default format, or as NULL when there is none. Missing
    // artists are stored as 0, missing info as NULL.
    QCOMPARE(python("SELECT title, info, performer, composer, conductor, cover_id, compilation, year, source "
                    "FROM album ORDER BY id"),
             QJsonArray({QJsonArray{"Blue", "remastered", 5, 6, 7, NUL, 1, "Sat May 20 1995", 2},
                         QJsonArray{"Blue", "remastered", 5, 6, 7, NUL, 1, "Sat May 20 1995", 2},
                         QJsonArray{"Red", NUL, 0, 0, 0, NUL, 0, NUL, 2}}));

    m_db->setImageIdForAlbum(first, "cover9");
    // Source 9 and performer 99 are there to be ignored: updateAlbum() writes the title and info,
    // and the row keeps source 2 and performer 5.
    Database::Album renamed = album("Green", 9, 99);
    renamed.info = "new info";
    m_db->databasePrivate()->updateAlbum(renamed, second);
    const int t = m_db->addTrack(track(2, 1));
    m_db->setTrackAlbum(t, undated);
    QCOMPARE(python("SELECT title, info, performer, cover_id, source FROM album ORDER BY id"),
             QJsonArray({QJsonArray{"Blue", "remastered", 5, "cover9", 2},
                         QJsonArray{"Green", "new info", 5, NUL, 2}, QJsonArray{"Red", NUL, 0, NUL, 2}}));
    QCOMPARE(python("SELECT album FROM track"), QJsonArray({QJsonArray{undated}}));
    QVERIFY(!log.contains("failed"));
}

void TestDbTracks::albumLookup_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("artist");
    QTest::addColumn<int>("source");
    // The key of the expected album in the map that albumLookup() builds; empty when nothing may
    // be found.
    QTest::addColumn<QString>("found");

    // Albums: "Blue" by 5 and by 6 on source 1, "Blue" by 5 on source 2.
    QTest::newRow("by artist") << "Blue" << 6 << 1 << "blue6";
    QTest::newRow("letter case") << "bLUE" << 5 << 2 << "blue5s2";
    QTest::newRow("other source") << "Blue" << 6 << 2 << "";
    QTest::newRow("unknown artist") << "Blue" << 7 << 1 << "";
    // Source 2 has one "Blue", so the answer is unambiguous even though the performer is not
    // compared.
    QTest::newRow("artist 0 ignores the performer") << "Blue" << 0 << 2 << "blue5s2";
    QTest::newRow("artist -1 ignores the performer") << "Blue" << -1 << 2 << "blue5s2";
    // As a LIKE pattern this would match "Blue" by 6 on source 1.
    QTest::newRow("wildcards are literal") << "B_u%" << 6 << 1 << "";
    QTest::newRow("prefix") << "Blu" << 0 << 1 << "";
    // Source 1 holds "100 Hits", which the title would match as a pattern. The album really called
    // "100%" is on source 3, where the next row finds it.
    QTest::newRow("100% by any album starting 100") << "100%" << 0 << 1 << "";
    QTest::newRow("100% itself") << "100%" << 0 << 3 << "hundred";
    QTest::newRow("other title") << "Red" << 0 << 1 << "";
}

void TestDbTracks::albumLookup()
{
    QFETCH(QString, title);
    QFETCH(int, artist);
    QFETCH(int, source);
    QFETCH(QString, found);
    // All five albums are added for every data row. "blue5" is never the expected answer: it would
    // come back if the artist or the source were ignored.
    const QMap<QString, int> ids{{"blue5", m_db->addAlbum(album("Blue", 1, 5))},
                                 {"blue6", m_db->addAlbum(album("Blue", 1, 6))},
                                 {"blue5s2", m_db->addAlbum(album("Blue", 2, 5))},
                                 {"hundred", m_db->addAlbum(album("100%", 3))},
                                 {"hundreds", m_db->addAlbum(album("100 Hits", 1))}};
    QCOMPARE(m_db->albumByArtist(title, artist, source), found.isEmpty() ? -1 : ids.value(found));
}

void TestDbTracks::artistCacheExpiry()
{
    DBase::DatabasePrivate* d = m_db->databasePrivate();
    const int kept = m_db->artistForName("Kept", Performer);
    const int dropped = m_db->artistForName("Dropped", Performer);
    QVERIFY(kept >= 1 && dropped > kept);

    // The first pass keeps both entries but clears their used marks. Looking up "Kept" sets its
    // mark again, so the second pass drops "Dropped" alone.
    m_db->onExpireCaches();
    QVERIFY(d->artistCache.contains("Kept") && d->artistCache.contains("Dropped"));
    QCOMPARE(m_db->artistForName("Kept", Performer), kept);
    m_db->onExpireCaches();
    QVERIFY(d->artistCache.contains("Kept"));
    QVERIFY(!d->artistCache.contains("Dropped"));

    // The cache answers without reading the file; once expired the file
    // answers. Another writer renames the row to show which one did.
    QCOMPARE(python(QStringLiteral("UPDATE artist SET name='Elsewhere' WHERE id=%1").arg(kept)), QJsonArray());
    // The old id comes back although no row has this name any more, so the cache gave the answer.
    QCOMPARE(m_db->artistForName("Kept", Performer), kept);
    m_db->onExpireCaches();
    m_db->onExpireCaches();
    // The file has no "Kept" now, so a new row is made with a higher id than both earlier ones.
    const int anew = m_db->artistForName("Kept", Performer);
    QVERIFY(anew > dropped);
    // Leaving the cache does not touch the row: the file still gives the same id.
    QCOMPARE(m_db->artistForName("Dropped", Performer), dropped);
}

void TestDbTracks::artistCacheGoesWithTheFile()
{
    // Three artists are added so that "Three" has id 3 here. In an empty file it would get 1,
    // which tells a stale cache entry from a new row.
    for (const char* name : {"One", "Two", "Three"})
        QVERIFY(m_db->artistForName(name, Performer) >= 1);
    const int old = m_db->artistForName("Three", Composer);
    QCOMPARE(old, 3);

    // Another file under the same engine, as after a clone.
    QTemporaryDir other;
    QVERIFY(other.isValid());
    // The old file has to be closed before the directory changes, and shutdown() must clear the
    // cache because its ids belong to that file.
    QVERIFY(m_db->shutdown());
    QVERIFY(m_db->databasePrivate()->artistCache.isEmpty());
    setDatabaseDir(other.path());
    QVERIFY(m_db->init());
    const int created = m_db->artistForName("Three", Composer);
    QCOMPARE(created, 1);
    // The performer mark is NULL: the role "Three" had in the first file did not carry over.
    QCOMPARE(python("SELECT id, name, performer, composer FROM artist"), QJsonArray({QJsonArray{1, "Three", NUL, 1}}));
    // Going back to m_dir closes the second file before its directory is deleted at the end of
    // this function, and leaves cleanup() an engine in its usual state.
    QVERIFY(m_db->shutdown());
    setDatabaseDir(m_dir->path());
    QVERIFY(m_db->init());
}

void TestDbTracks::fileFreeAfterWrites()
{
    // Every kept statement is finished after reading: no read lock stays.
    Database::Track t = track(1, 1);
    // Artist and genre are set so that addTrack() also runs the statements that resolve names.
    t.performer.setNames("Ann");
    t.genre = "Pop";
    QVERIFY(m_db->addTrack(t) >= 1);
    QVERIFY(DbTest::otherProcessCanWrite(dbFilePath()));
    // The duplicate takes a different way out of addTrack(), returning the id it found, so the
    // lock is checked again after it.
    QCOMPARE(m_db->addTrack(t), 1);
    QVERIFY(DbTest::otherProcessCanWrite(dbFilePath()));
    // A lookup that finds nothing and one that stops at a hit leave their statements at different
    // points; both have to let go of the file.
    QCOMPARE(m_db->albumByArtist("Nothing", 0, 1), -1);
    QVERIFY(m_db->addAlbum(album("Blue", 1, 1)) >= 1);
    QVERIFY(m_db->albumByArtist("Blue", 1, 1) >= 1);
    // Both spellings resolve to the genre the track already created.
    QCOMPARE(m_db->addGenre("pop"), m_db->addGenre("Pop"));
    QVERIFY(m_db->artistForName("Ann", Composer) >= 1);
    QVERIFY(m_db->updateTrack(1, {{"title", "Other"}}));
    QVERIFY(DbTest::otherProcessCanWrite(dbFilePath()));
}

ORVANE_TEST_MAIN(TestDbTracks)
#include "tst_dbtracks.moc"
