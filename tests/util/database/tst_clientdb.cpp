/*
 * Exercises ClientDb, the client's SQLite replica of a music library, through its row calls,
 * filters, models, queries and signals. One library is generated per run, and init() gives each
 * test, and each data row of a test, its own copy, so tests may change rows freely. Contents are
 * mostly compared with the same SQL run on the file from outside. The signal tests make a change,
 * count what is reported at once, let the event loop run, and then wait longer to show that no
 * second report follows. ClientDb has a single current instance, so a test that makes another must
 * first drop the one it has.
 */
#include "ClientDb.h"
#include "DatabasePaths.h"
#include "DatabasePrivate.h"
#include "DbTestSupport.h"
#include "GreedyQueryModel.h"
#include "LibraryFixture.h"
#include "TableInfo.h"
#include "TestMain.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using DbTest::WarningLog;

namespace {

// A mask holds bit n for source n, so source 2 is the value 4. The 64-bit cast matters for the
// constant below: bit 40 does not fit in an int.
const qint64 ONE_SOURCE = qint64(1) << 2;
// Sources 1..5 and 40 (a bit above 31).
const qint64 ALL_SOURCES = 0x3e | (qint64(1) << 40);

// Rows added beside the generated library, for the queries.
const char* const EXTRA_ROWS = "INSERT INTO track (id, title, duration, streamed, source, "
                               "sourceMask) VALUES (90001, 'orphan', 1, -1, 55, 0);"
                               "INSERT INTO playlist (id, name, type, source, tag) VALUES (901, "
                               "'no owners', 'user', 3, 't901');"
                               "INSERT INTO playlist (id, name, type, source, tag) VALUES (902, "
                               "'owned by 3', 'user', 3, 't902');"
                               "INSERT INTO user_playlists (user, playlist) VALUES (3, 902);"
                               "INSERT INTO user_playlists (user, playlist) VALUES (4, 902);"
                               "INSERT INTO playlist (id, name, type, source, tag) VALUES (903, "
                               "'far source', 'smart', 70, 't903');"
                               "INSERT INTO playlist (id, name, type, source, tag) VALUES (904, "
                               "'near source', 'smart', 2, 't904');"
                               "INSERT INTO playlist (id, name, type, source, tag) VALUES (905, "
                               "'negative source', 'smart', -1, 't905');"
                               "INSERT INTO playlist (id, name, type, source, tag) VALUES (906, "
                               "'source 40', 'smart', 40, 't906');"
                               "INSERT INTO streamed (id, type, user, uuid, title, json) VALUES "
                               "(9001, 'RadioTime', 5, 's1', 'Radio Five', '{\"name\": \"JSON "
                               "name\", \"url\": \"http://r/1\"}'),"
                               "(9002, 'RadioTime', 2, 's2', 'Radio Two', '{\"bitrate\": 128}'),"
                               "(9003, 'RadioTime', 5, 's3', 'Radio Five B', NULL),"
                               "(9004, 'deezer', 5, 's4', 'Not radio', '{}');";

// Turns every cell's display value into JSON, giving the same shape as the rows from
// DbTest::sqlRows, so both sides can be compared cell by cell.
QJsonArray modelRows(const QAbstractItemModel& model)
{
    QJsonArray rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        QJsonArray row;
        for (int c = 0; c < model.columnCount(); ++c)
            row.append(DbTest::toJson(model.data(model.index(r, c))));
        rows.append(row);
    }
    return rows;
}

// Writes the mask as a number into the reference SQL, which is run as plain text. The optional
// digit is part of the match: with mask 4, ":mask2" becomes "4" and not "42".
QString withMask(QString sql, qint64 mask)
{
    return sql.replace(QRegularExpression(":mask[0-9]?"), QString::number(mask));
}

// The returned text doubles as a column name: the reference statements paste it in as track.%1 and
// album.%1.
QString roleName(ArtistRole role)
{
    return DBase::DatabasePrivate::roleAsString(role);
}

}

// QtTest runs initTestCase() once and the other private slots as tests, with init() and cleanup()
// around each. A slot ending in _data fills the table for the test of the same name, which then
// runs once per row.
class TestClientDb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void modelsMatchReference_data();
    void modelsMatchReference();
    void sameFilterStartsNothing();
    void trackBurstGivesOneRefresh();
    void firstFilterReadAtOnce();
    void albumsReadAfterWaitingPaints();
    void albumsModelReadsWhenStale();
    void staleAlbumsWaitForTheAsker();
    void refreshWaitsForTheBatch_data();
    void refreshWaitsForTheBatch();
    void playlistEntries();
    void playlistReportsWaitForTheBatch();
    void usersAndStreamed();
    void shutdownAndInit();
    void queries_data();
    void queries();
    void radioStations();

private:
    // A copy of track 1 under a new rowid.
    bool insertTrack(qint64 rowid);
    // The row calls of ClientDb take a numeric table id. It is looked up by name on each call, so
    // it comes from whichever ClientDb the test holds at that moment.
    int table(const char* name) const { return m_db->databasePrivate()->idForTable(name); }

    // Holds the generated library and a folder per test function, and removes them when destroyed.
    // Members are destroyed in reverse order, so m_db, declared after it, closes its file before
    // the folder goes.
    QTemporaryDir m_dir;
    // The generated library with EXTRA_ROWS added. No ClientDb opens this file: init() copies it,
    // and the data functions read it to pick ids.
    QString m_pristine;
    // Made in init(), dropped in cleanup(). Some tests replace it halfway, so a pointer to it or
    // to its models must not be kept across such a step.
    std::unique_ptr<ClientDb> m_db;
};

// A skip here skips the whole class, since without the command line tool the extra rows cannot be
// added to the library.
void TestClientDb::initTestCase()
{
    if (!OrvaneTest::havePrograms({"sqlite3"}))
        QSKIP("the sqlite3 CLI is not installed");
    QVERIFY(m_dir.isValid());
    m_pristine = m_dir.filePath("library.db");
    // Later tests rely on these arguments: 3000 is the track count expected with all sources set,
    // and the high source 40 gives rows whose mask bit lies above 31.
    const OrvaneTest::ProcessResult made
        = OrvaneTest::runPython("fixtures/make_library.py",
                                {m_pristine, "--tracks", "3000", "--albums", "250", "--artists",
                                 "400", "--genres", "20", "--sources", "5", "--high-source", "40",
                                 "--users", "6", "--streamed", "60", "--playlists", "30"},
                                QByteArray(), 600000);
    QVERIFY2(made.exitCode == 0, made.err.constData());
    // Starts as a failure, so a run that never sets the code does not pass as 0.
    int exitCode = -1;
    DbTest::sqlite3(m_pristine, EXTRA_ROWS, &exitCode);
    QCOMPARE(exitCode, 0);
}

// Points the database folder at a place of its own before ClientDb is made. After init() the user
// and the mask are both 0, so the tracks model starts empty.
void TestClientDb::init()
{
    // The function name is the same for every data row, so the rows of one test share a folder one
    // after another.
    const QString folder = m_dir.filePath(QTest::currentTestFunction());
    QVERIFY(QDir().mkpath(folder));
    setDatabaseDir(folder);
    // QFile::copy() does not overwrite, so the copy left by the previous data row has to go first.
    QFile::remove(dbFilePath());
    QVERIFY(QFile::copy(m_pristine, dbFilePath()));
    m_db = std::make_unique<ClientDb>();
    // Constructing a ClientDb makes it the current instance, and cleanup() checks that destroying
    // it clears that again.
    QCOMPARE(ClientDb::instance(), m_db.get());
    QVERIFY(m_db->init());
}

// QtTest calls this after a failed test too, so the next init() starts without a live ClientDb.
void TestClientDb::cleanup()
{
    m_db.reset();
    QCOMPARE(ClientDb::instance(), nullptr);
}

// Everything but the sourceId is kept, including the sourceMask, so a copy shows up under the same
// masks as track 1. Returns false when track 1 cannot be read or the insert is refused, as happens
// after shutdown().
bool TestClientDb::insertTrack(qint64 rowid)
{
    QList<QVariant> values = m_db->databasePrivate()->selectFromTable(table("track"), 1);
    if (values.isEmpty())
        return false;
    // (source, sourceId) is unique.
    QStringList columns = m_db->databasePrivate()->tableInfo(table("track"))->columns();
    // Where the id is the rowid, the selected values leave it out. Dropping the first column name
    // lines the two lists up again, so that indexOf() on a name gives the position of its value.
    if (m_db->databasePrivate()->tableInfo(table("track"))->idIsRowid())
        columns.removeFirst();
    // The new rowid serves as sourceId too, which keeps several copies made with different rowids
    // apart from each other.
    values[columns.indexOf("sourceId")] = rowid;
    return m_db->insertTableRow(table("track"), rowid, values);
}

// Each model against the same statement run by python3's sqlite3 on the
// file; the albums model also against its performer's mask written out.
void TestClientDb::modelsMatchReference_data()
{
    // The role and id columns stay 0 for models that take neither. The mask placeholders stay in
    // the reference text, because the test fills them in once per mask.
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<bool>("ordered");

    // The column order is the one the models show, as cells are compared by position. The left
    // joins keep tracks that have no album or performer, with empty cells in their place.
    const QString trackRow
        = "SELECT t.id, t.title, t.duration, al.title, pr.name, t.image_id, t.position, t.album "
          "FROM track t LEFT JOIN album al ON al.id = t.album LEFT JOIN artist pr ON pr.id = "
          "t.performer ";
    QTest::newRow("tracks") << "tracks" << 0 << 0 << trackRow + "WHERE t.sourceMask & :mask"
                            << false;
    // An album is listed because one of its tracks matches the mask, but its performer's name also
    // needs the album's own mask to match. Such an album can therefore appear without a name.
    QTest::newRow("albums")
        << "albums" << 0 << 0
        << "SELECT a.id, a.title, (SELECT artist.name FROM artist WHERE a.performer=artist.id "
           "AND a.sourceMask & :mask), a.cover_id, a.compilation FROM album a WHERE id IN "
           "(SELECT DISTINCT album FROM track x WHERE x.sourceMask & :mask)"
        << false;
    // The same list with an unqualified sourceMask in the inner query and a second placeholder.
    // One model has to agree with both spellings.
    QTest::newRow("albums as written") << "albums" << 0 << 0
                                       << "SELECT a.id, a.title, (SELECT artist.name FROM artist "
                                          "WHERE a.performer=artist.id AND sourceMask & "
                                          ":mask2), a.cover_id, a.compilation FROM album a WHERE "
                                          "id IN (SELECT DISTINCT album FROM track x WHERE "
                                          "x.sourceMask & :mask)"
                                       << false;
    // An artist is listed for a role when at least one matching track names it in that role. Both
    // counts are filtered by the mask as well, so the album count can be 0. arg() replaces every
    // %1, so a single call fills all the places.
    for (ArtistRole role : {Performer, Conductor, Composer}) {
        const QString name = roleName(role);
        QTest::newRow(qPrintable("artists " + name))
            << "artists" << int(role) << 0
            << QString("SELECT a.id, a.name, (SELECT count(*) FROM album WHERE album.%1=a.id AND "
                       "sourceMask & :mask), "
                       "(SELECT count(*) FROM track WHERE track.%1=a.id AND sourceMask & :mask) "
                       "FROM artist a WHERE "
                       "id IN (SELECT DISTINCT %1 FROM track x WHERE x.sourceMask & :mask)")
                   .arg(name)
            << false;
    }
    // Artists that have tracks in each role, found by the reference.
    for (ArtistRole role : {Performer, Conductor, Composer}) {
        const QString name = roleName(role);
        // A data function runs before init(), so there is no copy to read yet. Ids picked from the
        // generated library hold for the copies too. Taking the artist with the most tracks makes
        // it likelier that rows remain under the one-source mask.
        const QJsonArray found = DbTest::sqlRows(
            m_pristine,
            QString(
                "SELECT %1 FROM track WHERE %1 NOT NULL GROUP BY %1 ORDER BY count(*) DESC LIMIT 1")
                .arg(name));
        // Should the query find nothing, the chained at() calls end in 0 rather than a crash, and
        // the test then fails on its check for an empty model.
        const int artist = found.at(0).toArray().at(0).toInt();
        QTest::newRow(qPrintable("artist tracks " + name))
            << "artistTracks" << int(role) << artist
            << trackRow + QString("WHERE t.%1=%2 AND t.sourceMask & :mask").arg(name).arg(artist)
            << false;
    }
    // The album with the most tracks, read from the generated library for the same reason as the
    // artists above.
    const int album
        = DbTest::sqlRows(m_pristine,
                          "SELECT album FROM track WHERE album NOT NULL GROUP BY album ORDER "
                          "BY count(*) DESC LIMIT 1")
              .at(0)
              .toArray()
              .at(0)
              .toInt();
    const int playlist
        = DbTest::sqlRows(m_pristine,
                          "SELECT playlist_id FROM playlist_track_list GROUP BY playlist_id "
                          "ORDER BY count(*) DESC LIMIT 1")
              .at(0)
              .toArray()
              .at(0)
              .toInt();
    // There is no mask in this statement: the tracks of an album are shown whatever the source
    // filter is.
    QTest::newRow("album tracks")
        << "albumTracks" << 0 << album
        << "SELECT t.id, t.title, t.duration, al.title, pr.name, t.image_id, t.position, t.album "
           "FROM track t JOIN "
           "album al ON al.id = t.album LEFT JOIN artist pr ON pr.id = t.performer WHERE al.id="
            + QString::number(album)
        << false;
    // Here too the mask plays no part. The order is part of the result, so this is the one row
    // compared unsorted, and the entry's position is shown as a ninth column.
    QTest::newRow("playlist tracks") << "playlistTracks" << 0 << playlist
                                     << "SELECT t.id, t.title, t.duration, al.title, pr.name, "
                                        "t.image_id, t.position, t.album, pl.position FROM "
                                        "track t JOIN playlist_track_list pl ON t.id = pl.track_id "
                                        "LEFT JOIN album al ON al.id = t.album LEFT JOIN "
                                        "artist pr ON pr.id = t.performer WHERE pl.playlist_id="
            + QString::number(playlist) + " ORDER BY pl.position"
                                     << true;
}

void TestClientDb::modelsMatchReference()
{
    QFETCH(QString, model);
    QFETCH(int, role);
    QFETCH(int, id);
    QFETCH(QString, reference);
    QFETCH(bool, ordered);

    // No source, one source, and a set with a bit above 31, which would be lost if the mask passed
    // through a 32-bit integer on the way to SQL.
    for (qint64 mask : {qint64(0), ONE_SOURCE, ALL_SOURCES}) {
        // Masks are set on a fresh replica; the models read them at init.
        m_db.reset();
        // The old object is destroyed first. Assigning directly would construct the new ClientDb
        // while the previous one was still alive and had the same file open.
        m_db = std::make_unique<ClientDb>();
        m_db->setSourceMask(mask);
        QVERIFY(m_db->init());
        // Not deleted here: models still alive are deleted by ClientDb when it goes, the created
        // ones as well as the two shared ones.
        GreedyQueryModel* ours = nullptr;
        if (model == "tracks")
            ours = m_db->tracksModel();
        else if (model == "albums")
            ours = m_db->albumsModel();
        else if (model == "artists")
            ours = m_db->createArtistsModel(ArtistRole(role));
        else if (model == "artistTracks")
            ours = m_db->createArtistTracksModel(id, ArtistRole(role));
        else if (model == "albumTracks")
            ours = m_db->createAlbumTracksModel(id);
        else
            ours = m_db->createPlaylistTracksModel(id);
        QVERIFY(ours);
        // Checks the model's own consistency and reports problems as test failures. It lives
        // inside the loop body, so it is gone before the next pass destroys the model.
        QAbstractItemModelTester tester(ours,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);

        QJsonArray expected = DbTest::sqlRows(dbFilePath(), withMask(reference, mask));
        QJsonArray got = modelRows(*ours);
        // SQL promises no row order without ORDER BY, so both sides are sorted by their text
        // first.
        if (!ordered) {
            expected = DbTest::sortedByText(expected);
            got = DbTest::sortedByText(got);
        }
        // Anding with 0 matches nothing, so the filtered models must be empty, while the album and
        // playlist models do not filter. In the other cases rows are required, or two empty lists
        // would count as a match.
        if (mask == 0 && model != "albumTracks" && model != "playlistTracks")
            QCOMPARE(got.size(), 0);
        else
            QVERIFY(got.size() > 0);
        // Comparing the sizes first gives a short failure message when rows are missing.
        QCOMPARE(got.size(), expected.size());
        QCOMPARE(got, expected);
    }
}

// A filter that is set to the value it already has must not start a refresh. A real change
// refreshes only what depends on it.
void TestClientDb::sameFilterStartsNothing()
{
    QSignalSpy tracks(m_db.get(), &ClientDb::tracksChanged);
    QSignalSpy albums(m_db.get(), &ClientDb::albumsChanged);
    QSignalSpy playlists(m_db.get(), &ClientDb::playlistsChanged);
    QSignalSpy streamed(m_db.get(), &ClientDb::streamedChanged);
    // User 0 and mask 0 are what a new ClientDb starts with, so neither call changes anything.
    m_db->setUser(0);
    m_db->setSourceMask(0);
    // Long enough for a wrongly started limiter to fire and be counted.
    QTest::qWait(700);
    QCOMPARE(tracks.count() + albums.count() + playlists.count() + streamed.count(), 0);

    m_db->setSourceMask(ALL_SOURCES);
    QTRY_COMPARE_WITH_TIMEOUT(tracks.count(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(albums.count(), 1, 10000);
    QCOMPARE(m_db->tracksModel()->rowCount(), 3000); // the orphan has no mask bit
    // A new mask is reported for tracks and albums, but not for playlists.
    QCOMPARE(playlists.count(), 0);

    // A new user is reported on all four signals, playlists and streamed items included.
    m_db->setUser(3);
    QTRY_COMPARE_WITH_TIMEOUT(tracks.count(), 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(albums.count(), 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(playlists.count(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(streamed.count(), 1, 10000);
    m_db->setUser(3);
    m_db->setSourceMask(ALL_SOURCES);
    QTest::qWait(700);
    QCOMPARE(tracks.count(), 2);
    QCOMPARE(playlists.count(), 1);
}

// 500 rows of one change set: a signal per row at once, one reload after
// the quiet time.
void TestClientDb::trackBurstGivesOneRefresh()
{
    m_db->setSourceMask(ALL_SOURCES);
    QTRY_COMPARE_WITH_TIMEOUT(m_db->tracksModel()->rowCount(), 3000, 10000);
    // Lets the refresh caused by the mask settle, so the spies made next see only the burst.
    QTest::qWait(400);
    QSignalSpy changed(m_db.get(), &ClientDb::trackChanged);
    QSignalSpy tracks(m_db.get(), &ClientDb::tracksChanged);
    QElapsedTimer clock;
    clock.start();
    // The batch makes the 500 inserts one transaction. It holds back the reload of the model, but
    // not the per-row signal.
    m_db->beginBatch("burst");
    for (int i = 0; i < 500; ++i)
        QVERIFY(insertTrack(100001 + i));
    QVERIFY(m_db->endBatch());
    // Taken before any waiting, to tell how long the inserts alone took.
    const qint64 applied = clock.elapsed();
    // No event loop has run since the inserts, so these signals were sent directly, one per row
    // and in order: the last id is 100001 + 499 = 100500.
    QCOMPARE(changed.count(), 500);
    QCOMPARE(changed.first().first().toInt(), 100001);
    QCOMPARE(changed.last().first().toInt(), 100500);
    QTRY_COMPARE_WITH_TIMEOUT(tracks.count(), 1, 10000);
    // Not before the quiet time unless the apply itself outlasted the
    // minimum interval (a loaded machine).
    if (applied < 1500)
        QVERIFY2(clock.elapsed() >= 240, qPrintable(QString::number(clock.elapsed())));
    // The copies carry the mask of track 1, so all 500 join the 3000.
    QCOMPARE(m_db->tracksModel()->rowCount(), 3500);
    // Leaves time for a second reload, which must not come.
    QTest::qWait(800);
    QCOMPARE(tracks.count(), 1);
}

// A mask or user set while the tracks list is empty is read as soon as the
// caller is done, without the quiet time; whatever follows within the
// limiter's quiet time merges into one more reading, and a filter set while
// rows are shown waits for the limiter as any change does.
void TestClientDb::firstFilterReadAtOnce()
{
    QSignalSpy tracks(m_db.get(), &ClientDb::tracksChanged);
    QCOMPARE(m_db->tracksModel()->rowCount(), 0);
    m_db->setSourceMask(ONE_SOURCE);
    QCOMPARE(tracks.count(), 0); // not within the caller
    // Delivers only the calls queued for m_db and runs no timers. A count of 1 after it shows that
    // the reading came from a queued call and not from the limiter.
    QCoreApplication::sendPostedEvents(m_db.get(), QEvent::MetaCall);
    QCOMPARE(tracks.count(), 1);
    const int oneSource = m_db->tracksModel()->rowCount();
    QVERIFY(oneSource > 0);

    // Within the quiet time: a row and another mask, read once more.
    QVERIFY(insertTrack(100001));
    // The list has rows by now, so delivering the queued calls right after this must not read it.
    // The new row and the new mask wait together for the limiter.
    m_db->setSourceMask(ALL_SOURCES);
    QCoreApplication::sendPostedEvents(m_db.get(), QEvent::MetaCall);
    QCOMPARE(tracks.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(tracks.count(), 2, 10000);
    // The 3000 generated tracks with a mask bit, plus the one just inserted.
    QCOMPARE(m_db->tracksModel()->rowCount(), 3001);
    QTest::qWait(700);
    QCOMPARE(tracks.count(), 2);

    // Rows shown: a new user waits for the limiter.
    m_db->setUser(3);
    QCoreApplication::sendPostedEvents(m_db.get(), QEvent::MetaCall);
    QCOMPARE(tracks.count(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(tracks.count(), 3, 10000);

    // A mask of no source empties the list (read when the limiter fires,
    // which leaves it idle); the next mask goes at once again.
    m_db->setSourceMask(0);
    // Waiting for this count matters twice: the list has to be empty and the limiter idle before
    // the next mask can be read at once.
    QTRY_COMPARE_WITH_TIMEOUT(tracks.count(), 4, 10000);
    QCOMPARE(m_db->tracksModel()->rowCount(), 0);
    m_db->setSourceMask(ALL_SOURCES);
    QCoreApplication::sendPostedEvents(m_db.get(), QEvent::MetaCall);
    QCOMPARE(tracks.count(), 5);
    QCOMPARE(m_db->tracksModel()->rowCount(), 3001);
}

// Stands in for a view's paint, which Qt posts at low priority.
class ClientDbTestPaint : public QObject
{
public:
    // The list belongs to the test and has to outlive this object.
    explicit ClientDbTestPaint(QStringList* order)
        : m_order(order)
    {
    }

protected:
    // Events of type QEvent::User arrive here. The test posts no other kind to this object, so the
    // type is not looked at.
    void customEvent(QEvent*) override { m_order->append(QStringLiteral("paint")); }

private:
    QStringList* m_order;
};

// The tracks and albums limiters fire in one pass: a paint the tracks'
// reload posted runs before the albums are read.
void TestClientDb::albumsReadAfterWaitingPaints()
{
    // Declared before the paint object, which keeps a pointer to it, and so destroyed after it.
    // The signal handlers and the paint append to this one list, which makes it the record of who
    // ran when.
    QStringList order;
    ClientDbTestPaint paint(&order);
    // The paint object is the context of both connections, so they end with it, before cleanup()
    // destroys m_db.
    connect(m_db.get(), &ClientDb::tracksChanged, &paint, [&] {
        order.append(QStringLiteral("tracks"));
        // Low priority puts the event behind everything posted at normal priority. If the albums'
        // reading were posted at normal priority, it would overtake the paint, and the order
        // checked below would differ. postEvent() takes ownership of the event.
        QCoreApplication::postEvent(&paint, new QEvent(QEvent::User), Qt::LowEventPriority);
    });
    connect(m_db.get(), &ClientDb::albumsChanged, &paint, [&] {
        // Asking for the model inside its own signal must not read it again; an extra entry in the
        // list would show it.
        order.append(QStringLiteral("albums ") + QString::number(m_db->albumsModel()->rowCount()));
    });
    m_db->setSourceMask(ALL_SOURCES);
    // The album count comes from the file itself, so the last entry also proves that the albums
    // were read with the new mask.
    const QString albums = QStringLiteral("albums ")
        + QString::number(DbTest::sqlRows(dbFilePath(), "SELECT id FROM album WHERE id IN (SELECT album "
                                                        "FROM track WHERE sourceMask & "
                                                            + QString::number(ALL_SOURCES) + ")")
                              .size());
    QTRY_COMPARE_WITH_TIMEOUT(order, QStringList({"tracks", "paint", albums}), 10000);
    // A repeated reading or paint would add a fourth entry in this time.
    QTest::qWait(600);
    QCOMPARE(order.size(), 3);
}

// Asked for, the albums model is read again only when something it shows
// may have changed since it was last read.
void TestClientDb::albumsModelReadsWhenStale()
{
    // A source no track has yet.
    const qint64 newSource = qint64(1) << 20;
    // Marks the albums as stale. The spy is made afterwards and no event loop runs before the next
    // call, so the first count can only come from asking for the model.
    m_db->setSourceMask(newSource);
    QSignalSpy albums(m_db.get(), &ClientDb::albumsChanged);
    QCOMPARE(m_db->albumsModel()->rowCount(), 0);
    QCOMPARE(albums.count(), 1);
    QTest::qWait(600); // the limiter's firing finds them read
    // Nothing has changed since the last reading, so asking again returns the model as it is.
    m_db->albumsModel();
    QCOMPARE(albums.count(), 1);

    // Its first track brings its album.
    QList<QVariant> values = m_db->databasePrivate()->selectFromTable(table("track"), 1);
    // Lined up with the values in the same way as in insertTrack(). The row is built here because
    // the mask has to change too.
    QStringList columns = m_db->databasePrivate()->tableInfo(table("track"))->columns();
    if (m_db->databasePrivate()->tableInfo(table("track"))->idIsRowid())
        columns.removeFirst();
    values[columns.indexOf("sourceId")] = 900001;
    values[columns.indexOf("sourceMask")] = newSource;
    QVERIFY(m_db->insertTableRow(table("track"), 900001, values));
    // The insert has made the albums stale, so asking reads them at once, without waiting for a
    // limiter.
    QCOMPARE(m_db->albumsModel()->rowCount(), 1);
    QCOMPARE(albums.count(), 2);
    m_db->albumsModel();
    QCOMPARE(albums.count(), 2);

    // The album's performer written again.
    const QList<QVariant> artist = m_db->databasePrivate()->selectFromTable(table("artist"), 1);
    // The row is written back with its own values. The write alone makes the albums stale, since
    // they show performer names; the contents are not compared.
    QVERIFY(m_db->updateTableRow(table("artist"), 1, artist));
    m_db->albumsModel();
    QCOMPARE(albums.count(), 3);
}

// Read when asked for before the albums limiter fires, then made stale by
// another table: the firing reads nothing, the next asker does.
void TestClientDb::staleAlbumsWaitForTheAsker()
{
    QSignalSpy albums(m_db.get(), &ClientDb::albumsChanged);
    QSignalSpy streamed(m_db.get(), &ClientDb::streamedChanged);
    m_db->setUser(3); // activates the albums limiter, then the streamed one
    // Reads the albums while their limiter is still waiting, so that its firing would have nothing
    // left to do.
    m_db->albumsModel();
    QCOMPARE(albums.count(), 1);
    const QList<QVariant> artist = m_db->databasePrivate()->selectFromTable(table("artist"), 1);
    // Makes the albums stale once more, but through a table that starts no limiter for them.
    QVERIFY(m_db->updateTableRow(table("artist"), 1, artist));
    // The streamed limiter was started after the albums one, so its signal serves as a clock: once
    // it arrives, the albums firing is due as well.
    QTRY_COMPARE_WITH_TIMEOUT(streamed.count(), 1, 10000);
    QTest::qWait(100); // the albums limiter's firing and any event it posts
    QCOMPARE(albums.count(), 1);
    // The change was not lost: the stale mark stayed set until somebody asked.
    m_db->albumsModel();
    QCOMPARE(albums.count(), 2);
}

// Rows that trickle in over more than the minimum interval inside one batch:
// the models are read once, when the batch ends, committed or not.
void TestClientDb::refreshWaitsForTheBatch_data()
{
    // Both endings have to release the refreshes that were held back, so the test runs once for
    // each.
    QTest::addColumn<bool>("commit");
    QTest::newRow("commit") << true;
    QTest::newRow("rollback") << false;
}

void TestClientDb::refreshWaitsForTheBatch()
{
    QFETCH(bool, commit);
    m_db->setSourceMask(ALL_SOURCES);
    QTRY_COMPARE_WITH_TIMEOUT(m_db->tracksModel()->rowCount(), 3000, 10000);
    // As in the burst test, the refresh from the mask has to be over before the spies are made.
    QTest::qWait(400);
    QSignalSpy tracks(m_db.get(), &ClientDb::tracksChanged);
    QSignalSpy albums(m_db.get(), &ClientDb::albumsChanged);
    QSignalSpy changed(m_db.get(), &ClientDb::trackChanged);
    // Written back unchanged in each round, so that the albums get stale along with the tracks.
    const QList<QVariant> album = m_db->databasePrivate()->selectFromTable(table("album"), 1);
    m_db->beginBatch("slow");
    QElapsedTimer clock;
    clock.start();
    int rows = 0;
    while (clock.elapsed() < 5000) {
        QVERIFY(insertTrack(200001 + rows));
        QVERIFY(m_db->updateTableRow(table("album"), 1, album));
        ++rows;
        // Runs the event loop inside the batch, which gives the limiters every chance to fire too
        // early.
        QTest::qWait(50);
    }
    // Only the model refreshes are held back; the signal for each track row still comes as the row
    // is written.
    QCOMPARE(changed.count(), rows);
    QCOMPARE(tracks.count(), 0);
    QCOMPARE(albums.count(), 0);
    if (commit)
        QVERIFY(m_db->endBatch());
    else
        m_db->abortBatch();
    // A rollback is reported like a commit, since the row signals had already announced changes
    // that are now gone.
    QTRY_COMPARE_WITH_TIMEOUT(tracks.count(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(albums.count(), 1, 10000);
    // After a rollback the model has to show the 3000 tracks from before the batch.
    QCOMPARE(m_db->tracksModel()->rowCount(), commit ? 3000 + rows : 3000);
    QTest::qWait(800);
    QCOMPARE(tracks.count(), 1);
    QCOMPARE(albums.count(), 1);
}

// Follows changes of single playlist entries to the playlist they belong to, which playlistChanged
// names.
void TestClientDb::playlistEntries()
{
    const int entries = table("playlist_track_list");
    // Descending playlist ids put the entries of 5 before those of 4. The first two rows have to
    // share a playlist, which is checked below.
    const QJsonArray found = DbTest::sqlRows(
        dbFilePath(),
        "SELECT id, playlist_id FROM playlist_track_list WHERE playlist_id IN (4, 5) "
        "ORDER BY playlist_id DESC, id LIMIT 3");
    // Two entries of playlist 5, then, unless it has fewer, one of 4.
    QCOMPARE(found.size(), 3);
    // JSON numbers are doubles, which hold whole numbers exactly up to 2^53. That is ample for
    // these ids.
    const qint64 first = found.at(0).toArray().at(0).toDouble();
    const qint64 second = found.at(1).toArray().at(0).toDouble();
    const int playlist = found.at(0).toArray().at(1).toInt();
    QCOMPARE(found.at(1).toArray().at(1).toInt(), playlist);

    QSignalSpy changed(m_db.get(), &ClientDb::playlistChanged);
    // Deleted: its playlist is known only before the delete.
    QVERIFY(m_db->deleteTableRow(entries, first));
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 10000);
    // takeFirst() also empties the spy, so the next step counts from 0 again.
    QCOMPARE(changed.takeFirst().first().toInt(), playlist);

    // Two changes within the quiet time: one report.
    const QList<QVariant> values = m_db->databasePrivate()->selectFromTable(entries, second);
    // One entry is rewritten and a copy of it is added under a new id. Both belong to the same
    // playlist, so they merge into one report.
    QVERIFY(m_db->updateTableRow(entries, second, values));
    QVERIFY(m_db->insertTableRow(entries, 700001, values));
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 10000);
    QTest::qWait(600);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.takeFirst().first().toInt(), playlist);

    // Two playlists: one report each.
    QList<QVariant> other = values;
    other[0] = 9; // playlist_id
    QVERIFY(m_db->insertTableRow(entries, 700002, other));
    // Removes the copy made above, so this change belongs to the first playlist and the insert
    // before it to playlist 9.
    QVERIFY(m_db->deleteTableRow(entries, 700001));
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 10000);
    QTest::qWait(600);
    QCOMPARE(changed.count(), 2);
    // A set, because the order of the two reports is not laid down. The first playlist is 4 or 5,
    // so it cannot coincide with 9.
    QSet<int> reported {changed.at(0).first().toInt(), changed.at(1).first().toInt()};
    QCOMPARE(reported, (QSet<int> {playlist, 9}));

    // A row that is not there names no playlist.
    m_db->deleteTableRow(entries, 999999);
    // The count stays at the two reports from before, since the spy was not emptied this time.
    QTest::qWait(600);
    QCOMPARE(changed.count(), 2);
}

// A new playlist whose entries trickle in over more than the minimum
// interval inside one batch, as a change set's rows come from the master:
// nothing of it is reported until the batch ends, and the view that reads
// the playlist then finds all of its entries.
void TestClientDb::playlistReportsWaitForTheBatch()
{
    const int entries = table("playlist_track_list");
    const QJsonArray found = DbTest::sqlRows(dbFilePath(), "SELECT id FROM playlist_track_list LIMIT 1");
    QCOMPARE(found.size(), 1);
    // Existing rows serve as templates for the new ones. The selected values leave out the id, so
    // position 0 is the playlist.
    QList<QVariant> entry
        = m_db->databasePrivate()->selectFromTable(entries, qint64(found.at(0).toArray().at(0).toDouble()));
    QVERIFY(!entry.isEmpty());
    entry[0] = 1001; // playlist_id
    const QList<QVariant> playlist = m_db->databasePrivate()->selectFromTable(table("playlist"), 1);
    const QList<QVariant> item = m_db->databasePrivate()->selectFromTable(table("streamed"), 9001);

    QSignalSpy playlists(m_db.get(), &ClientDb::playlistsChanged);
    QSignalSpy streamed(m_db.get(), &ClientDb::streamedChanged);
    // What a view of the playlist reads on each report.
    QList<int> read;
    // Does what a view would do: builds the playlist's model on every report and notes how many
    // entries it finds. The unique_ptr deletes the model straight away, which callers may do with
    // a model they created.
    connect(m_db.get(), &ClientDb::playlistChanged, this, [this, &read](int id) {
        std::unique_ptr<GreedyQueryModel> view(m_db->createPlaylistTracksModel(id));
        read << view->rowCount();
    });

    m_db->beginBatch("playlist");
    // The playlist and a streamed item come first, so their limiters also have reasons to fire
    // during the pauses.
    QVERIFY(m_db->insertTableRow(table("playlist"), 1001, playlist));
    QVERIFY(m_db->insertTableRow(table("streamed"), 9101, item));
    QElapsedTimer clock;
    clock.start();
    int rows = 0;
    // Each pause outlasts the limiters' quiet time, and all of them their
    // minimum interval.
    while (clock.elapsed() < 3000) {
        // Each row is the same entry under a new id, so the playlist grows by one entry per round.
        QVERIFY(m_db->insertTableRow(entries, 800001 + rows, entry));
        ++rows;
        QTest::qWait(300);
    }
    // The pauses ran the event loop, so an early report would have been noted by now.
    QCOMPARE(read, QList<int>());
    QCOMPARE(playlists.count(), 0);
    QCOMPARE(streamed.count(), 0);
    QVERIFY(m_db->endBatch());
    QTRY_COMPARE_WITH_TIMEOUT(read.size(), 1, 10000);
    // One report, made after the last insert: an earlier one would have noted fewer entries.
    QCOMPARE(read, QList<int>({rows}));
    QTRY_COMPARE_WITH_TIMEOUT(playlists.count(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(streamed.count(), 1, 10000);
    QTest::qWait(600);
    QCOMPARE(read.size(), 1);
    QCOMPARE(playlists.count(), 1);
    QCOMPARE(streamed.count(), 1);
}

void TestClientDb::usersAndStreamed()
{
    QSignalSpy user(m_db.get(), &ClientDb::userChanged);
    QSignalSpy userData(m_db.get(), &ClientDb::userDataChanged);
    QSignalSpy streamed(m_db.get(), &ClientDb::streamedChanged);
    QSignalSpy playlists(m_db.get(), &ClientDb::playlistsChanged);
    QSignalSpy albums(m_db.get(), &ClientDb::albumsChanged);

    // User rows are reported directly with their id, without a limiter, so the count is checked
    // with no waiting.
    QVERIFY(m_db->updateTableRow(table("user"), 4, {"Renamed", "Hall", 6}));
    QCOMPARE(user.count(), 1);
    QCOMPARE(user.first().first().toInt(), 4);
    QVERIFY(m_db->insertTableRow(table("user_data"), 50, {4, "avatar", QByteArray("{}")}));
    QCOMPARE(userData.count(), 1);

    const QList<QVariant> item = m_db->databasePrivate()->selectFromTable(table("streamed"), 9001);
    QVERIFY(m_db->insertTableRow(table("streamed"), 9101, item));
    QVERIFY(m_db->insertTableRow(table("streamed"), 9102, item));
    const QList<QVariant> list = m_db->databasePrivate()->selectFromTable(table("playlist"), 1);
    QVERIFY(m_db->insertTableRow(table("playlist"), 1001, list));
    // Streamed items and playlists do go through a limiter, so nothing is reported yet, and the
    // two streamed rows end up in one signal.
    QCOMPARE(streamed.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(streamed.count(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(playlists.count(), 1, 10000);
    // Tables without a report (genre) and artists report nothing.
    QVERIFY(m_db->insertTableRow(table("genre"), 900, {"new genre"}));
    QTest::qWait(600);
    QCOMPARE(streamed.count(), 1);
    QCOMPARE(playlists.count(), 1);
    // None of the tables written here feeds the albums, so they were never refreshed.
    QCOMPARE(albums.count(), 0);
}

void TestClientDb::shutdownAndInit()
{
    m_db->setSourceMask(ALL_SOURCES);
    QTRY_COMPARE_WITH_TIMEOUT(m_db->tracksModel()->rowCount(), 3000, 10000);
    // A QPointer turns null when its object is deleted, which is how the test sees what shutdown()
    // has destroyed.
    QPointer<GreedyQueryModel> kept = m_db->createArtistsModel(Performer);
    GreedyQueryModel* dropped = m_db->createAlbumTracksModel(3);
    QPointer<GreedyQueryModel> tracksModel = m_db->tracksModel();
    QPointer<GreedyQueryModel> albumsModel = m_db->albumsModel();
    delete dropped; // by its caller: skipped at shutdown

    QSignalSpy willShutdown(m_db.get(), &ClientDb::willShutdown);
    QSignalSpy didInit(m_db.get(), &ClientDb::didInit);
    QSignalSpy tracks(m_db.get(), &ClientDb::tracksChanged);
    QSignalSpy albums(m_db.get(), &ClientDb::albumsChanged);
    QSignalSpy changed(m_db.get(), &ClientDb::trackChanged);
    QSignalSpy user(m_db.get(), &ClientDb::userChanged);
    QSignalSpy playlist(m_db.get(), &ClientDb::playlistChanged);
    bool modelsAliveAtWillShutdown = false;
    // The signal has to come while the models still exist, so that those using them can let go
    // first.
    const QMetaObject::Connection watch = connect(m_db.get(), &ClientDb::willShutdown, this, [&] {
        modelsAliveAtWillShutdown = !kept.isNull() && !tracksModel.isNull();
    });
    // Something pending when it shuts down finds nothing to read later.
    m_db->setSourceMask(ONE_SOURCE);

    // Deletes the shared models and the created one that is still alive, and ends the refresh left
    // pending by the mask set just above.
    QVERIFY(m_db->shutdown());
    // The handler refers to local variables of this function, while m_db lives on until cleanup().
    disconnect(watch);
    QCOMPARE(willShutdown.count(), 1);
    QVERIFY(modelsAliveAtWillShutdown);
    QVERIFY(kept.isNull());
    QVERIFY(tracksModel.isNull());
    QVERIFY(albumsModel.isNull());
    // While shut down there are no models to hand out, so callers have to expect a null pointer.
    QCOMPARE(m_db->tracksModel(), nullptr);
    QCOMPARE(m_db->albumsModel(), nullptr);

    // Row changes while shut down: written nowhere, reported never.
    {
        WarningLog log;
        QVERIFY(!insertTrack(300001));
        QVERIFY(!m_db->updateTableRow(table("user"), 4, {"x", "y", 1}));
        // Called directly, past the row calls refused above, to see that the notifications
        // themselves stay silent too.
        m_db->tableChanged(11, 1, 1);
        m_db->tableWillDelete(13, 1);
    }
    // Also outlasts the refresh that was pending at shutdown.
    QTest::qWait(700);
    QCOMPARE(tracks.count() + albums.count() + changed.count() + user.count() + playlist.count(),
             0);

    QVERIFY(m_db->init());
    QCOMPARE(didInit.count(), 1);
    // The models are read within init(), so each signal has come once before it returns. Spies and
    // connections on the ClientDb stay valid across the restart.
    QCOMPARE(tracks.count(), 1);
    QCOMPARE(albums.count(), 1);
    QVERIFY(m_db->tracksModel());
    QVERIFY(m_db->tracksModel() != tracksModel.data() || tracksModel.isNull());
    // The expected count uses the mask set before the shutdown, which shows that the filter
    // survives and is applied to the new models.
    const QJsonArray count = DbTest::sqlRows(
        dbFilePath(), QString("SELECT count(*) FROM track WHERE sourceMask & %1").arg(ONE_SOURCE));
    QCOMPARE(m_db->tracksModel()->rowCount(), count.at(0).toArray().at(0).toInt());
    QTest::qWait(700);
    QCOMPARE(tracks.count(), 1);
}

void TestClientDb::queries_data()
{
    // The query text selects a branch in queries(), and args are passed on by position. Since
    // expected is a QVariant, numbers, texts and lists fit in one column.
    QTest::addColumn<QString>("query");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<qint64>("mask");
    QTest::addColumn<QVariant>("expected");

    // User 0 stands for everybody and has a fixed name. An id that is not in the table gives an
    // empty one.
    QTest::newRow("user name 0") << "getUserName" << QVariantList {0} << qint64(0)
                                 << QVariant("All Users");
    QTest::newRow("user name 5") << "getUserName" << QVariantList {5} << qint64(0)
                                 << QVariant("User 5");
    QTest::newRow("user name unknown")
        << "getUserName" << QVariantList {77} << qint64(0) << QVariant("");
    QTest::newRow("user names none")
        << "getUserNames" << QVariantList {} << qint64(0) << QVariant(QStringList {});
    QTest::newRow("user names 0 5") << "getUserNames" << QVariantList {0, 5} << qint64(0)
                                    << QVariant(QStringList {"All Users", "User 5"});
    QTest::newRow("library name") << "libraryNameForTrack" << QVariantList {1} << qint64(0)
                                  << QVariant("Library 1");
    // Track 90001 carries source 55, for which there is no library. A missing library and a
    // missing track give the same text.
    QTest::newRow("library missing") << "libraryNameForTrack" << QVariantList {90001} << qint64(0)
                                     << QVariant("Unknown library");
    QTest::newRow("library no track") << "libraryNameForTrack" << QVariantList {123456} << qint64(0)
                                      << QVariant("Unknown library");
    QTest::newRow("modify user 0")
        << "canUserModifyPlaylist" << QVariantList {0, 901} << qint64(0) << QVariant(false);
    // A playlist without owners may be modified by any real user, but not by user 0.
    QTest::newRow("modify no owners")
        << "canUserModifyPlaylist" << QVariantList {2, 901} << qint64(0) << QVariant(true);
    // Playlist 902 belongs to users 3 and 4, in that order. Only the first may modify it, though
    // both are listed as associated with it.
    QTest::newRow("modify first owner")
        << "canUserModifyPlaylist" << QVariantList {3, 902} << qint64(0) << QVariant(true);
    QTest::newRow("modify second owner")
        << "canUserModifyPlaylist" << QVariantList {4, 902} << qint64(0) << QVariant(false);
    QTest::newRow("modify 0 owned")
        << "canUserModifyPlaylist" << QVariantList {0, 902} << qint64(0) << QVariant(false);
    QTest::newRow("users of playlist") << "usersAssociatedWithPlaylist" << QVariantList {902}
                                       << qint64(0) << QVariant(QVariantList {3, 4});
    QTest::newRow("users of none") << "usersAssociatedWithPlaylist" << QVariantList {901}
                                   << qint64(0) << QVariant(QVariantList {});
    QTest::newRow("delete streamed own")
        << "canUserDeleteStreamed" << QVariantList {5, 9001} << qint64(0) << QVariant(true);
    QTest::newRow("delete streamed other")
        << "canUserDeleteStreamed" << QVariantList {2, 9001} << qint64(0) << QVariant(false);
    // An item that does not exist belongs to nobody, so the answer is false.
    QTest::newRow("delete streamed missing")
        << "canUserDeleteStreamed" << QVariantList {5, 99999} << qint64(0) << QVariant(false);
    QTest::newRow("playlists mask 0") << "getPlaylistsOfTypeBySource" << QVariantList {"smart"}
                                      << qint64(0) << QVariant(QVariantList {});
    // The mask is 4, so only playlist 904 with source 2 matches.
    QTest::newRow("playlists source 2") << "getPlaylistsOfTypeBySource" << QVariantList {"smart"}
                                        << (qint64(1) << 2) << QVariant(QVariantList {904});
    // Source ids 70 and -1 have no bit; 40 has one above 31.
    QTest::newRow("playlists all") << "getPlaylistsOfTypeBySource" << QVariantList {"smart"}
                                   << qint64(-1) << QVariant(QVariantList {904, 906});
    // The quote would end a string literal if the type were pasted into the SQL. Such a type
    // simply finds nothing.
    QTest::newRow("playlists unknown type") << "getPlaylistsOfTypeBySource" << QVariantList {"x'y"}
                                            << qint64(-1) << QVariant(QVariantList {});
    // Empty search words match as soon as the album has a track. The next row shows an album
    // without any, where even empty words give false.
    QTest::newRow("titles match empty")
        << "albumTrackTitlesMatch" << QVariantList {7, ""} << qint64(0) << QVariant(true);
    QTest::newRow("titles match empty no tracks")
        << "albumTrackTitlesMatch" << QVariantList {250 + 60, ""} << qint64(0) << QVariant(false);
    QTest::newRow("titles no match") << "albumTrackTitlesMatch" << QVariantList {7, "no such words"}
                                     << qint64(0) << QVariant(false);
    // One empty value for each of the eight track columns. The test checks these values one by one
    // and does not use the expected list.
    QTest::newRow("row of unknown track")
        << "rowDataForTrack" << QVariantList {123456} << qint64(0)
        << QVariant(QVariantList {{}, {}, {}, {}, {}, {}, {}, {}});
}

void TestClientDb::queries()
{
    QFETCH(QString, query);
    QFETCH(QVariantList, args);
    QFETCH(qint64, mask);
    QFETCH(QVariant, expected);
    // The queries are called right after this, with no event loop in between, so they have to use
    // the new mask at once.
    m_db->setSourceMask(mask);

    // Stays invalid if no branch matches, so a misspelt query name fails the final comparison.
    QVariant got;
    if (query == "getUserName")
        got = m_db->getUserName(args.at(0).toInt());
    else if (query == "getUserNames") {
        QList<int> ids;
        for (const QVariant& id : args)
            ids << id.toInt();
        got = m_db->getUserNames(ids);
    } else if (query == "libraryNameForTrack")
        got = m_db->libraryNameForTrack(args.at(0).toInt());
    else if (query == "canUserModifyPlaylist")
        got = m_db->canUserModifyPlaylist(args.at(0).toInt(), args.at(1).toInt());
    else if (query == "usersAssociatedWithPlaylist") {
        // Copied into a QVariantList so that it has the same type as the expected value; a
        // QVariant comparison looks at types as well.
        QVariantList ids;
        for (int id : m_db->usersAssociatedWithPlaylist(args.at(0).toInt()))
            ids << id;
        got = ids;
    } else if (query == "canUserDeleteStreamed")
        got = m_db->canUserDeleteStreamed(args.at(0).toInt(), args.at(1).toInt());
    else if (query == "getPlaylistsOfTypeBySource") {
        QVariantList ids;
        for (const DBase::TitleId& row : m_db->getPlaylistsOfTypeBySource(args.at(0).toString())) {
            ids << row.id;
            QVERIFY(row.extra.isEmpty() && row.image.isEmpty());
        }
        got = ids;
    } else if (query == "albumTrackTitlesMatch")
        got = m_db->albumTrackTitlesMatch(args.at(0).toInt(), args.at(1).toString());
    else if (query == "rowDataForTrack") {
        const QVariantList row = m_db->rowDataForTrack(args.at(0).toInt());
        QCOMPARE(row.size(), 8);
        for (const QVariant& value : row)
            QVERIFY(!value.isValid());
        // Each value has been checked above, so the common comparison is not needed.
        return;
    }
    QCOMPARE(got, expected);
}

// The queries that read many rows, against python3's sqlite3.
void TestClientDb::radioStations()
{
    // Starts with a ClientDb that has not been initialised: the query has to return an empty list
    // and not touch a database.
    m_db.reset();
    m_db = std::make_unique<ClientDb>();
    QCOMPARE(m_db->getRadioStations(), QVariantList());
    QVERIFY(m_db->init());

    QVariantList all = m_db->getRadioStations();
    // User 0 sees the stations of all users. Item 9004 has another type and is left out.
    QCOMPARE(all.size(), 3);
    const QVariantMap five = all.at(0).toMap();
    QCOMPARE(five.value("id").toInt(), 9001);
    QCOMPARE(five.value("name").toString(), QString("JSON name")); // the JSON member wins
    QCOMPARE(five.value("type").toString(), QString("RadioTime"));
    QCOMPARE(five.value("uuid").toString(), QString("s1"));
    QCOMPARE(five.value("url").toString(), QString("http://r/1"));
    QCOMPARE(all.at(1).toMap().value("bitrate").toInt(), 128);
    // Without a name in its JSON, the station keeps the title of its row, while other JSON members
    // such as bitrate are added as they are.
    QCOMPARE(all.at(1).toMap().value("name").toString(), QString("Radio Two"));
    // With no JSON at all, only the four members taken from the row remain.
    QCOMPARE(all.at(2).toMap().keys(), (QStringList {"id", "name", "type", "uuid"}));
    m_db->setUser(5);
    const QVariantList mine = m_db->getRadioStations();
    // User 5 owns 9001 and 9003. Item 9002 belongs to user 2.
    QCOMPARE(mine.size(), 2);
    QCOMPARE(mine.at(1).toMap().value("name").toString(), QString("Radio Five B"));
    m_db->setUser(6);
    QCOMPARE(m_db->getRadioStations(), QVariantList());

    // imageForArtist, its placeholders used twice, and the artist queries
    // against the reference for every role and mask.
    for (qint64 mask : {qint64(0), ONE_SOURCE, ALL_SOURCES}) {
        m_db->setSourceMask(mask);
        // A sample of the artists, as each costs several outside queries per mask: ids 1, 38, 75
        // and so on up to 371, plus the performers of the first albums, which may have covers to
        // find.
        const QJsonArray artists = DbTest::sqlRows(
            dbFilePath(),
            "SELECT id FROM artist WHERE id % 37 = 1 OR id IN (SELECT performer FROM "
            "album WHERE id < 4)");
        QVERIFY(artists.size() > 10);
        int withImage = 0;
        for (const QJsonValue& row : artists) {
            const int artist = row.toArray().at(0).toInt();
            // LIMIT 1 applies to the whole union, so the image may come from a track or from an
            // album cover. Only performers and composers count for track images, and only
            // performers for covers.
            const QJsonArray image
                = DbTest::sqlRows(dbFilePath(),
                                  withMask(QString("SELECT image_id FROM track WHERE (performer = "
                                                   "%1 OR composer = %1) AND (sourceMask "
                                                   "& :mask) AND image_id NOT NULL UNION SELECT "
                                                   "album.cover_id FROM album, track WHERE "
                                                   "album.id = track.album AND track.performer=%1 "
                                                   "AND (album.sourceMask & :mask) AND "
                                                   "album.cover_id NOT NULL LIMIT 1")
                                               .arg(artist),
                                           mask));
            // No row means no image. QString compares null and empty as equal, so either is
            // accepted from the query.
            const QString expected
                = image.isEmpty() ? QString() : image.at(0).toArray().at(0).toString();
            QCOMPARE(m_db->imageForArtist(artist), expected);
            withImage += !expected.isEmpty();
            for (ArtistRole role : {Performer, Conductor, Composer}) {
                const QJsonArray tracks
                    = DbTest::sqlRows(dbFilePath(),
                                      QString("SELECT id FROM track WHERE %1=%2 AND sourceMask&%3")
                                          .arg(roleName(role))
                                          .arg(artist)
                                          .arg(mask));
                QVariantList ids;
                for (const QJsonValue& track : tracks)
                    ids << track.toArray().at(0).toInt();
                // The ids are compared in the order they were read, not only as a set, and the
                // count below has to agree with the list.
                QCOMPARE(m_db->tracksForArtist(artist, role), ids);
                QCOMPARE(m_db->numTracksForArtist(role, artist), ids.size());
            }
        }
        // Makes sure that not every image comparison was between two empty strings. With fewer
        // sources, that may rightly be the case.
        if (mask == ALL_SOURCES)
            QVERIFY(withImage > 0);
    }
}

// The class with Q_OBJECT is declared in a .cpp file, so its generated moc code has to be included
// at the end of the same file.
ORVANE_TEST_MAIN(TestClientDb)
#include "tst_clientdb.moc"
